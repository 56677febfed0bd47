// Fuzzes the settings folder argument of VXBarcodeGetBarcodeSetting and
// VXBarcodeSetBarcodeSetting on every engine type. A call answers 1, -1 or
// -13; no file outside root/ changes; the platform folder keeps every one of
// its settings files; and a file leaves the application's side only when its
// copy arrived in the platform folder.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "core/app.h"
#include "engine/barcode_template.h"
#include "fuzz_support.h"
#include "platform/catalogue.h"

namespace fs = std::filesystem;

namespace {

// Every engine's settings files, each once.
const std::vector<std::string>& SettingsFiles() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> all;
        for (const vxsim::EngineType& type : vxsim::kEngineTypes)
            for (const char* file : type.settingsFiles)
                if (file && std::find(all.begin(), all.end(), file) == all.end())
                    all.push_back(file);
        return all;
    }();
    return files;
}

// Folders inside root/ an application may name, and whose files a call may
// move; the fuzzer builds its folder names from these parts.
const char16_t* const kAppFolders[] = {u"\\Temp", u"\\Program Files\\Demo", u"\\Nand\\App"};
const char16_t* const kParts[] = {u"\\",   u"/",      u".",    u"..", u"Nand",          u"QZApp",
                                  u"Temp", u"App",    u"nand", u":",  u"Program Files", u"Demo",
                                  u"\\\\", u"..\\..", u"x"};

std::string g_base;  // the temporary folder holding the image and "outside"
std::string g_root;  // the image's root/
std::string g_platform;

using Snapshot = std::map<std::string, std::string>;

// Every file below the base folder but outside root/, with its content.
Snapshot Outside() {
    Snapshot files;
    for (auto it = fs::recursive_directory_iterator(g_base);
         it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == g_root) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files[it->path()] = vxfuzz::ReadHostFile(it->path());
    }
    return files;
}

// Every settings file in root/, with its content.
Snapshot SettingsInRoot() {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(g_root)) {
        if (!entry.is_regular_file()) continue;
        for (const std::string& name : SettingsFiles()) {
            if (entry.path().filename() == name)
                files[entry.path()] = vxfuzz::ReadHostFile(entry.path());
        }
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vxsim::TerminalSetup setup;
    setup.place = vxsim::LibraryPlace::Nowhere;
    const std::string image = vxfuzz::StartImage(setup, "fuzz-settings");
    g_base = fs::path(image).parent_path();
    g_root = image + "/root";
    g_platform = vxsim::HostPath(u"\\Nand\\QZApp");
    // The engine type comes from the cache the fuzzer sets; none without it.
    fs::remove(g_platform + "/Module.inf");
    // Files a path that escaped root/ would reach.
    for (const char* dir : {"/outside", "/outside/Nand/QZApp", "/image/Nand/QZApp"}) {
        fs::create_directories(g_base + dir);
        for (const std::string& name : SettingsFiles())
            vxfuzz::WriteHostFile(g_base + dir + "/" + name, std::string("outside ") + name);
    }
    for (const char16_t* folder : kAppFolders) fs::create_directories(vxsim::HostPath(folder));
    theApp.m_cBarcodeTemplate.GetOSVersion();
    theApp.m_cBarcodeTemplate.GetPDAModel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int engine = input.ConsumeIntegralInRange(-1, 6);
    const bool toPlatform = input.ConsumeBool();
    const bool nullFolder = input.ConsumeIntegralInRange(0, 15) == 0;

    // Known files on both sides, and no other settings file anywhere.
    for (const auto& [path, content] : SettingsInRoot()) fs::remove(path);
    for (const std::string& name : SettingsFiles()) {
        vxfuzz::WriteHostFile(g_platform + "/" + name, std::string("platform ") + name);
        vxfuzz::WriteHostFile(vxsim::HostPath(u"\\Temp") + "/" + name, std::string("temp ") + name);
    }

    std::u16string folder;
    while (input.remaining_bytes() > 0 && folder.size() < 4000) {
        const uint8_t pick = input.ConsumeIntegral<uint8_t>();
        if (pick < 160) {
            folder += kParts[pick % (sizeof(kParts) / sizeof(kParts[0]))];
        } else if (pick < 240) {
            folder += kAppFolders[pick % 3];
        } else {
            folder += static_cast<char16_t>(input.ConsumeIntegral<uint16_t>());
        }
    }

    const Snapshot outsideBefore = Outside();
    const Snapshot before = SettingsInRoot();
    g_nModuleInfType = engine;
    const LPCWSTR arg = nullFolder ? nullptr : folder.c_str();
    const int32_t rc =
        toPlatform ? VXBarcodeSetBarcodeSetting(arg) : VXBarcodeGetBarcodeSetting(arg);
    g_nModuleInfType = -1;

    FUZZ_CHECK(rc == 1 || rc == -1 || rc == -13, "answered %d", rc);
    if (engine == -1 || engine == 0 || engine == 6 || (toPlatform && engine == 3))
        FUZZ_CHECK(rc == -13, "engine %d answered %d", engine, rc);
    FUZZ_CHECK(Outside() == outsideBefore, "a file outside root/ changed");

    const Snapshot after = SettingsInRoot();
    for (const std::string& name : SettingsFiles()) {
        const std::string platformFile = g_platform + "/" + name;
        FUZZ_CHECK(after.count(platformFile) == 1, "the platform folder lost %s", name.c_str());
        if (!toPlatform)
            FUZZ_CHECK(after.at(platformFile) == before.at(platformFile), "fetching changed %s",
                       name.c_str());
    }
    for (const auto& [path, content] : before) {
        if (after.count(path)) continue;
        // Gone: only by a move whose copy arrived.
        FUZZ_CHECK(toPlatform, "%s vanished while fetching", path.c_str());
        const std::string platformFile = g_platform + "/" + fs::path(path).filename().string();
        FUZZ_CHECK(after.at(platformFile) == content, "%s left without its copy", path.c_str());
    }
    return 0;
}
