// The running terminal: the platform's locks and their order, the terminal's
// state and its lifecycle, which the other service families hook into.
// The families' own internal seams are headers of their own: path_map.h,
// handles.h, faults.h, logs.h, image_files.h, current_profile.h.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "module_calls.h"
#include "platform/control.h"
#include "platform/types.h"

namespace vxsim::detail {

// The platform's locks, in the one order every thread takes them (a lock
// is never taken while holding a lock later in this list):
//   1. the loader lock (LoaderLock): held while a library loads or unloads,
//      so its construction, attach and exit steps run under it and may call
//      anything below;
//   2. the terminal lock (Lock): the terminal's state, the registry, files,
//      windows, queues, hot keys, handles and logs;
//   3. leaf locks, which call nothing that locks: the named-event table, an
//      event's own state, the application-object list, the real clock;
//   4. the virtual clock's lock, taken last (even under an event's lock).
// Hence whatever ends the process or stops the terminal takes the loader
// lock before the terminal lock, and nothing holding the terminal lock loads
// or frees a library.
//
// Both are recursive: window procedures, engine entries and libraries being
// loaded call back into the platform on the same thread.
std::recursive_mutex& LoaderLock();
std::recursive_mutex& Lock();
// Takes the loader lock, then the terminal lock: for whatever frees modules
// (the end of the process, stopping or restarting the terminal). First it
// refuses the calls of other threads into modules and waits for those
// running (module_calls.h), so the caller holds no platform lock.
struct ProcessGuard {
    ProcessGuard() : loader(LoaderLock()), terminal(Lock()) {}
    ProcessEnding ending;
    std::lock_guard<std::recursive_mutex> loader;
    std::lock_guard<std::recursive_mutex> terminal;
};

struct TerminalState {
    bool running = false;
    std::string dir;  // the image folder
    Profile profile;
};
// The running terminal. On first use when none runs it starts the image
// VX_TERMINAL names, or else the built-in one (saying so on stderr).
TerminalState& Terminal();
// Terminal() for a caller that holds Lock(): a running terminal is answered
// at once (the logs ask for it on every line).
TerminalState& HeldTerminal();
// True when VX_TERMINAL named an image that could not start: the services
// answer on a bare image, and the loader loads nothing.
bool TerminalRefused();

// Families hook into the terminal's lifecycle: start (after the profile is
// loaded: the registry loads its hive), end of the simulated process (drop
// windows, handles, modules...), and stop.
enum class Phase { Start, EndProcess, Stop };
void OnPhase(Phase phase, int order, std::function<void()> hook);
void RunPhase(Phase phase);

// The running terminal's exclusive hold on its image folder (control.lock)
// and its control channel (channel.h). Claiming fails when another program
// holds the image; a channel that cannot listen is reported on stderr.
bool ClaimImage(const std::string& dir, std::string* error);
void ReleaseImage();
// The text of profile.ini for a profile (what SaveProfile writes).
std::string ProfileText(const Profile& profile);

}  // namespace vxsim::detail
