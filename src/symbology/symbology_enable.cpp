// The symbology switch exports: one symbology on or off, its state, and all
// of them at once, on each of the three interfaces the engine libraries
// offer (one code at a time, a whole flag record, or a single call).
#include "VX_BarcodeWrapper.h"
#include "core/app.h"
#include "diag/diag.h"
#include "symbology/symbology.h"

namespace {

// The record is preset to this before the engine's flag query: no engine
// stores it as a flag, so a word that still holds it afterwards shows that the
// engine did not fill the record. Such a record is never written back (it
// would switch every other symbology off) nor reported to the caller.
constexpr DWORD kUnfilledWord = 0xDEADBEEF;

// What an export answers when the entry it needs is not bound (the engine
// library lacks it, or none was loaded): the default failure.
constexpr int kEntryMissing = -1;
constexpr int kNoTranslation = -1;
constexpr int kUnsupportedEngine = -13;

struct CodeEntries {
    PFN_QZ_CODE_FLAG pfnSet;
    PFN_QZ_CODE_STATE pfnGet;
};

// The switch-one and query-one entries of a code-based engine type.
bool CodeEntriesOf(int nEngineType, CodeEntries* pEntries) {
    const BARCODE_LIB& lib = theApp.m_cBarcodeTemplate.m_cBarcodeLIB;
    switch (nEngineType) {
        case 0:
            *pEntries = {lib.pfnQZScannerSetEnable, lib.pfnQZScannerIsEnable};
            return true;
        case 1:
            *pEntries = {lib.pfnQZImagerSetEnable, lib.pfnQZImagerIsEnable};
            return true;
        case 4:
            *pEntries = {lib.pfnQZScannerSetSymboleEnable, lib.pfnQZScannerGetSymboleEnable};
            return true;
        case 6:
            *pEntries = {lib.pfnQZImagerEX25SetSymboleEnable, lib.pfnQZImagerEX25GetSymboleEnable};
            return true;
        default:
            return false;
    }
}

template <class Record>
void PresetRecord(Record* pRecord) {
    for (DWORD& dwWord : pRecord->dwFlag) dwWord = kUnfilledWord;
}

template <class Record>
bool RecordFilled(const Record& record) {
    for (DWORD dwWord : record.dwFlag) {
        if (dwWord == kUnfilledWord) return false;
    }
    return true;
}

// Reads the engine's whole flag record, changes the id's word and writes the
// record back; the other words go back as the engine reported them.
template <class Record>
int SetRecordFlag(int(WINAPI* pfnGet)(Record*), int(WINAPI* pfnSet)(Record), int nEngineType,
                  int nId, BYTE bEnable) {
    if (pfnGet == nullptr || pfnSet == nullptr) return kEntryMissing;
    Record stFlags;
    PresetRecord(&stFlags);
    const int nQuery = pfnGet(&stFlags);
    const int nWord = SymbologyRecordWord(nEngineType, nId);
    if (nWord < 0) return kNoTranslation;
    if (!RecordFilled(stFlags)) return nQuery;
    stFlags.dwFlag[nWord] = bEnable != 0 ? 1 : 0;
    return pfnSet(stFlags);
}

// Reads the engine's flag record and copies the id's word, as it stands.
template <class Record>
int GetRecordFlag(int(WINAPI* pfnGet)(Record*), int nEngineType, int nId, int32_t* pnState) {
    if (pfnGet == nullptr) return kEntryMissing;
    Record stFlags;
    PresetRecord(&stFlags);
    const int nQuery = pfnGet(&stFlags);
    const int nWord = SymbologyRecordWord(nEngineType, nId);
    if (nWord < 0) return kNoTranslation;
    if (!RecordFilled(stFlags)) return nQuery;
    *pnState = static_cast<int32_t>(stFlags.dwFlag[nWord]);
    return nQuery;
}

// The N56xx has no all-at-once entry: a record with every word set, built
// without asking the engine first, does it.
int SetGen6All(DWORD dwFlag) {
    PFN_QZ_GEN6_SET pfnSet =
        theApp.m_cBarcodeTemplate.m_cBarcodeLIB.pfnQZImagerGEN6SetSymboleEnable;
    if (pfnSet == nullptr) return kEntryMissing;
    GEN6_SYMBOLOGY_FLAGS stFlags;
    for (DWORD& dwWord : stFlags.dwFlag) dwWord = dwFlag;
    return pfnSet(stFlags);
}

int CallVoid(PFN_QZ_VOID pfn) { return pfn != nullptr ? pfn() : kEntryMissing; }

int CallAll(PFN_QZ_ALL pfn, int nEnable) { return pfn != nullptr ? pfn(nEnable) : kEntryMissing; }

// All symbologies on (bOn) or off.
int SetAll(bool bOn) {
    const BARCODE_LIB& lib = theApp.m_cBarcodeTemplate.m_cBarcodeLIB;
    switch (theApp.m_cBarcodeTemplate.GetBarcodeType()) {
        case 0:
        case 1:
        case 3:
        case 5:
            return CallVoid(bOn ? lib.pfnQZBarcodeSetAllEnable : lib.pfnQZBarcodeSetAllDisable);
        case 2:
            return SetGen6All(bOn ? 1 : 0);
        case 4:
        case 6:
            return CallAll(lib.pfnQZBarcodeSetALLSymboleEnable, bOn ? 1 : 0);
        default:
            return kUnsupportedEngine;
    }
}

}  // namespace

