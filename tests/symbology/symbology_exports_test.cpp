// The symbology exports run through the library and the engine libraries on
// simulated terminals: what reaches each engine (its journal) and what the
// engine then holds and reads (its own entries and the reads it posts).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "VX_BarcodeWrapper.h"
#include "platform/control.h"
#include "platform/windows.h"
#include "vx_test.h"

namespace {

using vxsim::JournalEntry;

// The flag records as the engine libraries take them: the N56xx's and the
// SE4500/SE4750's, passed by value to set and by address to query.
struct Gen6Flags {
    DWORD words[47];
};
struct Se4500Flags {
    DWORD words[42];
};
static_assert(sizeof(Gen6Flags) == 188 && sizeof(Se4500Flags) == 168, "record sizes");

// Presets of integers and records the calls must not write.
constexpr int32_t kUntouched = 0x5A5A5A5A;

// Symbology names by id, from the public header's list.
const std::map<int, std::string>& SymbologyNames() {
    static const std::map<int, std::string> names = {
#define VX_TEST_SYMBOLOGY_NAME(id, suffix, name) {id, name},
        VX_SYMBOLOGY_LIST(VX_TEST_SYMBOLOGY_NAME)
#undef VX_TEST_SYMBOLOGY_NAME
    };
    return names;
}

bool IsCodeBased(int type) { return type == 0 || type == 1 || type == 4 || type == 6; }

// The entries each engine type is switched through.
struct EngineEntries {
    const char* setOne;
    const char* getOne;
};
EngineEntries EntriesOf(int type) {
    switch (type) {
        case 0:
            return {"QZScannerSetEnable", "QZScannerIsEnable"};
        case 1:
            return {"QZImagerSetEnable", "QZImagerIsEnable"};
        case 4:
            return {"QZScannerSetSymboleEnable", "QZScannerGetSymboleEnable"};
        default:
            return {"QZImagerSetSymboleEnable", "QZImagerGetSymboleEnable"};
    }
}

size_t RecordWords(int type) {
    return type == 2 ? sizeof(Gen6Flags) / sizeof(DWORD) : sizeof(Se4500Flags) / sizeof(DWORD);
}

LRESULT CALLBACK ReadWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

class SymbologyExports : public vxtest::TerminalTest {
protected:
    // A terminal with the engine type named by Module.inf, and the library
    // loaded on it.
    void Start(int engine, std::vector<std::string> hiddenExports = {}) {
        vxsim::TerminalSetup setup;
        setup.engine = engine;
        setup.profile.hiddenExports = std::move(hiddenExports);
        StartTerminal(setup);
        ASSERT_NE(LoadWrapper(), nullptr);
        m_engine = engine;
        vxsim::ClearJournal();
        vxsim::ClearConsole();
    }

    std::string LibraryFile() const { return vxsim::ToUtf8(vxsim::EngineLibraryName(m_engine)); }
    std::string Prefix() const { return m_engine == 0 || m_engine == 4 ? "QZScanner" : "QZImager"; }

    // The engine library the library loaded (the very module, with its state).
    HMODULE EngineModule() {
        const std::string file = LibraryFile();
        for (const vxsim::ModuleInfo& module : vxsim::Modules()) {
            const std::string& path = module.hostPath;
            if (path.size() >= file.size() &&
                path.compare(path.size() - file.size(), file.size(), file) == 0) {
                return module.module;
            }
        }
        ADD_FAILURE() << file << " is not loaded";
        return nullptr;
    }
    template <class F>
    F EngineEntry(const std::string& name) {
        HMODULE module = EngineModule();
        FARPROC entry = module ? GetProcAddressW(module, vxsim::ToUtf16(name).c_str()) : nullptr;
        if (entry == nullptr) ADD_FAILURE() << LibraryFile() << " has no entry " << name;
        return reinterpret_cast<F>(reinterpret_cast<void*>(entry));
    }

