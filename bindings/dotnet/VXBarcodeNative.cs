// The library VX_BarcodeWrapper from C#: P/Invoke declarations of its 32
// exports, its records as structs, the symbology ids as an enum, and the
// read callbacks as delegates. The same source compiles for the terminal's
// compact .NET runtime (where the library is "VX_BarcodeWrapper.dll" beside
// the program or in \\Windows) and for Mono on the simulated terminal (a
// dllmap in the program's .config names the library's file).
//
// Calling convention: the exports and the read callbacks use the platform's
// standard convention (WINAPI: __stdcall on 32-bit x86, the only convention
// elsewhere), which is how .NET marshals P/Invoke calls and delegates by
// default.
//
// Pointer-sized values (a read's lParam, the callback's text pointer, the
// time-out and sound arguments, window handles) are IntPtr.
using System;
using System.Runtime.InteropServices;

namespace VXBarcodeWrapper
{
    /// <summary>Symbology ids of the library's one numbering (VX_SYM_ in the C header).</summary>
    public enum VXSymbology
    {
        NONE = -1,
        AUSTRALIAPOST = 0,
        AZTEC = 1,
        BOOKLAND_EAN = 2,
        BPO = 3,
        CANADAPOST = 4,
        CHINAPOST = 5,
        CODABAR = 6,
        CODABLOCK = 7,
        CODE11 = 8,
        CODE128 = 9,
        CODE128_EMULTION = 10,
        CODE16K = 11,
        CODE32 = 12,
        CODE32_PARAF = 13,
        CODE39 = 14,
        CODE49 = 15,
        CODE93 = 16,
        COMPOSITE_CCAB = 17,
        COMPOSITE_CCC = 18,
        COMPOSITE_TLC39 = 19,
        COMPOSITE_CODE = 20,
        COUPON_CODE = 21,
        DATA_MATRIX = 22,
        DISCRETE2OF5 = 23,
        DUTCHPOST = 24,
        EAN128 = 25,
        EAN13 = 26,
        EAN13_2SUPPLEMENTS = 27,
        EAN13_5SUPPLEMENTS = 28,
        EAN8 = 29,
        GS1_128 = 30,
        GS1_DATABAR14 = 31,
        GS1_DATABAR_EXPANDED = 32,
        GS1_DATABAR_LIMITED = 33,
        GS1_DATABAR_OMNIDIRECTIONAL = 34,
        HANXIN = 35,
        ID_TAG = 36,
        INTERLEAVED2OF5 = 37,
        ISBT128 = 38,
        JAPANPOST = 39,
        KOREANPOST = 40,
        MATRIX2OF5 = 41,
        MAXICODE = 42,
        MESA = 43,
        MICRO_PDF = 44,
        MICRO_QR = 45,
        MSI = 46,
        OCR = 47,
        NETHERLANDKIX = 48,
        MX25 = 49,
        NEC2OF5 = 50,
        PDF417 = 51,
        PLANET = 52,
        PLESSEY = 53,
        POSICODE = 54,
        POSTALS = 55,
        POSTNET = 56,
        QR = 57,
        RSS = 58,
        RSS14 = 59,
        RSSEXPANDED = 60,
        RSSLIMITED = 61,
        STRAIGHT2OF5 = 62,
        STRAIGHT2OF5_IATA = 63,
        STRAIGHT2OF5_INDUSTRIAL = 64,
        TELEPEN = 65,
        TRIOPTIC_CODE39 = 66,
        TLC39 = 67,
        UKPOSTAL = 68,
        UPCA = 69,
        UPCA_2SUPPLEMENTS = 70,
        UPCA_5SUPPLEMENTS = 71,
        UPCE0 = 72,
        UPCE0_2SUPPLEMENTS = 73,
        UPCE0_5SUPPLEMENTS = 74,
        UPCE1 = 75,
        UPCE1_2SUPPLEMENTS = 76,
        UPCE1_5SUPPV = 77,
        UPUFICS = 78,
        US_POSTAL1 = 79,
        US_POSTNET = 80,
        USPLANET = 81,
        USPSS4CB = 82,
        CODABLOCK_A = 83,
        CODABLOCK_F = 84,
        MACRO_PDF = 85,
        STANDARD_2OF5 = 86,
        INFO_MAIL = 87,
    }

    /// <summary>Results the library answers itself.</summary>
    public static class VXResult
    {
        public const int OK = 1;
        public const int FAILED = -1;
        public const int UNSUPPORTED = -13;
    }

