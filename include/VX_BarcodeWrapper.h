/*
 * VX_BarcodeWrapper: barcode scanning on the VX terminal family, whatever scan
 * engine is fitted and whichever OS release the terminal runs.
 *
 * Calling rules
 *   1. Load the library (LoadLibraryW "VX_BarcodeWrapper.dll") and bind the
 *      exports you need. Loading identifies the release, the model and the
 *      engine and binds the engine library; nothing is opened yet.
 *   2. VXBarcodeOpen() on the thread that will receive reads. It answers 1
 *      when the engine opened, VXBARCODE_UNSUPPORTED (-13) when this library
 *      does not support the terminal, or the engine's own failing result.
 *      It dispatches that thread's window messages while it waits.
 *   3. Set a read callback: VXBarcodeSetCallback (text only) or
 *      VXBarcodeSetCallbackWithType (symbology id and text). Set it after
 *      every open: the open creates the window the engine posts reads to.
 *      Or hand the engine your own window with VXBarcodeSetWindow and handle
 *      WM_QZSCANNER_READBARCODE there yourself.
 *   4. Dispatch window messages on the opening thread (PeekMessageW /
 *      DispatchMessageW): scan keys and reads arrive only while it does, and
 *      the callbacks run on it, one read at a time.
 *   5. Optionally assign scan keys (VXBarcodeSetVX3ScanKey or
 *      VXBarcodeSetVX7ScanKey) after each open, and their key options.
 *      Keys set before the message window exists (before the first open)
 *      are marked in the registry and registered with no window, so no
 *      press reaches the library; the next Set export after the open
 *      registers them again on the window.
 *   6. VXBarcodeClose() when done, then FreeLibrary. Unloading without a
 *      close takes the window and every scan key the library registered
 *      down, keys set before any open included.
 *
 * Threads
 *   - The message window, the scan keys registered on it and the callbacks
 *     belong to the thread that called VXBarcodeOpen. Close the scanner and
 *     free the library on that thread, and have no other thread inside an
 *     export when it is freed. A window is destroyed only by its own
 *     thread: freed on another thread, the library cannot take its window
 *     down, and a message dispatched to that window would run code that is
 *     no longer loaded (the stand-in platform refuses such a dispatch).
 *   - Keys set before the first open are registered for the queue of the
 *     thread that set them (no window exists yet). Unloading on another
 *     thread cannot unregister them, and a later open on another thread
 *     does not move them: their presses still go to the setting thread's
 *     queue and start no scan. Set scan keys on the opening thread, after
 *     the open.
 *
 * Who owns what
 *   - The read text handed to a callback (and a read message's lParam) is
 *     the engine's: a zero-terminated UTF-16 string valid only during the
 *     call. Copy it to keep it.
 *   - Records passed by value are copied; records passed by pointer are
 *     filled by the call and stay the caller's. A null record or result
 *     pointer is refused with -1: nothing is written and no engine called.
 *   - Folder strings given to the settings functions are only read.
 *
 * Results: 1 done, -1 failure (scanner functions disabled, no engine entry,
 * no translation), -13 not supported for this engine or release; any other
 * value is the engine library's own result, passed through unchanged. Each
 * export below says which of these it answers. "Engine's result" means the
 * bound engine entry's answer, or -1 when the engine library lacks that
 * entry (or none was loaded).
 *
 * Diagnostics: console and log-file output are both off in the delivered
 * library. Where the log file (\Nand\WrapperLog.txt) is on, each message is
 * appended to it; when the existing log cannot be opened, the file is
 * created only if it does not exist, so an existing log is never truncated
 * (that one message is lost instead).
 *
 * Compiles as C (C99 and later) and as C++.
 */
#ifndef VX_BARCODEWRAPPER_H
#define VX_BARCODEWRAPPER_H

#include <stdint.h>

#ifdef __cplusplus
#define VXBARCODE_EXTERN_C extern "C"
#else
#define VXBARCODE_EXTERN_C extern
#endif

