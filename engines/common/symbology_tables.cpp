// The code tables of the six engine libraries.
#include "symbology_tables.h"

#include <cstring>

namespace vxengine {
namespace {

// Maps symbology names to engine-specific read codes and flag-record positions. TableOfLibrary
// picks an accessor by library file name, the accessor hands out one shared table that points into
// the constant arrays here, and ReadCode and Word scan those arrays through SameName. Count takes
// the number of rows from the array's type, so a new code row needs no second edit, whereas the
// two word lists state their lengths, 47 and 42, both at the array and in the accessor. A code
// means something only within its own table: EAN13 is 11, 20 or 10 depending on the engine.
template <size_t N>
constexpr size_t Count(const SymbologyCode (&)[N]) {
    return N;
}

// The supplement rows build on the base code: the 2-supplement form adds 64 and the 5-supplement
// form adds 128, so UPCA 8 gives 72 and 136, and EAN13 11 gives 75 and 139.
const SymbologyCode kSe955Codes[] = {
    {"BOOKLAND_EAN", 22},
    {"CODABAR", 2},
    {"CODE11", 12},
    {"CODE128", 3},
    {"CODE39", 1},
    {"CODE93", 7},
    {"COUPON_CODE", 23},
    {"DISCRETE2OF5", 4},
    {"EAN128", 15},
    {"EAN13", 11},
    {"EAN13_2SUPPLEMENTS", 75},
    {"EAN13_5SUPPLEMENTS", 139},
    {"EAN8", 10},
    {"INTERLEAVED2OF5", 6},
    {"MATRIX2OF5", 57},
    {"MSI", 14},
    {"RSS14", 36},
    {"RSSEXPANDED", 37},
    {"RSSLIMITED", 35},
    {"STRAIGHT2OF5_IATA", 5},
    {"TRIOPTIC_CODE39", 21},
    {"UPCA", 8},
    {"UPCA_2SUPPLEMENTS", 72},
    {"UPCA_5SUPPLEMENTS", 136},
    {"UPCE0", 9},
    {"UPCE0_2SUPPLEMENTS", 73},
    {"UPCE0_5SUPPLEMENTS", 137},
    {"UPCE1", 16},
    {"UPCE1_2SUPPLEMENTS", 80},
    {"UPCE1_5SUPPV", 144},
};

// Code 39 switches industrial 2 of 5; the engine reports such reads, and
// straight 2 of 5 ones, under the same code.
const SymbologyCode kIt5x00Codes[] = {
    {"AUSTRALIAPOST", 1},
    {"AZTEC", 2},
    {"BPO", 3},
    {"CANADAPOST", 4},
    {"CHINAPOST", 5},
    {"CODABAR", 6},
    {"CODABLOCK", 7},
    {"CODE11", 8},
    {"CODE128", 9},
    {"CODE16K", 10},
    {"CODE32", 11},
    {"CODE39", 12},
    {"CODE49", 13},
    {"CODE93", 14},
    {"COMPOSITE_CODE", 15},
    {"COUPON_CODE", 16},
    {"DATA_MATRIX", 17},
    {"DUTCHPOST", 18},
    {"EAN128", 49},
    {"EAN13", 20},
    {"EAN8", 19},
    {"ID_TAG", 47},
    {"INTERLEAVED2OF5", 22},
    {"ISBT128", 23},
    {"JAPANPOST", 24},
    {"KOREANPOST", 25},
    {"MATRIX2OF5", 30},
    {"MAXICODE", 26},
    {"MESA", 27},
    {"MICRO_PDF", 28},
    {"MSI", 29},
    {"OCR", 31},
    {"PDF417", 32},
    {"PLANET", 33},
    {"PLESSEY", 34},
    {"POSICODE", 35},
    {"POSTNET", 36},
    {"QR", 37},
    {"RSS", 38},
    {"STRAIGHT2OF5_IATA", 21},
    {"STRAIGHT2OF5_INDUSTRIAL", 39},
    {"STRAIGHT2OF5", 39},
    {"TELEPEN", 40},
    {"TRIOPTIC_CODE39", 42},
    {"TLC39", 41},
    {"UPCA", 43},
    {"UPCE0", 44},
    {"UPCE1", 45},
    {"USPSS4CB", 46},
};

// Many codes match the It5x00 table, but not all of them, so rows cannot be copied across:
// MATRIX2OF5 is 52 here and 30 there, UPCE0 53 and 44, ISBT128 65 and 23.
const SymbologyCode kN4313Codes[] = {
    {"CHINAPOST", 5},
    {"CODABAR", 6},
    {"CODE11", 8},
    {"CODE128", 9},
    {"CODE32_PARAF", 115},
    {"CODE39", 12},
    {"CODE93", 14},
    {"COUPON_CODE", 16},
    {"EAN13", 20},
    {"EAN8", 19},
    {"GS1_128", 55},
    {"GS1_DATABAR_EXPANDED", 129},
    {"GS1_DATABAR_LIMITED", 130},
    {"GS1_DATABAR_OMNIDIRECTIONAL", 121},
    {"INTERLEAVED2OF5", 22},
    {"ISBT128", 65},
    {"MATRIX2OF5", 52},
    {"MSI", 29},
    {"NEC2OF5", 125},
    {"PLESSEY", 34},
    {"STRAIGHT2OF5_IATA", 127},
    {"STRAIGHT2OF5_INDUSTRIAL", 128},
    {"TELEPEN", 40},
    {"UPCA", 43},
    {"UPCE0", 53},
};

// Several names at the end contain spaces. They are still found by their underscore spelling, so
// "CODABLOCK_A" gives 113, while plain "CODABLOCK" matches neither variant and gives -1.
const SymbologyCode kEx25Codes[] = {
    {"AUSTRALIAPOST", 1},
    {"AZTEC", 2},
    {"BPO", 3},
    {"CODABAR", 6},
    {"CODE11", 8},
    {"CODE128", 9},
    {"CODE39", 12},
    {"CODE93", 14},
    {"COMPOSITE_CCAB", 132},
    {"COMPOSITE_CCC", 133},
    {"DATA_MATRIX", 17},
    {"DUTCHPOST", 18},
    {"EAN13", 20},
    {"EAN8", 19},
    {"GS1_128", 55},
    {"GS1_DATABAR_EXPANDED", 129},
    {"GS1_DATABAR_LIMITED", 130},
    {"GS1_DATABAR_OMNIDIRECTIONAL", 121},
    {"HANXIN", 56},
    {"INTERLEAVED2OF5", 22},
    {"ISBT128", 23},
    {"JAPANPOST", 24},
    {"MATRIX2OF5", 52},
    {"MAXICODE", 26},
    {"MICRO_PDF", 28},
    {"MSI", 29},
    {"PDF417", 32},
    {"PLANET", 33},
    {"PLESSEY", 34},
    {"POSTNET", 36},
    {"QR", 37},
    {"TELEPEN", 40},
    {"TLC39", 41},
    {"UPCA", 43},
    {"UPCE0", 44},
    {"CODABLOCK A", 113},
    {"CODABLOCK F", 114},
    {"MACRO PDF", 71},
    {"STANDARD 2OF5", 134},
    {"INFO MAIL", 122},
};

// Code 0 is a real code here (AZTEC), so a caller has to test a result against -1 and not against
// zero.
const SymbologyCode kN56xxCodes[] = {
    {"AUSTRALIAPOST", 25},
    {"AZTEC", 0},
    {"BPO", 23},
    {"CANADAPOST", 24},
    {"CHINAPOST", 38},
    {"CODABAR", 1},
    {"CODABLOCK", 27},
    {"CODE11", 2},
    {"CODE128", 3},
    {"CODE16K", 41},
    {"CODE32", 34},
    {"CODE39", 4},
    {"CODE49", 5},
    {"CODE93", 6},
    {"COMPOSITE_CODE", 7},
    {"COUPON_CODE", 43},
    {"DATA_MATRIX", 8},
    {"DUTCHPOST", 30},
    {"EAN13", 10},
    {"EAN8", 9},
    {"GS1_128", 47},
    {"HANXIN", 48},
    {"ID_TAG", 45},
    {"INTERLEAVED2OF5", 11},
    {"ISBT128", 22},
    {"JAPANPOST", 28},
    {"KOREANPOST", 39},
    {"MATRIX2OF5", 36},
    {"MAXICODE", 12},
    {"MICRO_PDF", 13},
    {"MSI", 31},
    {"OCR", 14},
    {"PDF417", 15},
    {"PLANET", 29},
    {"PLESSEY", 37},
    {"POSICODE", 42},
    {"POSTALS", 50},
    {"POSTNET", 16},
    {"QR", 17},
    {"RSS", 18},
    {"STRAIGHT2OF5", 35},
    {"STRAIGHT2OF5_IATA", 26},
    {"TELEPEN", 40},
    {"TRIOPTIC_CODE39", 33},
    {"TLC39", 32},
    {"UPCA", 19},
    {"UPCE0", 20},
    {"UPCE1", 21},
    {"US_POSTAL1", 51},
    {"USPSS4CB", 44},
};

// Position is the data: a name's index is its word number in the record, so inserting or sorting
// entries would shift the words after them. The index is unrelated to the read code: EAN13 is word
// 17 but code 10. CODE16K, PLESSEY and POSICODE have codes but no word. Too few names for the
// stated size would leave null pointers at the end, which SameName would dereference.
const char* const kN56xxWords[47] = {
    "AUSTRALIAPOST",
    "AZTEC",
    "BPO",
    "CANADAPOST",
    "CHINAPOST",
    "CODABAR",
    "CODABLOCK",
    "CODE11",
    "CODE128",
    "CODE32",
    "CODE39",
    "CODE49",
    "CODE93",
    "COMPOSITE_CODE",
    "COUPON_CODE",
    "DATA_MATRIX",
    "DUTCHPOST",
    "EAN13",
    "EAN8",
    "GS1_128",
    "HANXIN",
    "STRAIGHT2OF5_IATA",
    "ID_TAG",
    "INTERLEAVED2OF5",
    "ISBT128",
    "JAPANPOST",
    "KOREANPOST",
    "MATRIX2OF5",
    "MAXICODE",
    "MICRO_PDF",
    "MSI",
    "OCR",
    "PDF417",
    "PLANET",
    "POSTALS",
    "POSTNET",
    "QR",
    "RSS",
    "STRAIGHT2OF5",
    "TELEPEN",
    "TLC39",
    "TRIOPTIC_CODE39",
    "UPCA",
    "UPCE0",
    "UPCE1",
    "US_POSTAL1",
    "USPSS4CB",
};

// The SE4500 reports several codes for some symbologies (with add-ons or as
// parts of composites); a plain read reports the first of them, listed here.
const SymbologyCode kSe4500Codes[] = {
    {"AUSTRALIAPOST", 1},
    {"AZTEC", 2},
    {"BOOKLAND_EAN", 63},
    {"CANADAPOST", 69},
    {"CHINAPOST", 5},
    {"CODABAR", 6},
    {"CODE11", 8},
    {"CODE128", 9},
    {"CODE16K", 10},
    {"CODE32", 11},
    {"CODE39", 12},
    {"CODE49", 13},
    {"CODE93", 14},
    {"COUPON_CODE", 16},
    {"DATA_MATRIX", 17},
    {"DISCRETE2OF5", 59},
    {"DUTCHPOST", 18},
    {"EAN128", 49},
    {"EAN13", 20},
    {"EAN13_2SUPPLEMENTS", 85},
    {"EAN13_5SUPPLEMENTS", 108},
    {"EAN8", 19},
    {"GS1_DATABAR14", 75},
    {"GS1_DATABAR_EXPANDED", 77},
    {"GS1_DATABAR_LIMITED", 76},
    {"HANXIN", 56},
    {"INTERLEAVED2OF5", 22},
    {"ISBT128", 65},
    {"JAPANPOST", 24},
    {"KOREANPOST", 25},
    {"MATRIX2OF5", 52},
    {"MAXICODE", 26},
    {"MICRO_PDF", 28},
    {"MICRO_QR", 73},
    {"MSI", 29},
    {"PDF417", 32},
    {"PLANET", 33},
    {"QR", 37},
    {"STRAIGHT2OF5_IATA", 21},
    {"TRIOPTIC_CODE39", 62},
    {"TLC39", 41},
    {"UKPOSTAL", 70},
    {"UPCA", 43},
    {"UPCA_2SUPPLEMENTS", 82},
    {"UPCA_5SUPPLEMENTS", 105},
    {"UPCE0", 53},
    {"UPCE0_2SUPPLEMENTS", 83},
    {"UPCE0_5SUPPLEMENTS", 106},
    {"UPCE1", 45},
    {"UPCE1_2SUPPLEMENTS", 86},
    {"UPCE1_5SUPPV", 109},
    {"US_POSTNET", 67},
    {"USPSS4CB", 46},
};

// The order is again the record layout, and it is not alphabetical: EAN13 is word 2 and QR word
// 41. Names are looked up separately from the code table, and the two sets differ: GS1_128 is word
// 7 but has no row among the codes, while EAN128 has code 49 but no word.
const char* const kSe4500Words[42] = {
    "BOOKLAND_EAN",
    "EAN8",
    "EAN13",
    "UPCA",
    "UPCE0",
    "UPCE1",
    "CODE128",
    "GS1_128",
    "ISBT128",
    "CODE39",
    "TRIOPTIC_CODE39",
    "CHINAPOST",
    "CODE11",
    "CODE93",
    "CODABAR",
    "DISCRETE2OF5",
    "INTERLEAVED2OF5",
    "KOREANPOST",
    "MATRIX2OF5",
    "MSI",
    "AUSTRALIAPOST",
    "JAPANPOST",
    "NETHERLANDKIX",
    "UKPOSTAL",
    "UPUFICS",
    "USPLANET",
    "US_POSTNET",
    "USPSS4CB",
    "GS1_DATABAR14",
    "GS1_DATABAR_EXPANDED",
    "GS1_DATABAR_LIMITED",
    "COMPOSITE_CCAB",
    "COMPOSITE_CCC",
    "TLC39",
    "AZTEC",
    "CODE128_EMULTION",
    "DATA_MATRIX",
    "MAXICODE",
    "MICRO_PDF",
    "MICRO_QR",
    "PDF417",
    "QR",
};

// Names in the view compare with a space and "_" alike ("CODABLOCK_F"), so
// that a name can be written as one word.
bool SameName(const char* a, const char* b) {
    // Stops at the end of the shorter name, so neither string is read past its terminator.
    for (; *a && *b; ++a, ++b) {
        // Case counts; only the space and the underscore are interchangeable.
        if (*a != *b && !((*a == ' ' || *a == '_') && (*b == ' ' || *b == '_'))) return false;
    }
    // Equal only if both names ended together. This keeps "EAN13" from matching
    // "EAN13_2SUPPLEMENTS", where one side is at its terminator and the other at "_".
    return *a == *b;
}

}  // namespace

// A linear search that knows no aliases. A caller holding several candidate names tries them in
// turn: with "GS1_DATABAR14", "RSS14", "GS1_DATABAR_OMNIDIRECTIONAL", the N4313 table answers -1,
// -1, then 121.
int EngineTable::ReadCode(const char* name) const {
    for (size_t i = 0; i < codeCount; ++i) {
        if (SameName(codes[i].name, name)) return codes[i].code;
    }
    return -1;
}

// The result is an index into the record, so 0 is a valid word. On a table without words the loop
// never runs, and the null words pointer is not touched.
int EngineTable::Word(const char* name) const {
    for (size_t i = 0; i < wordCount; ++i) {
        if (SameName(words[i], name)) return static_cast<int>(i);
    }
    return -1;
}

// The table is a function-local static, built on the first call and shared by every later one, so
// references and pointers to it stay valid while the program runs. The null and 0 mean no flag
// record, which makes RecordBased() false.
const EngineTable& Se955Table() {
    static const EngineTable table{kSe955Codes, Count(kSe955Codes), nullptr, 0, true};
    return table;
}

const EngineTable& It5x00Table() {
    static const EngineTable table{kIt5x00Codes, Count(kIt5x00Codes), nullptr, 0, false};
    return table;
}

// The 47 must equal the length of kN56xxWords: a larger number would read past the array, a
// smaller one would hide the last words. Being nonzero, it also makes RecordBased() true.
const EngineTable& N56xxTable() {
    static const EngineTable table{kN56xxCodes, Count(kN56xxCodes), kN56xxWords, 47, false};
    return table;
}

// The one table that sets moreReadCodes, so a code missing from its rows may still be a genuine
// read. The 42 is bound to kSe4500Words in the same way.
const EngineTable& Se4500Table() {
    static const EngineTable table{kSe4500Codes, Count(kSe4500Codes), kSe4500Words, 42, false,
                                   true};
    return table;
}

// Linear like the Se955 table; the other four accessors pass false.
const EngineTable& N4313Table() {
    static const EngineTable table{kN4313Codes, Count(kN4313Codes), nullptr, 0, true};
    return table;
}

const EngineTable& Ex25Table() {
    static const EngineTable table{kEx25Codes, Count(kEx25Codes), nullptr, 0, false};
    return table;
}

// Rows hold accessor functions instead of tables, so a lookup builds only the table it returns.
// The caller gets a pointer to that shared static and must not delete it.
const EngineTable* TableOfLibrary(std::string_view file) {
    static const struct {
        const char* file;
        const EngineTable& (*table)();
    } kLibraries[] = {
        {"QZ_Barcode1D.dll", Se955Table},       {"QZ_Barcode2D.dll", It5x00Table},
        {"QZ_Barcode2D_GEN6.dll", N56xxTable},  {"QZ_Barcode2D_SE4500.dll", Se4500Table},
        {"QZ_Barcode1D_N4313.dll", N4313Table}, {"QZ_Barcode2D_EX25.dll", Ex25Table}};
    // The whole name must match, including case, so a path in front of the file name finds
    // nothing. Since no prefix matches, "QZ_Barcode2D.dll" cannot be taken for
    // "QZ_Barcode2D_GEN6.dll", and the row order is free.
    for (const auto& library : kLibraries)
        if (file == library.file) return &library.table();
    return nullptr;
}

}  // namespace vxengine
