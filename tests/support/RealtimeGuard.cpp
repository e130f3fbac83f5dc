// Interposes the allocator and the blocking pthread calls for the whole test binary. Every
// replacement forwards to the C library; it only counts when the calling thread has armed a
// RealtimeGuard. Only plain thread_local integers are touched here, so the counting itself
// neither allocates nor locks.
//
// Under ThreadSanitizer the allocator must stay the sanitizer's own (it tracks every block), so
// allocations are counted through its malloc and free hooks instead; the lock and sleep calls
// are still interposed and forwarded to the next definition, which is then the sanitizer's.

#include "RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_THREAD__)
 #define TAVREL_ALLOCATOR_OWNED_BY_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TAVREL_ALLOCATOR_OWNED_BY_SANITIZER 1
 #endif
#endif

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    thread_local bool armed = false;
    thread_local int allocationCount = 0;
    thread_local int freeCount = 0;
    thread_local int lockCount = 0;
    thread_local int sleepCount = 0;

    inline void countAllocation() noexcept { if (armed) ++allocationCount; }
    inline void countFree (void* p) noexcept { if (armed && p != nullptr) ++freeCount; }
    inline void countLock() noexcept { if (armed) ++lockCount; }
    inline void countSleep() noexcept { if (armed) ++sleepCount; }

    template <typename Fn>
    Fn realFunction (const char* name) noexcept
    {
        return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
    }

    [[maybe_unused]] void* allocateAligned (size_t alignment, size_t size) noexcept
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }
} // namespace

//==============================================================================
#if TAVREL_ALLOCATOR_OWNED_BY_SANITIZER

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                         void (*) (const volatile void*));

namespace
{
    void onSanitizerMalloc (const volatile void*, size_t) { countAllocation(); }
    void onSanitizerFree (const volatile void* p) { countFree (const_cast<void*> (p)); }

    [[maybe_unused]] const int hooksInstalled =
        __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree);
}

extern "C"
{
#else

extern "C"
{
    void* malloc (size_t size) { countAllocation(); return __libc_malloc (size); }
    void* calloc (size_t n, size_t size) { countAllocation(); return __libc_calloc (n, size); }
    void* realloc (void* p, size_t size) { countAllocation(); return __libc_realloc (p, size); }
    void free (void* p) { countFree (p); __libc_free (p); }
    void* memalign (size_t alignment, size_t size) { return allocateAligned (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { return allocateAligned (alignment, size); }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        void* p = allocateAligned (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
#endif

// The real function is looked up on first use and kept in a plain pointer: a function-local
// static would bring a guard variable, and its initialisation could lock again.
#define TAVREL_FORWARD_LOCK(name, counter, Signature, ...)                         \
    {                                                                               \
        counter();                                                                  \
        using Fn = Signature;                                                       \
        static Fn real = nullptr;                                                   \
        if (real == nullptr)                                                        \
            real = realFunction<Signature> (name);                                  \
        return real (__VA_ARGS__);                                                  \
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
        TAVREL_FORWARD_LOCK ("pthread_mutex_lock", countLock, int (*) (pthread_mutex_t*), m)
    int pthread_mutex_trylock (pthread_mutex_t* m)
        TAVREL_FORWARD_LOCK ("pthread_mutex_trylock", countLock, int (*) (pthread_mutex_t*), m)
    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
        TAVREL_FORWARD_LOCK ("pthread_rwlock_rdlock", countLock, int (*) (pthread_rwlock_t*), l)
    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
        TAVREL_FORWARD_LOCK ("pthread_rwlock_wrlock", countLock, int (*) (pthread_rwlock_t*), l)
    int pthread_spin_lock (pthread_spinlock_t* l)
        TAVREL_FORWARD_LOCK ("pthread_spin_lock", countLock, int (*) (pthread_spinlock_t*), l)
    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
        TAVREL_FORWARD_LOCK ("pthread_cond_wait", countLock, int (*) (pthread_cond_t*, pthread_mutex_t*), c, m)
    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
        TAVREL_FORWARD_LOCK ("pthread_cond_timedwait", countLock,
                             int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*), c, m, t)
    int sem_wait (sem_t* s)
        TAVREL_FORWARD_LOCK ("sem_wait", countLock, int (*) (sem_t*), s)
    int nanosleep (const struct timespec* req, struct timespec* rem)
        TAVREL_FORWARD_LOCK ("nanosleep", countSleep, int (*) (const struct timespec*, struct timespec*), req, rem)
    int usleep (useconds_t us)
        TAVREL_FORWARD_LOCK ("usleep", countSleep, int (*) (useconds_t), us)
    int sched_yield()
        TAVREL_FORWARD_LOCK ("sched_yield", countSleep, int (*)())

#undef TAVREL_FORWARD_LOCK
}

//==============================================================================
#if ! TAVREL_ALLOCATOR_OWNED_BY_SANITIZER
void* operator new (size_t size) { countAllocation(); if (void* p = __libc_malloc (size ? size : 1)) return p; throw std::bad_alloc(); }
void* operator new[] (size_t size) { countAllocation(); if (void* p = __libc_malloc (size ? size : 1)) return p; throw std::bad_alloc(); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { countAllocation(); return __libc_malloc (size ? size : 1); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { countAllocation(); return __libc_malloc (size ? size : 1); }
void* operator new (size_t size, std::align_val_t a) { if (void* p = allocateAligned ((size_t) a, size ? size : 1)) return p; throw std::bad_alloc(); }
void* operator new[] (size_t size, std::align_val_t a) { if (void* p = allocateAligned ((size_t) a, size ? size : 1)) return p; throw std::bad_alloc(); }
void operator delete (void* p) noexcept { countFree (p); __libc_free (p); }
void operator delete[] (void* p) noexcept { countFree (p); __libc_free (p); }
void operator delete (void* p, size_t) noexcept { countFree (p); __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { countFree (p); __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { countFree (p); __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { countFree (p); __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { countFree (p); __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { countFree (p); __libc_free (p); }
#endif

//==============================================================================
namespace tavrel::test
{

std::string RealtimeViolations::describe() const
{
    return "allocations " + std::to_string (allocations) + ", frees " + std::to_string (frees)
         + ", locks " + std::to_string (locks) + ", sleeps " + std::to_string (sleeps);
}

namespace
{
    RealtimeViolations currentCounts() noexcept
    {
        return { allocationCount, freeCount, lockCount, sleepCount };
    }
}

RealtimeGuard::RealtimeGuard() noexcept
    : wasArmed (armed), atStart (currentCounts())
{
    armed = true;
}

RealtimeGuard::~RealtimeGuard() noexcept
{
    armed = wasArmed;
}

RealtimeViolations RealtimeGuard::violations() const noexcept
{
    const auto now = currentCounts();
    return { now.allocations - atStart.allocations, now.frees - atStart.frees,
             now.locks - atStart.locks, now.sleeps - atStart.sleeps };
}

} // namespace tavrel::test
