// The image's logs as the control interface reads them back: the engine
// journal, the relay trace, the debug console and the message boxes, each
// kept in memory since the terminal started (or the last clear) and written
// to its file in logs/, and the one line format of each file, the same on
// every implementation of the platform.
//
// Thread-safety: any thread. The readers answer copies, taken under the
// platform's lock, that the caller owns. An entry is appended whole, so a
// reader on another thread never sees half of one. Memory keeps only the
// latest entries of each list (the profile's [logs] settings); the files keep
// the rest, up to the cap and one rotated NAME.log.1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace vxsim {

// ---- The engine journal --------------------------------------------------------

struct JournalEntry {
    DWORD time = 0;               // GetTickCount when the call was journaled (JournalCall sets it)
    std::string library;          // "QZ_Barcode2D.dll"
    std::string entry;            // "QZImagerOpen"
    std::vector<int64_t> args;    // the arguments, widened
    std::vector<uint32_t> words;  // a flag record's words, when one was passed
    int64_t result = 0;
    uint64_t seq = 0;  // JournalCall numbers the calls from 1 since the terminal started
};
// Engines record every call of an entry here (and in logs/journal.log); the
// entry's time is the clock's when it is recorded.
VXPLATFORM_API void JournalCall(const JournalEntry& entry);
// The calls journaled since the terminal started (or the last clear), the
// latest [logs] kept of them (logs/journal.log keeps the rest, up to its cap).
// A reader that goes on where it stopped remembers the last seq it read.
VXPLATFORM_API std::vector<JournalEntry> Journal();
VXPLATFORM_API void ClearJournal();
// One line of logs/journal.log per entry, without its line feed, the same on
// every implementation of the platform:
//
//     <time> SP <library> SP <entry> ( <arg>, ... ) SP = SP <result> [ SP [ <word> ... ] ]
//
// time: the entry's time in milliseconds, decimal. args and result: decimal.
// words: a flag record's words as 8 upper-case hex digits, separated by a
// space, when one was passed. For example
//
//     1500 QZ_Barcode2D.dll QZImagerOpen(0) = 1
//     1502 QZ_Barcode2D.dll QZImagerGetFlags(4) = 1 [00000001 0000FFFF]
//
// Comparing journals of two runs, drop the first field: real clocks differ.
VXPLATFORM_API std::string FormatJournalEntry(const JournalEntry& entry);
// The same line appended to *line, with that time in place of the entry's
// own: the journal stamps a call as it records it.
VXPLATFORM_API void AppendJournalLine(const JournalEntry& entry, DWORD time, std::string* line);

