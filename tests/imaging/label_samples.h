// The label samples both picture suites draw: one per symbology the writer
// draws, with a text that symbology can hold.
#pragma once

namespace vxtest {

struct LabelSample {
    const char* symbology;
    const char* text;
    bool linear;  // a one-row symbology, which a linear scanner reads
};

inline constexpr LabelSample kLabelSamples[] = {
    {"AZTEC", "Aztec 123", false},
    {"CODABAR", "A123456A", true},
    {"CODE39", "CODE39 TEST", true},
    {"CODE93", "CODE93TEST", true},
    {"CODE128", "Code128 text", true},
    {"DATA_MATRIX", "Data Matrix", false},
    {"EAN8", "96385074", true},
    {"EAN13", "5901234123457", true},
    {"INTERLEAVED2OF5", "12345678", true},
    {"PDF417", "PDF417 label", false},
    {"QR", "https://example.test/qr", false},
    {"UPCA", "036000291452", true},
    {"UPCE0", "01234565", true},
};

}  // namespace vxtest