/* The exports leave an ELF library by their default visibility; a Windows
 * DLL exports them through its module-definition file. */
#if defined(VX_BARCODEWRAPPER_BUILD) && !defined(_WIN32)
#define VXBARCODE_API VXBARCODE_EXTERN_C __attribute__((visibility("default")))
#else
#define VXBARCODE_API VXBARCODE_EXTERN_C
#endif

/* The platform's standard calling convention: __stdcall on Windows, as
 * <windows.h> defines it whether it comes before or after this header;
 * empty on the host. */
#ifndef WINAPI
#ifdef _WIN32
#define WINAPI __stdcall
#else
#define WINAPI
#endif
#endif

/* ---- Types ------------------------------------------------------------ */

struct HWND__;
typedef struct HWND__* VX_HWND;
/* UTF-16 text: wchar_t on Windows, char16_t everywhere else (in C the type
 * char16_t stands for, uint_least16_t, so that C11's u"..." literals fit). */
#ifdef _WIN32
typedef wchar_t VX_WCHAR;
#elif defined(__cplusplus)
typedef char16_t VX_WCHAR;
#else
typedef uint_least16_t VX_WCHAR;
#endif

/* The read message an engine library posts for every read: wParam is the
 * engine's own symbology code (VXBarcodeGetSymbologyFromMsgWParam turns it
 * into a VX_SYM_ id), lParam the address of the read's UTF-16 text. */
#define WM_QZSCANNER_READBARCODE 0x0464 /* WM_USER + 100 */

/* The read callbacks' calling convention: the platform's standard one, as
 * for the exports (__stdcall on 32-bit x86 Windows, where the convention is
 * part of the ABI and a runtime marshals a delegate as WINAPI; the only one
 * on x86-64 and ARM; empty on the host). Declare a callback with it:
 *     static void VXBARCODE_CALLBACK OnRead(intptr_t lParam) { ... } */
#define VXBARCODE_CALLBACK WINAPI

/* Plain read callback: the read's text (the read message's lParam). */
typedef void(VXBARCODE_CALLBACK* VX_READ_CALLBACK)(intptr_t lParam);
/* Typed read callback: the read's symbology id (VX_SYM_, -1 unknown) and
 * its text. */
typedef void(VXBARCODE_CALLBACK* VX_READ_CALLBACK_WITH_TYPE)(int32_t nSymbology, intptr_t lParam);

/* Scan keys: a non-zero flag byte makes that flag's key a scan key. */
typedef struct VX3_SCANKEY {
    uint8_t bScanKey[4];
} VX3_SCANKEY;
typedef struct VX7_SCANKEY {
    uint8_t bScanKey[8];
} VX7_SCANKEY;

/* Key option of one scan key: with bit 0 of dwOption set, the registry's
 * keyboard code page is dwCodePage while the key is held. */
#define VX_KEY_OPTION_CODEPAGE 0x00000001u
typedef struct KEYOPTION {
    uint32_t dwCodePage;
    uint32_t dwOption;
} KEYOPTION;
typedef struct VX3_KEYOPTIONS {
    KEYOPTION stKeyOption[4]; /* entry i belongs to VX3_SCANKEY flag i */
} VX3_KEYOPTIONS;
typedef struct VX7_KEYOPTIONS {
    KEYOPTION stKeyOption[8]; /* entry i belongs to VX7_SCANKEY flag i */
} VX7_KEYOPTIONS;

#if defined(__cplusplus)
#define VXBARCODE_STATIC_ASSERT static_assert
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VXBARCODE_STATIC_ASSERT _Static_assert
#else /* C99: an array of negative size fails the translation unit */
#define VXBARCODE_ASSERT_NAME2(line) vx_barcode_assert_##line
#define VXBARCODE_ASSERT_NAME(line) VXBARCODE_ASSERT_NAME2(line)
#define VXBARCODE_STATIC_ASSERT(cond, text) \
    typedef char VXBARCODE_ASSERT_NAME(__LINE__)[(cond) ? 1 : -1]
