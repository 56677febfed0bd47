// Prints what the binding declares of the C header's lists and records, in
// the form header_list.c prints the header's own: the two must be equal.
using System;
using System.Runtime.InteropServices;
using VXBarcodeWrapper;

static class HeaderCheck
{
    static int Main()
    {
        foreach (VXSymbology id in Enum.GetValues(typeof(VXSymbology)))
            if (id != VXSymbology.NONE)
                Console.WriteLine("symbology " + (int)id + " " + id + " \"" + VXSymbologyNames.Of((int)id) + "\"");
        Console.WriteLine("count " + VXSymbologyNames.Count);
        Console.WriteLine("none " + (int)VXSymbology.NONE);
        Console.WriteLine("size VX3_SCANKEY " + Marshal.SizeOf(typeof(VX3_SCANKEY)));
        Console.WriteLine("size VX7_SCANKEY " + Marshal.SizeOf(typeof(VX7_SCANKEY)));
        Console.WriteLine("size KEYOPTION " + Marshal.SizeOf(typeof(KEYOPTION)));
        Console.WriteLine("size VX3_KEYOPTIONS " + Marshal.SizeOf(typeof(VX3_KEYOPTIONS)));
        Console.WriteLine("size VX7_KEYOPTIONS " + Marshal.SizeOf(typeof(VX7_KEYOPTIONS)));
        Console.WriteLine("message " + VXBarcodeNative.WM_QZSCANNER_READBARCODE);
        var exports = new System.Collections.Generic.List<string>();
        foreach (var m in typeof(VXBarcodeNative).GetMethods())
            if (m.Name.StartsWith("VXBarcode")) exports.Add(m.Name);
        exports.Sort(string.CompareOrdinal);
        foreach (string name in exports) Console.WriteLine("export " + name);
        return 0;
    }
}
