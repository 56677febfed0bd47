// Properties of the library's own symbology tables (src/symbology): names,
// the engine codes that switch a symbology, the flag-record words and the read
// codes of every engine type, as the library states them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/control.h"
#include "symbology/symbology.h"

namespace {

constexpr int kEngineTypes = 7;
// Every engine code and read code lies below this; scanning up to it finds
// them all.
constexpr UINT_PTR kCodeScanEnd = 4096;

std::u16string NameOf(int id, bool* known = nullptr) {
    WCHAR buffer[SYMBOLOGY_NAME_MAX];
    bool ok = GetSymbologyName(id, buffer);
    if (known) *known = ok;
    return buffer;
}

bool IsCodeBased(int type) { return type == 0 || type == 1 || type == 4 || type == 6; }
bool IsRecordBased(int type) { return type == 2 || type == 3 || type == 5; }

// The read codes an engine type knows, with the id each decodes to.
std::map<UINT_PTR, int> KnownReadCodes(int type) {
    std::map<UINT_PTR, int> codes;
    for (UINT_PTR code = 0; code < kCodeScanEnd; ++code) {
        int id = SymbologyFromReadCode(type, code);
        if (id != -1) codes[code] = id;
    }
    return codes;
}

TEST(SymbologyNames, EdgeIds) {
    struct Case {
        int id;
        const char16_t* name;
        bool known;
    } cases[] = {
        {0, u"AUSTRALIAPOST", true},
        {87, u"INFO MAIL", true},
        {34, u"GS1_DATABAR_OMNIDIRECTIONAL", true},
        {83, u"CODABLOCK A", true},
        {84, u"CODABLOCK F", true},
        {88, u"UNKNOWN", false},
        {-1, u"UNKNOWN", false},
        {0x7FFFFFFF, u"UNKNOWN", false},
        {INT_MIN, u"UNKNOWN", false},
    };
    for (const Case& c : cases) {
        bool known = !c.known;
        EXPECT_EQ(NameOf(c.id, &known), c.name) << "id " << c.id;
        EXPECT_EQ(known, c.known) << "id " << c.id;
    }
}

TEST(SymbologyNames, LongestNameFillsExactlyTheBuffer) {
    WCHAR buffer[SYMBOLOGY_NAME_MAX + 4];
    for (WCHAR& ch : buffer) ch = 0xBDBD;
    ASSERT_TRUE(GetSymbologyName(34, buffer));
    EXPECT_NE(buffer[26], 0);
    EXPECT_EQ(buffer[27], 0);
    EXPECT_EQ(buffer[SYMBOLOGY_NAME_MAX], 0xBDBD);

    // Every call writes the buffer, an unknown id included.
    ASSERT_FALSE(GetSymbologyName(200, buffer));
    EXPECT_EQ(std::u16string(buffer), u"UNKNOWN");
}

TEST(SymbologyNames, AreDistinctAndInTheTableStyle) {
    std::set<std::u16string> seen;
    const std::set<int> withSpace = {83, 84, 85, 86, 87};
    for (int id = 0; id < SYMBOLOGY_ID_COUNT; ++id) {
        bool known = false;
        std::u16string name = NameOf(id, &known);
        EXPECT_TRUE(known) << id;
        EXPECT_TRUE(seen.insert(name).second) << "duplicate name of id " << id;
        EXPECT_LT(name.size(), static_cast<size_t>(SYMBOLOGY_NAME_MAX)) << id;
        bool hasSpace = false;
        for (char16_t ch : name) {
            bool allowed = (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') || ch == u'_' ||
                           ch == u' ';
            EXPECT_TRUE(allowed) << "id " << id;
            hasSpace = hasSpace || ch == u' ';
        }
        EXPECT_EQ(hasSpace, withSpace.count(id) == 1) << "id " << id;
    }
}

TEST(LibrarySymbologyTables, KnownReadCodeCounts) {
    const size_t expected[kEngineTypes] = {30, 48, 50, 81, 25, 81, 40};
    for (int type = 0; type < kEngineTypes; ++type) {
        EXPECT_EQ(KnownReadCodes(type).size(), expected[type]) << "engine type " << type;
    }
}

// Engine types 0, 4 and 6 report a read under the very code that switches its
// symbology; engine type 1 too, but for code 39.
TEST(LibrarySymbologyTables, CodeBasedReadTablesAreTheEnableColumnsReadBackwards) {
    for (int type : {0, 1, 4, 6}) {
        std::map<UINT_PTR, int> backwards;
        for (int id = 0; id < SYMBOLOGY_ID_COUNT; ++id) {
            int code = SymbologyEnableCode(type, id);
            if (code == -1) continue;
            EXPECT_GE(code, 1) << "type " << type << " id " << id;
            EXPECT_LE(code, 144) << "type " << type << " id " << id;
            EXPECT_TRUE(backwards.emplace(static_cast<UINT_PTR>(code), id).second)
                << "type " << type << ": code " << code << " switches two ids";
        }
        if (type == 1) {
            ASSERT_EQ(backwards[39], 64);  // switched as STRAIGHT2OF5_INDUSTRIAL...
            backwards[39] = 62;            // ...reported as STRAIGHT2OF5
        }
        EXPECT_EQ(KnownReadCodes(type), backwards) << "engine type " << type;
    }
}

TEST(LibrarySymbologyTables, EngineTypesThreeAndFiveAnswerAlike) {
    for (UINT_PTR code = 0; code < kCodeScanEnd; ++code) {
        ASSERT_EQ(SymbologyFromReadCode(3, code), SymbologyFromReadCode(5, code)) << code;
    }
    for (int id = -2; id < SYMBOLOGY_ID_COUNT + 2; ++id) {
        ASSERT_EQ(SymbologyRecordWord(3, id), SymbologyRecordWord(5, id)) << id;
        ASSERT_EQ(SymbologyEnableCode(3, id), SymbologyEnableCode(5, id)) << id;
    }
}

// Each record word stands for exactly one id, and every word is used.
TEST(LibrarySymbologyTables, RecordWordsCoverTheRecords) {
    const struct {
        int type;
        size_t words;
    } records[] = {{2, sizeof(GEN6_SYMBOLOGY_FLAGS) / sizeof(DWORD)},
                   {3, sizeof(SE4500_SYMBOLOGY_FLAGS) / sizeof(DWORD)}};
    for (const auto& record : records) {
        std::set<int> words;
        for (int id = 0; id < SYMBOLOGY_ID_COUNT; ++id) {
            int word = SymbologyRecordWord(record.type, id);
            if (word == -1) continue;
            EXPECT_LT(word, static_cast<int>(record.words)) << "type " << record.type;
            EXPECT_TRUE(words.insert(word).second) << "type " << record.type << " word " << word;
        }
        EXPECT_EQ(words.size(), record.words) << "type " << record.type;
    }
}

// Every id a table answers is a defined id with a name; ids without a code,
// word or read code anywhere are only the two no engine serves.
TEST(LibrarySymbologyTables, EveryIdATableNamesExists) {
    std::set<int> served;
    for (int type = 0; type < kEngineTypes; ++type) {
        for (const auto& [code, id] : KnownReadCodes(type)) {
            bool known = false;
            NameOf(id, &known);
            EXPECT_TRUE(known) << "type " << type << " code " << code << " gives " << id;
            served.insert(id);
        }
        for (int id = 0; id < SYMBOLOGY_ID_COUNT; ++id) {
            if (SymbologyEnableCode(type, id) != -1 || SymbologyRecordWord(type, id) != -1)
                served.insert(id);
        }
    }
    std::set<int> unserved;
    for (int id = 0; id < SYMBOLOGY_ID_COUNT; ++id) {
        if (served.count(id) == 0) unserved.insert(id);
    }
    EXPECT_EQ(unserved, (std::set<int>{19, 49}));
}

// Each engine type answers only through its own interface, and nothing
// translates for an id or an engine type outside the numbering.
TEST(LibrarySymbologyTables, LookupsOutsideTheirInterface) {
    for (int type = -2; type < kEngineTypes + 2; ++type) {
        for (int id : {-1, 88, INT_MIN, INT_MAX}) {
            EXPECT_EQ(SymbologyEnableCode(type, id), -1) << type << " " << id;
            EXPECT_EQ(SymbologyRecordWord(type, id), -1) << type << " " << id;
        }
        for (int id = 0; id < SYMBOLOGY_ID_COUNT; ++id) {
            if (!IsCodeBased(type)) {
                EXPECT_EQ(SymbologyEnableCode(type, id), -1) << type;
            }
            if (!IsRecordBased(type)) {
                EXPECT_EQ(SymbologyRecordWord(type, id), -1) << type;
            }
        }
        if (type < 0 || type >= kEngineTypes) {
            EXPECT_TRUE(KnownReadCodes(type).empty()) << type;
        }
    }
}

// The whole wParam is the code: a value with high bits set is no code, even
// when its low bits are one.
TEST(LibrarySymbologyTables, TheWholeReadCodeCounts) {
    for (int type = 0; type < kEngineTypes; ++type) {
        for (const auto& [code, id] : KnownReadCodes(type)) {
            for (UINT_PTR high : {UINT_PTR{0x10000}, UINT_PTR{0x80000000u},
                                  UINT_PTR{1} << (sizeof(UINT_PTR) * 8 - 1)}) {
                EXPECT_EQ(SymbologyFromReadCode(type, code + high), -1)
                    << "type " << type << " code " << code << " + " << high;
            }
        }
        EXPECT_EQ(SymbologyFromReadCode(type, static_cast<UINT_PTR>(-1)), -1) << type;
        EXPECT_EQ(SymbologyFromReadCode(type, static_cast<UINT_PTR>(INTPTR_MIN)), -1) << type;
    }
    EXPECT_EQ(SymbologyFromReadCode(0, 22), 2);
    EXPECT_EQ(SymbologyFromReadCode(0, 22 + 65536), -1);
}

TEST(LibrarySymbologyTables, EdgeTranslations) {
    struct Enable {
        int type, id, code;
    } enables[] = {{0, 0, -1}, {0, 2, 22}, {1, 62, -1}, {1, 64, 39}, {6, 83, 113}, {6, 84, 114}};
    for (const Enable& e : enables) {
        EXPECT_EQ(SymbologyEnableCode(e.type, e.id), e.code) << e.type << " " << e.id;
    }
    struct Word {
        int type, id, word;
    } words[] = {{2, 63, 21}, {2, 35, 20}, {2, 36, 22}, {3, 3, -1}, {3, 2, 0}, {5, 57, 41}};
    for (const Word& w : words) {
        EXPECT_EQ(SymbologyRecordWord(w.type, w.id), w.word) << w.type << " " << w.id;
    }
    struct Read {
        int type;
        UINT_PTR code;
        int id;
    } reads[] = {{0, 22, 2},   {0, 0, -1},   {4, 29, 46}, {4, 52, 41}, {4, 55, 30}, {1, 39, 62},
                 {6, 113, 83}, {6, 114, 84}, {3, 19, 29}, {3, 84, 29}, {5, 89, 29}, {5, 98, 29},
                 {3, 107, 29}, {3, 3, -1},   {2, 46, -1}, {2, 47, 30}, {2, 0, 1},   {5, 111, 32}};
    for (const Read& r : reads) {
        EXPECT_EQ(SymbologyFromReadCode(r.type, r.code), r.id) << r.type << " " << r.code;
    }
}

}  // namespace