#endif
VXBARCODE_STATIC_ASSERT(sizeof(VX3_SCANKEY) == 4, "VX3_SCANKEY is 4 bytes");
VXBARCODE_STATIC_ASSERT(sizeof(VX7_SCANKEY) == 8, "VX7_SCANKEY is 8 bytes");
VXBARCODE_STATIC_ASSERT(sizeof(KEYOPTION) == 8, "KEYOPTION is 8 bytes");
VXBARCODE_STATIC_ASSERT(sizeof(VX3_KEYOPTIONS) == 32, "VX3_KEYOPTIONS is 32 bytes");
VXBARCODE_STATIC_ASSERT(sizeof(VX7_KEYOPTIONS) == 64, "VX7_KEYOPTIONS is 64 bytes");

/* ---- Codes ------------------------------------------------------------ */

#define VXBARCODE_OK 1
#define VXBARCODE_FAIL (-1)
#define VXBARCODE_UNSUPPORTED (-13)

/* OS version codes (VXBarcodeGetOSVersion). */
#define VX_OS_UNKNOWN 0
#define VX_OS_WCE50 1
#define VX_OS_WCE60 2
#define VX_OS_WM65 3

/* PDA model codes (VXBarcodeGetPDAModel). */
#define VX_MODEL_UNKNOWN 0
#define VX_MODEL_VX3 1
#define VX_MODEL_VX5 2 /* VX5, VX8, VX31 */
#define VX_MODEL_VX7 3 /* VX7, QZ4100K */
#define VX_MODEL_VOXA_VX5_CE 4

/* Engine types (VXBarcodeGetBarcodeModuleType). */
#define VX_ENGINE_NONE (-1)
#define VX_ENGINE_SE955 0 /* SE955 / SE965, 1D scanner */
#define VX_ENGINE_IT5X00 1
#define VX_ENGINE_N56XX 2
#define VX_ENGINE_SE4500 3
#define VX_ENGINE_N4313 4 /* 1D scanner */
#define VX_ENGINE_SE4750 5
#define VX_ENGINE_EX25 6

/* Symbology ids: X(id, constant suffix, name). The one list the library's
 * name table and these constants are made from. */
