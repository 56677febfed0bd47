// How each engine family names a symbology when it is switched: the engine
// codes of the code-based engine libraries and the word layout of the flag
// records the record-based ones exchange.
#include "symbology/symbology.h"

namespace {

constexpr int kNoCode = -1;

// Column order of the code table.
enum EngineColumn { kColumnSE955, kColumnIT5x00, kColumnN4313, kColumnEX25, kColumnCount };

struct EnableCodeRow {
    int nId;
    int nCode[kColumnCount];  // kNoCode where the engine has no code for the id
};

// Ids absent here have no code on any code-based engine.
const EnableCodeRow kEnableCodes[] = {
    // id    SE955 IT5x00 N4313  EX25
    {0, {kNoCode, 1, kNoCode, 1}},           // AUSTRALIAPOST
    {1, {kNoCode, 2, kNoCode, 2}},           // AZTEC
    {2, {22, kNoCode, kNoCode, kNoCode}},    // BOOKLAND_EAN
    {3, {kNoCode, 3, kNoCode, 3}},           // BPO
    {4, {kNoCode, 4, kNoCode, kNoCode}},     // CANADAPOST
    {5, {kNoCode, 5, 5, kNoCode}},           // CHINAPOST
    {6, {2, 6, 6, 6}},                       // CODABAR
    {7, {kNoCode, 7, kNoCode, kNoCode}},     // CODABLOCK
    {8, {12, 8, 8, 8}},                      // CODE11
    {9, {3, 9, 9, 9}},                       // CODE128
    {11, {kNoCode, 10, kNoCode, kNoCode}},   // CODE16K
    {12, {kNoCode, 11, kNoCode, kNoCode}},   // CODE32
    {13, {kNoCode, kNoCode, 115, kNoCode}},  // CODE32_PARAF
    {14, {1, 12, 12, 12}},                   // CODE39
    {15, {kNoCode, 13, kNoCode, kNoCode}},   // CODE49
    {16, {7, 14, 14, 14}},                   // CODE93
    {17, {kNoCode, kNoCode, kNoCode, 132}},  // COMPOSITE_CCAB
    {18, {kNoCode, kNoCode, kNoCode, 133}},  // COMPOSITE_CCC
    {20, {kNoCode, 15, kNoCode, kNoCode}},   // COMPOSITE_CODE
    {21, {23, 16, 16, kNoCode}},             // COUPON_CODE
    {22, {kNoCode, 17, kNoCode, 17}},        // DATA_MATRIX
    {23, {4, kNoCode, kNoCode, kNoCode}},    // DISCRETE2OF5
    {24, {kNoCode, 18, kNoCode, 18}},        // DUTCHPOST
    {25, {15, 49, kNoCode, kNoCode}},        // EAN128
    {26, {11, 20, 20, 20}},                  // EAN13
    {27, {75, kNoCode, kNoCode, kNoCode}},   // EAN13_2SUPPLEMENTS
    {28, {139, kNoCode, kNoCode, kNoCode}},  // EAN13_5SUPPLEMENTS
    {29, {10, 19, 19, 19}},                  // EAN8
    {30, {kNoCode, kNoCode, 55, 55}},        // GS1_128
    {32, {kNoCode, kNoCode, 129, 129}},      // GS1_DATABAR_EXPANDED
    {33, {kNoCode, kNoCode, 130, 130}},      // GS1_DATABAR_LIMITED
    {34, {kNoCode, kNoCode, 121, 121}},      // GS1_DATABAR_OMNIDIRECTIONAL
    {35, {kNoCode, kNoCode, kNoCode, 56}},   // HANXIN
    {36, {kNoCode, 47, kNoCode, kNoCode}},   // ID_TAG
    {37, {6, 22, 22, 22}},                   // INTERLEAVED2OF5
    {38, {kNoCode, 23, 65, 23}},             // ISBT128
    {39, {kNoCode, 24, kNoCode, 24}},        // JAPANPOST
    {40, {kNoCode, 25, kNoCode, kNoCode}},   // KOREANPOST
    {41, {57, 30, 52, 52}},                  // MATRIX2OF5
    {42, {kNoCode, 26, kNoCode, 26}},        // MAXICODE
    {43, {kNoCode, 27, kNoCode, kNoCode}},   // MESA
    {44, {kNoCode, 28, kNoCode, 28}},        // MICRO_PDF
    {46, {14, 29, 29, 29}},                  // MSI
    {47, {kNoCode, 31, kNoCode, kNoCode}},   // OCR
    {50, {kNoCode, kNoCode, 125, kNoCode}},  // NEC2OF5
    {51, {kNoCode, 32, kNoCode, 32}},        // PDF417
    {52, {kNoCode, 33, kNoCode, 33}},        // PLANET
    {53, {kNoCode, 34, 34, 34}},             // PLESSEY
    {54, {kNoCode, 35, kNoCode, kNoCode}},   // POSICODE
    {56, {kNoCode, 36, kNoCode, 36}},        // POSTNET
    {57, {kNoCode, 37, kNoCode, 37}},        // QR
    {58, {kNoCode, 38, kNoCode, kNoCode}},   // RSS
    {59, {36, kNoCode, kNoCode, kNoCode}},   // RSS14
    {60, {37, kNoCode, kNoCode, kNoCode}},   // RSSEXPANDED
    {61, {35, kNoCode, kNoCode, kNoCode}},   // RSSLIMITED
    {63, {5, 21, 127, kNoCode}},             // STRAIGHT2OF5_IATA
    {64, {kNoCode, 39, 128, kNoCode}},       // STRAIGHT2OF5_INDUSTRIAL
    {65, {kNoCode, 40, 40, 40}},             // TELEPEN
    {66, {21, 42, kNoCode, kNoCode}},        // TRIOPTIC_CODE39
    {67, {kNoCode, 41, kNoCode, 41}},        // TLC39
    {69, {8, 43, 43, 43}},                   // UPCA
    {70, {72, kNoCode, kNoCode, kNoCode}},   // UPCA_2SUPPLEMENTS
    {71, {136, kNoCode, kNoCode, kNoCode}},  // UPCA_5SUPPLEMENTS
    {72, {9, 44, 53, 44}},                   // UPCE0
    {73, {73, kNoCode, kNoCode, kNoCode}},   // UPCE0_2SUPPLEMENTS
    {74, {137, kNoCode, kNoCode, kNoCode}},  // UPCE0_5SUPPLEMENTS
    {75, {16, 45, kNoCode, kNoCode}},        // UPCE1
    {76, {80, kNoCode, kNoCode, kNoCode}},   // UPCE1_2SUPPLEMENTS
    {77, {144, kNoCode, kNoCode, kNoCode}},  // UPCE1_5SUPPV
    {82, {kNoCode, 46, kNoCode, kNoCode}},   // USPSS4CB
    {83, {kNoCode, kNoCode, kNoCode, 113}},  // CODABLOCK A
    {84, {kNoCode, kNoCode, kNoCode, 114}},  // CODABLOCK F
    {85, {kNoCode, kNoCode, kNoCode, 71}},   // MACRO PDF
    {86, {kNoCode, kNoCode, kNoCode, 134}},  // STANDARD 2OF5
    {87, {kNoCode, kNoCode, kNoCode, 122}},  // INFO MAIL
};

// The id each word of GEN6_SYMBOLOGY_FLAGS (N56xx) stands for, by word.
const int kGen6RecordIds[] = {
    0,   // AUSTRALIAPOST
    1,   // AZTEC
    3,   // BPO
    4,   // CANADAPOST
    5,   // CHINAPOST
    6,   // CODABAR
    7,   // CODABLOCK
    8,   // CODE11
    9,   // CODE128
    12,  // CODE32
    14,  // CODE39
    15,  // CODE49
    16,  // CODE93
    20,  // COMPOSITE_CODE
    21,  // COUPON_CODE
    22,  // DATA_MATRIX
    24,  // DUTCHPOST
    26,  // EAN13
    29,  // EAN8
    30,  // GS1_128
    35,  // HANXIN
    63,  // STRAIGHT2OF5_IATA
    36,  // ID_TAG
    37,  // INTERLEAVED2OF5
    38,  // ISBT128
    39,  // JAPANPOST
    40,  // KOREANPOST
    41,  // MATRIX2OF5
    42,  // MAXICODE
    44,  // MICRO_PDF
    46,  // MSI
    47,  // OCR
    51,  // PDF417
    52,  // PLANET
    55,  // POSTALS
    56,  // POSTNET
    57,  // QR
    58,  // RSS
    62,  // STRAIGHT2OF5
    65,  // TELEPEN
    67,  // TLC39
    66,  // TRIOPTIC_CODE39
    69,  // UPCA
    72,  // UPCE0
    75,  // UPCE1
    79,  // US_POSTAL1
    82,  // USPSS4CB
};
static_assert(sizeof(kGen6RecordIds) / sizeof(kGen6RecordIds[0]) ==
                  sizeof(GEN6_SYMBOLOGY_FLAGS) / sizeof(DWORD),
              "one id per GEN6 record word");

// The id each word of SE4500_SYMBOLOGY_FLAGS (SE4500, SE4750) stands for.
const int kSE4500RecordIds[] = {
    2,   // BOOKLAND_EAN
    29,  // EAN8
    26,  // EAN13
    69,  // UPCA
    72,  // UPCE0
    75,  // UPCE1
    9,   // CODE128
    30,  // GS1_128
    38,  // ISBT128
    14,  // CODE39
    66,  // TRIOPTIC_CODE39
    5,   // CHINAPOST
    8,   // CODE11
    16,  // CODE93
    6,   // CODABAR
    23,  // DISCRETE2OF5
    37,  // INTERLEAVED2OF5
    40,  // KOREANPOST
    41,  // MATRIX2OF5
    46,  // MSI
    0,   // AUSTRALIAPOST
    39,  // JAPANPOST
    48,  // NETHERLANDKIX
    68,  // UKPOSTAL
    78,  // UPUFICS
    81,  // USPLANET
    80,  // US_POSTNET
    82,  // USPSS4CB
    31,  // GS1_DATABAR14
    32,  // GS1_DATABAR_EXPANDED
    33,  // GS1_DATABAR_LIMITED
    17,  // COMPOSITE_CCAB
    18,  // COMPOSITE_CCC
    67,  // TLC39
    1,   // AZTEC
    10,  // CODE128_EMULTION
    22,  // DATA_MATRIX
    42,  // MAXICODE
    44,  // MICRO_PDF
    45,  // MICRO_QR
    51,  // PDF417
    57,  // QR
};
static_assert(sizeof(kSE4500RecordIds) / sizeof(kSE4500RecordIds[0]) ==
                  sizeof(SE4500_SYMBOLOGY_FLAGS) / sizeof(DWORD),
              "one id per SE4500 record word");

int ColumnOf(int nEngineType) {
    switch (nEngineType) {
        case 0:
            return kColumnSE955;
        case 1:
            return kColumnIT5x00;
        case 4:
            return kColumnN4313;
        case 6:
            return kColumnEX25;
        default:
            return -1;
    }
}

template <size_t N>
int WordOf(const int (&ids)[N], int nId) {
    for (size_t i = 0; i < N; ++i) {
        if (ids[i] == nId) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

int SymbologyEnableCode(int nEngineType, int nId) {
    const int nColumn = ColumnOf(nEngineType);
    if (nColumn < 0) return -1;
    for (const EnableCodeRow& row : kEnableCodes) {
        if (row.nId == nId) return row.nCode[nColumn];
    }
    return -1;
}

int SymbologyRecordWord(int nEngineType, int nId) {
    switch (nEngineType) {
        case 2:
            return WordOf(kGen6RecordIds, nId);
        case 3:
        case 5:
            return WordOf(kSE4500RecordIds, nId);
        default:
            return -1;
    }
}
