/*
 * Ties the lock to one file handle: tryAcquire opens the file, checks what was opened and then
 * locks its first byte, while a move passes the handle on with the lock still held. A null handle
 * means nothing is held, so release can run again without closing anything twice.
 */
#include "platform/ExclusiveFileLock.h"

#include <windows.h>

namespace quillmerefx::platform
{

ExclusiveFileLock::~ExclusiveFileLock()
{
    release();
}

ExclusiveFileLock::ExclusiveFileLock (ExclusiveFileLock&& other) noexcept : handle (other.handle)
{
    other.handle = nullptr;
}

ExclusiveFileLock& ExclusiveFileLock::operator= (ExclusiveFileLock&& other) noexcept
{
    if (this != &other)
    {
        release();
        handle = other.handle;
        other.handle = nullptr;
    }
    return *this;
}

bool ExclusiveFileLock::isHeld() const noexcept
{
    return handle != nullptr;
}

void ExclusiveFileLock::release() noexcept
{
    if (handle != nullptr)
        CloseHandle (static_cast<HANDLE> (handle)); // closing the handle releases its lock
    handle = nullptr;
}

ExclusiveFileLock ExclusiveFileLock::tryAcquire (const juce::File& lockFile)
{
    ExclusiveFileLock lock;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself instead of what it points to,
    // so it can be seen and refused below.
    const HANDLE h = CreateFileW (lockFile.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; storing that value would make
    // isHeld return true.
    if (h == INVALID_HANDLE_VALUE)
        return lock;
    lock.handle = h;

    BY_HANDLE_FILE_INFORMATION info {};
    if (! GetFileInformationByHandle (h, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0
        || GetFileType (h) != FILE_TYPE_DISK)
    {
        lock.release();
        return lock;
    }

    // The zeroed structure gives offset 0, and the length pair 1, 0 covers one byte. Windows can
    // lock a range beyond the end of a file, so a newly created, empty file works too.
    OVERLAPPED firstByte {};
    if (! LockFileEx (h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &firstByte))
        lock.release();
    return lock;
}

} // namespace quillmerefx::platform
