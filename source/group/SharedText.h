#pragma once

#include "group/GroupTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tavrel
{

/** Number of bytes of `utf8` (up to its first NUL) that fit in a shared text field: at most 23,
    and never ending inside a multi-byte character. */
size_t sharedTextLength (const char* utf8) noexcept;

/** A 24-byte shared text field kept as six atomic words, so a reader racing the writer copies
    whole words; the field's sequence counter says whether they belong together.

    Writer: one at a time (the registry mutex). Readers: any thread, lock-free. */
struct SharedTextField
{
    static constexpr int numWords = (int) sizeof (SharedText) / 4;
    std::atomic<uint32_t> words[numWords] {};

    /** Cuts the text as sharedTextLength says and stores it NUL-padded, inside an odd sequence. */
    void write (std::atomic<int32_t>& sequence, const char* utf8) noexcept;

    /** At most two attempts; an odd sequence gives up at once. The last byte is always NUL. A
        text that could not be read consistently comes back empty. */
    SharedText read (const std::atomic<int32_t>& sequence) const noexcept;
};

} // namespace tavrel
