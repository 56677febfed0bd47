// The "DIO1:" digital I/O driver: opened with CreateFileW, read with
// DeviceIoControl, as the terminal's profile says it answers.
#include <cstring>
#include <memory>
#include <string>

#include "file_objects.h"
#include "handles.h"
#include "path_map.h"
#include "platform/file.h"
#include "platform/sysinfo.h"
#include "relay.h"
#include "terminal.h"

namespace vxsim::detail {
namespace {

constexpr DWORD kErrorGenFailure = 31;

struct DeviceObject : KernelObject {
    const char* Kind() const override { return "device"; }
    std::u16string Name() const override { return name; }
    std::u16string name;
};

// "DIO1:" and "dio1" name the same driver.
bool IsDio1(std::u16string_view device) {
    std::u16string folded = FoldName(device);
    while (!folded.empty() && (folded.back() == u':' || folded.back() == u'\\')) folded.pop_back();
    return folded == FoldName(u"DIO1");
}

}  // namespace

HANDLE OpenDevice(std::u16string_view device, DWORD access, DWORD* error) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    // A terminal without the driver has no device of that name to open.
    if (!IsDio1(device) || Terminal().profile.dio1 == Dio1State::Absent) {
        *error = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    auto object = std::make_shared<DeviceObject>();
    object->name = u"DIO1:";
    return AddHandle(object);
}

}  // namespace vxsim::detail

using namespace vxsim::detail;

extern "C" BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                                       DWORD nInBufferSize, LPVOID lpOutBuffer,
                                       DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                       LPOVERLAPPED lpOverlapped) {
    VX_RELAY(DeviceIoControl, "b h x h u h u >u h", hDevice, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, lpBytesReturned, lpOverlapped);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (lpBytesReturned) *lpBytesReturned = 0;
    auto device = std::dynamic_pointer_cast<DeviceObject>(FindHandle(hDevice));
    if (!device) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (dwIoControlCode != IOCTL_DIO_READ) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (!lpOutBuffer || nOutBufferSize < sizeof(DWORD)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const vxsim::Profile& profile = Terminal().profile;
    // The driver can be removed or made to fail while a handle is open.
    if (profile.dio1 != vxsim::Dio1State::Value) {
        SetLastError(kErrorGenFailure);
        return FALSE;
    }
    DWORD value = profile.dio1Value;
    std::memcpy(lpOutBuffer, &value, sizeof value);
    if (lpBytesReturned) *lpBytesReturned = sizeof value;
    return TRUE;
}
