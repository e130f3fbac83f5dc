#pragma once

#include <juce_core/juce_core.h>

namespace quillmerefx::platform
{

/** An exclusive lock on the first byte of a lock file, taken without waiting, held until this
    object is destroyed or released. Locks belong to the open file, not to the process: two
    objects in one process exclude each other as two processes do, and releasing one frees only
    its own. The lock file is created when missing and never deleted; its content is irrelevant.

    On Windows: CreateFileW (OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT) and LockFileEx
    (LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY) over one byte at offset 0. On Linux: an
    open(O_NOFOLLOW) descriptor with a non-blocking flock, which belongs to the open file
    description (a POSIX record lock would belong to the whole process). One thread at a time. */
class ExclusiveFileLock
{
public:
    /** Holds nothing. */
    ExclusiveFileLock() noexcept = default;
    ~ExclusiveFileLock();

    ExclusiveFileLock (ExclusiveFileLock&&) noexcept;
    ExclusiveFileLock& operator= (ExclusiveFileLock&&) noexcept;
    ExclusiveFileLock (const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator= (const ExclusiveFileLock&) = delete;

    /** The lock on a file, or one that holds nothing when it cannot be had at once: the lock is
        held by someone else (in this or another process), the path is a symbolic link or another
        reparse point, not a plain file, or cannot be opened for reading and writing. */
    static ExclusiveFileLock tryAcquire (const juce::File& lockFile);

    bool isHeld() const noexcept;
    void release() noexcept;

private:
   #if JUCE_WINDOWS
    void* handle = nullptr;
   #else
    int fd = -1;
   #endif
};

} // namespace quillmerefx::platform
