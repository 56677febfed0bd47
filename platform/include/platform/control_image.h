// The terminal image and its profile: making, building, starting and
// stopping terminal images, the running terminal's profile and the host
// paths behind its device paths, and the version block a built library
// carries. Libraries written for the terminal never include this header.
//
// Thread-safety: every function may be called from any thread. Starting and
// stopping a terminal take the loader lock, then the terminal lock (the end
// of the simulated process frees libraries), so a library's construction or
// a window procedure must not start or stop one; the functions on the
// running terminal take the terminal lock alone. Those that act on a file or
// folder the caller names (LoadProfile, SaveProfile, StampVersion,
// ReadVersion, WriteImageFileIn) take no lock of the platform's: the caller
// keeps other writers off it. A Profile or TerminalSetup is a value the caller owns:
// CurrentProfile answers a copy taken under the lock, and UpdateProfile
// copies its argument in; CurrentEngineSwitches reads one word without a
// lock, for engine entries on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace vxsim {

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
    DWORD logKept = 100000;  // kRelayKept (control_logs.h)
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
// The folder the platform library and the built libraries lie in (links
// followed).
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

// ---- The image's files ------------------------------------------------------------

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

// ---- The relay trace's switch --------------------------------------------------

// Switches the relay of the running terminal until it stops, whatever its
// profile says (the profile is left as it is). A program whose environment
// holds VX_RELAY=yes or VX_RELAY=all has the relay so on every terminal it
// starts (vxterm exec --relay sets it).
VXPLATFORM_API void SetRelay(RelayMode mode);

}  // namespace vxsim
