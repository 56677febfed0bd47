// A small managed face of the library: open and close the scanner, one event
// per read with its text and symbology, scan keys and symbologies, and the
// message pump a console program needs for scan keys and reads to arrive.
using System;
using System.Runtime.InteropServices;

namespace VXBarcodeWrapper
{
    /// <summary>One read: its text and its symbology in the library's numbering.</summary>
    public class ReadEventArgs : EventArgs
    {
        public ReadEventArgs(string text, int symbology) { Text = text; Symbology = symbology; }
        public string Text { get; private set; }
        /// <summary>The VXSymbology id, or -1 when the engine's code has none.</summary>
        public int Symbology { get; private set; }
        /// <summary>The symbology's name ("QR"), or "UNKNOWN".</summary>
        public string SymbologyName { get { return VXSymbologyNames.Of(Symbology) ?? "UNKNOWN"; } }
    }

    /// <summary>A call of the library that did not answer success.</summary>
    public class VXBarcodeException : Exception
    {
        public VXBarcodeException(string call, int result)
            : base(call + " answered " + result + (result == VXResult.UNSUPPORTED ? " (not supported on this terminal)" : ""))
        {
            Call = call;
            Result = result;
        }
        public string Call { get; private set; }
        public int Result { get; private set; }
    }

    /// <summary>
    /// The scanner, opened on the calling thread. Reads arrive as the Read
    /// event on that thread while it pumps messages (MessagePump). The typed
    /// callback handed to the library is held by this object for as long as
    /// the library may call it, so the garbage collector never frees it.
    /// </summary>
    public sealed class Scanner : IDisposable
    {
        readonly VXReadCallbackWithType m_callback;
        bool m_open;

        public event EventHandler<ReadEventArgs> Read;

        public Scanner() { m_callback = OnRead; }

        public bool IsOpen { get { return m_open; } }

        /// <summary>Opens the engine and sets the typed callback; throws VXBarcodeException when the open fails.</summary>
        public void Open()
        {
            if (m_open) return;
            int result = VXBarcodeNative.VXBarcodeOpen();
            if (result != VXResult.OK) throw new VXBarcodeException("VXBarcodeOpen", result);
            m_open = true;
            // The open makes the window the engine posts reads to: the
            // callback is set after every open. It always answers -1.
            VXBarcodeNative.VXBarcodeSetCallbackWithType(m_callback);
        }

        /// <summary>Closes the engine; the library's window and scan keys go with it.</summary>
        public void Close()
        {
            if (!m_open) return;
            m_open = false;
            VXBarcodeNative.VXBarcodeClose();
        }

        public void Dispose() { Close(); GC.KeepAlive(m_callback); }

        /// <summary>The terminal's model code (0 unknown, 1 VX3, 2 VX5 family, 3 VX7 family, 4 VOXA_VX5_CE).</summary>
        public static int Model
        {
            get { int model; VXBarcodeNative.VXBarcodeGetPDAModel(out model); return model; }
        }

        /// <summary>Makes the model's first scan key (flag 0 of its record) a scan key.</summary>
        public void SetFirstScanKey()
        {
            if (Model == 3)
            {
                VX7_SCANKEY keys = VX7_SCANKEY.Create();
                keys.bScanKey[0] = 1;
                VXBarcodeNative.VXBarcodeSetVX7ScanKey(keys);
            }
            else
            {
                VX3_SCANKEY keys = VX3_SCANKEY.Create();
                keys.bScanKey[0] = 1;
                VXBarcodeNative.VXBarcodeSetVX3ScanKey(keys);
            }
        }

        /// <summary>Switches one symbology on or off; throws when the engine refuses.</summary>
        public void SetSymbology(VXSymbology id, bool enable)
        {
            int result = VXBarcodeNative.VXBarcodeSetSymbologyEnable((int)id, (byte)(enable ? 1 : 0));
            if (result != VXResult.OK) throw new VXBarcodeException("VXBarcodeSetSymbologyEnable(" + id + ")", result);
        }

        void OnRead(int nSymbology, IntPtr lParam)
        {
            // The text is the engine's, valid during this call only: copied here.
            string text = lParam == IntPtr.Zero ? "" : Marshal.PtrToStringUni(lParam);
            EventHandler<ReadEventArgs> handler = Read;
            if (handler == null) return;
            try { handler(this, new ReadEventArgs(text, nSymbology)); }
            catch (Exception e) { Console.Error.WriteLine("read handler failed: " + e.Message); }
        }
    }

    /// <summary>
    /// The opening thread's message loop, through the platform's message
    /// functions (coredll.dll on the terminal; the .config of a Mono program
    /// maps it to the simulated platform's library).
    /// </summary>
    public static class MessagePump
    {
        const string Platform = "coredll.dll";
        const uint PM_REMOVE = 1;
        const uint WM_QUIT = 0x0012;

        [StructLayout(LayoutKind.Sequential)]
        struct MSG
        {
            public IntPtr hwnd;
            public uint message;
            public UIntPtr wParam;
            public IntPtr lParam;
            public uint time;
            public int ptX;
            public int ptY;
        }

        [DllImport(Platform)] static extern int PeekMessageW(out MSG lpMsg, IntPtr hWnd, uint min, uint max, uint remove);
        [DllImport(Platform)] static extern int GetMessageW(out MSG lpMsg, IntPtr hWnd, uint min, uint max);
        [DllImport(Platform)] static extern int TranslateMessage(ref MSG lpMsg);
        [DllImport(Platform)] static extern IntPtr DispatchMessageW(ref MSG lpMsg);
        [DllImport(Platform)] static extern int PostThreadMessageW(uint idThread, uint msg, UIntPtr wParam, IntPtr lParam);
        [DllImport(Platform)] static extern uint GetCurrentThreadId();

        /// <summary>The calling thread's id, for Quit from another thread.</summary>
        public static uint CurrentThread { get { return GetCurrentThreadId(); } }

        /// <summary>Dispatches every message waiting on the calling thread's queue; false once WM_QUIT arrived.</summary>
        public static bool DispatchPending()
        {
            MSG msg;
            while (PeekMessageW(out msg, IntPtr.Zero, 0, 0, PM_REMOVE) != 0)
            {
                if (msg.message == WM_QUIT) return false;
                TranslateMessage(ref msg);
                DispatchMessageW(ref msg);
            }
            return true;
        }

        /// <summary>Waits for and dispatches the calling thread's messages until Quit.</summary>
        public static void Run()
        {
            MSG msg;
            while (GetMessageW(out msg, IntPtr.Zero, 0, 0) > 0)
            {
                TranslateMessage(ref msg);
                DispatchMessageW(ref msg);
            }
        }

        /// <summary>Ends Run on that thread (callable from any thread).</summary>
        public static void Quit(uint thread) { PostThreadMessageW(thread, WM_QUIT, UIntPtr.Zero, IntPtr.Zero); }
    }
}
