// The framework's growable array of 32-bit values.
#include <algorithm>

#include "platform/afx.h"

namespace {

// An index outside the array reads 0 and writes nowhere rather than
// touching memory that is not the array's.
DWORD& Scratch() {
    thread_local DWORD scratch;
    scratch = 0;
    return scratch;
}

}  // namespace

CDWordArray::CDWordArray() = default;
CDWordArray::~CDWordArray() = default;

int CDWordArray::GetSize() const { return int(m_data.size()); }

DWORD CDWordArray::GetAt(int index) const {
    return index >= 0 && index < GetSize() ? m_data[size_t(index)] : 0;
}

void CDWordArray::SetAt(int index, DWORD value) {
    if (index >= 0 && index < GetSize()) m_data[size_t(index)] = value;
}

DWORD& CDWordArray::operator[](int index) {
    return index >= 0 && index < GetSize() ? m_data[size_t(index)] : Scratch();
}

DWORD CDWordArray::operator[](int index) const { return GetAt(index); }

int CDWordArray::Add(DWORD value) {
    m_data.push_back(value);
    return GetSize() - 1;
}

void CDWordArray::RemoveAt(int index, int count) {
    if (index < 0 || index >= GetSize() || count <= 0) return;
    int last = std::min(GetSize(), index + count);
    m_data.erase(m_data.begin() + index, m_data.begin() + last);
}

void CDWordArray::RemoveAll() { m_data.clear(); }

void CDWordArray::Copy(const CDWordArray& src) {
    if (&src != this) m_data = src.m_data;
}
