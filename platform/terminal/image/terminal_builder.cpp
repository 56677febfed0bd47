// Building terminal images of the family: the registry values and files with
// which a terminal names its release, model, engine and engine library.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "hive_file.h"
#include "path_map.h"
#include "platform/control.h"
#include "platform/registry.h"
#include "terminal.h"

namespace vxsim {

namespace {

namespace fs = std::filesystem;

// The name Module.inf gives each engine type, and its engine's name.
const char* const kModuleNames[] = {"SE955", "IT5300", "N5600", "SE4500",
                                    "N4313", "SE4750", "EX25"};

const char* EngineName(int engine) {
    return engine >= 0 && engine <= 6 ? kModuleNames[engine] : "no engine";
}

const char* ReleaseName(int os) {
    switch (os) {
        case 1:
            return "WCE 5.0";
        case 2:
            return "WCE 6.0";
        case 3:
            return "WM 6.5";
        default:
            return "unknown release";
    }
}

// The model code a terminal of that identity reports (the same rules and
// order as the library's model detection).
int ModelOf(const std::string& identity) {
    // The library reads "OrigName" into 30 characters: a longer one is no
    // identity at all.
    if (ToUtf16(identity).size() >= 30) return 0;
    static const std::pair<const char*, int> kIdentities[] = {
        {"VX7", 3}, {"QZ4100K", 3},     {"VX8", 2}, {"VX31", 2},
        {"VX3", 1}, {"VOXA_VX5_CE", 4}, {"VX5", 2},
    };
    for (const auto& [text, model] : kIdentities) {
        if (identity.find(text) != std::string::npos) return model;
    }
    return 0;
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
    if (os == 1) {
        if (engine == -1) {
            // A version key without a board revision: nothing is detected,
            // and the driver is not asked.
            hive.CreatePath(u"VOXA\\Version");
            return true;
        }
        if (model == 1) {
            // Revision 7 on: bits 0 and 4 of "DIPSwitch".
            static const DWORD kDip[] = {0x00, 0x01, 0x11};
            if (engine > 2) return false;
            SetDword(hive, u"VOXA\\Version", u"BoardRevision", 7);
            SetDword(hive, u"VOXA\\Version", u"DIPSwitch", kDip[engine]);
            return true;
        }
        if (engine > 1) return false;
        if (model == 3) {
            SetDword(hive, u"VOXA\\Version", u"BoardRevision", 1);
        }
        // Without a "VOXA\Version" key (any model but 3) the driver decides.
        profile.dio1 = Dio1State::Value;
        profile.dio1Value = static_cast<DWORD>(engine);
        return true;
    }
    if (os == 2 || os == 3) {
        if (engine == -1) return true;  // no switch values at all
        switch (model) {
            case 2:
            case 4: {
                // Engine type to the "Scanner" number that maps to it.
                static const DWORD kScanner[] = {0, 1, 3, 2, 5, 4, 6};
                SetDword(hive, u"VOXA\\DIPSW", u"Scanner", kScanner[engine]);
                return true;
            }
            case 1: {
                // Revision 7 on: bits 0 and 1 of "DIPSwitch".
                static const DWORD kDip[] = {0, 1, 3};
                if (engine > 2) return false;
                SetDword(hive, u"VOXA\\Version", u"BoardRevision", 7);
                SetDword(hive, u"VOXA\\Version", u"DIPSwitch", kDip[engine]);
                return true;
            }
            case 3:
                if (engine > 1) return false;
                SetDword(hive, u"VOXA\\Version", u"DIPSwitch", static_cast<DWORD>(engine));
                return true;
            default:
                return false;
        }
    }
    return engine == -1;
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
    switch (engineType) {
        case 0:
            return u"QZ_Barcode1D.dll";
        case 1:
            return u"QZ_Barcode2D.dll";
        case 2:
            return u"QZ_Barcode2D_GEN6.dll";
        case 3:
        case 5:
            return u"QZ_Barcode2D_SE4500.dll";
        case 4:
            return u"QZ_Barcode1D_N4313.dll";
        case 6:
            return u"QZ_Barcode2D_EX25.dll";
        default:
            return u"";
    }
}

std::u16string PlatformAppFolder(int os, std::u16string_view storageFolder) {
    // An unknown release has no storage profile: the library reads "Folder"
    // of HKEY_LOCAL_MACHINE itself and ends up in the root folder.
    if (os < 1 || os > 3) return u"\\";
    return u"\\" + std::u16string(storageFolder) + u"\\" + PlatformSubFolder(os);
}

bool BuildTerminal(const std::string& dir, const TerminalSetup& setup, std::string* error,
                   ExistingImage existing) {
    if (setup.os < 0 || setup.os > 3) return Fail(error, "OS version code must be 0..3");
    if (setup.engine < -1 || setup.engine > 6) return Fail(error, "engine type must be -1..6");
    if (setup.storageFolder.size() >= 30) {
        return Fail(error, "the storage folder name must be shorter than 30 characters");
    }
    const int model = ModelOf(setup.identity);

    Profile profile = setup.profile;
    static const DWORD kVersions[4][2] = {{7, 0}, {5, 0}, {6, 0}, {5, 2}};
    profile.osMajor = kVersions[setup.os][0];
    profile.osMinor = kVersions[setup.os][1];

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
                                       EngineName(setup.engine));
            }
            moduleInf = std::string(kModuleNames[setup.engine]) + "\r\n";
        }
    } else if (!SetSwitch(hive, profile, setup.os, model, setup.engine)) {
        return Fail(error, std::string("the ") + ReleaseName(setup.os) + " terminal \"" +
                               setup.identity + "\" cannot name " + EngineName(setup.engine) +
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
        for (int engine = 0; engine <= 6; ++engine) {
            if (hostOf(folder + EngineLibraryName(engine), &host)) fs::remove(host, ec);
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
