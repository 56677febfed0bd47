// Building terminal images of the family: the registry values and files with
// which a terminal names its release, model, engine and engine library.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "hive_file.h"
#include "path_map.h"
#include "platform/catalogue.h"
#include "platform/control.h"
#include "platform/registry.h"
#include "terminal.h"

namespace vxsim {

namespace {

namespace fs = std::filesystem;

// What names an engine type in the builder's messages: its name in
// Module.inf, the one a person writes into the image.
std::string ModuleInfNameOf(int engine) {
    const EngineType* type = FindEngineType(engine);
    return type ? type->moduleName : "no engine";
}

std::string ReleaseNameOf(int os) {
    const Release* release = FindRelease(os);
    return release ? release->reportName : "release " + std::to_string(os);
}

std::u16string StorageProfileKey(int os) {
    switch (os) {
        case 1:
            return u"System\\StorageManager\\Profiles\\GeOSNFD\\FATFS";
        case 2:
            return u"System\\StorageManager\\Profiles\\NAND\\FATFS";
        case 3:
            return u"System\\StorageManager\\Profiles\\MSFlash_user";
        default:
            return u"";
    }
}

std::u16string PlatformSubFolder(int os) {
    switch (os) {
        case 1:
        case 2:
            return u"QZApp\\";
        case 3:
            return u"VOXAApp\\VX_BarcodeTray\\";
        default:
            return u"";
    }
}

std::vector<BYTE> StringBytes(std::u16string_view text) {
    std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
    return bytes;
}

std::vector<BYTE> DwordBytes(DWORD value) {
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
            static_cast<BYTE>(value >> 24)};
}

void SetString(detail::Hive& hive, std::u16string_view key, std::u16string_view name,
               std::u16string_view text) {
    hive.CreatePath(key)->SetValue(name, REG_SZ, StringBytes(text));
}

void SetDword(detail::Hive& hive, std::u16string_view key, std::u16string_view name, DWORD value) {
    hive.CreatePath(key)->SetValue(name, REG_DWORD, DwordBytes(value));
}

// The program's folder as the library computes it: up to the last backslash.
std::u16string ProgramFolderOf(const std::u16string& programPath) {
    size_t slash = programPath.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : programPath.substr(0, slash + 1);
}

bool Fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

// The switch values (or the DIO1 value) with which a board of that release
// and model names the engine. engine -1 sets up a board that names none.
// Answers false when that board cannot name the engine.
bool SetSwitch(detail::Hive& hive, Profile& profile, int os, int model, int engine) {
    const EngineType* type = FindEngineType(engine);
    if (os == 1) {
        if (!type) {
            // A version key without a board revision: nothing is detected,
            // and the driver is not asked.
            hive.CreatePath(u"VOXA\\Version");
            return true;
        }
        if (model == 1) {
            // Revision 7 on: bits 0 and 4 of "DIPSwitch".
            if (type->vx3DipSwitch[0] < 0) return false;
            SetDword(hive, u"VOXA\\Version", u"BoardRevision", 7);
            SetDword(hive, u"VOXA\\Version", u"DIPSwitch", DWORD(type->vx3DipSwitch[0]));
            return true;
        }
        if (type->switchBit < 0) return false;
        if (model == 3) {
            SetDword(hive, u"VOXA\\Version", u"BoardRevision", 1);
        }
        // Without a "VOXA\Version" key (any model but 3) the driver decides.
        profile.dio1 = Dio1State::Value;
        profile.dio1Value = DWORD(type->switchBit);
        return true;
    }
    if (os == 2 || os == 3) {
        if (!type) return true;  // no switch values at all
        switch (model) {
            case 2:
            case 4:
                // The "Scanner" number that maps to the engine type.
                if (type->scannerSwitch < 0) return false;
                SetDword(hive, u"VOXA\\DIPSW", u"Scanner", DWORD(type->scannerSwitch));
                return true;
            case 1:
                // Revision 7 on: bits 0 and 1 of "DIPSwitch".
                if (type->vx3DipSwitch[1] < 0) return false;
                SetDword(hive, u"VOXA\\Version", u"BoardRevision", 7);
                SetDword(hive, u"VOXA\\Version", u"DIPSwitch", DWORD(type->vx3DipSwitch[1]));
                return true;
            case 3:
                if (type->switchBit < 0) return false;
                SetDword(hive, u"VOXA\\Version", u"DIPSwitch", DWORD(type->switchBit));
                return true;
            default:
                return false;
        }
    }
    return !type;
}

bool WriteHost(const std::string& path, const std::string& content) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = fwrite(content.data(), 1, content.size(), file) == content.size();
    return fclose(file) == 0 && ok;
}

}  // namespace

std::u16string EngineLibraryName(int engineType) {
    const EngineType* type = FindEngineType(engineType);
    return type ? ToUtf16(type->libraryFile) : u"";
}

std::u16string PlatformAppFolder(int os, std::u16string_view storageFolder) {
    // An unknown release has no storage profile: the library reads "Folder"
    // of HKEY_LOCAL_MACHINE itself and ends up in the root folder.
    if (os < 1 || os > 3) return u"\\";
    return u"\\" + std::u16string(storageFolder) + u"\\" + PlatformSubFolder(os);
}