#define VX_SYMBOLOGY_LIST(X)                                          \
    X(0, AUSTRALIAPOST, "AUSTRALIAPOST")                              \
    X(1, AZTEC, "AZTEC")                                              \
    X(2, BOOKLAND_EAN, "BOOKLAND_EAN")                                \
    X(3, BPO, "BPO")                                                  \
    X(4, CANADAPOST, "CANADAPOST")                                    \
    X(5, CHINAPOST, "CHINAPOST")                                      \
    X(6, CODABAR, "CODABAR")                                          \
    X(7, CODABLOCK, "CODABLOCK")                                      \
    X(8, CODE11, "CODE11")                                            \
    X(9, CODE128, "CODE128")                                          \
    X(10, CODE128_EMULTION, "CODE128_EMULTION")                       \
    X(11, CODE16K, "CODE16K")                                         \
    X(12, CODE32, "CODE32")                                           \
    X(13, CODE32_PARAF, "CODE32_PARAF")                               \
    X(14, CODE39, "CODE39")                                           \
    X(15, CODE49, "CODE49")                                           \
    X(16, CODE93, "CODE93")                                           \
    X(17, COMPOSITE_CCAB, "COMPOSITE_CCAB")                           \
    X(18, COMPOSITE_CCC, "COMPOSITE_CCC")                             \
    X(19, COMPOSITE_TLC39, "COMPOSITE_TLC39")                         \
    X(20, COMPOSITE_CODE, "COMPOSITE_CODE")                           \
    X(21, COUPON_CODE, "COUPON_CODE")                                 \
    X(22, DATA_MATRIX, "DATA_MATRIX")                                 \
    X(23, DISCRETE2OF5, "DISCRETE2OF5")                               \
    X(24, DUTCHPOST, "DUTCHPOST")                                     \
    X(25, EAN128, "EAN128")                                           \
    X(26, EAN13, "EAN13")                                             \
    X(27, EAN13_2SUPPLEMENTS, "EAN13_2SUPPLEMENTS")                   \
    X(28, EAN13_5SUPPLEMENTS, "EAN13_5SUPPLEMENTS")                   \
    X(29, EAN8, "EAN8")                                               \
    X(30, GS1_128, "GS1_128")                                         \
    X(31, GS1_DATABAR14, "GS1_DATABAR14")                             \
    X(32, GS1_DATABAR_EXPANDED, "GS1_DATABAR_EXPANDED")               \
    X(33, GS1_DATABAR_LIMITED, "GS1_DATABAR_LIMITED")                 \
    X(34, GS1_DATABAR_OMNIDIRECTIONAL, "GS1_DATABAR_OMNIDIRECTIONAL") \
    X(35, HANXIN, "HANXIN")                                           \
    X(36, ID_TAG, "ID_TAG")                                           \
    X(37, INTERLEAVED2OF5, "INTERLEAVED2OF5")                         \
    X(38, ISBT128, "ISBT128")                                         \
    X(39, JAPANPOST, "JAPANPOST")                                     \
    X(40, KOREANPOST, "KOREANPOST")                                   \
    X(41, MATRIX2OF5, "MATRIX2OF5")                                   \
    X(42, MAXICODE, "MAXICODE")                                       \
    X(43, MESA, "MESA")                                               \
    X(44, MICRO_PDF, "MICRO_PDF")                                     \
    X(45, MICRO_QR, "MICRO_QR")                                       \
    X(46, MSI, "MSI")                                                 \
    X(47, OCR, "OCR")                                                 \
    X(48, NETHERLANDKIX, "NETHERLANDKIX")                             \
    X(49, MX25, "MX25")                                               \
    X(50, NEC2OF5, "NEC2OF5")                                         \
    X(51, PDF417, "PDF417")                                           \
    X(52, PLANET, "PLANET")                                           \
    X(53, PLESSEY, "PLESSEY")                                         \
    X(54, POSICODE, "POSICODE")                                       \
    X(55, POSTALS, "POSTALS")                                         \
    X(56, POSTNET, "POSTNET")                                         \
    X(57, QR, "QR")                                                   \
    X(58, RSS, "RSS")                                                 \
    X(59, RSS14, "RSS14")                                             \
    X(60, RSSEXPANDED, "RSSEXPANDED")                                 \
    X(61, RSSLIMITED, "RSSLIMITED")                                   \
    X(62, STRAIGHT2OF5, "STRAIGHT2OF5")                               \
    X(63, STRAIGHT2OF5_IATA, "STRAIGHT2OF5_IATA")                     \
    X(64, STRAIGHT2OF5_INDUSTRIAL, "STRAIGHT2OF5_INDUSTRIAL")         \
    X(65, TELEPEN, "TELEPEN")                                         \
    X(66, TRIOPTIC_CODE39, "TRIOPTIC_CODE39")                         \
    X(67, TLC39, "TLC39")                                             \
    X(68, UKPOSTAL, "UKPOSTAL")                                       \
    X(69, UPCA, "UPCA")                                               \
    X(70, UPCA_2SUPPLEMENTS, "UPCA_2SUPPLEMENTS")                     \
    X(71, UPCA_5SUPPLEMENTS, "UPCA_5SUPPLEMENTS")                     \
    X(72, UPCE0, "UPCE0")                                             \
    X(73, UPCE0_2SUPPLEMENTS, "UPCE0_2SUPPLEMENTS")                   \
    X(74, UPCE0_5SUPPLEMENTS, "UPCE0_5SUPPLEMENTS")                   \
    X(75, UPCE1, "UPCE1")                                             \
    X(76, UPCE1_2SUPPLEMENTS, "UPCE1_2SUPPLEMENTS")                   \
    X(77, UPCE1_5SUPPV, "UPCE1_5SUPPV")                               \
    X(78, UPUFICS, "UPUFICS")                                         \
    X(79, US_POSTAL1, "US_POSTAL1")                                   \
    X(80, US_POSTNET, "US_POSTNET")                                   \
    X(81, USPLANET, "USPLANET")                                       \
    X(82, USPSS4CB, "USPSS4CB")                                       \
    X(83, CODABLOCK_A, "CODABLOCK A")                                 \
    X(84, CODABLOCK_F, "CODABLOCK F")                                 \
    X(85, MACRO_PDF, "MACRO PDF")                                     \
    X(86, STANDARD_2OF5, "STANDARD 2OF5")                             \
    X(87, INFO_MAIL, "INFO MAIL")

