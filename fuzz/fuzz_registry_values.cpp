// Fuzzes the registry values the library reads, with any type and length:
// "OrigName", the storage profile's "Folder", "BarcodePath", the board's
// switch values ("BoardRevision", "DIPSwitch", "Switch", "Scanner"), the DIO1
// driver, and "CodePage" around a key press with the code-page option. The
// model and the engine type are those a small model of the detection rules
// computes from the values written.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/app.h"
#include "engine/barcode_template.h"
#include "fuzz_support.h"
#include "platform/catalogue.h"

namespace {

struct Slot {
    const char16_t* key;  // null: the storage profile of the release
    const char16_t* name;
};
const Slot kSlots[] = {
    {u"Ident", u"OrigName"},
    {nullptr, u"Folder"},
    {u"Quazenport\\Barcode", u"BarcodePath"},
    {u"VOXA\\Version", u"BoardRevision"},
    {u"VOXA\\Version", u"DIPSwitch"},
    {u"VOXA\\DIPSW", u"Switch"},
    {u"VOXA\\DIPSW", u"Scanner"},
    {u"VOXA\\QZ_BarcodeAPI", u"CodePage"},
};
const int kOrigName = 0, kFolder = 1, kBoardRevision = 3, kVersionDip = 4, kSwitch = 5,
          kScanner = 6, kCodePage = 7;

const char16_t* StorageKey(int os) {
    switch (os) {
        case 1:
            return u"System\\StorageManager\\Profiles\\GeOSNFD\\FATFS";
        case 2:
            return u"System\\StorageManager\\Profiles\\NAND\\FATFS";
        default:
            return u"System\\StorageManager\\Profiles\\MSFlash_user";
    }
}

struct Written {
    bool present = false;
    std::vector<BYTE> data;
};

// A fixed buffer of `units` characters read as the library reads a string:
// the value's bytes when they fit, then zeros; a value that does not fit, or
// fills the last character, leaves it empty.
std::u16string FixedText(const Written& value, size_t units) {
    if (!value.present || value.data.size() > units * 2) return {};
    std::vector<char16_t> buffer(units, 0);
    if (!value.data.empty()) std::memcpy(buffer.data(), value.data.data(), value.data.size());
    if (buffer[units - 1] != 0) return {};
    return std::u16string(buffer.data());
}

int ExpectedModel(const Written& origName) {
    const std::u16string name = FixedText(origName, 30);
    for (const vxsim::Identity& identity : vxsim::kIdentities) {
        if (name.find(vxsim::ToUtf16(identity.text)) != std::u16string::npos) return identity.model;
    }
    return 0;
}

// The 32-bit value the library reads into a zeroed variable: the bytes of a
// value of at most four bytes, whatever its type, else 0.
DWORD SmallValue(const Written& value) {
    DWORD result = 0;
    if (value.present && !value.data.empty() && value.data.size() <= 4)
        std::memcpy(&result, value.data.data(), value.data.size());
    return result;
}

// A value read as 32 bits into a zeroed variable of 4 bytes: any type, at
// most 4 bytes; false when it is missing or longer.
bool Read32(const Written& value, DWORD* out) {
    if (!value.present || value.data.size() > 4) return false;
    *out = SmallValue(value);
    return true;
}

struct Driver {
    vxsim::Dio1State state;
    DWORD value;
    // The engine type bit 0 of the board's switch names; -1 when the driver
    // cannot be opened or read.
    int Engine() const {
        return state == vxsim::Dio1State::Value ? SwitchBitEngine(int(value & 1)) : -1;
    }
    static int SwitchBitEngine(int bit) {
        for (const vxsim::EngineType& type : vxsim::kEngineTypes)
            if (type.switchBit == bit) return type.code;
        return -1;
    }
};

int ScannerEngine(DWORD scanner) {
    for (const vxsim::EngineType& type : vxsim::kEngineTypes)
        if (type.scannerSwitch >= 0 && DWORD(type.scannerSwitch) == scanner) return type.code;
    return -1;
}

// The engine types detection may answer with no Module.inf: one, except on a
// WCE 6.0 / WM 6.5 VX3 without a readable board revision, where either
// switch source may decide.
std::set<int> ExpectedEngines(int os, int model, const Written* w, bool versionKey,
                              const Driver& dio) {
    DWORD revision = 0, dip = 0, sw = 0, scanner = 0;
    const bool hasRevision = Read32(w[kBoardRevision], &revision);
    const bool hasDip = Read32(w[kVersionDip], &dip);
    if (os == 1) {
        if (!versionKey) return {dio.Engine()};
        if (!hasRevision) return {-1};
        if (model == 1 && revision < 7) return {dio.Engine()};
        if (model == 1) return {!hasDip ? -1 : (dip & 0x11) == 0x11 ? 2 : int(dip & 1)};
        if (model == 3) return {dio.Engine()};
        return {-1};
    }
    if (os != 2 && os != 3) return {-1};
    if (model == 2 || model == 4)
        return {Read32(w[kScanner], &scanner) ? ScannerEngine(scanner) : -1};
    if (model == 1) {
        static const int kDipEngines[4] = {0, 1, 0, 2};
        const int fromDip = hasDip ? kDipEngines[dip & 3] : -1;
        const int fromSwitch = Read32(w[kSwitch], &sw) ? int(sw & 1) : -1;
        if (!hasRevision) return {fromDip, fromSwitch};
        return {revision >= 7 ? fromDip : fromSwitch};
    }
    if (model == 3) return {hasDip ? int(dip & 1) : -1};
    return {-1};
}

std::string g_logs;
unsigned g_runs = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vxsim::TerminalSetup setup;
    setup.place = vxsim::LibraryPlace::Nowhere;
    setup.detection = vxsim::Detection::Switch;
    g_logs = vxfuzz::StartImage(setup, "fuzz-reg") + "/logs";
    // Detection by the switch: no Module.inf on any release's path.
    std::remove(vxsim::HostPath(u"\\Nand\\QZApp\\Module.inf").c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int os = input.ConsumeIntegralInRange(1, 3);

    Written written[sizeof(kSlots) / sizeof(kSlots[0])];
    for (size_t i = 0; i < sizeof(kSlots) / sizeof(kSlots[0]); ++i) {
        const std::u16string key = kSlots[i].key ? kSlots[i].key : StorageKey(os);
        if (!input.ConsumeBool()) {
            vxfuzz::DeleteValue(key, kSlots[i].name);
            continue;
        }
        // Mostly the types the library expects, sometimes any type at all.
        DWORD type = input.ConsumeIntegralInRange<DWORD>(0, 12);
        if (type == 12) type = input.ConsumeIntegral<DWORD>();
        written[i].data = input.ConsumeBytes<BYTE>(input.ConsumeIntegralInRange(0, 600));
        written[i].present = vxfuzz::SetValue(key, kSlots[i].name, type, written[i].data);
        if (!written[i].present) vxfuzz::DeleteValue(key, kSlots[i].name);
    }
    const Driver dio = {static_cast<vxsim::Dio1State>(input.ConsumeIntegralInRange(0, 2)),
                        input.ConsumeIntegral<DWORD>()};
    vxsim::SetDio1(dio.state, dio.value);
    HKEY hVersion = nullptr;
    const bool versionKey =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"VOXA\\Version", 0, 0, &hVersion) == ERROR_SUCCESS;
    if (versionKey) RegCloseKey(hVersion);