bool BuildTerminal(const std::string& dir, const TerminalSetup& setup, std::string* error,
                   ExistingImage existing) {
    const Release* release = FindRelease(setup.os);
    if (!release)
        return Fail(error,
                    "OS version code " + std::to_string(setup.os) + " is not in the catalogue");
    if (setup.engine != kNoEngine && !FindEngineType(setup.engine))
        return Fail(error,
                    "engine type " + std::to_string(setup.engine) + " is not in the catalogue");
    if (setup.storageFolder.size() >= 30) {
        return Fail(error, "the storage folder name must be shorter than 30 characters");
    }
    const int model = ModelOfIdentity(setup.identity);

    Profile profile = setup.profile;
    profile.osMajor = release->major;
    profile.osMinor = release->minor;

    detail::Hive hive;
    if (setup.os != 0) {
        SetString(hive, StorageProfileKey(setup.os), u"Folder", setup.storageFolder);
    }
    if (!setup.identity.empty()) SetString(hive, u"Ident", u"OrigName", ToUtf16(setup.identity));

    std::string moduleInf;  // the content of Module.inf; empty: none
    if (setup.detection == Detection::ModuleFile) {
        if (setup.engine != -1) {
            if (setup.os == 0) {
                return Fail(error, std::string("an unknown release never reads Module.inf, so it "
                                               "cannot name ") +
                                       ModuleInfNameOf(setup.engine));
            }
            moduleInf = ModuleInfNameOf(setup.engine) + "\r\n";
        }
    } else if (!SetSwitch(hive, profile, setup.os, model, setup.engine)) {
        return Fail(error, "the " + ReleaseNameOf(setup.os) + " terminal \"" + setup.identity +
                               "\" cannot name " + ModuleInfNameOf(setup.engine) +
                               " by its switch");
    }

    // The folder the engine binding records and the support check probes.
    const std::u16string programFolder = ProgramFolderOf(profile.programPath);
    // As the library names it: without the leading backslash.
    const std::u16string platformFolder =
        setup.os == 0 ? std::u16string(u"\\")
                      : setup.storageFolder + u"\\" + PlatformSubFolder(setup.os);
    const std::u16string libraryFolder =
        setup.place == LibraryPlace::ProgramFolder ? programFolder : platformFolder;
    SetString(hive, u"Quazenport\\Barcode", u"BarcodePath", libraryFolder);

    if (!CreateTerminal(dir, profile, error, existing)) return false;
    const std::string rootDir = dir + "/root";
    auto hostOf = [&](std::u16string_view devicePath, std::string* host) {
        return detail::MapPathIn(rootDir, devicePath, host);
    };

    std::string host;
    std::error_code ec;
    // A replaced image loses what an earlier build put where this one writes
    // (a Module.inf or an engine library this setup has not would still be
    // found); every other file under root/ stays.
    const std::u16string moduleFolder = u"\\" + setup.storageFolder + u"\\";
    for (const char16_t* inf : {u"QZApp\\Module.inf", u"VOXAApp\\VX_BarcodeTray\\Module.inf"}) {
        if (hostOf(moduleFolder + inf, &host)) fs::remove(host, ec);
    }
    for (const std::u16string& folder :
         {PlatformAppFolder(setup.os, setup.storageFolder), programFolder}) {
        for (const EngineType& type : kEngineTypes) {
            if (hostOf(folder + ToUtf16(type.libraryFile), &host)) fs::remove(host, ec);
        }
    }
    // The storage folder, the platform folder and the program's folder exist.
    if (hostOf(PlatformAppFolder(setup.os, setup.storageFolder), &host)) {
        fs::create_directories(host, ec);
    }
    if (hostOf(programFolder.empty() ? u"\\" : programFolder, &host)) {
        fs::create_directories(host, ec);
    }

    if (!moduleInf.empty()) {
        const std::u16string path =
            u"\\" + setup.storageFolder + u"\\" +
            (setup.os == 3 ? u"VOXAApp\\VX_BarcodeTray\\Module.inf" : u"QZApp\\Module.inf");
        if (!hostOf(path, &host) || !WriteHost(host, moduleInf)) {
            return Fail(error, "cannot write Module.inf into the image");
        }
    }

    const std::u16string library = EngineLibraryName(setup.engine);
    if (!library.empty() && setup.place != LibraryPlace::Nowhere) {
        const std::string source = PlatformLibraryDir() + "/" + ToUtf8(library);
        const std::u16string target = (setup.place == LibraryPlace::ProgramFolder
                                           ? programFolder
                                           : PlatformAppFolder(setup.os, setup.storageFolder)) +
                                      library;
        if (!hostOf(target, &host)) return Fail(error, "the engine library's path leaves root/");
        fs::create_directories(fs::path(host).parent_path(), ec);
        if (!fs::copy_file(source, host, fs::copy_options::overwrite_existing, ec)) {
            return Fail(error, "cannot copy the engine library " + source + ": " + ec.message());
        }
        if (!StampVersion(host, setup.version[0], setup.version[1], setup.version[2],
                          setup.version[3])) {
            return Fail(error, "cannot stamp the version into " + host);
        }
    }

    if (detail::WriteHiveFile(dir + "/registry.reg", hive) != 0) {
        return Fail(error, "cannot write " + dir + "/registry.reg");
    }
    return true;
}

}  // namespace vxsim
