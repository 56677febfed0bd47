// File and device services over the image's root/ folder, and the "DIO1:"
// digital I/O driver.
#pragma once

#include "platform/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

// The control code the "DIO1:" driver answers with its 32-bit value.
#define IOCTL_DIO_READ 0x8007283Cu

typedef struct OVERLAPPED OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

VX_EXTERN_C_BEGIN
// Paths name files below the image's root/ folder: "\Nand\x" and "Nand\x"
// are the same file; ".." and repeated separators never leave root/, and a
// host link anywhere on the way (or as the file) is refused with
// ERROR_ACCESS_DENIED. A name holding * ? " < > | or a control character
// fails with ERROR_INVALID_NAME, and so does a file name written with a
// trailing backslash ("\Nand\e.txt\" names a folder, and there is none).
// \Windows also shows the platform's built libraries (when the profile's
// loader folders name "@platform"): they read as read-only files, and
// writing, deleting or changing them fails with ERROR_ACCESS_DENIED.
// Share modes are enforced between open handles, and so is the read-only
// attribute, even for a process running as root on the host.
VXPLATFORM_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess,
                                         DWORD dwShareMode,
                                         LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                         DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                         HANDLE hTemplateFile);
// Needs a handle opened for reading; at the end of the file a short read
// succeeds (0 bytes once there).
VXPLATFORM_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                    LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
// Needs a handle opened for writing; writes every byte or fails.
VXPLATFORM_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                     LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// Moves from the start, the current position or the end; a position before
// the start fails with INVALID_SET_FILE_POINTER and the position stays.
VXPLATFORM_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove,
                                           PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
// The low 32 bits of the size; the high ones through lpFileSizeHigh.
VXPLATFORM_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
// Closes files, devices and events alike.
VXPLATFORM_API BOOL WINAPI CloseHandle(HANDLE hObject);
// Fails on a missing source or destination folder, on fail-if-exists with an
// existing destination, and on a file copied onto itself (left intact).
VXPLATFORM_API BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                                     BOOL bFailIfExists);
// A file held open by any handle cannot be deleted (ERROR_SHARING_VIOLATION).
VXPLATFORM_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
// A folder answers FILE_ATTRIBUTE_DIRECTORY, a file FILE_ATTRIBUTE_READONLY
// or FILE_ATTRIBUTE_NORMAL; a missing name INVALID_FILE_ATTRIBUTES.
VXPLATFORM_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
// Only the read-only attribute is kept (a folder accepts it and ignores it).
VXPLATFORM_API BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
// An existing folder fails with ERROR_ALREADY_EXISTS, a missing parent with
// ERROR_PATH_NOT_FOUND; nothing is created on the way.
VXPLATFORM_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName,
                                            LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// "DIO1:" answers IOCTL_DIO_READ with the profile's 32-bit value; another
// code fails with ERROR_INVALID_FUNCTION, a failing driver with error 31.
VXPLATFORM_API BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                                           DWORD nInBufferSize, LPVOID lpOutBuffer,
                                           DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                           LPOVERLAPPED lpOverlapped);
VX_EXTERN_C_END
