#pragma once

#include "platform/ExclusiveFileLock.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace quillmerefx::support
{

/** When the support reminder may show again, as every instance on this machine and user account
    shares it: a small text file of five lines, "support-v1.txt", in the maker's "Shared" folder.

    The file is read and written only under an exclusive lock on "support-state.lock", taken
    without waiting (busy means: not this time), and replaced only by an atomic rename of a fully
    written and flushed temporary file, so no reader ever sees half of one. The instance whose
    panel shows holds "support-visible.lock", so at most one editor on the machine shows it. The
    locks belong to the open file (platform::ExclusiveFileLock), so two editors in one host
    process exclude each other too, and releasing one releases only its own. Symbolic links and
    other reparse points are refused everywhere. Message thread. */
struct SupportState
{
    int64_t firstSeenMs = 0; // 0: no state yet
    int64_t nextShowMs = 0;
    int64_t lastSeenMs = 0;
    bool dontShowAgain = false;
};

/** Seven days, the quiet interval between two showings. */
constexpr int64_t supportQuietIntervalMs = 604800000;

/** A time that a quiet interval can be added to without overflow. */
bool isUsableSupportTime (int64_t ms) noexcept;

/** The state held in the file's bytes, or nothing when they are not exactly a valid state
    file: five lines of a signed 64-bit decimal number each (digits and an optional minus sign,
    each ended by a single line feed, nothing after the fifth), 1 to 160 bytes, version 1,
    dontShowAgain 0 or 1, firstSeenMs > 0, nextShowMs and lastSeenMs not before firstSeenMs. */
std::optional<SupportState> parseSupportState (const char* bytes, size_t size) noexcept;

/** The file's text for a state. */
juce::String formatSupportState (const SupportState&);

/** The current wall-clock time in milliseconds since the Unix epoch. */
int64_t supportNowMs();

class SupportStore
{
public:
    /** Works in the given folder; an empty path stores nothing. */
    explicit SupportStore (juce::File sharedFolder);
    ~SupportStore();

    SupportStore (const SupportStore&) = delete;
    SupportStore& operator= (const SupportStore&) = delete;

    /** Whether the panel may show now; when it may, this store holds the visible lock. Advances
        the shared state as a visible editor does. */
    bool tryAcquireShow (int64_t now);

    /** Stores an answer to the panel; false when it could not be stored. */
    bool recordAnswer (int64_t now, bool dontShowAgain);

    bool holdsVisibleLock() const noexcept { return visibleLock.isHeld(); }
    void releaseVisibleLock();

    /** The shared state: the empty state when there is no file yet, nothing when the file is
        unreadable, invalid or not a plain file. */
    std::optional<SupportState> readState() const;
    bool writeState (const SupportState&) const;

    juce::File stateFile() const { return folder.getChildFile ("support-v1.txt"); }
    juce::File stateLockFile() const { return folder.getChildFile ("support-state.lock"); }
    juce::File visibleLockFile() const { return folder.getChildFile ("support-visible.lock"); }

private:
    juce::File folder;
    quillmerefx::platform::ExclusiveFileLock visibleLock;
};

/** Opens (creating it) and locks a lock file without waiting; holds nothing when it is a link or
    another reparse point, not a plain file, or locked by someone else. */
quillmerefx::platform::ExclusiveFileLock openLockFile (const juce::File& file);

} // namespace quillmerefx::support
