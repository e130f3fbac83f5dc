/*
 * Keeps the reminder's schedule in a small file shared between processes, with POSIX calls for
 * locking and replacement. tryAcquireShow() and recordAnswer() each hold the state lock across the
 * whole read, change and write, and drop it when the local Descriptor goes out of scope. A granted
 * show also leaves the visible lock in the store, where recordAnswer() requires it, until it is
 * released or the store is destroyed. A busy lock or a failed file operation leads to a refusal
 * rather than a wait.
 */
#include "support/SupportStore.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmerefx::support
{

namespace
{
    constexpr size_t largestStateBytes = 160;

    /** A descriptor that closes itself. */
    struct Descriptor
    {
        explicit Descriptor (int newFd = -1) noexcept : fd (newFd) {}
        ~Descriptor() { reset(); }
        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;

        void reset() noexcept
        {
            if (fd >= 0)
                ::close (fd);
            fd = -1;
        }

        // Gives up ownership without closing: the caller must close the returned descriptor, and
        // the destructor then finds -1 and does nothing.
        int release() noexcept
        {
            const int f = fd;
            fd = -1;
            return f;
        }

        int fd;
    };

    bool isSymbolicLink (const juce::File& file)
    {
        struct stat info {};
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    }

    // One write may take only part of the data, so the loop advances by what was accepted and
    // retries when a signal interrupts it.
    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= (size_t) written;
        }
        return true;
    }
} // namespace

bool isUsableSupportTime (int64_t ms) noexcept
{
    return ms >= 1 && ms <= std::numeric_limits<int64_t>::max() - supportQuietIntervalMs;
}

std::optional<SupportState> parseSupportState (const char* bytes, size_t size) noexcept
{
    if (bytes == nullptr || size < 1 || size > largestStateBytes)
        return std::nullopt;

    // In file order: version, first seen, next show, last seen, and the 0 or 1 flag.
    // "1\n1000\n604801000\n1000\n0\n" is a valid state whose next show is one week after the first
    // sight.
    int64_t values[5] {};
    size_t pos = 0;
    for (auto& value : values)
    {
        const size_t start = pos;
        size_t i = pos;
        if (i < size && bytes[i] == '-')
            ++i;
        const size_t digitsStart = i;
        while (i < size && bytes[i] >= '0' && bytes[i] <= '9')
            ++i;
        // Rejects a line without digits, one with another character such as a carriage return, and
        // a last line without its line feed.
        if (i == digitsStart || i >= size || bytes[i] != '\n')
            return std::nullopt;
        const auto result = std::from_chars (bytes + start, bytes + i, value);
        if (result.ec != std::errc() || result.ptr != bytes + i)
            return std::nullopt; // out of range for 64 bits
        pos = i + 1;
    }
    if (pos != size)
        return std::nullopt;

    SupportState s { values[1], values[2], values[3], values[4] == 1 };
    const bool valid = values[0] == 1 && (values[4] == 0 || values[4] == 1) && s.firstSeenMs > 0 && s.nextShowMs >= s.firstSeenMs
                    && s.lastSeenMs >= s.firstSeenMs;
    return valid ? std::optional<SupportState> (s) : std::nullopt;
}

juce::String formatSupportState (const SupportState& s)
{
    return "1\n" + juce::String (s.firstSeenMs) + "\n" + juce::String (s.nextShowMs) + "\n" + juce::String (s.lastSeenMs) + "\n"
           + (s.dontShowAgain ? "1\n" : "0\n");
}

int64_t supportNowMs()
{
    return juce::Time::currentTimeMillis();
}

