// scan_console: a console application of the terminal in C#. It opens the
// scanner, makes its model's first scan key a scan key, switches off the
// symbologies named on its command line, and prints every read as
// "SYMBOLOGY-NAME text" until Ctrl-C.
//   mono ScanConsole.exe [SYMBOLOGY-TO-SWITCH-OFF ...]      (EAN13, QR, ...)
using System;
using VXBarcodeWrapper;

static class ScanConsole
{
    static int Main(string[] args)
    {
        using (Scanner scanner = new Scanner())
        {
            try { scanner.Open(); }
            catch (VXBarcodeException e)
            {
                Console.Error.WriteLine("scan_console: the scanner did not open: " + e.Message);
                return 1;
            }
            scanner.Read += delegate(object sender, ReadEventArgs read)
            {
                Console.WriteLine(read.SymbologyName + " " + read.Text);
                Console.Out.Flush();
            };
            scanner.SetFirstScanKey();
            foreach (string name in args)
            {
                int id = VXSymbologyNames.IdOf(name);
                try
                {
                    if (id < 0) throw new ArgumentException("no symbology " + name);
                    scanner.SetSymbology((VXSymbology)id, false);
                }
                catch (Exception e) { Console.Error.WriteLine("scan_console: cannot switch off " + name + ": " + e.Message); }
            }
            uint loop = MessagePump.CurrentThread;
            Console.CancelKeyPress += delegate(object sender, ConsoleCancelEventArgs e)
            {
                e.Cancel = true;
                MessagePump.Quit(loop);
            };
            Console.WriteLine("scan_console: ready");
            Console.Out.Flush();
            MessagePump.Run();
            scanner.Close();
        }
        Console.WriteLine("scan_console: closed");
        return 0;
    }
}