int32_t WINAPI VXBarcodeSetSymbologyEnable(int32_t nSymbology, uint8_t bEnable) {
    const int nEngineType = theApp.m_cBarcodeTemplate.GetBarcodeType();
    const BARCODE_LIB& lib = theApp.m_cBarcodeTemplate.m_cBarcodeLIB;
    CodeEntries entries;
    if (CodeEntriesOf(nEngineType, &entries)) {
        const int nCode = SymbologyEnableCode(nEngineType, nSymbology);
        if (nCode < 0) return kNoTranslation;
        if (entries.pfnSet == nullptr) return kEntryMissing;
        // The engine receives the caller's byte as it is, not reduced to 0 or 1.
        return entries.pfnSet(nCode, bEnable);
    }
    switch (nEngineType) {
        case 2:
            return SetRecordFlag(lib.pfnQZImagerGEN6GetSymboleEnable,
                                 lib.pfnQZImagerGEN6SetSymboleEnable, nEngineType, nSymbology,
                                 bEnable);
        case 3:
        case 5:
            return SetRecordFlag(lib.pfnQZImagerSE4500GetSymboleEnable,
                                 lib.pfnQZImagerSE4500SetSymboleEnable, nEngineType, nSymbology,
                                 bEnable);
        default:
            return kUnsupportedEngine;
    }
}

int32_t WINAPI VXBarcodeGetSymbologyEnable(int32_t nSymbology, int32_t* pnState) {
    // Nowhere to put the state: refused before any engine call.
    if (pnState == nullptr) return -1;
    const int nEngineType = theApp.m_cBarcodeTemplate.GetBarcodeType();
    const BARCODE_LIB& lib = theApp.m_cBarcodeTemplate.m_cBarcodeLIB;
    CodeEntries entries;
    if (CodeEntriesOf(nEngineType, &entries)) {
        const int nCode = SymbologyEnableCode(nEngineType, nSymbology);
        if (nCode < 0) return kNoTranslation;
        if (entries.pfnGet == nullptr) return kEntryMissing;
        return entries.pfnGet(nCode, pnState);
    }
    switch (nEngineType) {
        case 2:
            return GetRecordFlag(lib.pfnQZImagerGEN6GetSymboleEnable, nEngineType, nSymbology,
                                 pnState);
        case 3:
        case 5:
            return GetRecordFlag(lib.pfnQZImagerSE4500GetSymboleEnable, nEngineType, nSymbology,
                                 pnState);
        default:
            return kUnsupportedEngine;
    }
}

int32_t WINAPI VXBarcodeSetSymbologyAllEnable(void) {
    TRACE_SCOPE("VXBarcodeSetSymbologyAllEnable");
    return SetAll(true);
}

int32_t WINAPI VXBarcodeSetSymbologyAllDisable(void) {
    TRACE_SCOPE("VXBarcodeSetSymbologyAllDisable");
    return SetAll(false);
}