// Closing the descriptor leaves the file in place. Deleting it would let two callers lock
// different files under the same name.
int openLockFile (const juce::File& file)
{
    Descriptor d (::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (d.fd < 0)
        return -1;
    struct stat info {};
    if (::fstat (d.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return -1;
    // A lock held elsewhere makes this fail at once, and the early return closes the descriptor
    // again.
    if (::flock (d.fd, LOCK_EX | LOCK_NB) != 0)
        return -1;
    return d.release();
}

//==============================================================================
SupportStore::SupportStore (juce::File sharedFolder) : folder (std::move (sharedFolder)) {}

SupportStore::~SupportStore()
{
    releaseVisibleLock();
}

void SupportStore::releaseVisibleLock()
{
    if (visibleLock >= 0)
        ::close (visibleLock);
    visibleLock = -1;
}

std::optional<SupportState> SupportStore::readState() const
{
    // Without a folder the state reads as empty, while writeState() refuses.
    if (folder == juce::File())
        return SupportState {};
    const auto file = stateFile();
    if (isSymbolicLink (file))
        return std::nullopt;

    // Without waiting, and only a plain file: a FIFO or a device put in its place must not hold
    // the host's message thread.
    Descriptor d (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    // Only a missing file counts as a first run. Other errors give nothing, so callers stop
    // instead of overwriting a state they could not read.
    if (d.fd < 0)
        return errno == ENOENT ? std::optional<SupportState> (SupportState {}) : std::nullopt;
    struct stat info {};
    if (::fstat (d.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;

    char bytes[largestStateBytes + 1];
    size_t size = 0;
    while (size < sizeof (bytes))
    {
        const auto got = ::read (d.fd, bytes + size, sizeof (bytes) - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        size += (size_t) got;
    }
    return parseSupportState (bytes, size); // 161 bytes read means a longer file: refused
}

bool SupportStore::writeState (const SupportState& state) const
{
    if (folder == juce::File())
        return false;
    const auto target = stateFile();
    const auto targetPath = target.getFullPathName();
    // A rename needs write permission on the folder, not on the file it replaces, so without this
    // check a read-only state file would be replaced.
    if (::access (targetPath.toRawUTF8(), F_OK) == 0 && ::access (targetPath.toRawUTF8(), W_OK) != 0)
        return false;

    static std::atomic<int> counter { 0 };
    // The process id and the counter keep the names of concurrent writers apart, and O_EXCL below
    // refuses a name that already exists.
    const auto temporary = folder.getChildFile (target.getFileName() + "." + juce::String ((int) ::getpid()) + "." + juce::String (++counter) + ".tmp");
    const auto temporaryPath = temporary.getFullPathName();

    Descriptor d (::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (d.fd < 0)
        return false;
    const auto text = formatSupportState (state).toStdString();
    // Flushed before the rename, so that a crash cannot leave the final name on contents that
    // never reached the disk.
    const bool written = writeAll (d.fd, text.data(), text.size()) && ::fsync (d.fd) == 0;
    // Released first so that the destructor does not close the same number again, which could by
    // then belong to another file.
    const bool closed = ::close (d.release()) == 0;
    if (! written || ! closed || ::rename (temporaryPath.toRawUTF8(), targetPath.toRawUTF8()) != 0)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return false;
    }

    // The rename itself reaches the disk with the folder's entry.
    Descriptor dir (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored because the new state is already in place under its final name.
    if (dir.fd >= 0)
        ::fsync (dir.fd);
    return true;
}

bool SupportStore::tryAcquireShow (int64_t now)
{
    if (holdsVisibleLock() || folder == juce::File() || ! isUsableSupportTime (now))
        return false;
    if (! folder.createDirectory())
        return false;

    // Held until return, so no other instance can change the state between the read and the write
    // below.
    Descriptor stateLock (openLockFile (stateLockFile()));
    if (stateLock.fd < 0)
        return false; // another instance is updating the state right now

    auto state = readState();
    // A clock behind the last seen time is refused without writing, so the stored time never moves
    // back here.
    if (! state || state->dontShowAgain || now < state->lastSeenMs)
        return false;

    state->lastSeenMs = now;
    if (state->firstSeenMs == 0)
    {
        // Never on the first visible editor: the first week is quiet.
        state->firstSeenMs = now;
        // A first sight at 1000 sets the next show to 604801000. A call at 604800999 only updates
        // the last seen time; one at 604801000 goes on to the visible lock.
        state->nextShowMs = now + supportQuietIntervalMs;
        state->dontShowAgain = false;
        writeState (*state);
        return false;
    }
    if (now < state->nextShowMs)
    {
        writeState (*state);
        return false;
    }

    // The next show time is not moved here, only by an answer, so a panel that goes away
    // unanswered is still due at the next appearance.
    Descriptor visible (openLockFile (visibleLockFile()));
    if (visible.fd < 0 || ! writeState (*state))
        return false; // another editor shows it
    // Ownership moves to the store so that the lock outlives this call; on the failure path above,
    // the Descriptor frees it.
    visibleLock = visible.release();
    return true;
}

bool SupportStore::recordAnswer (int64_t now, bool dontShowAgain)
{
    if (! holdsVisibleLock())
        return false;

    Descriptor stateLock (openLockFile (stateLockFile()));
    if (stateLock.fd < 0)
        return false;
    auto state = readState();
    // An empty state means the file has gone since the show was granted, so there is nothing to
    // attach the answer to.
    if (! state || state->firstSeenMs == 0)
        return false;

    if (state->dontShowAgain)
        return true; // already answered for good: nothing to write
    if (! dontShowAgain)
    {
        if (now < state->lastSeenMs || ! isUsableSupportTime (now))
            return true; // a clock behind the last seen time: hide, write nothing
        // The quiet week counts from the answer, not from the moment the panel appeared.
        state->nextShowMs = now + supportQuietIntervalMs;
    }
    // "Don't show again" skips the clock check above, so the maximum keeps the last seen time from
    // going back when the clock is behind.
    state->lastSeenMs = std::max (now, state->lastSeenMs);
    state->dontShowAgain = dontShowAgain;
    return writeState (*state);
}

} // namespace quillmerefx::support
