// Barcode pictures for the simulated scanner: decoding every barcode in a PNG
// image, and drawing label images, with ZXing-C++ and libpng.
#pragma once

#include <string>
#include <vector>

namespace vximaging {

// One barcode found in a picture. The decoder's format is named by the
// candidate symbology names of the library's numbering it may stand for, most
// specific first ("GS1_DATABAR14", "RSS14", ...): an engine reads it as the
// first of them it has a code for.
struct DecodedBarcode {
    std::string format;  // the decoder's own name ("EAN-13")
    std::vector<std::string> symbologies;
    bool linear = false;  // a one-row symbology a linear scanner reads
    std::u16string text;
};

// Decodes every barcode in a PNG file, each code on its own however the codes
// were drawn or pasted together (a white gap apart), in reading order: rows
// top to bottom, each left to right. A missing, unreadable or corrupt file gives no
// barcode and says why in *error; it never throws.
std::vector<DecodedBarcode> DecodeImageFile(const std::string& path, std::string* error = nullptr);

// The symbology names of the library's numbering that WriteLabelImage draws.
std::vector<std::string> WritableSymbologies();

struct Label {
    std::string symbology;  // a name from WritableSymbologies()
    std::string text;       // UTF-8
};

// Draws the labels one below the other on a white page with quiet zones and
// writes it as a grey PNG. Answers false with a one-line message when a
// symbology cannot be drawn or the text does not fit it. QR, AZTEC and PDF417
// carry any text, DATA_MATRIX Latin-1, the one-row symbologies ASCII.
bool WriteLabelImage(const std::vector<Label>& labels, const std::string& path,
                     std::string* error = nullptr);

}  // namespace vximaging
