// The name of every symbology id, made from the public header's one list of
// ids so that numbering and names cannot drift apart.
#include <string>

#include "VX_BarcodeWrapper.h"
#include "symbology/symbology.h"

namespace {

#define VX_SYMBOLOGY_NAME_ENTRY(id, suffix, name) TEXT("") name,
const WCHAR* const kSymbologyNames[] = {VX_SYMBOLOGY_LIST(VX_SYMBOLOGY_NAME_ENTRY)};
#undef VX_SYMBOLOGY_NAME_ENTRY

// The list must number its entries 0, 1, 2... in order: the name of an id is
// found by its position.
constexpr bool ListIsDense() {
    int next = 0;
    bool dense = true;
#define VX_SYMBOLOGY_CHECK_ENTRY(id, suffix, name) dense = dense && (id == next++);
    VX_SYMBOLOGY_LIST(VX_SYMBOLOGY_CHECK_ENTRY)
#undef VX_SYMBOLOGY_CHECK_ENTRY
    return dense && next == SYMBOLOGY_ID_COUNT;
}
static_assert(ListIsDense(), "symbology ids run from 0 to 87 in list order");
static_assert(sizeof(kSymbologyNames) / sizeof(kSymbologyNames[0]) == SYMBOLOGY_ID_COUNT,
              "one name per id");

const WCHAR kUnknownName[] = TEXT("UNKNOWN");

// A plain string copy with its terminator: the caller's buffer holds any name.
void CopyName(LPWSTR lpBuffer, const WCHAR* lpName) {
    using Traits = std::char_traits<WCHAR>;
    Traits::copy(lpBuffer, lpName, Traits::length(lpName) + 1);
}

}  // namespace

bool GetSymbologyName(int nId, LPWSTR lpBuffer) {
    if (nId < 0 || nId >= SYMBOLOGY_ID_COUNT) {
        CopyName(lpBuffer, kUnknownName);
        return false;
    }
    CopyName(lpBuffer, kSymbologyNames[nId]);
    return true;
}
