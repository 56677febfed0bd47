// vxterm label: draws a label picture for a symbology and a text.
#include <cstdio>

#include "barcode_image.h"
#include "cli.h"
#include "verbs.h"

namespace vxterm {

// Draws barcodes into one PNG file from pairs of symbology and text given on the command line.
// RunLabel collects the pairs in order and hands them to the imaging code, which writes the file
// or gives the error. WriteLabel and ReadablePicture offer a single label and a decoding check to
// other code.
static int RunLabel(int argc, char** argv);

const Verb kLabelVerb = {
    "label", "draw a barcode label picture (PNG)",
    "usage: vxterm label OUT.png SYMBOLOGY TEXT [SYMBOLOGY TEXT ...]\n"
    "\n"
    "Draws each barcode, one below the other, into a PNG picture that can be put\n"
    "in a terminal's view (a scenario's 'image' step). Symbologies drawn:\n"
    "  AZTEC CODABAR CODE39 CODE93 CODE128 DATA_MATRIX EAN8 EAN13 INTERLEAVED2OF5\n"
    "  PDF417 QR UPCA UPCE0\n"
    "TEXT is UTF-8: QR, AZTEC and PDF417 carry any text, DATA_MATRIX Latin-1, the\n"
    "others ASCII at most (and their own rules: digits only for EAN13, ...).\n",
    RunLabel};

static int RunLabel(int argc, char** argv) {
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, {}, {}, &args, &error)) return Fail("label", error);
    // One file name plus whole pairs makes an odd count of at least three: 5 arguments are the
    // file and two labels.
    if (args.positional.size() < 3 || args.positional.size() % 2 == 0)
        return Fail("label", "expected OUT.png and pairs of SYMBOLOGY TEXT");
    std::vector<vximaging::Label> labels;
    for (size_t i = 1; i + 1 < args.positional.size(); i += 2) {
        int id = -1;
        std::string name = args.positional[i];
        // A symbology that ParseSymbology takes is respelled the way SymbologyName writes it;
        // another goes on as typed, and WriteLabelImage decides about it.
        if (ParseSymbology(name, &id)) name = SymbologyName(id);
        labels.push_back({name, args.positional[i + 1]});
    }
    if (!vximaging::WriteLabelImage(labels, args.positional[0], &error))
        return Fail("label", error, kExitFailed);
    std::printf("wrote %s (%zu barcode%s)\n", args.positional[0].c_str(), labels.size(),
                labels.size() == 1 ? "" : "s");
    return kExitOk;
}

}  // namespace vxterm

namespace vxterm {

// Unlike the verb, passes the symbology on without respelling it.
bool WriteLabel(const std::string& symbology, const std::string& text, const std::string& path,
                std::string* error) {
    return vximaging::WriteLabelImage({{symbology, text}}, path, error);
}

// The decoded result is dropped; only the reason counts. It is cleared first because an empty
// reason means success, and text left by the caller would look like a failure.
bool ReadablePicture(const std::string& path, std::string* reason) {
    reason->clear();
    vximaging::DecodeImageFile(path, reason);
    return reason->empty();
}

}  // namespace vxterm
