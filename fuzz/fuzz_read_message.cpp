// Fuzzes the read message as the library's window procedure sees it: any
// wParam and any UTF-16 text behind lParam, posted to the message window and
// dispatched, on every engine type, with the console on so that the
// diagnostic print formats the text too. Each read reaches the callback once,
// with the same text; the typed one gets an id -1..87 (0 with no engine).
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "core/app.h"
#include "diag/diag.h"
#include "engine/barcode_template.h"
#include "fuzz_support.h"

namespace {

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
    const int engine = input.ConsumeIntegralInRange(-1, 6);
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
        if (engine != -1) FUZZ_CHECK(id == g_id, "export %d, callback %d", id, g_id);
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
