/*
 * Reads, writes and moves files through POSIX calls, opening them with O_NOFOLLOW so that a link
 * as the last part of the path is not followed. What is read gets checked on the open descriptor,
 * not on the path, so the file checked is the file read. writeNewFile returns true only after its
 * bytes are flushed, so a moveReplacing that follows it puts complete contents under the final
 * name. Failures come back as false, with the system's reason in the caller's string if there is
 * one.
 */
#include "platform/PlainFiles.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmerefx::platform
{

namespace
{
    // Call it right after the failing system call, as the text comes from errno. The result is
    // false every time, so callers can report and fail in one statement.
    bool failed (juce::String* error, const juce::String& what, const juce::File& file, const char* after = "")
    {
        if (error != nullptr)
            *error = what + " " + file.getFullPathName() + after + ": " + juce::String (std::strerror (errno));
        return false;
    }

    /** Makes the folder's entries durable: a rename reaches the disk with them. */
    void flushFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
} // namespace

bool isLinkOrReparsePoint (const juce::File& file)
{
    struct stat info {};
    // lstat examines the link itself, where stat would follow it. A path that cannot be looked up
    // gives false too, so false does not mean that a file is there.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

PlainFileRead readPlainFile (const juce::File& file, size_t maxBytes)
{
    PlainFileRead result;
    // O_NONBLOCK: a FIFO put in the file's place must not hold the caller.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        // A link makes the open fail with ELOOP, so it ends as refused.
        result.outcome = errno == ENOENT ? PlainFileRead::Outcome::missing : PlainFileRead::Outcome::refused;
        return result;
    }

    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    if (ok)
    {
        // With maxBytes 100, a 100-byte file gives 100 bytes and a 5000-byte file gives 101.
        result.bytes.setSize (maxBytes + 1);
        size_t size = 0;
        while (size < result.bytes.getSize())
        {
            const auto got = ::read (fd, static_cast<char*> (result.bytes.getData()) + size, result.bytes.getSize() - size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                ok = false;
            if (got <= 0)
                break;
            size += (size_t) got;
        }
        result.bytes.setSize (size);
    }
    ::close (fd);
    result.outcome = ok ? PlainFileRead::Outcome::read : PlainFileRead::Outcome::refused;
    if (! ok)
        result.bytes.reset();
    return result;
}

bool writeNewFile (const juce::File& file, const void* data, size_t size, juce::String* error)
{
    const auto path = file.getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed (error, "cannot create", file);

    const auto* bytes = static_cast<const char*> (data);
    bool ok = true;
    while (ok && size > 0)
    {
        const auto n = ::write (fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = failed (error, "cannot write", file);
            break;
        }
        bytes += n;
        size -= (size_t) n;
    }
    if (ok && ::fsync (fd) != 0)
        ok = failed (error, "cannot write", file);
    // Closed even after a failed write; testing ok second keeps the first error's text.
    if (::close (fd) != 0 && ok)
        ok = failed (error, "cannot write", file);
    // A failed open has returned already, so a file that was there before is not deleted.
    if (! ok)
        ::unlink (path.toRawUTF8());
    return ok;
}

bool moveReplacing (const juce::File& from, const juce::File& to, juce::String* error)
{
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) != 0)
        return failed (error, "cannot put", to, " in place");
    // The move is done; failing to flush the folder cannot undo it.
    flushFolder (to.getParentDirectory());
    return true;
}

} // namespace quillmerefx::platform
