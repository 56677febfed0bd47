// The small application framework: the application class a library's
// application object derives from, a UTF-16 string, a file class, a growable
// array of 32-bit values and the message-box service.
#pragma once

#include <vector>

#include "platform/types.h"
#include "platform/window.h"  // MessageBoxW and its MB_ codes

// ---- Strings --------------------------------------------------------------

// A UTF-16 string with value semantics; never holds a null pointer.
class VXPLATFORM_API CString {
public:
    CString();
    CString(LPCWSTR text);  // null makes an empty string
    CString(LPCWSTR text, int length);
    CString(const CString& other);
    CString& operator=(const CString& other);
    CString& operator=(LPCWSTR text);
    ~CString();

    int GetLength() const;
    bool IsEmpty() const;
    void Empty();
    operator LPCWSTR() const;
    LPCWSTR GetString() const;
    WCHAR GetAt(int index) const;
    WCHAR operator[](int index) const;

    CString& operator+=(const CString& other);
    CString& operator+=(LPCWSTR text);
    CString& operator+=(WCHAR ch);
    friend VXPLATFORM_API CString operator+(const CString& a, const CString& b);
    friend VXPLATFORM_API CString operator+(const CString& a, LPCWSTR b);
    friend VXPLATFORM_API CString operator+(LPCWSTR a, const CString& b);
    bool operator==(LPCWSTR text) const;
    bool operator!=(LPCWSTR text) const { return !(*this == text); }
    int Compare(LPCWSTR text) const;  // case-sensitive, like wcscmp

    // -1 when absent.
    int Find(LPCWSTR sub, int start = 0) const;
    int Find(WCHAR ch, int start = 0) const;
    int ReverseFind(WCHAR ch) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    // White space: blank, tab, carriage return, line feed, vertical tab, form feed.
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    void Format(LPCWSTR format, ...);

private:
    std::vector<WCHAR> m_data;  // always terminated
};

// ---- Files ----------------------------------------------------------------

// Opens files through CreateFileW, so the platform's share and access rules
// and the root/ mapping hold.
class VXPLATFORM_API CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile();
    virtual ~CFile();  // closes the file when it is still open
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Without modeCreate the file must exist. shareCompat is exclusive, as on
    // the platform. Answers FALSE and leaves the object closed on failure.
    virtual BOOL Open(LPCWSTR lpszFileName, UINT nOpenFlags);
    virtual UINT Read(void* lpBuf, UINT nCount);  // bytes read; 0 on failure
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual LONG Seek(LONG lOff, UINT nFrom);
    virtual DWORD GetLength() const;
    virtual void Close();
    BOOL IsOpen() const { return m_hFile != INVALID_HANDLE_VALUE; }

    HANDLE m_hFile;
};

// ---- Growable array of 32-bit values ---------------------------------------

class VXPLATFORM_API CDWordArray {
public:
    CDWordArray();
    ~CDWordArray();
    int GetSize() const;
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return GetSize() == 0; }
    DWORD GetAt(int index) const;
    void SetAt(int index, DWORD value);
    DWORD& operator[](int index);
    DWORD operator[](int index) const;
    int Add(DWORD value);  // answers the new element's index
    void RemoveAt(int index, int count = 1);
    void RemoveAll();
    void Copy(const CDWordArray& src);

private:
    std::vector<DWORD> m_data;
};

// ---- Message boxes --------------------------------------------------------

// Recorded in the image's message-box log and answered OK at once, with the
// framework's default caption.
VXPLATFORM_API int AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// ---- Application class ----------------------------------------------------

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    void (*pfn)();
};
struct AFX_MSGMAP {
    const AFX_MSGMAP* pBaseMap;
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// The application object of a library derives from CWinApp. Constructing one
// while the loader attaches a library registers it with that library; after
// the library is loaded the loader calls InitInstance (a false result makes
// the load fail), and before it unloads the library it calls ExitInstance;
// the object is then destroyed with the library's other static objects.
class VXPLATFORM_API CWinApp {
public:
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    virtual ~CWinApp();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    virtual BOOL InitInstance();
    virtual int ExitInstance();

    LPCWSTR m_pszAppName;
    HINSTANCE m_hInstance;  // the library's module handle, set by the loader
};
