// Fuzzes the platform's Module.inf as engine detection reads it: any bytes,
// on each release's path. The engine type is -1 or the one of the catalogue
// whose Module.inf name the trimmed text is, and it stays cached once found.
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/barcode_template.h"
#include "fuzz_support.h"
#include "platform/catalogue.h"

namespace {

const char16_t* InfPath(int os) {
    return os == 3 ? u"\\Nand\\VOXAApp\\VX_BarcodeTray\\Module.inf" : u"\\Nand\\QZApp\\Module.inf";
}

bool IsWhite(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What the file names: its first 256 bytes up to a zero byte, trimmed. On
// the image's code page (1252) only ASCII bytes become ASCII characters, so
// any other byte left after trimming matches no name.
int ExpectedType(const std::string& content) {
    std::string text = content.substr(0, 256);
    text = text.substr(0, text.find('\0'));
    size_t begin = 0, end = text.size();
    while (begin < end && IsWhite(text[begin])) ++begin;
    while (end > begin && IsWhite(text[end - 1])) --end;
    text = text.substr(begin, end - begin);
    for (const vxsim::EngineType& type : vxsim::kEngineTypes) {
        if (text == type.moduleName) return type.code;
    }
    return vxsim::kNoEngine;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vxsim::TerminalSetup setup;
    setup.place = vxsim::LibraryPlace::Nowhere;
    vxfuzz::StartImage(setup, "fuzz-inf");
    // The storage profiles of all three releases name the same store.
    for (const char16_t* key : {u"System\\StorageManager\\Profiles\\GeOSNFD\\FATFS",
                                u"System\\StorageManager\\Profiles\\NAND\\FATFS",
                                u"System\\StorageManager\\Profiles\\MSFlash_user"}) {
        vxfuzz::SetValue(key, u"Folder", REG_SZ, vxfuzz::Utf16Bytes(u"Nand"));
    }
    std::filesystem::create_directories(vxsim::HostPath(u"\\Nand\\VOXAApp\\VX_BarcodeTray"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int os = data[0] % 3 + 1;
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string host = vxsim::HostPath(InfPath(os));
    FUZZ_CHECK(vxfuzz::WriteHostFile(host, content), "cannot write %s", host.c_str());

    // A fresh process: nothing cached yet.
    g_nModuleInfType = -1;
    CBarcodeTemplate binding;
    binding.m_nOSVersion = os;
    binding.m_nPDAModel = 2;
    const int type = binding.GetBarcodeTypeFromModuleInf();
    FUZZ_CHECK(type == vxsim::kNoEngine || vxsim::FindEngineType(type), "engine type %d", type);
    const int expected = ExpectedType(content);
    FUZZ_CHECK(type == expected, "release %d: engine type %d, the file names %d", os, type,
               expected);
    FUZZ_CHECK(g_nModuleInfType == type, "cached %d, answered %d", g_nModuleInfType, type);

    if (type != -1) {
        // Found once, the type holds for the life of the process, whatever
        // the file says later; detection of the release answers it too.
        vxfuzz::WriteHostFile(host, "garbage");
        FUZZ_CHECK(binding.GetBarcodeTypeFromModuleInf() == type, "cache lost");
        if (os != 1) FUZZ_CHECK(binding.GetBarcodeType() == type, "GetBarcodeType differs");
    }
    g_nModuleInfType = -1;
    return 0;
}
