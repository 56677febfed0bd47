// The control interface of the simulated terminal: what tests, the simulator
// and the engine libraries use to create and start terminal images, drive the
// keyboard and the scanner's view, inject faults and read the logs. Libraries
// written for the terminal never include this header.
//
// Thread-safety: every function may be called from any thread; the terminal's
// state is guarded by the platform's locks, always taken in one order (the
// loader's, then the terminal's). The virtual clock's rule for several
// threads is stated with the clock functions below.
//
// Modules and threads: the platform calls into a module's code only through
// window procedures (DispatchMessageW, SendMessageW, CreateWindowExW and
// DestroyWindow). Unloading a module (FreeLibrary of its last reference) and
// ending the process (EndProcess, StopTerminal, a start that ends it) wait
// for the window procedures that other threads are running in it to return,
// and refuse new ones meanwhile: such a message is not dispatched and
// answers 0. Whoever waits holds no platform lock, so a procedure being
// waited for may still call into the platform; one that is blocked on the
// waiting thread keeps it waiting (a line on stderr says so after 5 s). The
// platform never calls into a module once it is unloaded: a window whose
// procedure lay in it is not dispatched to (the call answers 0), is
// destroyed by its own thread at that thread's next call into the platform
// without a call to its procedure, and the debug console says so; classes
// whose procedure lay in it are unregistered. A thread that runs a library's
// code itself (calling its exports) must be done with it before another
// thread frees it or ends the process: the platform cannot see it there.
//
// C programs use the parts an application's tests need through vxsim.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"
#include "platform/window.h"

