// RealtimeGuard's traps on Linux: interposes the allocator and the blocking pthread calls for the
// whole test binary. Every replacement forwards to the C library; it only counts when the calling
// thread has armed a RealtimeGuard.
//
// Under Thread- or AddressSanitizer the allocator must stay the sanitizer's own (it tracks every
// block), so allocations are counted through its malloc and free hooks instead. The lock and sleep
// calls are still interposed, and forwarded to the sanitizer's own interceptor where there is one.

#include "RealtimeCounting.h"
#include "UnderSanitizer.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#if TAVREL_UNDER_ASAN || TAVREL_UNDER_TSAN
 #define TAVREL_ALLOCATOR_OWNED_BY_SANITIZER 1
#endif

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

using namespace tavrel::test::detail;

namespace
{
    #define TAVREL_CALLER __builtin_return_address (0)

    [[maybe_unused]] void* allocateAligned (size_t alignment, size_t size, const void* site) noexcept
    {
        countAllocation (site);
        return __libc_memalign (alignment, size);
    }
} // namespace

//==============================================================================
#if TAVREL_ALLOCATOR_OWNED_BY_SANITIZER

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                         void (*) (const volatile void*));

namespace
{
    // The sanitizer's hooks do not know their caller: these sites have no address.
    void onSanitizerMalloc (const volatile void*, size_t) { countAllocation (nullptr); }
    void onSanitizerFree (const volatile void* p) { countFree (const_cast<void*> (p), nullptr); }

    [[maybe_unused]] const int hooksInstalled =
        __sanitizer_install_malloc_and_free_hooks (onSanitizerMalloc, onSanitizerFree);
}

