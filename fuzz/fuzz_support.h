// Shared pieces of the fuzz targets: a terminal image per fuzzer process,
// registry and host-file helpers, and the invariant check that stops a run.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/control.h"
#include "platform/windows.h"

namespace vxfuzz {

// A broken invariant is a finding: print it and abort, so that libFuzzer
// saves the input that led there.
#define FUZZ_CHECK(cond, ...)                                                                     \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n  ", __FILE__, __LINE__, #cond); \
            std::fprintf(stderr, __VA_ARGS__);                                                    \
            std::fprintf(stderr, "\n");                                                           \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

// A fresh folder below $TMPDIR (or /tmp), removed when the process exits.
std::string MakeTempDir(const std::string& tag);

// Builds the image in a fresh temporary folder and starts it; aborts when the
// image cannot be built. Answers the image folder.
std::string StartImage(const vxsim::TerminalSetup& setup, const std::string& tag);

// Registry values of HKEY_LOCAL_MACHINE through the platform's calls. An
// empty data vector writes a value of zero bytes.
bool SetValue(const std::u16string& key, const std::u16string& name, DWORD type,
              const std::vector<BYTE>& data);
void DeleteValue(const std::u16string& key, const std::u16string& name);
// The value's type and bytes; false when the key or the value is missing.
bool QueryValue(const std::u16string& key, const std::u16string& name, DWORD* type,
                std::vector<BYTE>* data);
// Deletes a key and everything below it.
void DeleteTree(const std::u16string& key);

std::vector<BYTE> DwordBytes(DWORD value);
std::vector<BYTE> Utf16Bytes(std::u16string_view text, bool terminated = true);

bool WriteHostFile(const std::string& path, const std::string& content);
std::string ReadHostFile(const std::string& path);

// Dispatches the calling thread's messages until none is left.
void PumpMessages();

}  // namespace vxfuzz
