// vxterm decode: the barcodes the engines would find in a picture, in the
// form the Windows engines read them from (pictures are decoded on the host).
#include <cstdio>

#include "barcode_image.h"
#include "cli.h"
#include "platform/control.h"
#include "verbs.h"

namespace vxterm {

// Prints the barcodes of one picture as tab-separated lines for other programs to read. RunDecode
// takes a single path, has the imaging code decode the file and writes a line per barcode in the
// order it got them.
static int RunDecode(int argc, char** argv);

const Verb kDecodeVerb = {
    "decode", "show the barcodes found in a picture",
    "usage: vxterm decode PICTURE.png\n"
    "\n"
    "Prints each barcode the engines find in the picture, in reading order, one a\n"
    "line: 1 for a one-row symbology (a linear scanner reads it) or 0, a tab, the\n"
    "symbology names it may stand for (most specific first, separated by commas),\n"
    "a tab, its text. The Windows engines read a picture's barcodes from this\n"
    "output, saved as PICTURE.png.reads.\n",
    RunDecode};

static int RunDecode(int argc, char** argv) {
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, {}, {}, &args, &error)) return Fail("decode", error);
    if (args.positional.size() != 1) return Fail("decode", "expected one PICTURE");
    const std::vector<vximaging::DecodedBarcode> barcodes =
        vximaging::DecodeImageFile(args.positional[0], &error);
    // The error text, not an empty list, signals failure: a picture with no barcodes prints
    // nothing and succeeds.
    if (!error.empty()) return Fail("decode", error, kExitFailed);
    for (const vximaging::DecodedBarcode& barcode : barcodes) {
        // Without a symbology name the middle field would be empty, so such a barcode is left out.
        if (barcode.symbologies.empty()) continue;
        std::string names;
        for (const std::string& name : barcode.symbologies)
            names += (names.empty() ? "" : ",") + name;
        // An EAN-13 label might print as 1, a tab, EAN13, a tab and 5901234123457.
        std::printf("%d\t%s\t%s\n", barcode.linear ? 1 : 0, names.c_str(),
                    vxsim::ToUtf8(barcode.text).c_str());
    }
    return kExitOk;
}

}  // namespace vxterm
