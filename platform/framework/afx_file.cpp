// The framework's file class, over CreateFileW and its share and access
// rules.
#include "platform/afx.h"
#include "platform/file.h"

// Wraps one platform file handle, with INVALID_HANDLE_VALUE marking the closed state that the
// other methods test before they use the handle. Open splits the flag word into access, share mode
// and creation disposition, and stores a handle only once CreateFileW has given one. Reads, writes
// and seeks then share that handle's file position.
CFile::CFile() : m_hFile(INVALID_HANDLE_VALUE) {}

CFile::~CFile() { Close(); }

BOOL CFile::Open(LPCWSTR lpszFileName, UINT nOpenFlags) {
    // Closing first lets one object be reused; an Open refused for its flags has therefore already
    // ended the earlier one.
    Close();
    DWORD access;
    switch (nOpenFlags & 0x3) {
        case modeRead:
            access = GENERIC_READ;
            break;
        case modeWrite:
            access = GENERIC_WRITE;
            break;
        case modeReadWrite:
            access = GENERIC_READ | GENERIC_WRITE;
            break;
        default:
            return FALSE;
    }
    // The compatibility mode is exclusive on the platform.
    DWORD share;
    switch (nOpenFlags & 0x70) {
        case shareCompat:
        case shareExclusive:
            share = 0;
            break;
        case shareDenyWrite:
            share = FILE_SHARE_READ;
            break;
        case shareDenyRead:
            share = FILE_SHARE_WRITE;
            break;
        case shareDenyNone:
            share = FILE_SHARE_READ | FILE_SHARE_WRITE;
            break;
        default:
            return FALSE;
    }
    // modeNoTruncate counts only together with modeCreate: 0x3001 keeps existing content, 0x1001
    // empties the file, and 0x2001 needs an existing one.
    DWORD disposition = OPEN_EXISTING;
    if (nOpenFlags & modeCreate) {
        disposition = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    }
    HANDLE handle = CreateFileW(lpszFileName, access, share, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FALSE;
    m_hFile = handle;
    return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
    DWORD read = 0;
    if (!IsOpen() || !ReadFile(m_hFile, lpBuf, nCount, &read, nullptr)) return 0;
    return read;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    DWORD written = 0;
    if (IsOpen()) WriteFile(m_hFile, lpBuf, nCount, &written, nullptr);
}

// The new position from the start, or -1 when the seek fails.
LONG CFile::Seek(LONG lOff, UINT nFrom) {
    if (!IsOpen() || nFrom > end) return -1;
    DWORD position = SetFilePointer(m_hFile, lOff, nullptr, nFrom);
    return position == INVALID_SET_FILE_POINTER ? -1 : LONG(position);
}

DWORD CFile::GetLength() const {
    if (!IsOpen()) return 0;
    DWORD size = GetFileSize(m_hFile, nullptr);
    // 0xFFFFFFFF is GetFileSize's failure value; callers get 0 for it, as for an empty file.
    return size == 0xFFFFFFFFu ? 0 : size;
}

void CFile::Close() {
    if (!IsOpen()) return;
    CloseHandle(m_hFile);
    // Resetting the handle makes a repeated Close, including the destructor's, do nothing.
    m_hFile = INVALID_HANDLE_VALUE;
}
