// Device paths walked inside the image's root/ one folder at a time, each
// opened relative to the last and never through a link, so that no path
// reaches outside the image however the image was made.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/types.h"

namespace vxsim::detail {

// Where a device path leads: its holding folder, open, and its last name as
// stored there (as written when it is missing). File services act on it with
// the *at calls and O_NOFOLLOW, so that nothing swapped in after the walk
// is followed either.
class WalkedPath {
public:
    WalkedPath() = default;
    ~WalkedPath();
    WalkedPath(const WalkedPath&) = delete;
    WalkedPath& operator=(const WalkedPath&) = delete;

    int dir() const { return m_dir; }
    // "." for the root itself.
    const char* name() const { return m_name.c_str(); }
    // The host path it stands for (for messages, identities and dlopen).
    const std::string& hostPath() const { return m_host; }
    // The last name exists; its lstat is then in st().
    bool exists() const { return m_exists; }
    const struct stat& st() const { return m_st; }
    bool isFolder() const { return m_exists && S_ISDIR(m_st.st_mode); }
    // Written with a trailing separator: the path names a folder.
    bool namesFolder() const { return m_namesFolder; }
    // A file of the platform's folder seen under \Windows: it is read, never
    // written, deleted or changed.
    bool readOnlyView() const { return m_view; }
    // Opens the last name in its folder, never through a link: flags get
    // O_NOFOLLOW and O_CLOEXEC. The descriptor, or -1 and errno.
    int Open(int flags, mode_t mode = 0) const;

private:
    friend DWORD WalkPath(std::u16string_view devicePath, WalkedPath* out);
    void Reset();
    int m_dir = -1;
    bool m_ownsDir = false;  // root/'s own descriptor is the platform's
    std::string m_name;
    std::string m_host;
    bool m_exists = false;
    struct stat m_st {};
    bool m_namesFolder = false;
    bool m_view = false;
};

// Walks a device path of the running terminal. Answers ERROR_SUCCESS, or:
// ERROR_INVALID_NAME for a name the file system refuses (one holding
// * ? " < > | or a control character); ERROR_PATH_NOT_FOUND for an empty
// path, a device name, or a folder on the way that is missing or is a file;
// ERROR_ACCESS_DENIED when any part of the path, the last name included, is
// a link on the host. ".." at the root stays at the root.
DWORD WalkPath(std::u16string_view devicePath, WalkedPath* out);

// root/ of the running image with every link on the way resolved: the
// prefix of every walked host path inside the image.
std::string RealRootDir();

// The platform's folder of built libraries shows under \Windows when the
// profile's loader folders name "@platform" (the only host folder the image
// shows, and only for reading).
bool PlatformViewOn();

}  // namespace vxsim::detail