extern "C"
{
#else

extern "C"
{
    void* malloc (size_t size) { countAllocation (TAVREL_CALLER); return __libc_malloc (size); }
    void* calloc (size_t n, size_t size) { countAllocation (TAVREL_CALLER); return __libc_calloc (n, size); }
    void* realloc (void* p, size_t size) { countAllocation (TAVREL_CALLER); return __libc_realloc (p, size); }
    void free (void* p) { countFree (p, TAVREL_CALLER); __libc_free (p); }
    void* memalign (size_t alignment, size_t size) { return allocateAligned (alignment, size, TAVREL_CALLER); }
    void* aligned_alloc (size_t alignment, size_t size) { return allocateAligned (alignment, size, TAVREL_CALLER); }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        void* p = allocateAligned (alignment, size, TAVREL_CALLER);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
#endif

// The sanitizers' interceptors, where a sanitizer runtime is linked in; null otherwise. They are
// found by the linker rather than by a lookup at run time: a lookup that fails allocates its error
// message, and LeakSanitizer calls sched_yield while it holds the allocator's locks.
    int __interceptor_pthread_mutex_lock (pthread_mutex_t*) __attribute__ ((weak));
    int __interceptor_pthread_mutex_trylock (pthread_mutex_t*) __attribute__ ((weak));
    int __interceptor_pthread_rwlock_rdlock (pthread_rwlock_t*) __attribute__ ((weak));
    int __interceptor_pthread_rwlock_wrlock (pthread_rwlock_t*) __attribute__ ((weak));
    int __interceptor_pthread_spin_lock (pthread_spinlock_t*) __attribute__ ((weak));
    int __interceptor_pthread_cond_wait (pthread_cond_t*, pthread_mutex_t*) __attribute__ ((weak));
    int __interceptor_pthread_cond_timedwait (pthread_cond_t*, pthread_mutex_t*, const struct timespec*) __attribute__ ((weak));
    int __interceptor_sem_wait (sem_t*) __attribute__ ((weak));
    int __interceptor_nanosleep (const struct timespec*, struct timespec*) __attribute__ ((weak));
    int __interceptor_usleep (useconds_t) __attribute__ ((weak));
    int __interceptor_sched_yield() __attribute__ ((weak));
}

// The C library's functions, looked up once before main. A lookup can free the message an earlier
// failed lookup left behind, and at exit LeakSanitizer calls sched_yield while it holds the
// allocator's locks: a first lookup there waited for those locks for ever (seen as a test binary
// that hung after its last test had passed). They are kept in lock-free atomic pointers, not
// function-local statics, whose guards could lock again.
namespace
{
    #define TAVREL_TRAPPED_CALLS(X) \
        X (pthread_mutex_lock) X (pthread_mutex_trylock) X (pthread_rwlock_rdlock) X (pthread_rwlock_wrlock) \
        X (pthread_spin_lock) X (pthread_cond_wait) X (pthread_cond_timedwait) X (sem_wait) X (nanosleep) \
        X (usleep) X (sched_yield)

    #define TAVREL_REAL_POINTER(fn) std::atomic<void*> real_##fn { nullptr };
    TAVREL_TRAPPED_CALLS (TAVREL_REAL_POINTER)
    #undef TAVREL_REAL_POINTER

    template <typename Fn>
    Fn libraryFunction (std::atomic<void*>& real, const char* name) noexcept
    {
        void* f = real.load (std::memory_order_acquire);
        if (f == nullptr)
        {
            // Only if called before the look-up below ran (from another static initialiser). Two
            // threads may both look it up; they find the same function.
            f = dlsym (RTLD_NEXT, name);
            real.store (f, std::memory_order_release);
        }
        return reinterpret_cast<Fn> (f);
    }

    [[maybe_unused]] const bool libraryFunctionsFound = []
    {
        #define TAVREL_LOOK_UP(fn) if (__interceptor_##fn == nullptr) libraryFunction<void*> (real_##fn, #fn);
        TAVREL_TRAPPED_CALLS (TAVREL_LOOK_UP)
        #undef TAVREL_LOOK_UP
        return true;
    }();
} // namespace

// Each call goes to the sanitizer's interceptor if there is one (it lives in this executable
// under the same name, which ours replaces, so the next definition would be the C library's and
// ThreadSanitizer would never see a lock taken), else to the C library's function.
#define TAVREL_FORWARD_LOCK(fn, counter, Signature, ...)                            \
    {                                                                               \
        counter (TAVREL_CALLER);                                                    \
        if (__interceptor_##fn != nullptr)                                          \
            return __interceptor_##fn (__VA_ARGS__);                                \
        return libraryFunction<Signature> (real_##fn, #fn) (__VA_ARGS__);           \
    }

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m)
        TAVREL_FORWARD_LOCK (pthread_mutex_lock, countLock, int (*) (pthread_mutex_t*), m)
    int pthread_mutex_trylock (pthread_mutex_t* m)
        TAVREL_FORWARD_LOCK (pthread_mutex_trylock, countLock, int (*) (pthread_mutex_t*), m)
    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
        TAVREL_FORWARD_LOCK (pthread_rwlock_rdlock, countLock, int (*) (pthread_rwlock_t*), l)
    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
        TAVREL_FORWARD_LOCK (pthread_rwlock_wrlock, countLock, int (*) (pthread_rwlock_t*), l)
    int pthread_spin_lock (pthread_spinlock_t* l)
        TAVREL_FORWARD_LOCK (pthread_spin_lock, countLock, int (*) (pthread_spinlock_t*), l)
    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
        TAVREL_FORWARD_LOCK (pthread_cond_wait, countLock, int (*) (pthread_cond_t*, pthread_mutex_t*), c, m)
    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
        TAVREL_FORWARD_LOCK (pthread_cond_timedwait, countLock,
                             int (*) (pthread_cond_t*, pthread_mutex_t*, const struct timespec*), c, m, t)
    int sem_wait (sem_t* s)
        TAVREL_FORWARD_LOCK (sem_wait, countLock, int (*) (sem_t*), s)
    int nanosleep (const struct timespec* req, struct timespec* rem)
        TAVREL_FORWARD_LOCK (nanosleep, countSleep, int (*) (const struct timespec*, struct timespec*), req, rem)
    int usleep (useconds_t us)
        TAVREL_FORWARD_LOCK (usleep, countSleep, int (*) (useconds_t), us)
    int sched_yield()
        TAVREL_FORWARD_LOCK (sched_yield, countSleep, int (*)())
}

#undef TAVREL_FORWARD_LOCK
#undef TAVREL_TRAPPED_CALLS

//==============================================================================
#if ! TAVREL_ALLOCATOR_OWNED_BY_SANITIZER
void* operator new (size_t size) { countAllocation (TAVREL_CALLER); if (void* p = __libc_malloc (size ? size : 1)) return p; throw std::bad_alloc(); }
void* operator new[] (size_t size) { countAllocation (TAVREL_CALLER); if (void* p = __libc_malloc (size ? size : 1)) return p; throw std::bad_alloc(); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { countAllocation (TAVREL_CALLER); return __libc_malloc (size ? size : 1); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { countAllocation (TAVREL_CALLER); return __libc_malloc (size ? size : 1); }
void* operator new (size_t size, std::align_val_t a) { if (void* p = allocateAligned ((size_t) a, size ? size : 1, TAVREL_CALLER)) return p; throw std::bad_alloc(); }
void* operator new[] (size_t size, std::align_val_t a) { if (void* p = allocateAligned ((size_t) a, size ? size : 1, TAVREL_CALLER)) return p; throw std::bad_alloc(); }
void operator delete (void* p) noexcept { countFree (p, TAVREL_CALLER); __libc_free (p); }
void operator delete[] (void* p) noexcept { countFree (p, TAVREL_CALLER); __libc_free (p); }
void operator delete (void* p, size_t) noexcept { countFree (p, TAVREL_CALLER); __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { countFree (p, TAVREL_CALLER); __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { countFree (p, TAVREL_CALLER); __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { countFree (p, TAVREL_CALLER); __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { countFree (p, TAVREL_CALLER); __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { countFree (p, TAVREL_CALLER); __libc_free (p); }
#endif