    // The engine's own view of a code's flag (code-based engines).
    int EngineCodeState(int code) {
        int state = kUntouched;
        auto get = EngineEntry<int (*)(int, int*)>(EntriesOf(m_engine).getOne);
        if (get) get(code, &state);
        return state;
    }
    // The engine's own flag record (record-based engines).
    std::vector<DWORD> EngineRecord() {
        std::vector<DWORD> words(RecordWords(m_engine), kUntouched);
        if (m_engine == 2) {
            auto get = EngineEntry<int (*)(Gen6Flags*)>("QZImagerGetSymboleEnable");
            Gen6Flags record;
            if (get && get(&record) == 1) words.assign(record.words, record.words + 47);
        } else {
            auto get = EngineEntry<int (*)(Se4500Flags*)>("QZImagerGetSymboleEnable");
            Se4500Flags record;
            if (get && get(&record) == 1) words.assign(record.words, record.words + 42);
        }
        return words;
    }

    // Opens the engine directly and hands it a window of the test, as an
    // application that handles the read message itself does.
    void OpenEngineToTestWindow() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ReadWindowProc;
        wc.lpszClassName = u"SymbologyReadWindow";
        RegisterClassW(&wc);
        m_hWnd = CreateWindowExW(0, u"SymbologyReadWindow", u"reads", 0, 0, 0, 0, 0, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        ASSERT_EQ(EngineEntry<int (*)(DWORD)>(Prefix() + "Open")(0), 1);
        ASSERT_EQ(EngineEntry<int (*)(HWND)>(Prefix() + "SetWindow")(m_hWnd), 1);
    }

    // Scans once with a barcode of the named symbology in view and answers
    // the wParam of every read the engine posted.
    std::vector<WPARAM> ScanReads(const std::string& symbology) {
        vxsim::ClearView();
        vxsim::ViewEntry entry;
        entry.kind = vxsim::ViewEntry::Kind::Symbology;
        entry.symbology = symbology;
        entry.text = u"0123456789";
        vxsim::PutInView(entry);
        EngineEntry<int (*)(DWORD)>(Prefix() + "ScanStart")(0);
        EngineEntry<int (*)()>(Prefix() + "ScanStop")();
        std::vector<WPARAM> reads;
        MSG msg;
        while (PeekMessageW(&msg, m_hWnd, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QZSCANNER_READBARCODE) reads.push_back(msg.wParam);
            DispatchMessageW(&msg);
        }
        vxsim::ClearView();
        return reads;
    }

    int32_t Decode(uintptr_t wParam, int32_t* pnId) {
        return VX_CALL(VXBarcodeGetSymbologyFromMsgWParam)(wParam, pnId);
    }

