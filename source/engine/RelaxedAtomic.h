#pragma once

#include <atomic>

namespace tavrel
{

/** A value written by the audio thread and read by the message thread (or the other way round)
    without a lock. Each value is individually atomic with relaxed ordering: a reader may see
    values of consecutive blocks mixed, which the displays and the status line tolerate.

    Writer: one thread. Readers: any thread. */
template <typename T>
class RelaxedAtomic
{
public:
    static_assert (std::atomic<T>::is_always_lock_free, "readouts must be lock-free");

    constexpr RelaxedAtomic (T initial = T {}) noexcept : value (initial) {}

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T v) noexcept { value.store (v, std::memory_order_relaxed); }

    RelaxedAtomic (const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator= (const RelaxedAtomic&) = delete;

private:
    std::atomic<T> value;
};

} // namespace tavrel
