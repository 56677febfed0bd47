// The terminal's engine switches as the engines read them on every call:
// changed from another thread while entries run, and, with the journal off,
// entries that allocate nothing. Counts this thread's allocations by
// replacing the global allocation functions for the whole program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "engine_entries.h"
#include "platform/control.h"
#include "platform/windows.h"
#include "vx_test.h"

namespace {
// Kept per thread, so an allocation made on another thread does not enter the difference a test
// takes on its own. The constant start value also makes it usable by allocations that run before
// main.
thread_local long t_allocations = 0;
}  // namespace

// A zero size still asks malloc for one byte, because malloc(0) may answer null and that would be
// thrown here as exhaustion. The standard array form forwards to this one, so arrays are counted
// too.
void* operator new(std::size_t size) {
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both delete forms hand the block to free, matching the malloc above; the compiler may choose the
// sized one.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vxengines;

class EngineSwitchesTest : public vxtest::EmptyTerminalTest {
protected:
    // The engine is released before the base class's teardown. The handle is null when Load failed
    // or was never reached.
    void TearDown() override {
        if (m_module) FreeLibrary(m_module);
        EmptyTerminalTest::TearDown();
    }
    void Load(const char16_t* file) {
        m_module = LoadLibraryW(file);
        ASSERT_NE(m_module, nullptr);
    }
    // A missing export is only recorded as a failure, since a function that returns a value cannot
    // use ASSERT; the null pointer it then returns must not be called. The step through void*
    // avoids a warning about unrelated function types.
    template <class F>
    F Entry(const char16_t* name) {
        FARPROC address = GetProcAddressW(m_module, name);
        EXPECT_NE(address, nullptr);
        return reinterpret_cast<F>(reinterpret_cast<void*>(address));
    }
    // Copies the whole profile, changes one field and writes it all back. A change made by another
    // thread between the read and the write would be lost, so call it before such a thread starts.
    static void SetJournal(bool on) {
        vxsim::Profile profile = vxsim::CurrentProfile();
        profile.journal = on;
        vxsim::UpdateProfile(profile);
    }
    HMODULE m_module = nullptr;
};

TEST_F(EngineSwitchesTest, FaultsChangedByAnotherThreadReachTheEntriesWhole) {
    Load(u"QZ_Barcode2D_SE4500.dll");
    auto open = Entry<EntryDword>(u"QZImagerOpen");
    auto get = Entry<EntrySe4500Get>(u"QZImagerGetSymboleEnable");
    SetJournal(false);
    std::atomic<bool> done{false};
    // Each profile sets both faults or neither: an entry never sees half of one.
    std::thread changer([&] {
        // The count must stay even: the last round is i = 199, which is odd and leaves the fault
        // set, as the checks after the join expect.
        for (int i = 0; i < 200; ++i) {
            vxsim::Profile profile = vxsim::CurrentProfile();
            profile.engineOpenResult = i % 2 ? -3 : 1;
            profile.engineRecordUnfilled = i % 2 != 0;
            vxsim::UpdateProfile(profile);
        }
        done = true;
    });
    int faulty = 0, sound = 0;
    Se4500Flags flags = {};
    while (!done) {
        const vxsim::EngineSwitches switches = vxsim::CurrentEngineSwitches();
        // One snapshot must hold both faults or neither. The calls below may already meet a later
        // profile, so their answers are checked only for being one of the two possible values, not
        // against this snapshot.
        ASSERT_EQ(switches.openResult == -3, switches.recordUnfilled);
        const int opened = open(0);
        ASSERT_TRUE(opened == 1 || opened == -3) << opened;
        const int got = get(&flags);
        ASSERT_TRUE(got == 1 || got == -1) << got;
        (opened == -3 ? faulty : sound)++;
        // The changer starts from the current profile each time, so the journal switch set before
        // it started survives its updates.
        EXPECT_EQ(vxsim::CurrentProfile().journal, false);
    }
    changer.join();
    EXPECT_EQ(open(0), -3);  // the last profile set the fault
    EXPECT_EQ(get(&flags), -1);
    EXPECT_GT(faulty + sound, 0);
}

TEST_F(EngineSwitchesTest, WithTheJournalOffAnEntryAllocatesNothing) {
    Load(u"QZ_Barcode2D_SE4500.dll");
    auto open = Entry<EntryDword>(u"QZImagerOpen");
    auto close = Entry<EntryDword>(u"QZImagerClose");
    auto stop = Entry<EntryVoid>(u"QZImagerScanStop");
    auto receive = Entry<EntryDword>(u"QZImagerSetReceiveType");
    auto setTimeOut = Entry<EntryArg>(u"QZImagerSetTimeOut");
    auto getTimeOut = Entry<EntryArg>(u"QZImagerGetTimeOut");
    auto setSound = Entry<EntryArg2>(u"QZImagerSetSoundType");
    auto getSound = Entry<EntryArg2>(u"QZImagerGetSoundType");
    auto setPath = Entry<EntryArg2>(u"QZImagerSetSoundPath");
    auto getPath = Entry<EntryArg2>(u"QZImagerGetSoundPath");
    auto setRecord = Entry<EntrySe4500Set>(u"QZImagerSetSymboleEnable");
    auto getRecord = Entry<EntrySe4500Get>(u"QZImagerGetSymboleEnable");
    auto allOn = Entry<EntryVoid>(u"QZImagerSetSymboleAllEnable");
    const char16_t* path = u"\\Windows\\beep.wav";
    // As long as the first path, 17 characters, so replacing one with the other needs no more
    // room.
    const char16_t* other = u"\\Windows\\bell.wav";
    setPath(1, reinterpret_cast<INT_PTR>(path));  // the kind's first path is stored once

    // Fourteen calls that each answer 1 make the sum 14. C++ does not fix the order in which the
    // operands of + run, so each call must succeed wherever it falls. The lambda's own variables
    // live on the stack and add nothing to the count.
    const auto calls = [&] {
        int32_t a = 0, b = 0;
        WCHAR back[MAX_PATH];
        Se4500Flags flags = {};
        int sum = open(0) + receive(1) + setTimeOut(500) + getTimeOut(INT_PTR(&a)) +
                  setSound(1, 2) + getSound(INT_PTR(&a), INT_PTR(&b)) +
                  setPath(1, reinterpret_cast<INT_PTR>(other)) + getPath(1, INT_PTR(back)) +
                  getPath(7, INT_PTR(back)) + setRecord(flags) + getRecord(&flags) + allOn() +
                  stop() + close(0);
        return sum;
    };
    SetJournal(false);
    // Taken after the switch is set and the entries are looked up, so neither is counted.
    long before = t_allocations;
    EXPECT_EQ(calls(), 14);
    EXPECT_EQ(t_allocations - before, 0);

    // The count is live: the journal's records are allocated.
    SetJournal(true);
    vxsim::ClearJournal();
    before = t_allocations;
    EXPECT_EQ(calls(), 14);
    EXPECT_GT(t_allocations - before, 0);
    // One record for each of the fourteen calls, including the lookup of kind 7, which was given
    // no path.
    EXPECT_EQ(vxtest::JournalNames().size(), 14u);
}

TEST_F(EngineSwitchesTest, CodeEntriesAllocateNothingWithTheJournalOff) {
    Load(u"QZ_Barcode2D.dll");
    auto set = Entry<EntryCodeFlag>(u"QZImagerSetEnable");
    auto get = Entry<EntryCodeState>(u"QZImagerIsEnable");
    auto allOff = Entry<EntryVoid>(u"QZImagerSetAllDisable");
    SetJournal(false);
    int state = -1;
    const long before = t_allocations;
    // Known and unknown codes alike.
    set(0, 1);
    get(0, &state);
    set(-12345, 1);
    get(-12345, &state);
    allOff();
    EXPECT_EQ(t_allocations - before, 0);
}

}  // namespace
