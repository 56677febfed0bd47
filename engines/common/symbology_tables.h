// The engine libraries' own symbology tables: the code each engine reports for
// a read of a symbology (and, on the code-based engines, switches it by), and
// the word layout of the flag records.
#pragma once

#include <cstddef>
#include <string_view>

namespace vxengine {

// Symbologies are named as the terminal's common name table names them
// ("EAN13", "CODABLOCK A").
struct SymbologyCode {
    const char* name;
    int code;
};

struct EngineTable {
    // The read code of every symbology the engine can read. On the code-based
    // engines the same codes are the ones its switch entries take.
    const SymbologyCode* codes;
    size_t codeCount;
    // The flag record's words in order; none on the code-based engines.
    const char* const* words;
    size_t wordCount;
    // A linear scanner reads one-row symbologies only.
    bool linearOnly;
    // The engine also reports reads under codes this table does not list
    // (several codes for one symbology), which the library decodes too.
    bool moreReadCodes = false;

    bool RecordBased() const { return wordCount != 0; }
    // The read code for a symbology name, -1 when the engine cannot read it.
    int ReadCode(const char* name) const;
    // The record word of a symbology name, -1 when the record has none.
    int Word(const char* name) const;
};

const EngineTable& Se955Table();   // QZ_Barcode1D.dll
const EngineTable& It5x00Table();  // QZ_Barcode2D.dll
const EngineTable& N56xxTable();   // QZ_Barcode2D_GEN6.dll
const EngineTable& Se4500Table();  // QZ_Barcode2D_SE4500.dll (SE4500 and SE4750)
const EngineTable& N4313Table();   // QZ_Barcode1D_N4313.dll
const EngineTable& Ex25Table();    // QZ_Barcode2D_EX25.dll

// The table of the engine library of that file name (its own name for
// itself); null for a file no engine library has.
const EngineTable* TableOfLibrary(std::string_view file);

}  // namespace vxengine
