// Fuzzes the read message as the library's window procedure sees it: any
// wParam and any UTF-16 text behind lParam, posted to the message window and
// dispatched, on every engine type, with the console on so that the
// diagnostic print formats the text too. Each read reaches the callback once,
// with the same text; the typed one gets the id whose name the engine
// library's own code table gives that wParam (-1 for a code it never
// reports, 0 with no engine).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <set>
#include <string>

#include "core/app.h"
#include "diag/diag.h"
#include "engine/barcode_template.h"
#include "fuzz_support.h"
#include "platform/catalogue.h"
#include "symbology_tables.h"

namespace {

// The code table of the engine library an engine type loads.
const vxengine::EngineTable& TableOf(int engine) {
    return *vxengine::TableOfLibrary(vxsim::FindEngineType(engine)->libraryFile);
}

// The public names of the ids, from the header's one list.
#define VX_FUZZ_NAME(id, suffix, name) name,
const char* const kIdNames[] = {VX_SYMBOLOGY_LIST(VX_FUZZ_NAME)};
#undef VX_FUZZ_NAME

// The ids an engine may mean by a read code: those whose names its table
// reports under that code (the whole wParam counts); empty when it reports
// no read so.
std::set<int> IdsOfCode(int engine, WPARAM wParam) {
    std::set<int> ids;
    const vxengine::EngineTable& table = TableOf(engine);
    for (size_t i = 0; i < table.codeCount; ++i) {
        if (static_cast<WPARAM>(static_cast<uint32_t>(table.codes[i].code)) != wParam) continue;
        for (int id = 0; id < VX_SYM_COUNT; ++id) {
            if (std::strcmp(kIdNames[id], table.codes[i].name) == 0) ids.insert(id);
        }
    }
    return ids;
}

int g_calls = 0;
int g_id = 0;
std::u16string g_text;
std::string g_logs;
unsigned g_runs = 0;

void CALLBACK OnRead(LPARAM lParam) {
    ++g_calls;
    g_text = reinterpret_cast<const char16_t*>(lParam);
}

void CALLBACK OnTypedRead(int32_t nSymbology, LPARAM lParam) {
    ++g_calls;
    g_id = nSymbology;
    g_text = reinterpret_cast<const char16_t*>(lParam);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vxsim::TerminalSetup setup;
    setup.place = vxsim::LibraryPlace::Nowhere;
    setup.detection = vxsim::Detection::Switch;
    g_logs = vxfuzz::StartImage(setup, "fuzz-read") + "/logs";
    theApp.m_cBarcodeTemplate.GetOSVersion();
    theApp.m_cBarcodeTemplate.GetPDAModel();
    if (!CreateMsgWnd(g_hInstance, &g_hMsgWnd)) {
        std::fprintf(stderr, "cannot create the message window\n");
        std::abort();
    }
    g_bLogToConsole = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The engine type as the module file named it (cached), or none at all:
    // the switch value of this image is removed for that case.
    const int pick = input.ConsumeIntegralInRange(-1, vxsim::kEngineTypeCount - 1);
    const int engine = pick < 0 ? vxsim::kNoEngine : vxsim::kEngineTypes[pick].code;
    g_nModuleInfType = engine;
    if (engine == -1) {
        vxfuzz::DeleteValue(u"VOXA\\DIPSW", u"Scanner");
    }
    const bool typed = input.ConsumeBool();
    g_nCallbackType = typed ? 2 : 1;
    g_pfnCallback = OnRead;
    g_pfnCallbackWithType = OnTypedRead;
    const WPARAM wParam =
        input.ConsumeBool() ? input.ConsumeIntegral<uint32_t>() : input.ConsumeIntegral<uint64_t>();
    std::u16string text;
    while (input.remaining_bytes() >= 2)
        text += static_cast<char16_t>(input.ConsumeIntegral<uint16_t>());

    g_calls = 0;
    g_id = 0x7fffffff;
    g_text.clear();
    FUZZ_CHECK(vxsim::PostTextMessage(g_hMsgWnd, WM_QZSCANNER_READBARCODE, wParam, text),
               "cannot post the read");
    vxfuzz::PumpMessages();

    FUZZ_CHECK(g_calls == 1, "the callback ran %d times", g_calls);
    const std::u16string sent = text.substr(0, text.find(u'\0'));
    FUZZ_CHECK(g_text == sent, "the callback got other text (%zu units, sent %zu)", g_text.size(),
               sent.size());
    if (typed) {
        FUZZ_CHECK(g_id >= -1 && g_id <= 87, "symbology id %d", g_id);
        if (engine == -1) FUZZ_CHECK(g_id == 0, "no engine, yet symbology %d", g_id);
        int32_t id = 0x7fffffff;
        const int32_t rc = VXBarcodeGetSymbologyFromMsgWParam(wParam, &id);
        FUZZ_CHECK(rc == (engine == -1 ? -1 : 1), "export answered %d", rc);
        if (engine != -1) {
            FUZZ_CHECK(id == g_id, "export %d, callback %d", id, g_id);
            // An engine that reports more codes than its table lists may
            // have a code it lacks decode to a symbology; for the others
            // such a code decodes to -1.
            const bool complete = !TableOf(engine).moreReadCodes;
            const std::set<int> ids = IdsOfCode(engine, wParam);
            if (!ids.empty() || complete)
                FUZZ_CHECK(ids.empty() ? g_id == -1 : ids.count(g_id) == 1,
                           "engine %d, wParam %#llx: id %d, the engine's table gives %d", engine,
                           static_cast<unsigned long long>(wParam), g_id,
                           ids.empty() ? -1 : *ids.begin());
        }
    }

    if (engine == -1) {
        vxfuzz::SetValue(u"VOXA\\DIPSW", u"Scanner", REG_DWORD, vxfuzz::DwordBytes(2));
    }
    g_nModuleInfType = -1;
    if (++g_runs % 256 == 0) {
        vxsim::ClearConsole();
        vxfuzz::WriteHostFile(g_logs + "/console.log", "");
    }
    return 0;
}
