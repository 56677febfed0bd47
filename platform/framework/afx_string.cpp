// The framework's UTF-16 string class.
#include <cstdarg>

#include "platform/afx.h"
#include "platform/text.h"
#include "wide_format.h"

namespace {

// Keeps the text in a vector whose last element is a zero terminator, so the length is the
// vector's size less one and the buffer serves directly as a C string. Every change has to leave
// that terminator in place: appending inserts before it, and assignment and formatting add it
// anew. Left, Right and Mid clip their arguments and build a new string, while the trimming
// methods edit the object itself.
size_t Length(LPCWSTR text) { return text ? vxwcslen(text) : 0; }

bool IsWhite(WCHAR c) { return c == TEXT(' ') || (c >= TEXT('\t') && c <= TEXT('\r')); }

}  // namespace

CString::CString() : m_data(1, 0) {}

CString::CString(LPCWSTR text) : m_data(text, text + Length(text)) { m_data.push_back(0); }

CString::CString(LPCWSTR text, int length) {
    // A length past the text's terminator stops at the terminator.
    size_t n = 0;
    while (text && length > 0 && n < size_t(length) && text[n]) ++n;
    m_data.assign(text, text + n);
    m_data.push_back(0);
}

// Declaring the copy operations suppresses implicit moves, so no string is left with an empty
// vector, for which GetLength's size less one would be wrong.
CString::CString(const CString& other) = default;
CString& CString::operator=(const CString& other) = default;

CString& CString::operator=(LPCWSTR text) {
    // The text may point into this string.
    std::vector<WCHAR> copy(text, text + Length(text));
    copy.push_back(0);
    m_data.swap(copy);
    return *this;
}

CString::~CString() = default;

int CString::GetLength() const { return int(m_data.size() - 1); }
bool CString::IsEmpty() const { return GetLength() == 0; }
void CString::Empty() { m_data.assign(1, 0); }
// The pointer is to the object's own buffer; changing or destroying the string can invalidate it.
CString::operator LPCWSTR() const { return m_data.data(); }
LPCWSTR CString::GetString() const { return m_data.data(); }

// An index outside the string reads the terminator.
WCHAR CString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? m_data[size_t(index)] : 0;
}
WCHAR CString::operator[](int index) const { return GetAt(index); }

CString& CString::operator+=(const CString& other) {
    // The copy makes s += s work, since inserting into a vector from its own range is not allowed.
    std::vector<WCHAR> tail(other.m_data.begin(), other.m_data.end() - 1);
    m_data.insert(m_data.end() - 1, tail.begin(), tail.end());
    return *this;
}

CString& CString::operator+=(LPCWSTR text) { return *this += CString(text); }

CString& CString::operator+=(WCHAR ch) {
    m_data.insert(m_data.end() - 1, ch);
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    CString out(a);
    out += b;
    return out;
}

CString operator+(const CString& a, LPCWSTR b) { return a + CString(b); }
CString operator+(LPCWSTR a, const CString& b) { return CString(a) + b; }

bool CString::operator==(LPCWSTR text) const { return Compare(text) == 0; }

int CString::Compare(LPCWSTR text) const { return vxwcscmp(m_data.data(), text ? text : TEXT("")); }

int CString::Find(LPCWSTR sub, int start) const {
    if (!sub || start < 0 || start > GetLength()) return -1;
    // The search starts inside the buffer but the answer counts from its beginning: "bc" in
    // "abcabc" from 2 gives 4.
    LPCWSTR found = vxwcsstr(m_data.data() + start, sub);
    return found ? int(found - m_data.data()) : -1;
}

int CString::Find(WCHAR ch, int start) const {
    // A negative start means 0 here, whereas the substring search answers -1 for it.
    for (int i = start < 0 ? 0 : start; i < GetLength(); ++i) {
        if (m_data[size_t(i)] == ch) return i;
    }
    return -1;
}

int CString::ReverseFind(WCHAR ch) const {
    for (int i = GetLength() - 1; i >= 0; --i) {
        if (m_data[size_t(i)] == ch) return i;
    }
    return -1;
}

// Counts and positions outside the string are clipped to it.
CString CString::Left(int count) const {
    if (count < 0) count = 0;
    if (count > GetLength()) count = GetLength();
    return CString(m_data.data(), count);
}

CString CString::Right(int count) const {
    if (count < 0) count = 0;
    if (count > GetLength()) count = GetLength();
    return CString(m_data.data() + GetLength() - count, count);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (first > GetLength()) first = GetLength();
    if (count < 0) count = 0;
    // With first already clipped, the subtraction cannot go negative or overflow: Mid(4, 10) of
    // "abcdef" takes 2 characters, "ef".
    if (count > GetLength() - first) count = GetLength() - first;
    return CString(m_data.data() + first, count);
}

// Trimming the right end first leaves TrimLeft fewer characters to shift.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < size_t(GetLength()) && IsWhite(m_data[n])) ++n;
    m_data.erase(m_data.begin(), m_data.begin() + long(n));
    return *this;
}

CString& CString::TrimRight() {
    while (GetLength() > 0 && IsWhite(m_data[size_t(GetLength() - 1)])) {
        // The last element is the terminator, so the last character is the one before it.
        m_data.erase(m_data.end() - 2);
    }
    return *this;
}

void CString::Format(LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = vxsim::detail::FormatWide(format, args);
    va_end(args);
    // Formatting is finished before the buffer changes, so the arguments may point into this same
    // string.
    m_data.assign(text.begin(), text.end());
    m_data.push_back(0);
}