#define VX_SYMBOLOGY_ENUMERATOR(id, suffix, name) VX_SYM_##suffix = id,
enum VX_SYMBOLOGY_ID {
    VX_SYM_NONE = -1,
    VX_SYMBOLOGY_LIST(VX_SYMBOLOGY_ENUMERATOR) VX_SYM_COUNT = 88
};
#undef VX_SYMBOLOGY_ENUMERATOR

/* ---- Exports ---------------------------------------------------------- */

/* Scanner control. The scan, time-out and sound functions answer -1 while
 * the scanner functions are disabled (VXBarcodeSetEnable(0)), otherwise the
 * engine's result. Their arguments are the engine's and are passed through
 * unchanged. */
/* Hands the engine your window for its reads: the engine's result; -1 for a
 * null window. */
VXBARCODE_API int32_t WINAPI VXBarcodeSetWindow(VX_HWND hWnd);
/* Record the callback and hand the engine the library's message window.
 * Both always answer -1, whether or not the engine took the window: a
 * caller testing for 1 would wrongly think they failed. The callback is
 * recorded in every case (a null one costs every read). */
VXBARCODE_API int32_t WINAPI VXBarcodeSetCallback(VX_READ_CALLBACK pfnCallback);
VXBARCODE_API int32_t WINAPI VXBarcodeSetCallbackWithType(VX_READ_CALLBACK_WITH_TYPE pfnCallback);
/* The engine's result, or -1 while disabled. */
VXBARCODE_API int32_t WINAPI VXBarcodeScanStart(void);
VXBARCODE_API int32_t WINAPI VXBarcodeScanStop(void);
/* The engine's result, or -1 while disabled; -13 when the engine library
 * has no time-out (the EX25, or no engine library bound). */
VXBARCODE_API int32_t WINAPI VXBarcodeSetTimeOut(intptr_t nTimeOut);
VXBARCODE_API int32_t WINAPI VXBarcodeGetTimeOut(intptr_t nTimeOut);
/* The engine's result, or -1 while disabled. */
VXBARCODE_API int32_t WINAPI VXBarcodeSetSoundType(intptr_t nArg1, intptr_t nArg2);
VXBARCODE_API int32_t WINAPI VXBarcodeGetSoundType(intptr_t nArg1, intptr_t nArg2);
VXBARCODE_API int32_t WINAPI VXBarcodeSetSoundPath(intptr_t nArg1, intptr_t nArg2);
VXBARCODE_API int32_t WINAPI VXBarcodeGetSoundPath(intptr_t nArg1, intptr_t nArg2);
/* Non-zero enables the scanner functions, 0 disables them. Always 1. */
VXBARCODE_API int32_t WINAPI VXBarcodeSetEnable(uint8_t bEnable);
/* Identification, detected afresh on every call: 1 with the code written
 * (0, or -1 for the engine type, when it cannot be determined); -1 for a
 * null address, with nothing written. */
VXBARCODE_API int32_t WINAPI VXBarcodeGetOSVersion(int32_t* pnOSVersion);
VXBARCODE_API int32_t WINAPI VXBarcodeGetPDAModel(int32_t* pnPDAModel);
VXBARCODE_API int32_t WINAPI VXBarcodeGetBarcodeModuleType(int32_t* pnModuleType);

/* Opening: 1 when the engine opened, -13 when the terminal is not supported,
 * else the engine's result. Closing: the engine's result; the scan keys and
 * the message window are gone whatever it answers. */
