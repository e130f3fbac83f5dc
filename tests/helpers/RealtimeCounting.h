#pragma once

// What the traps of each system call when the code under test allocates, frees, locks or sleeps:
// each counts only while the calling thread has armed a RealtimeGuard, and touches nothing but
// thread_local integers.

namespace tavrel::test::detail
{
void countAllocation (const void* site) noexcept;
void countFree (const void* pointer, const void* site) noexcept;
void countLock (const void* site) noexcept;
void countSleep (const void* site) noexcept;
} // namespace tavrel::test::detail
