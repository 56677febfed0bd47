// File and device services over the image's root/ folder, and the "DIO1:"
// digital I/O driver.
#pragma once

#include "platform/types.h"

// The control code the "DIO1:" driver answers with its 32-bit value.
#define IOCTL_DIO_READ 0x8007283Cu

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
VX_SYSTEM_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess,
                                        DWORD dwShareMode,
                                        LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                        DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                        HANDLE hTemplateFile);
// Needs a handle opened for reading; at the end of the file a short read
// succeeds (0 bytes once there).
VX_SYSTEM_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                   LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
// Needs a handle opened for writing; writes every byte or fails.
VX_SYSTEM_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                    LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// Moves from the start, the current position or the end; a position before
// the start fails with INVALID_SET_FILE_POINTER and the position stays.
VX_SYSTEM_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove,
                                          PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
// The low 32 bits of the size; the high ones through lpFileSizeHigh.
VX_SYSTEM_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
// Closes files, devices and events alike.
VX_SYSTEM_API BOOL WINAPI CloseHandle(HANDLE hObject);
// Fails on a missing source or destination folder, on fail-if-exists with an
// existing destination, and on a file copied onto itself (left intact).
VX_SYSTEM_API BOOL WINAPI CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName,
                                    BOOL bFailIfExists);
// A file held open by any handle cannot be deleted (ERROR_SHARING_VIOLATION).
VX_SYSTEM_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
// A folder answers FILE_ATTRIBUTE_DIRECTORY, a file FILE_ATTRIBUTE_READONLY
// or FILE_ATTRIBUTE_NORMAL; a missing name INVALID_FILE_ATTRIBUTES.
VX_SYSTEM_API DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
// Only the read-only attribute is kept (a folder accepts it and ignores it).
VX_SYSTEM_API BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
// An existing folder fails with ERROR_ALREADY_EXISTS, a missing parent with
// ERROR_PATH_NOT_FOUND; nothing is created on the way.
VX_SYSTEM_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName,
                                           LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// "DIO1:" answers IOCTL_DIO_READ with the profile's 32-bit value; another
// code fails with ERROR_INVALID_FUNCTION, a failing driver with error 31.
VX_SYSTEM_API BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                                          DWORD nInBufferSize, LPVOID lpOutBuffer,
                                          DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                          LPOVERLAPPED lpOverlapped);
VX_EXTERN_C_END

// Desktop Win32 points some of these entries at the seam's own versions.
#ifdef _WIN32
#include "platform/seam_win32.h"
#endif
