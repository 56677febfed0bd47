// The running terminal's profile: read and changed by the control interface,
// saved to the image's profile.ini, and its engine switches published for
// the engine libraries to read without a lock.
#include "current_profile.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "clock_internal.h"
#include "image_files.h"
#include "relay.h"
#include "terminal.h"

namespace vxsim {
namespace detail {

// The engine switches packed in one word, so that a reader sees the three of
// one profile together: the open result in the low 32 bits, then the
// record fault and the journal.
std::atomic<uint64_t>& PackedEngineSwitches() {
    static std::atomic<uint64_t> packed{PackEngineSwitches(Profile())};
    return packed;
}

uint64_t PackEngineSwitches(const Profile& profile) {
    return static_cast<uint32_t>(profile.engineOpenResult) |
           (uint64_t(profile.engineRecordUnfilled) << 32) | (uint64_t(profile.journal) << 33);
}

void PublishEngineSwitches(const Profile& profile) {
    PackedEngineSwitches().store(PackEngineSwitches(profile), std::memory_order_release);
    PublishRelayMode(profile.relay);
    PublishClockMode(profile.clock);
}

}  // namespace detail

using detail::Lock;
using detail::Terminal;

Profile CurrentProfile() {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    return Terminal().profile;
}

EngineSwitches CurrentEngineSwitches() {
    const uint64_t packed = detail::PackedEngineSwitches().load(std::memory_order_acquire);
    EngineSwitches switches;
    switches.openResult = static_cast<int32_t>(static_cast<uint32_t>(packed));
    switches.recordUnfilled = (packed >> 32) & 1;
    switches.journal = (packed >> 33) & 1;
    return switches;
}

void UpdateProfile(const Profile& profile) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    detail::TerminalState& state = Terminal();
    state.profile = profile;
    detail::PublishEngineSwitches(profile);
    const int err = detail::WriteImageFile(detail::ImageFolderFd(), "profile.ini",
                                           detail::ProfileText(profile));
    if (err != 0 && err != detail::kImageGone)
        std::fprintf(stderr, "vxplatform: cannot save %s/profile.ini: %s\n", state.dir.c_str(),
                     std::strerror(err));
}

void SetDio1(Dio1State state, DWORD value) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Profile profile = CurrentProfile();
    profile.dio1 = state;
    profile.dio1Value = value;
    UpdateProfile(profile);
}

void SetEngineOpenResult(int result) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Profile profile = CurrentProfile();
    profile.engineOpenResult = result;
    UpdateProfile(profile);
}

void SetEngineRecordUnfilled(bool unfilled) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Profile profile = CurrentProfile();
    profile.engineRecordUnfilled = unfilled;
    UpdateProfile(profile);
}

}  // namespace vxsim