VXBARCODE_API int32_t WINAPI VXBarcodeOpen(void);
VXBARCODE_API int32_t WINAPI VXBarcodeClose(void);

/* Symbologies, in the VX_SYM_ numbering, on every engine: the engine's
 * result; -1 for an id the fitted engine cannot switch (or a null state
 * address, with no engine called); -13 without a recognised engine. Only
 * the low 8 bits of bEnable count. */
VXBARCODE_API int32_t WINAPI VXBarcodeSetSymbologyEnable(int32_t nSymbology, uint8_t bEnable);
VXBARCODE_API int32_t WINAPI VXBarcodeGetSymbologyEnable(int32_t nSymbology, int32_t* pnState);
/* The engine's result; -13 without a recognised engine. */
VXBARCODE_API int32_t WINAPI VXBarcodeSetSymbologyAllEnable(void);
VXBARCODE_API int32_t WINAPI VXBarcodeSetSymbologyAllDisable(void);
/* The symbology id of a read message's wParam: 1 and the id (-1 for a code
 * the engine does not list), or -1 without a recognised engine or for a
 * null address (the id is then not written). */
VXBARCODE_API int32_t WINAPI VXBarcodeGetSymbologyFromMsgWParam(uintptr_t wParam,
                                                                int32_t* pnSymbology);

/* Scan keys, kept in the registry. Set: always 1 (registry failures are not
 * reported). Get: 1 with the flags of the keys marked in the registry; -1
 * for a null record. */
VXBARCODE_API int32_t WINAPI VXBarcodeSetVX3ScanKey(VX3_SCANKEY stScanKey);
VXBARCODE_API int32_t WINAPI VXBarcodeGetVX3ScanKey(VX3_SCANKEY* pstScanKey);
VXBARCODE_API int32_t WINAPI VXBarcodeSetVX7ScanKey(VX7_SCANKEY stScanKey);
VXBARCODE_API int32_t WINAPI VXBarcodeGetVX7ScanKey(VX7_SCANKEY* pstScanKey);

/* Key options, kept in memory while the library is loaded. Set: always 1.
 * Get: 1 with the record copied; -1 for a null record. */
VXBARCODE_API int32_t WINAPI VXBarcodeGetVX3Keyoptions(VX3_KEYOPTIONS* pstKeyOptions);
VXBARCODE_API int32_t WINAPI VXBarcodeSetVX3Keyoptions(VX3_KEYOPTIONS stKeyOptions);
VXBARCODE_API int32_t WINAPI VXBarcodeGetVX7Keyoptions(VX7_KEYOPTIONS* pstKeyOptions);
VXBARCODE_API int32_t WINAPI VXBarcodeSetVX7Keyoptions(VX7_KEYOPTIONS stKeyOptions);

/* Engine settings files: fetch them into a folder (null: the program's
 * folder), or hand them back from it. -13 without a recognised engine, on
 * the SE955 and the EX25, and for handing back on the SE4500; -1 when the
 * storage folder is unknown; otherwise 1 (the N4313 has no files, so
 * nothing moves; a file that cannot be copied is skipped, and a file handed
 * back leaves the folder only once its copy arrived). */
VXBARCODE_API int32_t WINAPI VXBarcodeGetBarcodeSetting(const VX_WCHAR* pszFolder);
VXBARCODE_API int32_t WINAPI VXBarcodeSetBarcodeSetting(const VX_WCHAR* pszFolder);

/* ---- Binding by name --------------------------------------------------
 * The type of every export, for the address GetProcAddressW answers:
 *     PFN_VXBarcodeOpen pOpen =
 *         (PFN_VXBarcodeOpen)GetProcAddressW(hLibrary, TEXT("VXBarcodeOpen"));
 */
