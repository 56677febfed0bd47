// The live terminal's control channel: how another program acts on the
// terminal a program is running, and the request parser both ends share.
//
// While a program runs on an image, the platform listens on a Unix-domain
// stream socket (mode 0600) for that image: DIR/control.sock, or, when that
// path is too long for a socket address, a socket in the user's runtime folder
// ($XDG_RUNTIME_DIR/vxterm, else /tmp/vxterm-UID, mode 0700) whose path is
// written in DIR/control.path. ChannelSocketPath answers where it is. One
// program runs on an image at a time: the platform holds an exclusive lock on
// DIR/control.lock (which names its process id) from the terminal's start to
// its stop, and starting, replacing or creating a locked image elsewhere is
// refused. A socket left by a killed program is removed by the next start.
//
// Protocol (version 1). Text is UTF-8. A client sends requests, one per line
// ending in "\n" (a "\r" before it is ignored), at most kChannelMaxLine bytes;
// the server answers each with exactly one line, in order:
//     ok[ DETAILS]          done
//     error MESSAGE         refused; nothing changed
// Words are separated by one space. A request line that is too long is
// answered "error request too long" and the connection is closed. Several
// clients may be connected at once; each request is carried out whole before
// the next one, from any client. One client never delays another: replies wait
// in a queue of their client's until its socket takes them, a client whose
// queue passes 256 KiB (it sends requests and does not read the replies) is
// disconnected, and an idle request waits without holding up other clients.
//
//     hello                 ok vxchannel 1 PID
//     press CODE            ok taken | ok ignored     (a registered hot key took it, or none)
//     release CODE          ok taken | ok ignored
//     keys                  ok [CODE ...]             the registered hot keys' codes
//     picture PATH          ok                        puts a PNG picture (a host file) in view
//     show SYMBOLOGY TEXT   ok                        puts a symbology and its read text in view
//     clear                 ok                        empties the scanner's view
//     idle MS               ok idle | ok busy         waits up to MS (0..60000) ms of real time
//                                                     until every message queue is empty and its
//                                                     thread has looked for a message since it
//                                                     last took one (the program handled all)
//     identity              ok MAJOR MINOR ORIGNAME   the OS version, the "Ident"\"OrigName"
//                                                     value ("-" for none), escaped
//     view                  ok N[<TAB>ENTRY...]       the N entries of the scanner's view, in the
//                                                     order they were put there: "picture PATH",
//                                                     "show SYMBOLOGY TEXT" or "code WPARAM TEXT",
//                                                     PATH and TEXT escaped (so no raw tab)
//     yield                 ok | error MESSAGE        asks the program to give the image up;
//                                                     only a holder that offers it (OfferImage in
//                                                     control_owner.h: the panel of vxterm serve) does,
//                                                     soon after the reply
//
// A program that starts on an image another holds sends that holder "yield"
// and waits a few seconds for the image to come free before it is refused.
//
// CODE is a virtual-key code 1..254, decimal or "0x" hex ("0xD0"). PATH is the
// rest of the line, an absolute host path of a readable PNG picture (its
// signature and header are checked; anything else is refused). SYMBOLOGY is a
// name of the library's numbering as it lists it, a space in it written "_"
// ("EAN13", "CODABLOCK_F"); another name is refused (IsSymbologyName);
// TEXT is the rest of the line, not empty, with the escapes "\\", "\n", "\r"
// and "\t" and no other control character. Replies use the same escapes.
//
// Presses and releases go through the platform's keyboard as PressKey and
// ReleaseKey do: the program's own message loop dispatches them.
//
// The read log: the platform appends one line to DIR/logs/reads.log for every
// read message (WM_USER + 100) it dispatches to a window:
//     CLASS<TAB>WPARAM<TAB>TEXT
// CLASS is the window's class name ("-" for a thread message), WPARAM the
// message's wParam in decimal (the engine's own symbology code), TEXT the read's
// text escaped as above ("" when the message carried no text of the platform's).
//
// The control log: every press, release, picture, show and clear the channel
// carried out ("ok" answered) adds one line to DIR/logs/control.log:
//     PID<TAB>REQUEST
// PID is the process that sent it (as the socket's peer), REQUEST the request
// line as it was sent. The line is written before any read the action brings
// about reaches reads.log, so that a follower of both sees them in order (the
// panel's recording takes the live verbs' actions from here).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/control_owner.h"  // who holds the image the channel serves
#include "platform/types.h"

namespace vxsim {

constexpr size_t kChannelMaxLine = 4096;
constexpr int kChannelVersion = 1;

struct ChannelRequest {
    enum class Kind {
        Hello,
        Press,
        Release,
        Keys,
        Picture,
        Show,
        Clear,
        Identity,
        Idle,
        Yield,
        View
    };
    Kind kind = Kind::Hello;
    UINT code = 0;          // Press, Release; Idle: the milliseconds
    std::string path;       // Picture
    std::string symbology;  // Show
    std::string text;       // Show: unescaped UTF-8
};

// Parses one request line (without its "\n"); on failure error holds the
// reply's message.
VXPLATFORM_API bool ParseChannelRequest(std::string_view line, ChannelRequest* request,
                                        std::string* error);
// Whether a host file is a picture the view takes: a regular file we may read,
// with the PNG signature and a well-formed IHDR chunk first (its size, a width
// and height, a bit depth its colour type allows, the one compression and
// filter method, an interlace method, and its CRC). The terminal's side only.
VXPLATFORM_API bool IsPngPicture(const std::string& path);
// Whether name is a symbology of the library's numbering, as the scanner's
// view takes it: exactly as listed, a space written "_" ("EAN13",
// "CODABLOCK_F"). The one list is the public header's VX_SYMBOLOGY_LIST.
VXPLATFORM_API bool IsSymbologyName(std::string_view name);
// "\\", "\n", "\r", "\t" escapes; Unescape fails on any other escape, a raw
// control character or text that is not UTF-8. Not strict (a field of the
// message-box log), it fails only on another escape or a raw tab or newline and
// passes every other byte through.
VXPLATFORM_API std::string EscapeChannelText(std::string_view text);
VXPLATFORM_API bool UnescapeChannelText(std::string_view text, std::string* out,
                                        bool strict = true);

// Where the channel of the image in dir listens (or would listen): the
// socket path, read from DIR/control.path when the image's own is too long.
VXPLATFORM_API std::string ChannelSocketPath(const std::string& dir);

}  // namespace vxsim
