/*
 * Stores short UTF-8 text in atomic words and reads it back under a sequence counter that the
 * caller passes to both sides. The writer cuts and pads the text first, then stores it between
 * beginWrite and endWrite. The reader copies the words and keeps them only if endRead accepts the
 * counter value it began with.
 */
#include "group/SharedText.h"
#include "group/SequenceLock.h"

#include <cstring>

namespace tavrel
{

size_t sharedTextLength (const char* utf8) noexcept
{
    if (utf8 == nullptr)
        return 0;

    constexpr size_t maxBytes = sizeof (SharedText) - 1;
    size_t n = 0;
    while (n < maxBytes && utf8[n] != '\0')
        ++n;

    if (n == 0)
        return 0;

    // Walk back over continuation bytes to the byte that starts the last character; if that
    // character needs more bytes than are left, drop it whole.
    size_t j = n - 1;
    while (j > 0 && (static_cast<unsigned char> (utf8[j]) & 0xC0u) == 0x80u)
        --j;

    const auto lead = static_cast<unsigned char> (utf8[j]);
    // With n = 23 and a lead byte 0xE2 at j = 22, length is 3 and 25 > 23, so 22 is returned.
    const size_t length = lead < 0x80u ? 1 : lead < 0xE0u ? 2 : lead < 0xF0u ? 3 : 4;
    return j + length > n ? j : n;
}

void SharedTextField::write (std::atomic<int32_t>& sequence, const char* utf8) noexcept
{
    // Zeroed so that a shorter text also overwrites the tail of a longer earlier one.
    SharedText bytes {};
    const size_t n = sharedTextLength (utf8);
    if (n > 0)
        std::memcpy (bytes.data(), utf8, n);

    beginWrite (sequence);
    for (int w = 0; w < numWords; ++w)
    {
        uint32_t word = 0;
        std::memcpy (&word, bytes.data() + 4 * w, 4);
        words[w].store (word, std::memory_order_relaxed);
    }
    endWrite (sequence);
}

SharedText SharedTextField::read (const std::atomic<int32_t>& sequence) const noexcept
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const int32_t begin = beginRead (sequence);
        // Only a copy that endRead rejects gets the second attempt.
        if (! isStable (begin))
            break;

        SharedText copy {};
        for (int w = 0; w < numWords; ++w)
        {
            const uint32_t word = words[w].load (std::memory_order_relaxed);
            std::memcpy (copy.data() + 4 * w, &word, 4);
        }
        copy.back() = '\0';

        if (endRead (sequence, begin))
            return copy;
    }
    return {};
}

} // namespace tavrel
