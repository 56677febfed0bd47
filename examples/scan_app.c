/* scan_app: a whole application of the terminal in C. It loads the library
 * by name, opens the scanner, makes its model's first scan key a scan key,
 * switches off the symbologies named on its command line, and prints every
 * read as "SYMBOLOGY-NAME text" until a quit message, SIGINT or SIGTERM.
 *   scan_app [SYMBOLOGY-TO-SWITCH-OFF ...]      (names as in the header: EAN13, QR) */
#define _POSIX_C_SOURCE 200809L /* sigwait, pthread_sigmask */

#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include "VX_BarcodeWrapper.h"
#include "platform/windows.h"

#define NAME_OF(id, suffix, name) name,
static const char* const kNames[VX_SYM_COUNT] = {VX_SYMBOLOGY_LIST(NAME_OF)};

/* The exports, bound by name as on the terminal. */
static PFN_VXBarcodeOpen pOpen;
static PFN_VXBarcodeClose pClose;
static PFN_VXBarcodeSetCallbackWithType pSetCallbackWithType;
static PFN_VXBarcodeGetPDAModel pGetPDAModel;
static PFN_VXBarcodeSetVX3ScanKey pSetVX3ScanKey;
static PFN_VXBarcodeSetVX7ScanKey pSetVX7ScanKey;
static PFN_VXBarcodeSetSymbologyEnable pSetSymbologyEnable;

/* An export's address as a generic function pointer, which converts to its
 * PFN_ type without a warning. */
typedef void (*ANY_FUNCTION)(void);
static ANY_FUNCTION Bind(HMODULE library, LPCWSTR name) {
    FARPROC address = GetProcAddressW(library, name);
    if (!address) fprintf(stderr, "scan_app: the library lacks an export\n");
    return (ANY_FUNCTION)address;
}

/* Runs on the thread that opened, inside the dispatch of the read message;
 * the text is valid during the call only. */
static void VXBARCODE_CALLBACK OnRead(int32_t nSymbology, intptr_t lParam) {
    char text[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, (LPCWSTR)lParam, -1, text, sizeof text, NULL, NULL);
    if (n == 0) strcpy(text, "?");
    printf("%s %s\n", nSymbology >= 0 && nSymbology < VX_SYM_COUNT ? kNames[nSymbology] : "UNKNOWN",
           text);
    fflush(stdout);
}

/* SIGINT and SIGTERM are taken by a thread of their own, which asks the
 * message loop to end: a signal handler may not call into the platform. */
static DWORD g_loopThread;
static void* WaitForSignal(void* set) {
    int signal = 0;
    sigwait((sigset_t*)set, &signal);
    PostThreadMessageW(g_loopThread, WM_QUIT, 0, 0);
    return NULL;
}

static int SymbologyId(const char* name) {
    for (int id = 0; id < VX_SYM_COUNT; ++id)
        if (strcmp(kNames[id], name) == 0) return id;
    return -1;
}

int main(int argc, char** argv) {
    static sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, NULL);
    g_loopThread = GetCurrentThreadId();
    pthread_t waiter;
    pthread_create(&waiter, NULL, WaitForSignal, &signals);

    HMODULE library = LoadLibraryW(u"VX_BarcodeWrapper.dll");
    if (!library) {
        fprintf(stderr, "scan_app: cannot load VX_BarcodeWrapper.dll (error %u)\n",
                (unsigned)GetLastError());
        return 1;
    }
    pOpen = (PFN_VXBarcodeOpen)Bind(library, u"VXBarcodeOpen");
    pClose = (PFN_VXBarcodeClose)Bind(library, u"VXBarcodeClose");
    pSetCallbackWithType =
        (PFN_VXBarcodeSetCallbackWithType)Bind(library, u"VXBarcodeSetCallbackWithType");
    pGetPDAModel = (PFN_VXBarcodeGetPDAModel)Bind(library, u"VXBarcodeGetPDAModel");
    pSetVX3ScanKey = (PFN_VXBarcodeSetVX3ScanKey)Bind(library, u"VXBarcodeSetVX3ScanKey");
    pSetVX7ScanKey = (PFN_VXBarcodeSetVX7ScanKey)Bind(library, u"VXBarcodeSetVX7ScanKey");
    pSetSymbologyEnable =
        (PFN_VXBarcodeSetSymbologyEnable)Bind(library, u"VXBarcodeSetSymbologyEnable");
    if (!pOpen || !pClose || !pSetCallbackWithType || !pGetPDAModel || !pSetVX3ScanKey ||
        !pSetVX7ScanKey || !pSetSymbologyEnable)
        return 1;

    int32_t opened = pOpen();
    if (opened != VXBARCODE_OK) {
        fprintf(stderr, "scan_app: the scanner did not open (%d)\n", (int)opened);
        FreeLibrary(library);
        return 1;
    }
    /* After every open: the callback, then the scan key (flag 0 of the
     * model's record: the first key of its table). */
    pSetCallbackWithType(OnRead);
    int32_t model = VX_MODEL_UNKNOWN;
    pGetPDAModel(&model);
    if (model == VX_MODEL_VX7) {
        VX7_SCANKEY keys = {{1, 0, 0, 0, 0, 0, 0, 0}};
        pSetVX7ScanKey(keys);
    } else {
        VX3_SCANKEY keys = {{1, 0, 0, 0}};
        pSetVX3ScanKey(keys);
    }
    for (int i = 1; i < argc; ++i) {
        int id = SymbologyId(argv[i]);
        if (id < 0 || pSetSymbologyEnable(id, 0) != VXBARCODE_OK)
            fprintf(stderr, "scan_app: cannot switch off %s\n", argv[i]);
    }
    printf("scan_app: ready\n");
    fflush(stdout);

    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    pClose();
    FreeLibrary(library);
    printf("scan_app: closed\n");
    return 0;
}
