/*
 * Decides when a shared reminder may appear, using one small state file and two lock files that
 * separate instances contend for. tryAcquireShow takes the state lock, reads the file, moves its
 * times forward, writes it back and, once nextShowMs is reached, keeps the visible lock in the
 * store. recordAnswer needs that lock, so it works only between a successful tryAcquireShow and
 * releaseVisibleLock. Showing alone leaves nextShowMs as it was; a "not now" answer moves it.
 */
#include "support/SupportStore.h"

#include "platform/PlainFiles.h"

#include <charconv>
#include <limits>

namespace quillmerefx::support
{

using platform::ExclusiveFileLock;
using platform::PlainFileRead;

namespace
{
    // A valid state formats to at most 64 bytes: 2 for the version, 20 for each of three times, 2
    // for the flag.
    constexpr size_t largestStateBytes = 160;
} // namespace

bool isUsableSupportTime (int64_t ms) noexcept
{
    // Subtracting from the maximum keeps the check itself from overflowing, as ms plus the
    // interval could.
    return ms >= 1 && ms <= std::numeric_limits<int64_t>::max() - supportQuietIntervalMs;
}

std::optional<SupportState> parseSupportState (const char* bytes, size_t size) noexcept
{
    if (bytes == nullptr || size < 1 || size > largestStateBytes)
        return std::nullopt;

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
        // The size test comes before the read of bytes[i]. A carriage return before the line feed
        // is refused here too.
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
    // The flag is checked as a number because the conversion above would turn a 2 into a plain
    // false.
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

ExclusiveFileLock openLockFile (const juce::File& file)
{
    return ExclusiveFileLock::tryAcquire (file);
}

//==============================================================================
SupportStore::SupportStore (juce::File sharedFolder) : folder (std::move (sharedFolder)) {}

SupportStore::~SupportStore() = default;

// recordAnswer does not call this: the lock stays held after an answer until it is released.
void SupportStore::releaseVisibleLock()
{
    visibleLock.release();
}

std::optional<SupportState> SupportStore::readState() const
{
    if (folder == juce::File())
        return SupportState {};
    const auto file = stateFile();
    if (platform::isLinkOrReparsePoint (file))
        return std::nullopt;

    // Without waiting, and only a plain file: a FIFO or a device put in its place must not hold
    // the host's message thread. One byte more than the largest state tells a longer file.
    const auto read = platform::readPlainFile (file, largestStateBytes);
    if (read.outcome == PlainFileRead::Outcome::missing)
        return SupportState {};
    if (read.outcome != PlainFileRead::Outcome::read)
        return std::nullopt;
    // An empty or damaged file gives nullopt, not the empty state, so tryAcquireShow refuses
    // instead of starting a new first week over it.
    return parseSupportState (static_cast<const char*> (read.bytes.getData()), read.bytes.getSize());
}

bool SupportStore::writeState (const SupportState& state) const
{
    if (folder == juce::File())
        return false;
    const auto target = stateFile();
    // Checked separately because a rename can replace a read-only file where only the folder's
    // permissions count.
    if (target.existsAsFile() && ! target.hasWriteAccess())
        return false;
    const auto text = formatSupportState (state).toStdString();
    return platform::replaceFileContents (target, text.data(), text.size());
}

bool SupportStore::tryAcquireShow (int64_t now)
{
    if (holdsVisibleLock() || folder == juce::File() || ! isUsableSupportTime (now))
        return false;
    if (! folder.createDirectory())
        return false;

    // Held in a local to the end, so that no other instance can write between the read and the
    // write below.
    const auto stateLock = openLockFile (stateLockFile());
    if (! stateLock.isHeld())
        return false; // another instance is updating the state right now

    auto state = readState();
    if (! state || state->dontShowAgain || now < state->lastSeenMs)
        return false;

    state->lastSeenMs = now;
    if (state->firstSeenMs == 0)
    {
        // Never on the first visible editor: the first week is quiet.
        state->firstSeenMs = now;
        // A first call at 1000 stores 604801000. The sum cannot overflow, as now was checked on
        // entry.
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

    auto visible = openLockFile (visibleLockFile());
    if (! visible.isHeld() || ! writeState (*state))
        return false; // another editor shows it
    // Moved into the member only after the write succeeded, so a refusal leaves the store without
    // the lock.
    visibleLock = std::move (visible);
    return true;
}

bool SupportStore::recordAnswer (int64_t now, bool dontShowAgain)
{
    if (! holdsVisibleLock())
        return false;

    const auto stateLock = openLockFile (stateLockFile());
    if (! stateLock.isHeld())
        return false;
    auto state = readState();
    if (! state || state->firstSeenMs == 0)
        return false;

    if (state->dontShowAgain)
        return true; // already answered for good: nothing to write
    if (! dontShowAgain)
    {
        if (now < state->lastSeenMs || ! isUsableSupportTime (now))
            return true; // a clock behind the last seen time: hide, write nothing
        state->nextShowMs = now + supportQuietIntervalMs;
    }
    // "Don't show again" is stored even with a clock set back: now 1500 against a lastSeenMs of
    // 2000 keeps 2000.
    state->lastSeenMs = std::max (now, state->lastSeenMs);
    state->dontShowAgain = dontShowAgain;
    return writeState (*state);
}

} // namespace quillmerefx::support