typedef int32_t(WINAPI* PFN_VXBarcodeSetWindow)(VX_HWND hWnd);
typedef int32_t(WINAPI* PFN_VXBarcodeSetCallback)(VX_READ_CALLBACK pfnCallback);
typedef int32_t(WINAPI* PFN_VXBarcodeSetCallbackWithType)(VX_READ_CALLBACK_WITH_TYPE pfnCallback);
typedef int32_t(WINAPI* PFN_VXBarcodeScanStart)(void);
typedef int32_t(WINAPI* PFN_VXBarcodeScanStop)(void);
typedef int32_t(WINAPI* PFN_VXBarcodeSetTimeOut)(intptr_t nTimeOut);
typedef int32_t(WINAPI* PFN_VXBarcodeGetTimeOut)(intptr_t nTimeOut);
typedef int32_t(WINAPI* PFN_VXBarcodeSetSoundType)(intptr_t nArg1, intptr_t nArg2);
typedef int32_t(WINAPI* PFN_VXBarcodeGetSoundType)(intptr_t nArg1, intptr_t nArg2);
typedef int32_t(WINAPI* PFN_VXBarcodeSetSoundPath)(intptr_t nArg1, intptr_t nArg2);
typedef int32_t(WINAPI* PFN_VXBarcodeGetSoundPath)(intptr_t nArg1, intptr_t nArg2);
typedef int32_t(WINAPI* PFN_VXBarcodeSetEnable)(uint8_t bEnable);
typedef int32_t(WINAPI* PFN_VXBarcodeGetOSVersion)(int32_t* pnOSVersion);
typedef int32_t(WINAPI* PFN_VXBarcodeGetPDAModel)(int32_t* pnPDAModel);
typedef int32_t(WINAPI* PFN_VXBarcodeGetBarcodeModuleType)(int32_t* pnModuleType);
typedef int32_t(WINAPI* PFN_VXBarcodeOpen)(void);
typedef int32_t(WINAPI* PFN_VXBarcodeClose)(void);
typedef int32_t(WINAPI* PFN_VXBarcodeSetSymbologyEnable)(int32_t nSymbology, uint8_t bEnable);
typedef int32_t(WINAPI* PFN_VXBarcodeGetSymbologyEnable)(int32_t nSymbology, int32_t* pnState);
typedef int32_t(WINAPI* PFN_VXBarcodeSetSymbologyAllEnable)(void);
typedef int32_t(WINAPI* PFN_VXBarcodeSetSymbologyAllDisable)(void);
typedef int32_t(WINAPI* PFN_VXBarcodeGetSymbologyFromMsgWParam)(uintptr_t wParam,
                                                                int32_t* pnSymbology);
typedef int32_t(WINAPI* PFN_VXBarcodeSetVX3ScanKey)(VX3_SCANKEY stScanKey);
typedef int32_t(WINAPI* PFN_VXBarcodeGetVX3ScanKey)(VX3_SCANKEY* pstScanKey);
typedef int32_t(WINAPI* PFN_VXBarcodeSetVX7ScanKey)(VX7_SCANKEY stScanKey);
typedef int32_t(WINAPI* PFN_VXBarcodeGetVX7ScanKey)(VX7_SCANKEY* pstScanKey);
typedef int32_t(WINAPI* PFN_VXBarcodeGetVX3Keyoptions)(VX3_KEYOPTIONS* pstKeyOptions);
typedef int32_t(WINAPI* PFN_VXBarcodeSetVX3Keyoptions)(VX3_KEYOPTIONS stKeyOptions);
typedef int32_t(WINAPI* PFN_VXBarcodeGetVX7Keyoptions)(VX7_KEYOPTIONS* pstKeyOptions);
typedef int32_t(WINAPI* PFN_VXBarcodeSetVX7Keyoptions)(VX7_KEYOPTIONS stKeyOptions);
typedef int32_t(WINAPI* PFN_VXBarcodeGetBarcodeSetting)(const VX_WCHAR* pszFolder);
typedef int32_t(WINAPI* PFN_VXBarcodeSetBarcodeSetting)(const VX_WCHAR* pszFolder);

#endif /* VX_BARCODEWRAPPER_H */
