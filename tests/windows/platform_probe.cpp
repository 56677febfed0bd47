// The platform's answers at the edges the library relies on, printed one a
// line, from the same source on the simulated terminal and on Win32: the
// differential run compares the two (tests/windows/differential.py).
//   platform_probe IMAGE_DIR
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/control.h"
#include "platform/windows.h"

namespace {

// A call's result; a failing call (0) shows the error it left. Errors left
// by calls that succeed are not compared: neither platform promises them.
void Show(const char* what, long long result) {
    // Zero counts as failure here, so callers turn handles into a comparison first. That prints 1
    // or 0 instead of a handle value, which would differ from run to run.
    if (result == 0)
        std::printf("%s -> 0 (error %lu)\n", what, (unsigned long)GetLastError());
    else
        std::printf("%s -> %lld\n", what, result);
    // Without this reset, a later call that returns 0 without setting an error would print the
    // code left by an earlier one.
    SetLastError(0);
}

// A registry call answers its error itself.
void ShowCode(const char* what, LONG code) { std::printf("%s -> code %ld\n", what, (long)code); }

// The cast treats WCHAR as a 16-bit unit, and the text must end in a null.
void ShowText(const char* what, const WCHAR* text) {
    std::printf("%s -> \"%s\"\n", what,
                vxsim::ToUtf8(reinterpret_cast<const char16_t*>(text)).c_str());
}

// Failure comes back as INVALID_HANDLE_VALUE, not null, so callers must compare against that.
HANDLE Create(const WCHAR* path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The steps build on each other: a.txt is created, held open, reopened by readers, then copied to
// b.txt. Both files stay behind, and Loader later asks for the version information of a.txt.
void Files() {
    SetLastError(0);
    Show("CreateDirectoryW new", CreateDirectoryW(TEXT("\\Probe"), nullptr));
    Show("CreateDirectoryW existing", CreateDirectoryW(TEXT("\\Probe"), nullptr));
    Show("CreateDirectoryW missing parent", CreateDirectoryW(TEXT("\\NoSuch\\Sub"), nullptr));
    // Share mode 0 keeps the file exclusive until f is closed, which the delete and the second
    // open below rely on. Those calls write the path with a leading backslash, so they reach the
    // same file only if this relative path resolves from the root.
    HANDLE f = Create(TEXT("Probe\\a.txt"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    Show("CreateFileW new, path without backslash", f != INVALID_HANDLE_VALUE);
    DWORD n = 0;
    Show("WriteFile", WriteFile(f, "abc", 3, &n, nullptr) && n == 3);
    // A result of 1 means the move was refused, because the call's failure value is what is being
    // compared. The error code is therefore not printed.
    Show("SetFilePointer before the start",
         (long long)SetFilePointer(f, -10, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER);
    Show("SetFilePointer to the end", SetFilePointer(f, 0, nullptr, FILE_END));
    char buffer[8];
    // Reading at the end should succeed with no bytes. As n still holds 3 from the write, a call
    // that left it untouched would print 0.
    Show("ReadFile at the end", ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n == 0);
    Show("DeleteFileW while open", DeleteFileW(TEXT("\\Probe\\a.txt")));
    Show("CreateFileW again, no sharing",
         Create(TEXT("\\Probe\\a.txt"), GENERIC_READ, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE);
    CloseHandle(f);
    HANDLE reader = Create(TEXT("\\Probe\\a.txt"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    Show("CreateFileW read, sharing reads", reader != INVALID_HANDLE_VALUE);
    Show("GetFileSize", GetFileSize(reader, nullptr));
    // The open reader shares reading only, so this request for write access conflicts with it. The
    // second reader below asks for nothing the first one forbids.
    Show("CreateFileW write while shared for reading",
         Create(TEXT("\\Probe\\a.txt"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING) !=
             INVALID_HANDLE_VALUE);
    HANDLE second = Create(TEXT("\\Probe\\a.txt"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    Show("CreateFileW second reader", second != INVALID_HANDLE_VALUE);
    CloseHandle(second);
    CloseHandle(reader);
    Show("CreateFileW missing file",
         Create(TEXT("\\Probe\\none.txt"), GENERIC_READ, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE);
    Show("CreateFileW missing folder",
         Create(TEXT("\\NoSuch\\x.txt"), GENERIC_READ, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE);
    // Masking one bit keeps other attributes, which may differ between platforms, out of the
    // output.
    Show("GetFileAttributesW folder", GetFileAttributesW(TEXT("\\Probe")) & 0x10);
    // The failure value has all 32 bits set and is widened unsigned, so it prints as 4294967295
    // and not as a zero with an error.
    Show("GetFileAttributesW missing", (long long)GetFileAttributesW(TEXT("\\Probe\\none")));
    Show("CopyFileW", CopyFileW(TEXT("\\Probe\\a.txt"), TEXT("\\Probe\\b.txt"), FALSE));
    Show("CopyFileW fail if exists",
         CopyFileW(TEXT("\\Probe\\a.txt"), TEXT("\\Probe\\b.txt"), TRUE));
    Show("CopyFileW onto itself", CopyFileW(TEXT("\\Probe\\a.txt"), TEXT("\\Probe\\a.txt"), FALSE));
    // The destination differs from the source in case and leading backslash, so comparing the two
    // strings would not reveal that they name one file.
    Show("CopyFileW onto itself, other spelling",
         CopyFileW(TEXT("\\Probe\\a.txt"), TEXT("Probe\\A.TXT"), FALSE));
    Show("CopyFileW missing source", CopyFileW(TEXT("\\Probe\\none"), TEXT("\\Probe\\c"), FALSE));
    Show("CopyFileW missing destination folder",
         CopyFileW(TEXT("\\Probe\\a.txt"), TEXT("\\NoSuch\\c"), FALSE));
    Show("DeleteFileW missing", DeleteFileW(TEXT("\\Probe\\none")));
    // The delete, the copy and the open for writing below all meet b.txt in this state; it is
    // lifted again after them.
    Show("SetFileAttributesW read-only", SetFileAttributesW(TEXT("\\Probe\\b.txt"), 1));
    Show("DeleteFileW read-only", DeleteFileW(TEXT("\\Probe\\b.txt")));
    Show("CopyFileW onto read-only",
         CopyFileW(TEXT("\\Probe\\a.txt"), TEXT("\\Probe\\b.txt"), FALSE));
    // The library's engine folder is the program's only when its engine file
    // opens for writing there: a read-only one must not.
    HANDLE ro = Create(TEXT("\\Probe\\b.txt"), GENERIC_WRITE, 0, OPEN_EXISTING);
    Show("CreateFileW GENERIC_WRITE on read-only", ro != INVALID_HANDLE_VALUE);
    if (ro != INVALID_HANDLE_VALUE) CloseHandle(ro);
    SetFileAttributesW(TEXT("\\Probe\\b.txt"), FILE_ATTRIBUTE_NORMAL);
    Show("DIO1: opens", Create(TEXT("DIO1:"), 0, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE);
}

// These functions return their error instead of leaving it for GetLastError, hence ShowCode. The
// value calls need the key created here, and the enumeration of sub-keys needs its parent.
void Registry() {
    HKEY key = nullptr;
    SetLastError(0);
    ShowCode("RegOpenKeyExW missing",
             RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("NoSuch\\Key"), 0, 0, &key));
    DWORD disposition = 0;
    // One call has to create all three levels of the path, and the handle it returns serves the
    // value calls below.
    ShowCode("RegCreateKeyExW, mask 0",
             RegCreateKeyExW(HKEY_LOCAL_MACHINE, TEXT("Probe\\Deep\\Key"), 0, nullptr, 0, 0,
                             nullptr, &key, &disposition));
    Show("  disposition", disposition);
    const WCHAR text[] = TEXT("hello");
    // The size is in bytes and includes the null: "hello" takes 6 characters of 2 bytes, so 12.
    ShowCode("RegSetValueExW", RegSetValueExW(key, TEXT("Text"), 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(text), sizeof text));
    // Four bytes cannot hold the 12 stored, so the query has to report the size it needs.
    DWORD type = 0, size = 4;
    BYTE data[64] = {};
    ShowCode("RegQueryValueExW small buffer",
             RegQueryValueExW(key, TEXT("Text"), nullptr, &type, data, &size));
    // Packs two numbers into one line: size 12 with type REG_SZ (1) gives 1201.
    Show("  size, type", size * 100 + type);
    size = 0;
    // A null data pointer asks for the size alone. The name is in lower case while the value was
    // stored as "Text", so this also checks that case is ignored.
    ShowCode("RegQueryValueExW size only",
             RegQueryValueExW(key, TEXT("text"), nullptr, &type, nullptr, &size));
    Show("  size", size);
    ShowCode("RegQueryValueExW missing",
             RegQueryValueExW(key, TEXT("None"), nullptr, &type, data, &size));
    WCHAR name[4];
    // "Text" has 4 characters but needs 5 with its null, so the buffer is one short.
    DWORD cch = 4;
    ShowCode("RegEnumValueW small name",
             RegEnumValueW(key, 0, name, &cch, nullptr, &type, nullptr, nullptr));
    // The count is both input and output, so it is set again before each enumeration. Index 1 lies
    // past the single value.
    cch = 4;
    ShowCode("RegEnumValueW past the end",
             RegEnumValueW(key, 1, name, &cch, nullptr, &type, nullptr, nullptr));
    ShowCode("RegDeleteValueW missing", RegDeleteValueW(key, TEXT("None")));
    RegCloseKey(key);
    HKEY parent = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("Probe"), 0, 0, &parent);
    // The sub-key "Deep" does not fit in 2 characters.
    cch = 2;
    ShowCode("RegEnumKeyExW small name",
             RegEnumKeyExW(parent, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    cch = 4;
    ShowCode("RegEnumKeyExW past the end",
             RegEnumKeyExW(parent, 1, name, &cch, nullptr, nullptr, nullptr, nullptr));
    ShowCode("RegDeleteKeyW with sub-keys", RegDeleteKeyW(HKEY_LOCAL_MACHINE, TEXT("Probe")));
    RegCloseKey(parent);
    ShowCode("RegCloseKey predefined", RegCloseKey(HKEY_LOCAL_MACHINE));
}

void Text() {
    WCHAR out[8];
    SetLastError(0);
    // The full text "abcdef-42" has 9 characters, more than the 8 that out holds with its null.
    Show("vxsnwprintf cut", vxsnwprintf(out, 8, TEXT("%s-%d"), TEXT("abcdef"), 42));
    ShowText("  text", out);
    // Gives "0A|ff": 10 padded to two upper-case digits, 255 in lower case.
    Show("vxsnwprintf fits", vxsnwprintf(out, 8, TEXT("%02X|%x"), 10, 255));
    ShowText("  text", out);
    vxsnwprintf(out, 8, TEXT("%s"), static_cast<const WCHAR*>(nullptr));
    ShowText("vxsnwprintf null string", out);
    // The argument is a char string inside a wide format, so %hs must read it byte by byte.
    vxsnwprintf(out, 8, TEXT("%hs"), "8bit");
    ShowText("vxsnwprintf 8-bit string", out);
    WCHAR line[64];
    // Expected text: [   42][42   ][-0042][00001A2B][ab][K][w][4294967295]%. The sign counts
    // towards the zero-padded width, and the precision cuts "abc" to two characters.
    vxsnwprintf(line, 64, TEXT("[%5d][%-5d][%05d][%08X][%.2s][%c][%ls][%u]%%"), 42, 42, -42,
                0x1A2Bu, TEXT("abc"), TEXT('K'), TEXT("w"), 4294967295u);
    ShowText("vxsnwprintf flags, widths, precision", line);
    // Covers a plain number, a prefix, a leading space, both signs, a non-digit and empty input.
    // Nine F digits need 36 bits, more than a 32-bit result can hold.
    for (const WCHAR* s : {TEXT("1A"), TEXT("0x1a"), TEXT(" 1A"), TEXT("-1"), TEXT("+5"),
                           TEXT("FFFFFFFFF"), TEXT("G"), TEXT("")}) {
        std::printf("vxwcstoul16 \"%s\" -> %lu\n",
                    vxsim::ToUtf8(reinterpret_cast<const char16_t*>(s)).c_str(), vxwcstoul16(s));
    }
    // Only equality and sign are printed, since the size of a nonzero result is not promised.
    std::printf("vxwcsicmp -> %d %d\n", vxwcsicmp(TEXT("Nand"), TEXT("NAND")) == 0,
                vxwcsicmp(TEXT("a"), TEXT("b")) < 0);
    // Length -1 includes the null, so "abc" needs 4 characters; the next call offers only 2.
    Show("MultiByteToWideChar size", MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0));
    Show("MultiByteToWideChar too small", MultiByteToWideChar(CP_ACP, 0, "abc", -1, out, 2));
    char narrow[8] = {};
    BOOL usedDefault = FALSE;
    const WCHAR foreign[] = {0x4E00, TEXT('a'), 0};
    Show("WideCharToMultiByte unmappable",
         WideCharToMultiByte(CP_ACP, 0, foreign, -1, narrow, 8, nullptr, &usedDefault));
    std::printf("  text \"%s\", default used %d\n", narrow, usedDefault != FALSE);
    WCHAR wide[8] = {};
    // The explicit length 2 leaves the null out of the conversion. The byte FF never occurs in
    // valid UTF-8, and the zeroed array makes any unwritten character print as 0000.
    Show("MultiByteToWideChar invalid UTF-8", MultiByteToWideChar(CP_UTF8, 0, "a\xFF", 2, wide, 8));
    std::printf("  characters %04X %04X\n", unsigned(wide[0]), unsigned(wide[1]));
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Follows one window from class registration to destruction, then keeps using its dead handle on
// purpose to see how each call answers. The thread's own message queue comes last.
void Windows() {
    SetLastError(0);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = TEXT("ProbeClass");
    Show("RegisterClassW", RegisterClassW(&wc) != 0);
    Show("RegisterClassW again", RegisterClassW(&wc) != 0);
    // The program holds no icon: only the system's own icons load.
    Show("LoadIconW of the program, IDI_APPLICATION",
         LoadIconW(wc.hInstance, IDI_APPLICATION) != nullptr);
    Show("LoadIconW of the system, IDI_APPLICATION",
         LoadIconW(nullptr, IDI_APPLICATION) != nullptr);
    HWND hwnd = CreateWindowExW(0, TEXT("ProbeClass"), TEXT("Probe"), 0, 0, 0, 0, 0, nullptr,
                                nullptr, wc.hInstance, nullptr);
    Show("CreateWindowExW", hwnd != nullptr);
    Show("FindWindowW by title", FindWindowW(nullptr, TEXT("Probe")) == hwnd);
    Show("FindWindowW missing", FindWindowW(nullptr, TEXT("No such window")) != nullptr);
    // The class is still in use here; the same call is repeated after the window is destroyed.
    Show("UnregisterClassW with a window", UnregisterClassW(TEXT("ProbeClass"), wc.hInstance));
    Show("RegisterHotKey", RegisterHotKey(hwnd, 0xD0, MOD_KEYUP, 0xD0));
    // The id is new but the key and modifier are the same, so the clash lies in the key
    // combination.
    Show("RegisterHotKey again", RegisterHotKey(hwnd, 0xD1, MOD_KEYUP, 0xD0));
    Show("UnregisterHotKey missing", UnregisterHotKey(hwnd, 0x55));
    BOOL destroyed = TRUE;
    DWORD error = 0;
    // The last error is kept per thread, so it is fetched inside this one and set again on the
    // main thread for Show. The join makes both captured variables ready to read.
    std::thread([&] {
        destroyed = DestroyWindow(hwnd);
        error = GetLastError();
    }).join();
    SetLastError(error);
    Show("DestroyWindow from another thread", destroyed);
    Show("DestroyWindow", DestroyWindow(hwnd));
    std::printf("IsWindow after -> %d\n", IsWindow(hwnd));
    Show("PostMessageW to a destroyed window", PostMessageW(hwnd, WM_USER, 0, 0));
    Show("UnregisterHotKey after the window", UnregisterHotKey(hwnd, 0xD0));
    Show("UnregisterClassW", UnregisterClassW(TEXT("ProbeClass"), wc.hInstance));
    Show("PostThreadMessageW unknown thread", PostThreadMessageW(0x7FFFFFF0, WM_USER, 0, 0));
    // With a null window the messages go to the calling thread's own queue, and should come out in
    // the order posted.
    PostMessageW(nullptr, WM_USER + 1, 1, 2);
    PostMessageW(nullptr, WM_USER + 2, 3, 4);
    MSG msg;
    // PeekMessageW does not wait, so the loop ends early if a message is missing. No window
    // belongs to these messages, so dispatching them reaches no window procedure.
    for (int i = 0; i < 2 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
        std::printf("thread message %u (%u, %d), dispatched -> %d\n", msg.message - WM_USER,
                    unsigned(msg.wParam), int(msg.lParam), int(DispatchMessageW(&msg)));
    PostMessageW(nullptr, WM_QUIT, 3, 0);
    // GetMessageW returns 0 for WM_QUIT, which is not a failure, so ShowCode prints it. The exit
    // code 3 travels in wParam.
    ShowCode("GetMessageW WM_QUIT", GetMessageW(&msg, nullptr, 0, 0));
    std::printf("  exit code %d\n", int(msg.wParam));
}

// Needs the a.txt that Files leaves behind, as an existing file without version information.
void Loader() {
    SetLastError(0);
    Show("LoadLibraryW missing", LoadLibraryW(TEXT("\\Probe\\NoSuch.dll")) != nullptr);
    HMODULE self = GetModuleHandleW(nullptr);
    // Deliberately too short for a full path, to show the returned count and whether the last
    // character is a null.
    WCHAR path[4];
    Show("GetModuleFileNameW cut", GetModuleFileNameW(nullptr, path, 4));
    std::printf("  terminated -> %d\n", path[3] == 0);
    Show("GetProcAddressW missing", GetProcAddressW(self, TEXT("NoSuchExport")) != nullptr);
    Show("GetFileVersionInfoSizeW of a file without one",
         GetFileVersionInfoSizeW(TEXT("\\Probe\\a.txt"), nullptr));
    Show("GetFileVersionInfoSizeW missing",
         GetFileVersionInfoSizeW(TEXT("\\Probe\\none.dll"), nullptr));
}

// Handles a and b name one event, so setting it through b must release a wait on a.
void Events() {
    SetLastError(0);
    HANDLE a = CreateEventW(nullptr, FALSE, FALSE, TEXT("ProbeEvent"));
    Show("CreateEventW", a != nullptr);
    HANDLE b = CreateEventW(nullptr, FALSE, FALSE, TEXT("ProbeEvent"));
    Show("CreateEventW existing", b != nullptr);
    SetEvent(b);
    // ShowCode is used because 0 means the wait succeeded. The event resets itself, so this wait
    // consumes the signal and the next finds none.
    ShowCode("WaitForSingleObject set", WaitForSingleObject(a, 0));
    ShowCode("WaitForSingleObject reset by the wait", WaitForSingleObject(a, 0));
    ShowCode("WaitForSingleObject times out", WaitForSingleObject(a, 20));
    // A manual-reset event that starts set: waiting does not clear it, so both waits succeed.
    HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ShowCode("WaitForSingleObject manual", WaitForSingleObject(manual, 0));
    ShowCode("WaitForSingleObject manual stays set", WaitForSingleObject(manual, 0));
    CloseHandle(manual);
    CloseHandle(a);
    CloseHandle(b);
}

// The library calls this through its address while it is being loaded and freed, so these lines
// fall between those Application prints.
void Observe(const char* event) { std::printf("  application object: %s\n", event); }

// The framework's order around a library's application object: constructed,
// attached (InitInstance) when loaded, exited before it is destroyed.
void Application() {
    // Written in hexadecimal without a prefix, which the library parses back in base 16.
    char address[32];
    std::snprintf(address, sizeof address, "%llx",
                  (unsigned long long)reinterpret_cast<uintptr_t>(&Observe));
#ifdef _WIN32
    _putenv_s("PROBE_APP_OBSERVER", address);
#else
    setenv("PROBE_APP_OBSERVER", address, 1);
#endif
    std::printf("LoadLibraryW probe_app.dll\n");
    // The variable must already be set, because the library's global object reports its
    // construction during this call.
    HMODULE module = LoadLibraryW(TEXT("probe_app.dll"));
    Show("  loaded", module != nullptr);
    std::printf("FreeLibrary probe_app.dll\n");
    Show("  freed", module != nullptr && FreeLibrary(module));
}

}  // namespace

// Checking the count first keeps argv[1] from being used when it is absent. Files must run before
// Loader. The exit code is 0 whatever the probes print, since judging the output is left to the
// comparison.
int main(int argc, char** argv) {
    std::string error;
    if (argc != 2 || !vxsim::StartTerminal(argv[1], &error)) {
        std::fprintf(stderr, "usage: platform_probe IMAGE_DIR %s\n", error.c_str());
        return 2;
    }
    Files();
    Registry();
    Text();
    Windows();
    Loader();
    Events();
    Application();
    return 0;
}