    // Release and model.
    CBarcodeTemplate binding;
    binding.m_nOSVersion = os;
    const int model = binding.GetPDAModel();
    FUZZ_CHECK(model >= 0 && model <= 4, "model %d", model);
    FUZZ_CHECK(model == ExpectedModel(written[kOrigName]), "model %d, expected %d", model,
               ExpectedModel(written[kOrigName]));

    // The storage folder: always terminated inside its 30 characters.
    WCHAR folder[40];
    for (WCHAR& c : folder) c = 0xBDBD;
    const BOOL hasFolder = binding.GetStorageFolder(folder);
    for (int i = 30; i < 40; ++i) FUZZ_CHECK(folder[i] == 0xBDBD, "folder buffer overrun at %d", i);
    if (hasFolder) {
        FUZZ_CHECK(folder[29] == 0, "folder not terminated");
        const std::u16string expected = FixedText(written[kFolder], 30);
        FUZZ_CHECK(std::u16string(folder) == expected, "folder read differs");
        const CString platformFolder = binding.GetPlatformAppFolder();
        FUZZ_CHECK(platformFolder.GetLength() <= 29 + 1 + 24, "platform folder too long");
    }

    // The engine type, detected afresh from the switch on every call.
    g_nModuleInfType = -1;
    const int type = binding.GetBarcodeType();
    FUZZ_CHECK(type >= -1 && type <= 6, "engine type %d", type);
    const std::set<int> engines = ExpectedEngines(os, model, written, versionKey, dio);
    FUZZ_CHECK(engines.count(type) == 1, "release %d, model %d: engine type %d, expected %d", os,
               model, type, *engines.begin());
    FUZZ_CHECK(binding.GetBarcodeType() == type, "detection is not repeatable");
    FUZZ_CHECK(g_nModuleInfType == -1, "a switch was cached as the module file's engine");

    // The support check reads "BarcodePath" and the engine library's version.
    theApp.m_cBarcodeTemplate.m_nOSVersion = os;
    theApp.m_cBarcodeTemplate.m_nPDAModel = model;
    const int minor = theApp.GetDllMinorVersion();
    FUZZ_CHECK(minor >= -1 && minor <= 65535, "minor version %d", minor);
    const BOOL enabled = theApp.DllEnable();
    FUZZ_CHECK(enabled == TRUE || enabled == FALSE, "DllEnable %d", enabled);

    // A press of a key with the code-page option writes the option's code
    // page; the release puts back what "CodePage" held before, as a DWORD.
    theApp.m_nOSVersion = 1;
    theApp.m_nPDAModel = 1;
    const DWORD codePage = input.ConsumeIntegral<DWORD>();
    theApp.m_stVX3KeyOptions.stKeyOption[0].dwCodePage = codePage;
    theApp.m_stVX3KeyOptions.stKeyOption[0].dwOption = VX_KEY_OPTION_CODEPAGE;
    theApp.CheckKeyOption(0xD0);
    DWORD valueType = 0;
    std::vector<BYTE> value;
    FUZZ_CHECK(vxfuzz::QueryValue(u"VOXA\\QZ_BarcodeAPI", u"CodePage", &valueType, &value) &&
                   valueType == REG_DWORD && value == vxfuzz::DwordBytes(codePage),
               "the pressed key's code page is not in \"CodePage\"");
    theApp.RecoveryKeyOption(0xD0);
    const DWORD before = SmallValue(written[kCodePage]);
    FUZZ_CHECK(vxfuzz::QueryValue(u"VOXA\\QZ_BarcodeAPI", u"CodePage", &valueType, &value) &&
                   valueType == REG_DWORD && value == vxfuzz::DwordBytes(before),
               "the release did not restore \"CodePage\" to %u", before);

    // The message boxes of a failing driver pile up in the image's log.
    if (++g_runs % 1024 == 0) {
        vxsim::ClearMessageBoxes();
        vxsim::ClearConsole();
        vxfuzz::WriteHostFile(g_logs + "/msgbox.log", "");
        vxfuzz::WriteHostFile(g_logs + "/console.log", "");
    }
    return 0;
}
