/*
 * Keeps the lock as one open descriptor: fd is either -1 or owned by a single object, so a move
 * hands the lock over without dropping it, and release can safely run twice.
 */
#include "platform/ExclusiveFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmerefx::platform
{

ExclusiveFileLock::~ExclusiveFileLock()
{
    release();
}

ExclusiveFileLock::ExclusiveFileLock (ExclusiveFileLock&& other) noexcept : fd (other.fd)
{
    other.fd = -1;
}

ExclusiveFileLock& ExclusiveFileLock::operator= (ExclusiveFileLock&& other) noexcept
{
    if (this != &other)
    {
        release();
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

bool ExclusiveFileLock::isHeld() const noexcept
{
    return fd >= 0;
}

void ExclusiveFileLock::release() noexcept
{
    if (fd >= 0)
        ::close (fd); // closing the descriptor releases its lock
    fd = -1;
}

ExclusiveFileLock ExclusiveFileLock::tryAcquire (const juce::File& lockFile)
{
    ExclusiveFileLock lock;
    // With O_CLOEXEC a program started by exec does not inherit the descriptor, which would
    // otherwise keep the lock alive after this object closed its own.
    lock.fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (lock.fd < 0)
        return lock;
    struct stat info {};
    if (::fstat (lock.fd, &info) != 0 || ! S_ISREG (info.st_mode) || ::flock (lock.fd, LOCK_EX | LOCK_NB) != 0)
        lock.release();
    return lock;
}

} // namespace quillmerefx::platform