    int m_engine = -1;
    HWND m_hWnd = nullptr;
};

class EveryEngine : public SymbologyExports, public ::testing::WithParamInterface<int> {};

std::string EngineName(const ::testing::TestParamInfo<int>& info) {
    return "Type" + std::to_string(info.param);
}

// Every id reaches the engine under the engine's own terms, and only that
// symbology is switched: a code-based engine gets the code it reads that
// symbology by; a record-based one gets back the record it reported with one
// word changed. Switched off, the engine no longer reads the symbology;
// switched on again it does, and the read decodes back to the id.
TEST_P(EveryEngine, EverySwitchReachesTheEngineAndShowsInItsReads) {
    Start(GetParam());
    OpenEngineToTestWindow();
    ASSERT_EQ(VX_CALL(VXBarcodeSetSymbologyAllEnable)(), 1);
    auto setOne = VX_CALL(VXBarcodeSetSymbologyEnable);
    auto getOne = VX_CALL(VXBarcodeGetSymbologyEnable);
    const EngineEntries entries = EntriesOf(m_engine);
    int switchable = 0;
    int readBack = 0;

    for (const auto& [id, name] : SymbologyNames()) {
        SCOPED_TRACE("id " + std::to_string(id) + " " + name);
        const std::vector<WPARAM> before = ScanReads(name);
        for (uint8_t enable : {0, 1}) {
            vxsim::ClearJournal();
            const int32_t result = setOne(id, enable);
            const std::vector<JournalEntry> journal = vxsim::Journal();
            if (journal.empty() || journal.back().entry != entries.setOne) {
                // No code or word: at most the record query, nothing written.
                EXPECT_EQ(result, -1);
                EXPECT_LE(journal.size(), IsCodeBased(m_engine) ? 0u : 1u);
                int32_t state = kUntouched;
                EXPECT_EQ(getOne(id, &state), -1);
                EXPECT_EQ(state, kUntouched);
                break;
            }
            if (enable == 0) ++switchable;
            const JournalEntry& set = journal.back();
            EXPECT_EQ(set.library, LibraryFile());
            EXPECT_EQ(set.result, result);
            if (IsCodeBased(m_engine)) {
                ASSERT_EQ(journal.size(), 1u);
                ASSERT_EQ(set.args.size(), 2u);
                EXPECT_EQ(set.args[1], enable);
                if (!before.empty()) {
                    EXPECT_EQ(static_cast<WPARAM>(set.args[0]), before[0]);
                }
            } else {
                ASSERT_EQ(journal.size(), 2u);
                const std::vector<uint32_t>& reported = journal[0].words;
                ASSERT_EQ(reported.size(), RecordWords(m_engine));
                ASSERT_EQ(set.words.size(), reported.size());
                size_t changed = 0;
                for (size_t i = 0; i < reported.size(); ++i) {
                    if (set.words[i] == reported[i]) continue;
                    ++changed;
                    EXPECT_EQ(set.words[i], enable) << "word " << i;
                }
                // All were on: off changes the id's word, on changes it back.
                EXPECT_EQ(changed, 1u);
            }
            const std::vector<WPARAM> reads = ScanReads(name);
            if (before.empty()) continue;  // a symbology the engine cannot read
            if (enable == 0) {
                EXPECT_TRUE(reads.empty()) << "still read after switching it off";
                continue;
            }
            ASSERT_EQ(reads, before) << "not read as before after switching it on";
            ++readBack;
            int32_t decoded = kUntouched;
            EXPECT_EQ(Decode(reads[0], &decoded), 1);
            // The IT5x00 is switched by STRAIGHT2OF5_INDUSTRIAL but reports such
            // reads as STRAIGHT2OF5.
            EXPECT_EQ(decoded, m_engine == 1 && id == VX_SYM_STRAIGHT2OF5_INDUSTRIAL
                                   ? VX_SYM_STRAIGHT2OF5
                                   : id);
        }
    }
    EXPECT_GT(switchable, 0);
    EXPECT_GT(readBack, 0);
}

// Every read an engine posts for a symbology in view decodes back to that
// symbology's id, whether or not the id can be switched.
TEST_P(EveryEngine, EveryReadDecodesToItsSymbology) {
    Start(GetParam());
    OpenEngineToTestWindow();
    ASSERT_EQ(VX_CALL(VXBarcodeSetSymbologyAllEnable)(), 1);
    int readable = 0;
    for (const auto& [id, name] : SymbologyNames()) {
        for (WPARAM wParam : ScanReads(name)) {
            ++readable;
            int32_t decoded = kUntouched;
            EXPECT_EQ(Decode(wParam, &decoded), 1) << name;
            int expected = id;
            if (m_engine == 1 && id == VX_SYM_STRAIGHT2OF5_INDUSTRIAL)
                expected = VX_SYM_STRAIGHT2OF5;
            EXPECT_EQ(decoded, expected) << name << " read as " << wParam;
        }
    }
    EXPECT_GT(readable, 0);
}

// Ids outside the numbering give -1 on every engine: no switch reaches the
// engine (a record read for them is not written back) and the state integer
// keeps its value. Codes outside an engine's table decode to -1, result 1.
TEST_P(EveryEngine, IdsAndCodesOutsideTheTables) {
    Start(GetParam());
    for (int32_t id : {-1, 88, INT_MIN, INT_MAX}) {
        vxsim::ClearJournal();
        EXPECT_EQ(VX_CALL(VXBarcodeSetSymbologyEnable)(id, 1), -1) << id;
        int32_t state = kUntouched;
        EXPECT_EQ(VX_CALL(VXBarcodeGetSymbologyEnable)(id, &state), -1) << id;
        EXPECT_EQ(state, kUntouched) << id;
        for (const JournalEntry& entry : vxsim::Journal()) {
            EXPECT_EQ(entry.entry, "QZImagerGetSymboleEnable") << "id " << id;
            EXPECT_FALSE(IsCodeBased(m_engine)) << entry.entry;
        }
    }
    for (uintptr_t wParam : {static_cast<uintptr_t>(-1), static_cast<uintptr_t>(-22),
                             uintptr_t{0x10000 + 22}, uintptr_t{0x7FFFFFFF}, uintptr_t{1000}}) {
        int32_t decoded = kUntouched;
        EXPECT_EQ(Decode(wParam, &decoded), 1) << wParam;
        EXPECT_EQ(decoded, -1) << wParam;
    }
    EXPECT_TRUE(vxsim::Journal().empty() || !IsCodeBased(m_engine));
}

// All on and all off: exactly one engine call, its result returned. The N56xx
// gets a record of 47 ones or zeros built without asking the engine first.
TEST_P(EveryEngine, AllOnAndAllOff) {
    Start(GetParam());
    struct Expect {
        std::string on, off;
        std::vector<int64_t> onArgs, offArgs;
    };
    const std::map<int, Expect> expected = {
        {0, {"QZScannerSetAllEnable", "QZScannerSetAllDisable", {}, {}}},
        {1, {"QZImagerSetAllEnable", "QZImagerSetAllDisable", {}, {}}},
        {2, {"QZImagerSetSymboleEnable", "QZImagerSetSymboleEnable", {}, {}}},
        {3, {"QZImagerSetSymboleAllEnable", "QZImagerSetSymboleAllDisable", {}, {}}},
        {4, {"QZScannerSetALLSymboleEnable", "QZScannerSetALLSymboleEnable", {1}, {0}}},
        {5, {"QZImagerSetSymboleAllEnable", "QZImagerSetSymboleAllDisable", {}, {}}},
        {6, {"QZImagerSetALLSymboleEnable", "QZImagerSetALLSymboleEnable", {1}, {0}}},
    };
    const Expect& e = expected.at(m_engine);
    for (bool on : {false, true, false}) {
        SCOPED_TRACE(on ? "all on" : "all off");
        vxsim::ClearJournal();
        int32_t result = on ? VX_CALL(VXBarcodeSetSymbologyAllEnable)()
                            : VX_CALL(VXBarcodeSetSymbologyAllDisable)();
        std::vector<JournalEntry> journal = vxsim::Journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].library, LibraryFile());
        EXPECT_EQ(journal[0].entry, on ? e.on : e.off);
        EXPECT_EQ(journal[0].result, result);
        if (m_engine == 2) {
            EXPECT_EQ(journal[0].words, std::vector<uint32_t>(47, on ? 1u : 0u));
        } else {
            EXPECT_EQ(journal[0].args, on ? e.onArgs : e.offArgs);
        }
    }
    // The engine holds it: every record word, or a few codes, are off.
    if (IsCodeBased(m_engine)) {
        for (int id : {VX_SYM_CODE128, VX_SYM_EAN13, VX_SYM_UPCA}) {
            int32_t state = kUntouched;
            ASSERT_NE(VX_CALL(VXBarcodeGetSymbologyEnable)(id, &state), -1) << id;
            EXPECT_EQ(state, 0) << id;
        }
    } else {
        EXPECT_EQ(EngineRecord(), std::vector<DWORD>(RecordWords(m_engine), 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Symbology, EveryEngine, ::testing::Range(0, 7), EngineName);

// Switching one symbology on a record-based engine writes back the record as
// the engine reported it, with only that symbology's word changed.
TEST_F(SymbologyExports, RecordWrittenBackWithOneWordChanged) {
    struct Case {
        int engine;
        int id;
        uint8_t enable;
        size_t word;
        DWORD value;
    } cases[] = {
        {2, VX_SYM_STRAIGHT2OF5_IATA, 0, 21, 0},  // between HANXIN and ID_TAG
        {2, VX_SYM_STRAIGHT2OF5_IATA, 2, 21, 1},  // any non-zero byte writes 1
        {3, VX_SYM_BOOKLAND_EAN, 0, 0, 0},
        {5, VX_SYM_QR, 0xFF, 41, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("engine " + std::to_string(c.engine) + " id " + std::to_string(c.id));
        Start(c.engine);
        // A mixed record in the engine, so that a word written from anything
        // but the engine's report shows.
        std::vector<DWORD> mixed(RecordWords(c.engine));
        for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = (i % 3 == 0) ? 0 : 1;
        mixed[c.word] = c.value ? 0 : 1;
        if (c.engine == 2) {
            Gen6Flags record;
            std::copy(mixed.begin(), mixed.end(), record.words);
            EngineEntry<int (*)(Gen6Flags)>("QZImagerSetSymboleEnable")(record);
        } else {
            Se4500Flags record;
            std::copy(mixed.begin(), mixed.end(), record.words);
            EngineEntry<int (*)(Se4500Flags)>("QZImagerSetSymboleEnable")(record);
        }
        vxsim::ClearJournal();

        int32_t result = VX_CALL(VXBarcodeSetSymbologyEnable)(c.id, c.enable);

        std::vector<JournalEntry> journal = vxsim::Journal();
        ASSERT_EQ(journal.size(), 2u);
        EXPECT_EQ(journal[0].entry, "QZImagerGetSymboleEnable");
        EXPECT_EQ(journal[1].entry, "QZImagerSetSymboleEnable");
        EXPECT_EQ(journal[1].result, result);
        std::vector<DWORD> expected = mixed;
        expected[c.word] = c.value;
        EXPECT_EQ(std::vector<DWORD>(journal[1].words.begin(), journal[1].words.end()), expected);
        EXPECT_EQ(EngineRecord(), expected);
        TearDown();
    }
}

// The one-byte enable value reaches a code-based engine as it is; only its low
// 8 bits count.
TEST_F(SymbologyExports, EnableByteReachesCodeBasedEnginesUnchanged) {
    // A caller in another language passes the byte in a full register: the
    // library must look at its low 8 bits only.
    using WideSetEnable = int32_t (*)(int32_t, uint32_t);
    struct Case {
        int engine;
        int id;
        uint32_t enable;
        int flag;
    } cases[] = {
        {0, VX_SYM_BOOKLAND_EAN, 2, 2},    {0, VX_SYM_BOOKLAND_EAN, 0x100, 0},
        {1, VX_SYM_CODE39, 0x1FF, 255},    {4, VX_SYM_CODE32_PARAF, 7, 7},
        {6, VX_SYM_CODABLOCK_F, 0x201, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("engine " + std::to_string(c.engine) + " enable " + std::to_string(c.enable));
        Start(c.engine);
        auto setWide =
            reinterpret_cast<WideSetEnable>(ExportAddress("VXBarcodeSetSymbologyEnable"));
        int32_t result = setWide(c.id, c.enable);
        std::vector<JournalEntry> journal = vxsim::Journal();
        ASSERT_EQ(journal.size(), 1u);
        ASSERT_EQ(journal[0].args.size(), 2u);
        EXPECT_EQ(journal[0].entry, EntriesOf(c.engine).setOne);
        EXPECT_EQ(journal[0].args[1], c.flag);
        EXPECT_EQ(journal[0].result, result);
        const int code = static_cast<int>(journal[0].args[0]);
        EXPECT_EQ(EngineCodeState(code), c.flag);

        // The query hands the engine the caller's integer: it holds the engine's
        // own state, as the engine keeps it.
        vxsim::ClearJournal();
        int32_t state = kUntouched;
        const int32_t queried = VX_CALL(VXBarcodeGetSymbologyEnable)(c.id, &state);
        journal = vxsim::Journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(queried, journal[0].result);
        EXPECT_EQ(journal[0].entry, EntriesOf(c.engine).getOne);
        EXPECT_EQ(journal[0].args.at(0), code);
        EXPECT_EQ(state, c.flag);
        TearDown();
    }
}

// A few switches whose engine codes matter to applications.
TEST_F(SymbologyExports, EdgeCodesReachTheEngine) {
    struct Case {
        int engine;
        int id;
        int64_t code;  // -1: refused without an engine call
    } cases[] = {
        {0, VX_SYM_AUSTRALIAPOST, -1}, {0, VX_SYM_BOOKLAND_EAN, 22},
        {1, VX_SYM_STRAIGHT2OF5, -1},  {1, VX_SYM_STRAIGHT2OF5_INDUSTRIAL, 39},
        {6, VX_SYM_CODABLOCK_A, 113},  {6, VX_SYM_CODABLOCK_F, 114},
        {4, VX_SYM_CODABLOCK_A, -1},
    };
    int current = -2;
    for (const Case& c : cases) {
        SCOPED_TRACE("engine " + std::to_string(c.engine) + " id " + std::to_string(c.id));
        if (c.engine != current) {
            if (current != -2) TearDown();
            Start(c.engine);
            current = c.engine;
        }
        vxsim::ClearJournal();
        int32_t result = VX_CALL(VXBarcodeSetSymbologyEnable)(c.id, 1);
        std::vector<JournalEntry> journal = vxsim::Journal();
        if (c.code == -1) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(journal.empty());
        } else {
            ASSERT_EQ(journal.size(), 1u);
            EXPECT_EQ(journal[0].args, (std::vector<int64_t>{c.code, 1}));
            EXPECT_EQ(result, journal[0].result);
        }
    }
}

// The state query of a record-based engine copies the id's word as the engine
// holds it, all 32 bits; an id without a word leaves the integer alone.
TEST_F(SymbologyExports, RecordQueryCopiesTheWordAsItStands) {
    Start(3);
    Se4500Flags record;
    for (size_t i = 0; i < 42; ++i) record.words[i] = static_cast<DWORD>(i);
    record.words[0] = 0x80000007u;
    EngineEntry<int (*)(Se4500Flags)>("QZImagerSetSymboleEnable")(record);
    vxsim::ClearJournal();

    int32_t state = kUntouched;
    int32_t result = VX_CALL(VXBarcodeGetSymbologyEnable)(VX_SYM_BOOKLAND_EAN, &state);
    ASSERT_EQ(vxsim::Journal().size(), 1u);
    EXPECT_EQ(result, vxsim::Journal()[0].result);
    EXPECT_EQ(static_cast<uint32_t>(state), 0x80000007u);

    state = kUntouched;
    EXPECT_EQ(VX_CALL(VXBarcodeGetSymbologyEnable)(VX_SYM_BPO, &state), -1);
    EXPECT_EQ(state, kUntouched);
}

// A flag query that leaves the record unfilled: nothing is written back and
// the state integer keeps its value; the query's result is the answer.
TEST_F(SymbologyExports, UnfilledRecordIsNeverWrittenBackNorReported) {
    struct Case {
        int engine;
        int id;
    } cases[] = {{2, VX_SYM_CODE39}, {3, VX_SYM_CODE39}, {5, VX_SYM_QR}};
    for (const Case& c : cases) {
        SCOPED_TRACE("engine " + std::to_string(c.engine));
        Start(c.engine);
        ASSERT_NE(VX_CALL(VXBarcodeSetSymbologyAllEnable)(), -1);
        const std::vector<DWORD> held = EngineRecord();
        vxsim::SetEngineRecordUnfilled(true);
        vxsim::ClearJournal();

        int32_t result = VX_CALL(VXBarcodeSetSymbologyEnable)(c.id, 0);
        std::vector<JournalEntry> journal = vxsim::Journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0].entry, "QZImagerGetSymboleEnable");
        EXPECT_EQ(result, journal[0].result);

        vxsim::ClearJournal();
        int32_t state = kUntouched;
        result = VX_CALL(VXBarcodeGetSymbologyEnable)(c.id, &state);
        ASSERT_EQ(vxsim::Journal().size(), 1u);
        EXPECT_EQ(result, vxsim::Journal()[0].result);
        EXPECT_EQ(state, kUntouched);

        vxsim::SetEngineRecordUnfilled(false);
        EXPECT_EQ(EngineRecord(), held);
        TearDown();
    }
}

// An entry the engine library lacks is never called: the call answers -1 and
// nothing reaches the engine, not even the record query.
TEST_F(SymbologyExports, MissingEntriesAnswerMinusOne) {
    struct Case {
        int engine;
        std::string hidden;
        int call;  // 0 set one, 1 get one, 2 all on, 3 all off
    } cases[] = {
        {0, "QZScannerSetEnable", 0},           {0, "QZScannerIsEnable", 1},
        {0, "QZScannerSetAllEnable", 2},        {1, "QZImagerSetAllDisable", 3},
        {2, "QZImagerSetSymboleEnable", 0},     {2, "QZImagerSetSymboleEnable", 2},
        {2, "QZImagerGetSymboleEnable", 1},     {3, "QZImagerSetSymboleEnable", 0},
        {5, "QZImagerSetSymboleAllDisable", 3}, {4, "QZScannerSetALLSymboleEnable", 2},
        {6, "QZImagerGetSymboleEnable", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("engine " + std::to_string(c.engine) + " without " + c.hidden);
        const std::string file = vxsim::ToUtf8(vxsim::EngineLibraryName(c.engine));
        Start(c.engine, {file + "!" + c.hidden});
        int32_t state = kUntouched;
        int32_t result = 0;
        switch (c.call) {
            case 0:
                result = VX_CALL(VXBarcodeSetSymbologyEnable)(VX_SYM_CODE39, 1);
                break;
            case 1:
                result = VX_CALL(VXBarcodeGetSymbologyEnable)(VX_SYM_CODE39, &state);
                break;
            case 2:
                result = VX_CALL(VXBarcodeSetSymbologyAllEnable)();
                break;
            default:
                result = VX_CALL(VXBarcodeSetSymbologyAllDisable)();
                break;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(state, kUntouched);
        EXPECT_TRUE(vxsim::Journal().empty()) << vxsim::FormatJournalEntry(vxsim::Journal()[0]);
        TearDown();
    }
}

// Without a recognised engine every symbology call is refused and nothing is
// written.
TEST_F(SymbologyExports, NoEngineRefusesEveryCall) {
    Start(-1);
    int32_t value = kUntouched;
    EXPECT_EQ(VX_CALL(VXBarcodeGetBarcodeModuleType)(&value), 1);
    ASSERT_EQ(value, -1);
    for (int32_t id : {-1, 0, static_cast<int>(VX_SYM_CODE39), 88}) {
        EXPECT_EQ(VX_CALL(VXBarcodeSetSymbologyEnable)(id, 1), -13) << id;
        int32_t state = kUntouched;
        EXPECT_EQ(VX_CALL(VXBarcodeGetSymbologyEnable)(id, &state), -13) << id;
        EXPECT_EQ(state, kUntouched);
    }
    EXPECT_EQ(VX_CALL(VXBarcodeSetSymbologyAllEnable)(), -13);
    EXPECT_EQ(VX_CALL(VXBarcodeSetSymbologyAllDisable)(), -13);
    int32_t decoded = kUntouched;
    EXPECT_EQ(Decode(22, &decoded), -1);
    EXPECT_EQ(decoded, kUntouched);
    EXPECT_TRUE(vxsim::Journal().empty());
}

// The all-at-once exports and the read translation trace under their own
// names; the single switch and its query write nothing at all.
TEST_F(SymbologyExports, Tracing) {
    Start(0);
    VX_CALL(VXBarcodeSetSymbologyEnable)(VX_SYM_CODE39, 1);
    int32_t state = 0;
    VX_CALL(VXBarcodeGetSymbologyEnable)(VX_SYM_CODE39, &state);
    VX_CALL(VXBarcodeSetSymbologyEnable)(-1, 1);
    EXPECT_EQ(Console().find("] entry"), std::string::npos) << Console();

    for (const char* name : {"VXBarcodeSetSymbologyAllEnable", "VXBarcodeSetSymbologyAllDisable",
                             "VXBarcodeGetSymbologyFromMsgWParam"}) {
        vxsim::ClearConsole();
        if (std::string(name) == "VXBarcodeSetSymbologyAllEnable") {
            VX_CALL(VXBarcodeSetSymbologyAllEnable)();
        } else if (std::string(name) == "VXBarcodeSetSymbologyAllDisable") {
            VX_CALL(VXBarcodeSetSymbologyAllDisable)();
        } else {
            Decode(22, &state);
        }
        const std::string console = Console();
        const std::string entry = std::string("[") + name + "] entry\r\n";
        const std::string exit = std::string("[") + name + "] exit\r\n";
        size_t at = console.find(entry);
        ASSERT_NE(at, std::string::npos) << console;
        EXPECT_NE(console.find(exit, at), std::string::npos) << console;
    }
}

// The symbology calls need no open scanner and ignore the scanner functions'
// switch.
TEST_F(SymbologyExports, IndependentOfOpenAndOfTheScannerSwitch) {
    Start(6);
    EXPECT_EQ(VX_CALL(VXBarcodeSetEnable)(0), 1);
    vxsim::ClearJournal();
    EXPECT_NE(VX_CALL(VXBarcodeSetSymbologyEnable)(VX_SYM_QR, 1), -1);
    EXPECT_NE(VX_CALL(VXBarcodeSetSymbologyAllDisable)(), -1);
    EXPECT_EQ(vxsim::Journal().size(), 2u);
    int32_t decoded = kUntouched;
    EXPECT_EQ(Decode(114, &decoded), 1);
    EXPECT_EQ(decoded, VX_SYM_CODABLOCK_F);
}

}  // namespace
