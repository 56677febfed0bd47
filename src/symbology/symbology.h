// The library's symbology numbering, its names, and the translations to and
// from each engine family's own codes.
#pragma once

#include "engine/engine_contract.h"
#include "platform/windows.h"

#define SYMBOLOGY_ID_COUNT 88
#define SYMBOLOGY_NAME_MAX 28  // the longest name and its terminator

// Copies the id's name (or "UNKNOWN" for an undefined id, answering false)
// into a buffer of at least SYMBOLOGY_NAME_MAX characters.
bool GetSymbologyName(int nId, LPWSTR lpBuffer);

// The engine code a code-based engine type (0, 1, 4, 6) uses to switch the
// id, or -1 when it has none.
int SymbologyEnableCode(int nEngineType, int nId);
// The flag-record word of the id on a record-based engine type (2, 3, 5),
// or -1 when the record has none.
int SymbologyRecordWord(int nEngineType, int nId);
// The id a read code decodes to on an engine type 0..6, -1 when the engine
// type's read table does not list it.
int SymbologyFromReadCode(int nEngineType, UINT_PTR uCode);
