#pragma once

#include <atomic>
#include <cstdint>

namespace tavrel
{

/** The two halves of a sequence-counter (seqlock) protocol on a 32-bit counter.

    The protected payload is stored as individual atomics and accessed with relaxed ordering, so
    a reader racing a writer never reads a torn word; the fences below make sure it notices that
    the words it copied do not belong to one record:

        writer:  beginWrite (seq);  relaxed stores ...;  endWrite (seq);
        reader:  s = beginRead (seq);  if odd: give up;  relaxed loads ...;
                 if (! endRead (seq, s)) discard the copy;

    The release fence after the first increment orders it before the payload stores; a reader that
    sees any of those stores (then passes its acquire fence) also sees the odd counter on its
    second load. The writer's release increment and the reader's acquire load publish a finished
    record. Counter arithmetic wraps, which only ever means "changed".

    Writers of one counter must not overlap (one owner thread, or a mutex); other updates of the
    counter that keep it even (adding 2) may come from anywhere. */
inline void beginWrite (std::atomic<int32_t>& sequence) noexcept
{
    sequence.fetch_add (1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);
}

inline void endWrite (std::atomic<int32_t>& sequence) noexcept
{
    sequence.fetch_add (1, std::memory_order_release);
}

inline int32_t beginRead (const std::atomic<int32_t>& sequence) noexcept
{
    return sequence.load (std::memory_order_acquire);
}

inline bool isStable (int32_t sequenceValue) noexcept
{
    return (sequenceValue & 1) == 0;
}

/** True when nothing was written since beginRead returned `begin`. */
inline bool endRead (const std::atomic<int32_t>& sequence, int32_t begin) noexcept
{
    std::atomic_thread_fence (std::memory_order_acquire);
    return sequence.load (std::memory_order_relaxed) == begin;
}

} // namespace tavrel