namespace vxsim {

// ---- Text -----------------------------------------------------------------

VXPLATFORM_API std::string ToUtf8(std::u16string_view text);
VXPLATFORM_API std::u16string ToUtf16(std::string_view text);

// ---- The terminal image ---------------------------------------------------

enum class Dio1State { Absent, Value, Failing };
enum class ClockMode { Virtual, Real };
// Whose calls into the platform's API the relay trace records (see Relay):
// none, the modules LoadLibraryW loaded, or every caller's but the platform's.
enum class RelayMode { Off, Modules, All };

// The image's profile.ini. Every field has the value a fresh terminal has.
struct Profile {
    // What GetVersionExW reports, or that it fails.
    bool versionFails = false;
    DWORD osMajor = 6;
    DWORD osMinor = 0;
    DWORD osBuild = 1000;
    // What GetModuleFileNameW(NULL) answers: the calling program's path.
    std::u16string programPath = u"\\Program Files\\Demo\\demo.exe";
    UINT ansiCodePage = 1252;
    // The "DIO1:" driver: absent (opening it fails), answering its value, or
    // failing the control call.
    Dio1State dio1 = Dio1State::Absent;
    DWORD dio1Value = 0;
    // The tray program: whether it runs when the terminal starts, and how
    // many close requests it ignores before it closes.
    bool trayRunning = false;
    int trayIgnoreClose = 0;
    // Console output echoed to the host's standard error.
    bool consoleEcho = false;
    ClockMode clock = ClockMode::Virtual;
    // Engine faults: what every engine's Open answers, and whether the flag
    // query leaves its record unfilled.
    int engineOpenResult = 1;
    bool engineRecordUnfilled = false;
    // Loader folders. "@platform" shows the folder the platform and the built
    // libraries lie in under \Windows, for reading only (the one host folder
    // an image shows; files of the image's own \Windows come first). Every
    // other device path is an extra folder for bare library names, searched
    // in order after the started program's folder and \Windows.
    std::vector<std::u16string> loaderFolders = {u"\\Windows", u"@platform"};
    // Exports hidden from GetProcAddressW, as "file name!export name".
    std::vector<std::string> hiddenExports;
    // Engines record every entry call in the journal, and the platform every
    // read message it dispatches in logs/reads.log; benchmarks turn both off
    // so that an entry costs what a real engine's bookkeeping would.
    bool journal = true;
    // The relay trace ([trace] relay = no, yes or all).
    RelayMode relay = RelayMode::Off;
    // The logs ([logs]): the size in bytes at which logs/NAME.log becomes
    // NAME.log.1 and a new file starts (cap), and how many entries of each
    // list the terminal keeps in memory (kept: the journal, the message
    // boxes, the relay's calls and the console text's lines).
    DWORD logCap = 4 * 1024 * 1024;
    DWORD logKept = 100000;
};

VXPLATFORM_API bool LoadProfile(const std::string& path, Profile* profile, std::string* error);
VXPLATFORM_API bool SaveProfile(const std::string& path, const Profile& profile);

// What CreateTerminal and BuildTerminal do with a folder that already holds an
// image (profile.ini and registry.reg).
enum class ExistingImage { Refuse, Replace };

// Makes an empty image in dir (profile.ini, an empty registry.reg, root/ and
// logs/). dir may be missing or empty; a folder holding anything but an image
// is refused with nothing touched, and so is an image unless existing is
// Replace: then profile.ini, registry.reg and logs/ are written afresh and
// root/ keeps its files.
VXPLATFORM_API bool CreateTerminal(const std::string& dir, const Profile& profile,
                                   std::string* error = nullptr,
                                   ExistingImage existing = ExistingImage::Refuse);
// Which terminal a program runs on: the one it starts, or else, at the
// platform's first use, the image the environment variable VX_TERMINAL names,
// or else the built-in terminal (which says where it lives in one line on
// stderr). An image VX_TERMINAL names that cannot start is reported on stderr
// and no other terminal takes its place: the platform answers on a bare image
// and LoadLibraryW fails with ERROR_PATH_NOT_FOUND.
//
// A started terminal holds its image (control.lock, see channel.h): no other
// program can start or replace it until it stops, and another shell acts on
// it through its control channel.
//
// Starts the image in dir as the current terminal: loads its profile and
// registry, starts the clock at 0 and the tray program when the profile says
// it runs (its window belongs to the calling thread). A running terminal is
// stopped first (EndProcess, then the terminal).
//
// A start is refused while any library loaded through the platform's loader
// is loaded: ending the process would unload it (or the engine library a
// library bound when it was loaded) under the pointers the program holds. A
// program that links the library, or loads it before it chooses its
// terminal, runs on VX_TERMINAL's image; one that starts its terminal itself
// does so before LoadLibraryW, or frees its libraries (or calls EndProcess)
// first.
VXPLATFORM_API bool StartTerminal(const std::string& dir, std::string* error = nullptr);
// Starts the built-in terminal: a fresh image in a temporary folder, as
// TerminalSetup's defaults make it (the engine named by Module.inf, its
// engine library in the platform folder), real time. Refused as
// StartTerminal is. Its folder,
// $TMPDIR/vxterm-default-<pid>-XXXXXX, is removed when the program exits;
// those that programs killed before their exit left behind (of a pid that no
// longer runs, never one an image lock holds) are removed when the built-in
// terminal next starts.
VXPLATFORM_API bool StartDefaultTerminal(std::string* error = nullptr);
// Ends the simulated process and stops the terminal; the image stays on disk.
// Until a terminal starts again no terminal runs (the built-in one does not
// start by itself), and every call of the platform's API fails with
// ERROR_NOT_READY (its failure value, and the last error; the registry's
// functions answer it) and says so once on stderr; only GetLastError,
// SetLastError, GetCurrentThreadId, GetTickCount and Sleep, which cannot
// fail, answer as ever.
VXPLATFORM_API void StopTerminal();
VXPLATFORM_API bool TerminalRunning();
// A holder that can give its image up when a program wants to start on it
// (the panel of vxterm serve) offers it: a "yield" request on the image's
// channel (channel.h) then calls giveUp on the channel's thread, under the
// terminal's lock, so giveUp only asks its own thread to stop the terminal
// soon. An empty function withdraws the offer; stopping the terminal does too.
VXPLATFORM_API void OfferImage(std::function<void()> giveUp);
VXPLATFORM_API std::string TerminalDir();
// A copy of the running terminal's profile, taken under the terminal's lock
// (another thread may change the profile meanwhile).
VXPLATFORM_API Profile CurrentProfile();
// Changes the running terminal's profile (and saves it to the image).
VXPLATFORM_API void UpdateProfile(const Profile& profile);

// The profile's fields an engine entry reads on every call, as one snapshot
// read without a lock or an allocation: what Open answers, whether the flag
// query leaves its record unfilled, whether entries are journaled.
struct EngineSwitches {
    int openResult = 1;
    bool recordUnfilled = false;
    bool journal = true;
};
VXPLATFORM_API EngineSwitches CurrentEngineSwitches();

// The host path of a device path, inside root/.
VXPLATFORM_API std::string HostPath(std::u16string_view devicePath);
VXPLATFORM_API std::string RootDir();
// The folder the platform library and the built libraries lie in.
VXPLATFORM_API std::string PlatformLibraryDir();

// ---- Building a terminal of the family --------------------------------------

// How the engine is found: the platform's Module.inf, or the board's switch
// (registry values or the DIO1 driver, as the release and model use them).
enum class Detection { ModuleFile, Switch };
// Where the engine library lies: the platform application folder, the
// calling program's folder, or nowhere.
enum class LibraryPlace { PlatformFolder, ProgramFolder, Nowhere };

struct TerminalSetup {
    int os = 2;                    // OS version code 1..3; 0 makes an unknown release (7.0)
    std::string identity = "VX5";  // "Ident"\"OrigName"; empty: no "Ident" key
    int engine = 3;                // an engine type of the catalogue, or -1
    Detection detection = Detection::ModuleFile;
    std::u16string storageFolder = u"Nand";  // the storage profile's "Folder"
    WORD version[4] = {1, 0, 0, 30};         // the engine library's file version
    LibraryPlace place = LibraryPlace::PlatformFolder;
    Profile profile;  // the rest of the profile; the OS fields are set from os
};

// Creates the image with every registry value and file that detection needs:
// the storage profile, "Ident", Module.inf or the switch values (or DIO1), the
// engine library copied from the build and stamped with the version, the
// program's folder. Fails with a message when the release and model cannot
// name that engine by the chosen detection. The folder is taken as
// CreateTerminal takes it; replacing an image rewrites in root/ only the
// builder's own files (Module.inf and the engine libraries where this setup
// puts them, removed when this setup has none there): the user's stay.
VXPLATFORM_API bool BuildTerminal(const std::string& dir, const TerminalSetup& setup,
                                  std::string* error = nullptr,
                                  ExistingImage existing = ExistingImage::Refuse);
// The engine library file name of an engine type ("" for none).
VXPLATFORM_API std::u16string EngineLibraryName(int engineType);
// The platform application folder for a release: "\Nand\QZApp\" and so on.
VXPLATFORM_API std::u16string PlatformAppFolder(int os, std::u16string_view storageFolder);

// ---- Version blocks -----------------------------------------------------------

// Writes a new file version into the version block of a host file.
VXPLATFORM_API bool StampVersion(const std::string& hostPath, WORD a, WORD b, WORD c, WORD d);
// Reads it back; false when the file has no version block.
VXPLATFORM_API bool ReadVersion(const std::string& hostPath, WORD out[4]);

// ---- Fault injection ------------------------------------------------------------

enum class Fault {
    RegCreateKey,
    CreateFile,
    CreateWindow,
    RegisterClass,
    LoadLibrary,
    RegSetValue,
    RegQueryValue,
    RegDeleteValue,
    CopyFile,
    DeleteFile,
    ReadFile,
    WriteFile,
    CreateEvent,
    GetFileVersionInfo,
};
// The next call of that kind (RegCreateKeyExW, CreateFileW, CreateWindowExW,
// RegisterClassW, LoadLibraryW, RegSetValueExW, RegQueryValueExW,
// RegDeleteValueW, CopyFileW, DeleteFileW, ReadFile, WriteFile, CreateEventW,
// GetFileVersionInfoW) fails with the error: the registry's functions answer
// it, the others answer their failure (FALSE, NULL, 0) and set it as the
// last error. Nothing of the call is carried out.
VXPLATFORM_API void FailNext(Fault fault, DWORD error);

// Where the platform writes on the host: the image's own files (registry.reg,
// profile.ini: every change's write-back), its lock (control.lock), its
// logs, and the device's files below root/ that calls write for a program
// (WriteFile, CopyFileW).
enum class StoragePart { ImageFiles, Lock, Logs, DeviceFiles };
// How a write fails: a full disk (ENOSPC: ERROR_DISK_FULL), a read-only file
// system (EROFS: ERROR_WRITE_PROTECT), or a folder another user owns (EACCES:
// ERROR_ACCESS_DENIED).
enum class StorageFault { None, NoSpace, ReadOnly, AccessDenied };
// Makes every later write to that part fail as the host would fail it, until
// it is set back to None: a switch, since tests and CI run as root, where
// permission bits stop nothing, and a full disk is hard to come by. It
// belongs to the process, not to a terminal: a start keeps it (so that a test
// can make the lock fail before the start that takes it).
VXPLATFORM_API void SetStorageFault(StoragePart part, StorageFault fault);
// The image's one writer (every write-back of registry.reg and profile.ini
// goes through it), for the simulator's own writes into an image folder that
// holds no running terminal (snapshots, restores): content as the whole file
// `name` (no separator) of the folder open as dirFd, through a new temporary
// file beside it (O_CREAT|O_EXCL|O_NOFOLLOW), fsynced, renamed over the name
// and the folder fsynced, the file's mode set to `mode`. Answers 0, or the
// errno of the step that failed, and then the name holds what it held and no
// temporary file is left. The storage fault of ImageFiles applies.
VXPLATFORM_API int WriteImageFileIn(int dirFd, const std::string& name, std::string_view content,
                                    unsigned mode);
VXPLATFORM_API void SetDio1(Dio1State state, DWORD value = 0);
VXPLATFORM_API void HideExport(std::u16string_view libraryFileName, std::string_view exportName);
VXPLATFORM_API void SetEngineOpenResult(int result);
VXPLATFORM_API void SetEngineRecordUnfilled(bool unfilled);

// ---- The simulated process ------------------------------------------------------

struct WindowInfo {
    HWND hwnd;
    std::u16string className;
    std::u16string title;
    DWORD threadId;
    // As CreateWindowExW was given them.
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr;
};
// Every field of a registered class, as RegisterClassW was given it (the
// menu name's text, or empty when it was null).
struct ClassInfo {
    std::u16string name;
    HINSTANCE instance;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::u16string menuName;
};
struct HotKeyInfo {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT vk;
    DWORD threadId;
};
struct HandleInfo {
    HANDLE handle;
    std::string kind;  // "file", "device", "event"
    std::u16string name;
};
struct ModuleInfo {
    HMODULE module;
    std::string hostPath;
    int refCount;
    // Its application objects that are attached: their m_hInstance is this
    // module.
    int attachedApps = 0;
};

VXPLATFORM_API std::vector<WindowInfo> Windows();
VXPLATFORM_API std::vector<ClassInfo> Classes();
VXPLATFORM_API std::vector<HotKeyInfo> HotKeys();
VXPLATFORM_API std::vector<HandleInfo> Handles();
VXPLATFORM_API std::vector<ModuleInfo> Modules();
// Frees every loaded module and drops windows, classes, hot keys, handles,
// events and queued messages, as the platform does when a process ends.
VXPLATFORM_API void EndProcess();

// ---- Keyboard, tray program, WaitEvent ----------------------------------------------

// Posts WM_HOTKEY for a registered key (see RegisterHotKey); a key that is
// not registered does nothing. Answers whether a hot key took it.
VXPLATFORM_API bool PressKey(UINT vk);
VXPLATFORM_API bool ReleaseKey(UINT vk);
// Starts the tray program's window (title by the release) on the calling
// thread, ignoring that many close requests.
VXPLATFORM_API void StartTray(int ignoreClose = 0);
VXPLATFORM_API bool TrayRunning();
VXPLATFORM_API int TrayCloseRequests();
// Signals "WaitEvent", keeping a handle to it open in the terminal.
VXPLATFORM_API void SignalWaitEvent();

// ---- The clock ----------------------------------------------------------------
//
// The virtual clock (the profile's ClockMode::Virtual) with several threads:
// - A thread takes part from its first call into the platform (any function
//   of its API but GetLastError and SetLastError, also one that answers at
//   once, such as Sleep(0) or a call with a bad argument; or a control
//   function that reads or changes the terminal) until it ends, unless it is
//   kept out (KeepThreadOutOfClock). The C runtime's string and print
//   helpers (vxwcs*, vxsnwprintf) are not calls into the platform. A thread that has not called yet is not counted:
//   it cannot hold the clock back, nor can its later signal end a wait whose
//   time has already passed.
// - A thread taking part counts as waiting while it is inside Sleep, a timed
//   or infinite WaitForSingleObject, GetMessageW, SendMessageW to another
//   thread's window, or the 1 ms that an empty PeekMessageW yields; anywhere
//   else (in its own code, or blocked outside the platform) it runs.
// - Virtual time moves only while every thread taking part waits: then it
//   jumps to the earliest end of their waits, and the threads whose waits end
//   there run before it moves again. A single thread's sleeps and time-outs
//   therefore take exactly their time, and an empty PeekMessageW exactly 1 ms.
// - A signal (SetEvent, a posted or sent message, an answer) ends a wait at
//   the virtual time then current; the waiter counts as running from the
//   signal on, so the clock cannot move past it first.
// - A timed wait never lasts longer in real time than its time-out: if the
//   other threads hold the clock back that long (one is blocked outside the
//   platform, say), the clock moves to the wait's end.
// - Threads kept out of the clock (the platform's own helpers, a control
//   channel, a test's watchdog) never hold it back and are never counted;
//   their sleeps and timed waits pass in real time.

VXPLATFORM_API bool VirtualClock();
// Keeps the calling thread out of the virtual clock (out = true) or lets it
// take part again (false). Call it first thing in a thread the platform or
// its tools run for themselves.
VXPLATFORM_API void KeepThreadOutOfClock(bool out = true);
// Sets the virtual clock (to test the 32-bit wrap-around).
VXPLATFORM_API void SetTickCount(DWORD ticks);

// ---- The scanner's view and the engine journal ----------------------------------

struct ViewEntry {
    enum class Kind { RawCode, Symbology, Image };
    Kind kind = Kind::Symbology;
    int64_t rawCode = 0;    // RawCode: the wParam to post, as is
    std::string symbology;  // Symbology: a name of the library's numbering ("EAN13"; "_" for a space)
    std::u16string text;    // the read's text (RawCode, Symbology)
    std::string imagePath;  // Image: a host path of a picture
};
VXPLATFORM_API void PutInView(const ViewEntry& entry);
VXPLATFORM_API void ClearView();
VXPLATFORM_API std::vector<ViewEntry> View();

// Posts a message whose lParam is the address of a copy of text; the copy
// lives until the message has been dispatched (or dropped).
VXPLATFORM_API BOOL PostTextMessage(HWND hwnd, UINT msg, WPARAM wParam, std::u16string_view text);

struct JournalEntry {
    DWORD time = 0;               // GetTickCount when the call was journaled (JournalCall sets it)
    std::string library;          // "QZ_Barcode2D.dll"
    std::string entry;            // "QZImagerOpen"
    std::vector<int64_t> args;    // the arguments, widened
    std::vector<uint32_t> words;  // a flag record's words, when one was passed
    int64_t result = 0;
};
// Engines record every call of an entry here (and in logs/journal.log); the
// entry's time is the clock's when it is recorded.
VXPLATFORM_API void JournalCall(const JournalEntry& entry);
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
//     #3 0+0 256 VX_BarcodeWrapper.dll RegOpenKeyExW(HKLM, "Ident", 0x0, KEY_READ, ->0x100) = 0 err=0
//     #4 0+0 256 VX_BarcodeWrapper.dll RegQueryValueExW(HKLM\Ident, "OrigName", NULL,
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
// latest kRelayKept calls (logs/relay.log, and relay.log.1 past the cap, keep
// those before).
constexpr size_t kRelayKept = 100000;
VXPLATFORM_API std::vector<RelayEntry> Relay();
VXPLATFORM_API void ClearRelay();
// One line of logs/relay.log, without its line feed.
VXPLATFORM_API std::string FormatRelayEntry(const RelayEntry& entry);
// Switches the relay of the running terminal until it stops, whatever its
// profile says (the profile is left as it is). A program whose environment
// holds VX_RELAY=yes or VX_RELAY=all has the relay so on every terminal it
// starts (vxterm exec --relay sets it).
VXPLATFORM_API void SetRelay(RelayMode mode);

// ---- Logs -----------------------------------------------------------------------

// Everything the debug console received since the terminal started (or the
// last clear), as written.
VXPLATFORM_API std::u16string ConsoleText();
VXPLATFORM_API void ClearConsole();
// The texts of the message boxes shown since the terminal started (or the
// last clear), in order.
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
};
VXPLATFORM_API std::vector<MessageBoxEntry> MessageBoxLog();
// One line of logs/msgbox.log, without its line feed.
VXPLATFORM_API std::string FormatMessageBoxEntry(const MessageBoxEntry& entry);
// Reads a line back; false for a line that is not in that form.
VXPLATFORM_API bool ParseMessageBoxEntry(std::string_view line, MessageBoxEntry* entry);

}  // namespace vxsim