    /// <summary>Scan keys of the VX3 record: a non-zero flag makes that flag's key a scan key.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct VX3_SCANKEY
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)]
        public byte[] bScanKey;
        public static VX3_SCANKEY Create() { VX3_SCANKEY k; k.bScanKey = new byte[4]; return k; }
    }

    /// <summary>Scan keys of the VX7 record (eight flags).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct VX7_SCANKEY
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)]
        public byte[] bScanKey;
        public static VX7_SCANKEY Create() { VX7_SCANKEY k; k.bScanKey = new byte[8]; return k; }
    }

    /// <summary>Key option of one scan key: with bit 0 of dwOption set, the keyboard code page is dwCodePage while the key is held.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct KEYOPTION
    {
        public uint dwCodePage;
        public uint dwOption;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct VX3_KEYOPTIONS
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)]
        public KEYOPTION[] stKeyOption;
        public static VX3_KEYOPTIONS Create() { VX3_KEYOPTIONS o; o.stKeyOption = new KEYOPTION[4]; return o; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct VX7_KEYOPTIONS
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)]
        public KEYOPTION[] stKeyOption;
        public static VX7_KEYOPTIONS Create() { VX7_KEYOPTIONS o; o.stKeyOption = new KEYOPTION[8]; return o; }
    }

    /// <summary>Plain read callback: the read's UTF-16 text, valid during the call only.</summary>
#if !COMPACT_FRAMEWORK
    [UnmanagedFunctionPointer(CallingConvention.Winapi)]
#endif
    public delegate void VXReadCallback(IntPtr lParam);

    /// <summary>Typed read callback: the read's symbology id (-1 unknown) and its text.</summary>
#if !COMPACT_FRAMEWORK
    [UnmanagedFunctionPointer(CallingConvention.Winapi)]
