#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace quillmerefx::platform
{

/** Files that are read, made and replaced only as plain files of their own, never through a
    symbolic link (or, on Windows, any reparse point: a link, a junction, a mount point) that
    someone put in their place. Paths are the framework's Unicode strings throughout: UTF-8 to
    the system on Linux, UTF-16 on Windows, so folders and user names with any letters work.
    Any thread; none of these waits for anything but the disk. */

/** True when the path itself is a symbolic link or another reparse point. */
bool isLinkOrReparsePoint (const juce::File&);

/** What readPlainFile found. */
struct PlainFileRead
{
    enum class Outcome { read, missing, refused };
    Outcome outcome = Outcome::refused;
    juce::MemoryBlock bytes; // at most the asked-for limit plus one byte, when read
};

/** Reads up to maxBytes + 1 bytes of a file (one more than allowed tells a longer file), without
    waiting: missing when nothing is at the path; refused when it is a link or reparse point, not a
    plain file (a folder, a FIFO, a device) or cannot be read. */
PlainFileRead readPlainFile (const juce::File&, size_t maxBytes);

/** Creates a file that must not exist yet (never opening anything already at the name, a link
    included), writes the bytes and flushes them to the disk. On any failure removes what it made
    and, when error is given, says why. */
bool writeNewFile (const juce::File&, const void* data, size_t size, juce::String* error = nullptr);

/** Moves a file over another in one step, replacing it, and makes the move itself durable:
    MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH on Windows; rename, then
    the folder's entry flushed, on Linux. Both must be in one folder or at least on one volume. */
bool moveReplacing (const juce::File& from, const juce::File& to, juce::String* error = nullptr);

/** Replaces a file's contents as a whole: the bytes go to a fresh hidden temporary file beside
    it, flushed, which is then moved over it, so the file holds either the old contents or all of
    the new ones whatever happens. Refuses a target that is a link or reparse point, or whose
    folder is missing; a temporary file left by a failure is removed. */
bool replaceFileContents (const juce::File& target, const void* data, size_t size, juce::String* error = nullptr);

} // namespace quillmerefx::platform
