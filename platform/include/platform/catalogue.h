// The terminal family as everything around the library knows it, stated
// once: the releases, the engine types and the terminal models, each with
// every name and attribute the terminal builder, the simulator, the panel,
// the fuzz targets and the tests use, one field for each purpose. Adding an
// engine type or a model is adding one row here (and the library's own
// change); whatever else names one takes it from here.
//
// The library does not include this header: its own tables and strings are
// the product's statement. tests/catalogue holds the two together, loading
// the library on an image built for every row and comparing its answers.
//
// Thread-safety: constant data and pure functions.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

namespace vxsim {

// ---- Releases -------------------------------------------------------------

struct Release {
    int code;                // VXBarcodeGetOSVersion's answer
    const char* optionName;  // vxterm's --os ("wce6")
    // As the support check reports it, "OS\t\t[WCE 6.0]"; release 0 has the
    // line "UNKNOWN OS" and this name only in the simulator's messages.
    const char* reportName;
    unsigned major, minor;  // the version GetVersionExW reports on it
};

inline constexpr Release kReleases[] = {
    {0, "unknown", "unknown release", 7, 0},
    {1, "wce5", "WCE 5.0", 5, 0},
    {2, "wce6", "WCE 6.0", 6, 0},
    {3, "wm65", "WM 6.5", 5, 2},
};
inline constexpr int kReleaseCount = int(sizeof kReleases / sizeof kReleases[0]);

// The release of a reported version, as the library identifies it: major 6
// (any minor), 5.2, 5.0; anything else is release 0.
constexpr int ReleaseOfVersion(unsigned major, unsigned minor) {
    return major == 6 ? 2 : major == 5 && minor == 2 ? 3 : major == 5 && minor == 0 ? 1 : 0;
}

// The row of a release code; null for a code outside the catalogue.
constexpr const Release* FindRelease(int code) {
    for (const Release& release : kReleases)
        if (release.code == code) return &release;
    return nullptr;
}

// ---- Engine types ---------------------------------------------------------

// The export family an engine library offers: QZScanner* or QZImager*.
enum class EngineFamily { Scanner, Imager };

// An open needs at least this engine library minor version (the fourth
// version number; -1 when it cannot be read) on a release.
inline constexpr int kAnyVersion = INT_MIN;    // supported, even without a version
inline constexpr int kNotSupported = INT_MAX;  // refused whatever the version

struct EngineType {
    int code;                 // VXBarcodeGetBarcodeModuleType's answer
    const char* moduleName;   // how the platform's Module.inf names it ("IT5300")
    const char* reportName;   // the support check's report line "BARCODE\t[IT5x00]"
    const char* optionName;   // vxterm's --engine ("IT5X00"), matched in any case
    const char* libraryFile;  // the engine library the library loads for it
    EngineFamily family;
    int minimumVersion[kReleaseCount];  // by release code (kAnyVersion, kNotSupported)
    // How a board's switch names it (-1: it cannot): the "Scanner" value of
    // a VX5-family board on WCE 6.0 and WM 6.5; the "DIPSwitch" bits of a VX3
    // board from revision 7 on, on WCE 5.0 and on WCE 6.0 / WM 6.5; bit 0 of
    // the VX7 family's switch and of the DIO1 driver.
    int scannerSwitch;
    int vx3DipSwitch[2];
    int switchBit;
    // The settings files the settings exports move, in their order.
    const char* settingsFiles[4];
};

// clang-format off
// code, Module.inf, report, --engine, engine library, family,
//   least minor version by release 0..3, "Scanner", VX3 "DIPSwitch" (WCE 5.0, later), switch bit,
//   settings files
inline constexpr EngineType kEngineTypes[] = {
    {0, "SE955", "SE955/965", "SE955", "QZ_Barcode1D.dll", EngineFamily::Scanner,
     {kAnyVersion, kAnyVersion, kAnyVersion, kAnyVersion}, 0, {0x00, 0}, 0,
     {}},
    {1, "IT5300", "IT5x00", "IT5X00", "QZ_Barcode2D.dll", EngineFamily::Imager,
     {kNotSupported, 21, 16, 16}, 1, {0x01, 1}, 1,
     {"Barcode2DAdd.dat", "Barcode2DSetting.dat", "Barcode2DDetailSetting.dat"}},
    {2, "N5600", "N56xx", "N56XX", "QZ_Barcode2D_GEN6.dll", EngineFamily::Imager,
     {kNotSupported, 8, 10, 10}, 3, {0x11, 3}, -1,
     {"BarcodeGEN6Added.dat", "BarcodeGEN6Basic.dat", "BarcodeGEN6DetailSetting.dat",
      "BarcodeGEN6Enable.dat"}},
    {3, "SE4500", "SE4500", "SE4500", "QZ_Barcode2D_SE4500.dll", EngineFamily::Imager,
     {kNotSupported, kNotSupported, kAnyVersion, kAnyVersion}, 2, {-1, -1}, -1,
     {"BarcodeSE4500Enable.dat", "BarcodeSE4500DetailSetting.dat"}},
    {4, "N4313", "N4313", "N4313", "QZ_Barcode1D_N4313.dll", EngineFamily::Scanner,
     {kNotSupported, kNotSupported, kAnyVersion, kAnyVersion}, 5, {-1, -1}, -1,
     {}},
    {5, "SE4750", "SE4750", "SE4750", "QZ_Barcode2D_SE4500.dll", EngineFamily::Imager,
     {kNotSupported, kNotSupported, kAnyVersion, kAnyVersion}, 4, {-1, -1}, -1,
     {"BarcodeSE4500Enable.dat", "BarcodeSE4500DetailSetting.dat"}},
    {6, "EX25", "EX25", "EX25", "QZ_Barcode2D_EX25.dll", EngineFamily::Imager,
     {kNotSupported, kNotSupported, kAnyVersion, kAnyVersion}, 6, {-1, -1}, -1,
     {}},
};
// clang-format on
inline constexpr int kEngineTypeCount = int(sizeof kEngineTypes / sizeof kEngineTypes[0]);
// The engine type of a terminal whose engine nothing names.
inline constexpr int kNoEngine = -1;

// The row of an engine type; null for kNoEngine and for any code the
// catalogue lacks, which callers refuse by name rather than guess.
constexpr const EngineType* FindEngineType(int code) {
    for (const EngineType& type : kEngineTypes)
        if (type.code == code) return &type;
    return nullptr;
}

// Whether an open on that release, with that engine library minor version,
// passes the support check.
constexpr bool Supported(const EngineType& type, int release, int minorVersion) {
    return release >= 0 && release < kReleaseCount && minorVersion >= type.minimumVersion[release];
}

// ---- Terminal models ------------------------------------------------------

// The scan-key record of a model's family: VX3_SCANKEY (4 flags) or
// VX7_SCANKEY (8 flags).
enum class ScanKeyRecord { Vx3, Vx7 };

struct ScanKeyRecordInfo {
    ScanKeyRecord record;
    const char* name;    // "VX3_SCANKEY"
    const char* family;  // "vx3", as vxterm's steps and the panel name it
    int flags;
};
inline constexpr ScanKeyRecordInfo kScanKeyRecords[] = {
    {ScanKeyRecord::Vx3, "VX3_SCANKEY", "vx3", 4},
    {ScanKeyRecord::Vx7, "VX7_SCANKEY", "vx7", 8},
};

constexpr const ScanKeyRecordInfo& RecordInfo(ScanKeyRecord record) {
    return kScanKeyRecords[record == ScanKeyRecord::Vx7 ? 1 : 0];
}

// The record of a family name ("vx3", "vx7", in any case); null for another.
constexpr const ScanKeyRecordInfo* FindScanKeyRecord(std::string_view family) {
    for (const ScanKeyRecordInfo& info : kScanKeyRecords) {
        bool same = family.size() == std::string_view(info.family).size();
        for (size_t i = 0; same && i < family.size(); ++i)
            same = (family[i] >= 'A' && family[i] <= 'Z' ? char(family[i] + 32) : family[i]) ==
                   info.family[i];
        if (same) return &info;
    }
    return nullptr;
}

struct TerminalModel {
    int code;              // VXBarcodeGetPDAModel's answer
    const char* name;      // as the simulator shows it
    ScanKeyRecord record;  // the record whose Set export assigns its scan keys
};
inline constexpr TerminalModel kTerminalModels[] = {
    {0, "unknown", ScanKeyRecord::Vx3},     {1, "VX3", ScanKeyRecord::Vx3},
    {2, "VX5", ScanKeyRecord::Vx3},         {3, "VX7", ScanKeyRecord::Vx7},
    {4, "VOXA_VX5_CE", ScanKeyRecord::Vx3},
};
inline constexpr int kTerminalModelCount = int(sizeof kTerminalModels / sizeof kTerminalModels[0]);

constexpr const TerminalModel* FindTerminalModel(int code) {
    for (const TerminalModel& model : kTerminalModels)
        if (model.code == code) return &model;
    return nullptr;
}

// The identity strings ("Ident"\"OrigName") that select a model, in the
// order the library searches the value for them: they contain one another,
// and the first found decides.
struct Identity {
    const char* text;
    int model;
};
inline constexpr Identity kIdentities[] = {
    {"VX7", 3}, {"QZ4100K", 3}, {"VX8", 2}, {"VX31", 2}, {"VX3", 1}, {"VOXA_VX5_CE", 4}, {"VX5", 2},
};

// The model a terminal of that identity (UTF-8) reports. The library reads
// "OrigName" into 30 UTF-16 characters: a longer one is no identity at all.
constexpr int ModelOfIdentity(std::string_view origName) {
    size_t units = 0;
    for (unsigned char c : origName) units += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    if (units >= 30) return 0;
    for (const Identity& identity : kIdentities)
        if (origName.find(identity.text) != std::string_view::npos) return identity.model;
    return 0;
}

// A key a scan-key record's flag stands for.
struct ScanKey {
    int flag;
    const char* name;  // as the simulator names it ("SCAN0", "F6")
    unsigned code;     // its virtual-key code
};
inline constexpr ScanKey kVx3TableD[] = {
    {0, "SCAN0", 0xD0}, {1, "SCAN1", 0xD1}, {2, "SCAN2", 0xD2}, {3, "SCAN3", 0xDA}};
inline constexpr ScanKey kVx3TableE[] = {
    {0, "SCAN0", 0xEE}, {1, "SCAN1", 0xEF}, {2, "SCAN2", 0xED}, {3, "SCAN3", 0xF1}};
inline constexpr ScanKey kVx7Wce5[] = {{0, "SCAN0", 0xC5}, {1, "SCAN1", 0xC4}, {2, "F6", 0x75},
                                       {3, "F7", 0x76},    {4, "UP", 0x26},    {5, "DOWN", 0x28},
                                       {6, "LEFT", 0x25},  {7, "RIGHT", 0x27}};
inline constexpr ScanKey kVx7Wce6[] = {{0, "SCAN0", 0xEA}, {1, "SCAN1", 0xEC}, {2, "F6", 0x75},
                                       {3, "F7", 0x76},    {4, "UP", 0x26},    {5, "DOWN", 0x28},
                                       {6, "LEFT", 0x25},  {7, "RIGHT", 0x27}};

// The keys a model's record assigns on a release: none (count 0) where its
// Set export assigns no key.
struct ScanKeyTable {
    const ScanKeyRecordInfo* record;
    const ScanKey* keys;
    size_t count;
};

constexpr ScanKeyTable ScanKeysOf(int release, int model) {
    const TerminalModel* row = FindTerminalModel(model);
    const ScanKeyRecord record = row ? row->record : ScanKeyRecord::Vx3;
    const ScanKeyRecordInfo* info = &RecordInfo(record);
    if (release == 0 || FindRelease(release) == nullptr) return {info, nullptr, 0};
    if (record == ScanKeyRecord::Vx7) return {info, release == 1 ? kVx7Wce5 : kVx7Wce6, 8};
    // VXBarcodeSetVX3ScanKey: table D on WCE 5.0 and on a VX5 of WCE 6.0,
    // table E on a VOXA_VX5_CE of WCE 6.0 and on WM 6.5, no key on any
    // other model of WCE 6.0.
    if (release == 1 || (release == 2 && model == 2)) return {info, kVx3TableD, 4};
    if ((release == 2 && model == 4) || release == 3) return {info, kVx3TableE, 4};
    return {info, nullptr, 0};
}

// ---- Descriptions ---------------------------------------------------------

// A terminal in one line, "WCE 6.0, VX5, SE4500": its release, identity and
// engine type as the support check and Module.inf name them.
inline std::string DescribeTerminal(int release, std::string_view identity, int engine) {
    const Release* r = FindRelease(release);
    const EngineType* e = FindEngineType(engine);
    return std::string(r ? r->reportName : "unknown release") + ", " +
           (identity.empty() ? std::string("no identity") : std::string(identity)) + ", " +
           (e ? e->moduleName : "no engine");
}

}  // namespace vxsim