// ---- The relay trace ----------------------------------------------------------
//
// With the profile's relay on, the platform records every call into its API
// that a module loaded with LoadLibraryW makes (RelayMode::Modules), or that
// any code but the platform's own makes (RelayMode::All; the program's calls
// name the program's file). The calling module is found from the call's
// return address: a call compiled as a jump at the end of a function (a tail
// call) returns straight to that function's caller, which is then named (or,
// for the platform, not recorded). Each call is kept here and written to logs/relay.log when it
// returns, one line per call, UTF-8 with LF line ends (every log of the image
// moves to NAME.log.1 at the profile's [logs] cap and starts again):
//
//     #<seq> <start>+<elapsed> <thread> <module> <function>(<arg>, ...) = <result> err=<error>
//
// seq: the calls' order of starting, from 1 when the terminal started; a call
// made during another (a window procedure's calls during DispatchMessageW)
// returns, and is written, before it. start: GetTickCount when the call began
// (virtual or real, as the profile's clock runs); elapsed: the milliseconds it
// took. thread: GetCurrentThreadId of the caller. module: the caller's file
// name ("VX_BarcodeWrapper.dll"). error: the thread's last error after the
// call, decimal (it is the value before the call when the call set none).
//
// Arguments are decoded: strings quoted (a backslash stands as it is, a
// quote or a control character is written \xNN; 512 characters at most, then
// ...), NULL for a null pointer, #N for an atom; registry keys by their path
// (HKLM\Software\X), access masks, options, types and byte counts; file
// access, share mode, disposition and attributes by their names; window
// classes as {field=value ...}; messages by name (WM_HOTKEY, WM_USER+N);
// hot-key modifiers and keys; time-outs in milliseconds or INFINITE; code
// pages by number. An argument the call writes shows "->" and what it wrote
// ("->?" when a BOOL function failed: it may have written nothing); one it
// reads and writes shows both ("60->8"). Handles and other pointers are
// hexadecimal. For example
//
//     #3 0+0 256 VX_BarcodeWrapper.dll RegOpenKeyExW(HKLM, "Ident", 0x0, KEY_READ, ->0x100) = 0
//     err=0 #4 0+0 256 VX_BarcodeWrapper.dll RegQueryValueExW(HKLM\Ident, "OrigName", NULL,
//        ->NULL, 0x7FFEA1B359B0, 60->8) = 0 err=0    (one line in the log)
//     #47 100+500 256 VX_BarcodeWrapper.dll Sleep(500) = void err=0
struct RelayEntry {
    uint64_t seq = 0;
    DWORD start = 0;
    DWORD elapsed = 0;
    DWORD thread = 0;
    int depth = 0;  // how many recorded calls of the thread it was made in
    std::string module;
    std::string function;
    std::vector<std::string> args;
    std::string result;
    DWORD lastError = 0;
};
// The calls recorded since the terminal started (or the last clear), in the
// order they started; calls still running are not listed. Memory keeps the
// latest [logs] kept calls, by default kRelayKept (logs/relay.log, and
// relay.log.1 past the cap, keep those before).
constexpr size_t kRelayKept = 100000;
VXPLATFORM_API std::vector<RelayEntry> Relay();
VXPLATFORM_API void ClearRelay();
// One line of logs/relay.log, without its line feed.
VXPLATFORM_API std::string FormatRelayEntry(const RelayEntry& entry);
// ---- Console and message boxes --------------------------------------------------

// Everything the debug console received since the terminal started (or the
// last clear), as written: at least its latest [logs] kept lines (memory drops
// older ones in batches; logs/console.log keeps them, up to its cap).
VXPLATFORM_API std::u16string ConsoleText();
// What the console received from *position on, a running count of characters
// since the terminal started (0 at its start; clearing does not reset it),
// and *position moved to its end. Text dropped from memory before *position
// is skipped; a position past the end (of an earlier terminal) reads nothing.
VXPLATFORM_API std::u16string ConsoleTextFrom(uint64_t* position);
VXPLATFORM_API void ClearConsole();
// The texts of the message boxes shown since the terminal started (or the
// last clear), in order: the latest [logs] kept (MessageBoxLog's entries carry
// their running numbers).
VXPLATFORM_API std::vector<std::u16string> MessageBoxes();
VXPLATFORM_API void ClearMessageBoxes();

// A message box as the log keeps it. logs/msgbox.log holds one line per box
// shown, in order, UTF-8 with LF line ends:
//
//     <type> TAB <caption> TAB <text>
//
// type: the box's style word as 0x and 8 hex digits (MB_OK|MB_ICONERROR is
// 0x00000010). caption: the title the box showed: the caller's caption, the
// platform's "Error" for a null caption, and for AfxMessageBox the name of
// the calling module's file without its extension ("VX_BarcodeWrapper").
// text: the box's text. In caption and text a backslash is written "\\", a
// tab "\t", a line feed "\n" and a carriage return "\r", so that a box is
// one line however many lines its text spans.
struct MessageBoxEntry {
    UINT type = 0;
    std::u16string caption;
    std::u16string text;
    uint64_t seq = 0;  // numbered from 1 since the terminal started; not in the log's line
};
VXPLATFORM_API std::vector<MessageBoxEntry> MessageBoxLog();
// One line of logs/msgbox.log, without its line feed.
VXPLATFORM_API std::string FormatMessageBoxEntry(const MessageBoxEntry& entry);
// Reads a line back; false for a line that is not in that form.
VXPLATFORM_API bool ParseMessageBoxEntry(std::string_view line, MessageBoxEntry* entry);

}  // namespace vxsim
