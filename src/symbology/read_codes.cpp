// The symbology id of a read: each engine library reports the symbology of a
// read in its own numbering, which is turned back into the library's ids.
#include "symbology/symbology.h"

namespace {

struct ReadCode {
    UINT_PTR uCode;
    int nId;
};

// N56xx: one code per id, neither its enable code nor its record word.
const ReadCode kGen6ReadCodes[] = {
    {0, 1},    // AZTEC
    {1, 6},    // CODABAR
    {2, 8},    // CODE11
    {3, 9},    // CODE128
    {4, 14},   // CODE39
    {5, 15},   // CODE49
    {6, 16},   // CODE93
    {7, 20},   // COMPOSITE_CODE
    {8, 22},   // DATA_MATRIX
    {9, 29},   // EAN8
    {10, 26},  // EAN13
    {11, 37},  // INTERLEAVED2OF5
    {12, 42},  // MAXICODE
    {13, 44},  // MICRO_PDF
    {14, 47},  // OCR
    {15, 51},  // PDF417
    {16, 56},  // POSTNET
    {17, 57},  // QR
    {18, 58},  // RSS
    {19, 69},  // UPCA
    {20, 72},  // UPCE0
    {21, 75},  // UPCE1
    {22, 38},  // ISBT128
    {23, 3},   // BPO
    {24, 4},   // CANADAPOST
    {25, 0},   // AUSTRALIAPOST
    {26, 63},  // STRAIGHT2OF5_IATA
    {27, 7},   // CODABLOCK
    {28, 39},  // JAPANPOST
    {29, 52},  // PLANET
    {30, 24},  // DUTCHPOST
    {31, 46},  // MSI
    {32, 67},  // TLC39
    {33, 66},  // TRIOPTIC_CODE39
    {34, 12},  // CODE32
    {35, 62},  // STRAIGHT2OF5
    {36, 41},  // MATRIX2OF5
    {37, 53},  // PLESSEY
    {38, 5},   // CHINAPOST
    {39, 40},  // KOREANPOST
    {40, 65},  // TELEPEN
    {41, 11},  // CODE16K
    {42, 54},  // POSICODE
    {43, 21},  // COUPON_CODE
    {44, 82},  // USPSS4CB
    {45, 36},  // ID_TAG
    // the engine reports no symbology as 46
    {47, 30},  // GS1_128
    {48, 35},  // HANXIN
    {50, 55},  // POSTALS
    {51, 79},  // US_POSTAL1
};

// SE4500 and SE4750 share one engine library and its codes; several codes
// (a symbology with its supplements or variants) decode to one id.
const ReadCode kSE4500ReadCodes[] = {
    {1, 0},     // AUSTRALIAPOST
    {2, 1},     // AZTEC
    {5, 5},     // CHINAPOST
    {6, 6},     // CODABAR
    {8, 8},     // CODE11
    {9, 9},     // CODE128
    {10, 11},   // CODE16K
    {11, 12},   // CODE32
    {12, 14},   // CODE39
    {13, 15},   // CODE49
    {14, 16},   // CODE93
    {16, 21},   // COUPON_CODE
    {17, 22},   // DATA_MATRIX
    {18, 24},   // DUTCHPOST
    {19, 29},   // EAN8
    {20, 26},   // EAN13
    {21, 63},   // STRAIGHT2OF5_IATA
    {22, 37},   // INTERLEAVED2OF5
    {24, 39},   // JAPANPOST
    {25, 40},   // KOREANPOST
    {26, 42},   // MAXICODE
    {28, 44},   // MICRO_PDF
    {29, 46},   // MSI
    {32, 51},   // PDF417
    {33, 52},   // PLANET
    {37, 57},   // QR
    {41, 67},   // TLC39
    {43, 69},   // UPCA
    {45, 75},   // UPCE1
    {46, 82},   // USPSS4CB
    {49, 25},   // EAN128
    {52, 41},   // MATRIX2OF5
    {53, 72},   // UPCE0
    {56, 35},   // HANXIN
    {59, 23},   // DISCRETE2OF5
    {60, 14},   // CODE39
    {62, 66},   // TRIOPTIC_CODE39
    {63, 2},    // BOOKLAND_EAN
    {64, 6},    // CODABAR
    {65, 38},   // ISBT128
    {66, 44},   // MICRO_PDF
    {67, 80},   // US_POSTNET
    {68, 38},   // ISBT128
    {69, 4},    // CANADAPOST
    {70, 68},   // UKPOSTAL
    {71, 51},   // PDF417
    {72, 57},   // QR
    {73, 45},   // MICRO_QR
    {74, 1},    // AZTEC
    {75, 31},   // GS1_DATABAR14
    {76, 33},   // GS1_DATABAR_LIMITED
    {77, 32},   // GS1_DATABAR_EXPANDED
    {82, 70},   // UPCA_2SUPPLEMENTS
    {83, 73},   // UPCE0_2SUPPLEMENTS
    {84, 29},   // EAN8
    {85, 27},   // EAN13_2SUPPLEMENTS
    {86, 76},   // UPCE1_2SUPPLEMENTS
    {87, 25},   // EAN128
    {88, 26},   // EAN13
    {89, 29},   // EAN8
    {90, 32},   // GS1_DATABAR_EXPANDED
    {91, 33},   // GS1_DATABAR_LIMITED
    {92, 31},   // GS1_DATABAR14
    {93, 69},   // UPCA
    {94, 72},   // UPCE0
    {95, 25},   // EAN128
    {96, 25},   // EAN128
    {97, 26},   // EAN13
    {98, 29},   // EAN8
    {99, 32},   // GS1_DATABAR_EXPANDED
    {100, 33},  // GS1_DATABAR_LIMITED
    {101, 31},  // GS1_DATABAR14
    {102, 69},  // UPCA
    {103, 72},  // UPCE0
    {105, 71},  // UPCA_5SUPPLEMENTS
    {106, 74},  // UPCE0_5SUPPLEMENTS
    {107, 29},  // EAN8
    {108, 28},  // EAN13_5SUPPLEMENTS
    {109, 77},  // UPCE1_5SUPPV
    {110, 44},  // MICRO_PDF
    {111, 32},  // GS1_DATABAR_EXPANDED
};

// The IT5x00 reports reads of the code it is switched with for
// STRAIGHT2OF5_INDUSTRIAL as plain STRAIGHT2OF5.
constexpr UINT_PTR kIT5x00Straight2of5Code = 39;
constexpr int kIdStraight2of5 = 62;

template <size_t N>
int Lookup(const ReadCode (&table)[N], UINT_PTR uCode) {
    for (const ReadCode& entry : table) {
        if (entry.uCode == uCode) return entry.nId;
    }
    return -1;
}

// The code-based engines report a read under the code they are switched
// with: the id whose enable code it is. The whole value is compared.
int FromEnableCode(int nEngineType, UINT_PTR uCode) {
    for (int nId = 0; nId < SYMBOLOGY_ID_COUNT; ++nId) {
        const int nCode = SymbologyEnableCode(nEngineType, nId);
        if (nCode >= 0 && static_cast<UINT_PTR>(nCode) == uCode) return nId;
    }
    return -1;
}

}  // namespace

int SymbologyFromReadCode(int nEngineType, UINT_PTR uCode) {
    switch (nEngineType) {
        case 0:
        case 4:
        case 6:
            return FromEnableCode(nEngineType, uCode);
        case 1:
            if (uCode == kIT5x00Straight2of5Code) return kIdStraight2of5;
            return FromEnableCode(nEngineType, uCode);
        case 2:
            return Lookup(kGen6ReadCodes, uCode);
        case 3:
        case 5:
            return Lookup(kSE4500ReadCodes, uCode);
        default:
            return -1;
    }
}