#endif
    public delegate void VXReadCallbackWithType(int nSymbology, IntPtr lParam);

    /// <summary>The library's 32 exports, as the C header declares them.</summary>
    public static class VXBarcodeNative
    {
        public const string Library = "VX_BarcodeWrapper.dll";
        public const int WM_QZSCANNER_READBARCODE = 0x0464;

        [DllImport(Library)] public static extern int VXBarcodeSetWindow(IntPtr hWnd);
        [DllImport(Library)] public static extern int VXBarcodeSetCallback(VXReadCallback pfnCallback);
        [DllImport(Library)] public static extern int VXBarcodeSetCallbackWithType(VXReadCallbackWithType pfnCallback);
        [DllImport(Library)] public static extern int VXBarcodeScanStart();
        [DllImport(Library)] public static extern int VXBarcodeScanStop();
        [DllImport(Library)] public static extern int VXBarcodeSetTimeOut(IntPtr nTimeOut);
        [DllImport(Library)] public static extern int VXBarcodeGetTimeOut(IntPtr nTimeOut);
        [DllImport(Library)] public static extern int VXBarcodeSetSoundType(IntPtr nArg1, IntPtr nArg2);
        [DllImport(Library)] public static extern int VXBarcodeGetSoundType(IntPtr nArg1, IntPtr nArg2);
        [DllImport(Library)] public static extern int VXBarcodeSetSoundPath(IntPtr nArg1, IntPtr nArg2);
        [DllImport(Library)] public static extern int VXBarcodeGetSoundPath(IntPtr nArg1, IntPtr nArg2);
        [DllImport(Library)] public static extern int VXBarcodeSetEnable(byte bEnable);
        [DllImport(Library)] public static extern int VXBarcodeGetOSVersion(out int pnOSVersion);
        [DllImport(Library)] public static extern int VXBarcodeGetPDAModel(out int pnPDAModel);
        [DllImport(Library)] public static extern int VXBarcodeGetBarcodeModuleType(out int pnModuleType);
        [DllImport(Library)] public static extern int VXBarcodeOpen();
        [DllImport(Library)] public static extern int VXBarcodeClose();
        [DllImport(Library)] public static extern int VXBarcodeSetSymbologyEnable(int nSymbology, byte bEnable);
        [DllImport(Library)] public static extern int VXBarcodeGetSymbologyEnable(int nSymbology, out int pnState);
        [DllImport(Library)] public static extern int VXBarcodeSetSymbologyAllEnable();
        [DllImport(Library)] public static extern int VXBarcodeSetSymbologyAllDisable();
        [DllImport(Library)] public static extern int VXBarcodeGetSymbologyFromMsgWParam(UIntPtr wParam, out int pnSymbology);
        [DllImport(Library)] public static extern int VXBarcodeSetVX3ScanKey(VX3_SCANKEY stScanKey);
        [DllImport(Library)] public static extern int VXBarcodeGetVX3ScanKey(ref VX3_SCANKEY pstScanKey);
        [DllImport(Library)] public static extern int VXBarcodeSetVX7ScanKey(VX7_SCANKEY stScanKey);
        [DllImport(Library)] public static extern int VXBarcodeGetVX7ScanKey(ref VX7_SCANKEY pstScanKey);
        [DllImport(Library)] public static extern int VXBarcodeGetVX3Keyoptions(ref VX3_KEYOPTIONS pstKeyOptions);
        [DllImport(Library)] public static extern int VXBarcodeSetVX3Keyoptions(VX3_KEYOPTIONS stKeyOptions);
        [DllImport(Library)] public static extern int VXBarcodeGetVX7Keyoptions(ref VX7_KEYOPTIONS pstKeyOptions);
        [DllImport(Library)] public static extern int VXBarcodeSetVX7Keyoptions(VX7_KEYOPTIONS stKeyOptions);
        [DllImport(Library, CharSet = CharSet.Unicode)] public static extern int VXBarcodeGetBarcodeSetting(string pszFolder);
        [DllImport(Library, CharSet = CharSet.Unicode)] public static extern int VXBarcodeSetBarcodeSetting(string pszFolder);
    }

    /// <summary>The symbology names of the library's numbering, by id.</summary>
    public static class VXSymbologyNames
    {
        static readonly string[] Names = {
            "AUSTRALIAPOST",
            "AZTEC",
            "BOOKLAND_EAN",
            "BPO",
            "CANADAPOST",
            "CHINAPOST",
            "CODABAR",
            "CODABLOCK",
            "CODE11",
            "CODE128",
            "CODE128_EMULTION",
            "CODE16K",
            "CODE32",
            "CODE32_PARAF",
            "CODE39",
            "CODE49",
            "CODE93",
            "COMPOSITE_CCAB",
            "COMPOSITE_CCC",
            "COMPOSITE_TLC39",
            "COMPOSITE_CODE",
            "COUPON_CODE",
            "DATA_MATRIX",
            "DISCRETE2OF5",
            "DUTCHPOST",
            "EAN128",
            "EAN13",
            "EAN13_2SUPPLEMENTS",
            "EAN13_5SUPPLEMENTS",
            "EAN8",
            "GS1_128",
            "GS1_DATABAR14",
            "GS1_DATABAR_EXPANDED",
            "GS1_DATABAR_LIMITED",
            "GS1_DATABAR_OMNIDIRECTIONAL",
            "HANXIN",
            "ID_TAG",
            "INTERLEAVED2OF5",
            "ISBT128",
            "JAPANPOST",
            "KOREANPOST",
            "MATRIX2OF5",
            "MAXICODE",
            "MESA",
            "MICRO_PDF",
            "MICRO_QR",
            "MSI",
            "OCR",
            "NETHERLANDKIX",
            "MX25",
            "NEC2OF5",
            "PDF417",
            "PLANET",
            "PLESSEY",
            "POSICODE",
            "POSTALS",
            "POSTNET",
            "QR",
            "RSS",
            "RSS14",
            "RSSEXPANDED",
            "RSSLIMITED",
            "STRAIGHT2OF5",
            "STRAIGHT2OF5_IATA",
            "STRAIGHT2OF5_INDUSTRIAL",
            "TELEPEN",
            "TRIOPTIC_CODE39",
            "TLC39",
            "UKPOSTAL",
            "UPCA",
            "UPCA_2SUPPLEMENTS",
            "UPCA_5SUPPLEMENTS",
            "UPCE0",
            "UPCE0_2SUPPLEMENTS",
            "UPCE0_5SUPPLEMENTS",
            "UPCE1",
            "UPCE1_2SUPPLEMENTS",
            "UPCE1_5SUPPV",
            "UPUFICS",
            "US_POSTAL1",
            "US_POSTNET",
            "USPLANET",
            "USPSS4CB",
            "CODABLOCK A",
            "CODABLOCK F",
            "MACRO PDF",
            "STANDARD 2OF5",
            "INFO MAIL",
        };
        public const int Count = 88;
        /// <summary>The name of an id ("QR"), or null for an id outside the numbering.</summary>
        public static string Of(int id) { return id >= 0 && id < Names.Length ? Names[id] : null; }
        /// <summary>The id of a name, or -1.</summary>
        public static int IdOf(string name)
        {
            for (int i = 0; i < Names.Length; ++i)
                if (Names[i] == name) return i;
            return -1;
        }
    }
}
