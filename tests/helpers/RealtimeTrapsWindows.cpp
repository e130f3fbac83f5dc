// RealtimeGuard's traps on Windows. The test program is one self-contained executable: libstdc++,
// winpthread and everything of ours are linked in, and only the system's DLLs are imported. So
// every allocation and every wait the code under test can make passes through the executable's
// import table (the C runtime's allocator, which operator new uses too; the kernel's critical
// sections, slim locks, waits and sleeps), or through winpthread's lock calls, whose uncontended
// path never reaches the kernel. The first are trapped by pointing the import table's entries at
// counting versions when the program starts; the second with the linker's --wrap (see
// tests/CMakeLists.txt). Each trap counts only when the calling thread has armed a guard, then
// does the real work.

#include "RealtimeCounting.h"

#include <windows.h>

#include <pthread.h>

#include <cstdint>
#include <cstring>

using namespace tavrel::test::detail;

#define TAVREL_CALLER __builtin_return_address (0)

namespace
{
    // The real functions, as the import table held them before it was pointed at the traps.
    void* (__cdecl* realMalloc) (size_t) = nullptr;
    void* (__cdecl* realCalloc) (size_t, size_t) = nullptr;
    void* (__cdecl* realRealloc) (void*, size_t) = nullptr;
    void (__cdecl* realFree) (void*) = nullptr;
    void* (__cdecl* realAlignedMalloc) (size_t, size_t) = nullptr;
    void* (__cdecl* realAlignedRealloc) (void*, size_t, size_t) = nullptr;
    void (__cdecl* realAlignedFree) (void*) = nullptr;
    LPVOID (WINAPI* realHeapAlloc) (HANDLE, DWORD, SIZE_T) = nullptr;
    LPVOID (WINAPI* realHeapReAlloc) (HANDLE, DWORD, LPVOID, SIZE_T) = nullptr;
    BOOL (WINAPI* realHeapFree) (HANDLE, DWORD, LPVOID) = nullptr;
    void (WINAPI* realEnterCriticalSection) (LPCRITICAL_SECTION) = nullptr;
    void (WINAPI* realAcquireSRWLockExclusive) (PSRWLOCK) = nullptr;
    void (WINAPI* realAcquireSRWLockShared) (PSRWLOCK) = nullptr;
    BOOL (WINAPI* realSleepConditionVariableCS) (PCONDITION_VARIABLE, PCRITICAL_SECTION, DWORD) = nullptr;
    BOOL (WINAPI* realSleepConditionVariableSRW) (PCONDITION_VARIABLE, PSRWLOCK, DWORD, ULONG) = nullptr;
    DWORD (WINAPI* realWaitForSingleObject) (HANDLE, DWORD) = nullptr;
    DWORD (WINAPI* realWaitForSingleObjectEx) (HANDLE, DWORD, BOOL) = nullptr;
    DWORD (WINAPI* realWaitForMultipleObjects) (DWORD, const HANDLE*, BOOL, DWORD) = nullptr;
    void (WINAPI* realSleep) (DWORD) = nullptr;
    DWORD (WINAPI* realSleepEx) (DWORD, BOOL) = nullptr;
    BOOL (WINAPI* realSwitchToThread)() = nullptr;

    void* __cdecl trapMalloc (size_t n) { countAllocation (TAVREL_CALLER); return realMalloc (n); }
    void* __cdecl trapCalloc (size_t n, size_t size) { countAllocation (TAVREL_CALLER); return realCalloc (n, size); }
    void* __cdecl trapRealloc (void* p, size_t n) { countAllocation (TAVREL_CALLER); return realRealloc (p, n); }
    void __cdecl trapFree (void* p) { countFree (p, TAVREL_CALLER); realFree (p); }
    void* __cdecl trapAlignedMalloc (size_t n, size_t a) { countAllocation (TAVREL_CALLER); return realAlignedMalloc (n, a); }
    void* __cdecl trapAlignedRealloc (void* p, size_t n, size_t a) { countAllocation (TAVREL_CALLER); return realAlignedRealloc (p, n, a); }
    void __cdecl trapAlignedFree (void* p) { countFree (p, TAVREL_CALLER); realAlignedFree (p); }
    LPVOID WINAPI trapHeapAlloc (HANDLE h, DWORD f, SIZE_T n) { countAllocation (TAVREL_CALLER); return realHeapAlloc (h, f, n); }
    LPVOID WINAPI trapHeapReAlloc (HANDLE h, DWORD f, LPVOID p, SIZE_T n) { countAllocation (TAVREL_CALLER); return realHeapReAlloc (h, f, p, n); }
    BOOL WINAPI trapHeapFree (HANDLE h, DWORD f, LPVOID p) { countFree (p, TAVREL_CALLER); return realHeapFree (h, f, p); }
    void WINAPI trapEnterCriticalSection (LPCRITICAL_SECTION c) { countLock (TAVREL_CALLER); realEnterCriticalSection (c); }
    void WINAPI trapAcquireSRWLockExclusive (PSRWLOCK l) { countLock (TAVREL_CALLER); realAcquireSRWLockExclusive (l); }
    void WINAPI trapAcquireSRWLockShared (PSRWLOCK l) { countLock (TAVREL_CALLER); realAcquireSRWLockShared (l); }
    BOOL WINAPI trapSleepConditionVariableCS (PCONDITION_VARIABLE v, PCRITICAL_SECTION c, DWORD ms) { countLock (TAVREL_CALLER); return realSleepConditionVariableCS (v, c, ms); }
    BOOL WINAPI trapSleepConditionVariableSRW (PCONDITION_VARIABLE v, PSRWLOCK l, DWORD ms, ULONG f) { countLock (TAVREL_CALLER); return realSleepConditionVariableSRW (v, l, ms, f); }
    DWORD WINAPI trapWaitForSingleObject (HANDLE h, DWORD ms) { countLock (TAVREL_CALLER); return realWaitForSingleObject (h, ms); }
    DWORD WINAPI trapWaitForSingleObjectEx (HANDLE h, DWORD ms, BOOL a) { countLock (TAVREL_CALLER); return realWaitForSingleObjectEx (h, ms, a); }
    DWORD WINAPI trapWaitForMultipleObjects (DWORD n, const HANDLE* h, BOOL all, DWORD ms) { countLock (TAVREL_CALLER); return realWaitForMultipleObjects (n, h, all, ms); }
    void WINAPI trapSleep (DWORD ms) { countSleep (TAVREL_CALLER); realSleep (ms); }
    DWORD WINAPI trapSleepEx (DWORD ms, BOOL a) { countSleep (TAVREL_CALLER); return realSleepEx (ms, a); }
    BOOL WINAPI trapSwitchToThread() { countSleep (TAVREL_CALLER); return realSwitchToThread(); }

    /** Points the executable's import of one function at a trap, keeping the real one. */
    template <typename Fn>
    void trapImport (const char* function, Fn trap, Fn& real)
    {
        auto* base = reinterpret_cast<std::uint8_t*> (GetModuleHandleW (nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
        const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (imports.VirtualAddress == 0)
            return;

        for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + imports.VirtualAddress); dll->Name != 0; ++dll)
        {
            auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*> (base + dll->FirstThunk);
            const auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*> (base + (dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk));
            for (; slot->u1.Function != 0; ++slot, ++name)
            {
                if (IMAGE_SNAP_BY_ORDINAL (name->u1.Ordinal))
                    continue;
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*> (base + name->u1.AddressOfData);
                if (std::strcmp (reinterpret_cast<const char*> (byName->Name), function) != 0)
                    continue;
                DWORD protection = 0;
                VirtualProtect (&slot->u1.Function, sizeof (slot->u1.Function), PAGE_READWRITE, &protection);
                if (real == nullptr)
                    real = reinterpret_cast<Fn> (slot->u1.Function);
                slot->u1.Function = reinterpret_cast<ULONG_PTR> (trap);
                VirtualProtect (&slot->u1.Function, sizeof (slot->u1.Function), protection, &protection);
            }
        }
    }

    /** The real function of an import the executable may not have (a trap never called then). */
    template <typename Fn>
    void trapImportFrom (const wchar_t* dll, const char* function, Fn trap, Fn& real)
    {
        trapImport (function, trap, real);
        if (real == nullptr)
            real = reinterpret_cast<Fn> (reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (dll), function)));
    }

    // Before main and before any guard can be armed: the program's second constructor, after the
    // one that makes the counting's thread slot.
    __attribute__ ((constructor (102))) void installTraps()
    {
        trapImportFrom (L"msvcrt.dll", "malloc", &trapMalloc, realMalloc);
        trapImportFrom (L"msvcrt.dll", "calloc", &trapCalloc, realCalloc);
        trapImportFrom (L"msvcrt.dll", "realloc", &trapRealloc, realRealloc);
        trapImportFrom (L"msvcrt.dll", "free", &trapFree, realFree);
        trapImportFrom (L"msvcrt.dll", "_aligned_malloc", &trapAlignedMalloc, realAlignedMalloc);
        trapImportFrom (L"msvcrt.dll", "_aligned_realloc", &trapAlignedRealloc, realAlignedRealloc);
        trapImportFrom (L"msvcrt.dll", "_aligned_free", &trapAlignedFree, realAlignedFree);
        trapImportFrom (L"kernel32.dll", "HeapAlloc", &trapHeapAlloc, realHeapAlloc);
        trapImportFrom (L"kernel32.dll", "HeapReAlloc", &trapHeapReAlloc, realHeapReAlloc);
        trapImportFrom (L"kernel32.dll", "HeapFree", &trapHeapFree, realHeapFree);
        trapImportFrom (L"kernel32.dll", "EnterCriticalSection", &trapEnterCriticalSection, realEnterCriticalSection);
        trapImportFrom (L"kernel32.dll", "AcquireSRWLockExclusive", &trapAcquireSRWLockExclusive, realAcquireSRWLockExclusive);
        trapImportFrom (L"kernel32.dll", "AcquireSRWLockShared", &trapAcquireSRWLockShared, realAcquireSRWLockShared);
        trapImportFrom (L"kernel32.dll", "SleepConditionVariableCS", &trapSleepConditionVariableCS, realSleepConditionVariableCS);
        trapImportFrom (L"kernel32.dll", "SleepConditionVariableSRW", &trapSleepConditionVariableSRW, realSleepConditionVariableSRW);
        trapImportFrom (L"kernel32.dll", "WaitForSingleObject", &trapWaitForSingleObject, realWaitForSingleObject);
        trapImportFrom (L"kernel32.dll", "WaitForSingleObjectEx", &trapWaitForSingleObjectEx, realWaitForSingleObjectEx);
        trapImportFrom (L"kernel32.dll", "WaitForMultipleObjects", &trapWaitForMultipleObjects, realWaitForMultipleObjects);
        trapImportFrom (L"kernel32.dll", "Sleep", &trapSleep, realSleep);
        trapImportFrom (L"kernel32.dll", "SleepEx", &trapSleepEx, realSleepEx);
        trapImportFrom (L"kernel32.dll", "SwitchToThread", &trapSwitchToThread, realSwitchToThread);
    }
} // namespace

// winpthread's locks: an uncontended lock never reaches the kernel, so they are wrapped at link
// time instead (-Wl,--wrap=NAME makes every call of NAME a call of __wrap_NAME).
extern "C"
{
    int __real_pthread_mutex_lock (pthread_mutex_t*);
    int __real_pthread_mutex_trylock (pthread_mutex_t*);
    int __real_pthread_rwlock_rdlock (pthread_rwlock_t*);
    int __real_pthread_rwlock_wrlock (pthread_rwlock_t*);
    int __real_pthread_spin_lock (pthread_spinlock_t*);
    int __real_pthread_cond_wait (pthread_cond_t*, pthread_mutex_t*);
    int __real_pthread_cond_timedwait (pthread_cond_t*, pthread_mutex_t*, const struct timespec*);
    int __real_sched_yield();

    int __wrap_pthread_mutex_lock (pthread_mutex_t* m) { countLock (TAVREL_CALLER); return __real_pthread_mutex_lock (m); }
    int __wrap_pthread_mutex_trylock (pthread_mutex_t* m) { countLock (TAVREL_CALLER); return __real_pthread_mutex_trylock (m); }
    int __wrap_pthread_rwlock_rdlock (pthread_rwlock_t* l) { countLock (TAVREL_CALLER); return __real_pthread_rwlock_rdlock (l); }
    int __wrap_pthread_rwlock_wrlock (pthread_rwlock_t* l) { countLock (TAVREL_CALLER); return __real_pthread_rwlock_wrlock (l); }
    int __wrap_pthread_spin_lock (pthread_spinlock_t* l) { countLock (TAVREL_CALLER); return __real_pthread_spin_lock (l); }
    int __wrap_pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m) { countLock (TAVREL_CALLER); return __real_pthread_cond_wait (c, m); }
    int __wrap_pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) { countLock (TAVREL_CALLER); return __real_pthread_cond_timedwait (c, m, t); }
    int __wrap_sched_yield() { countSleep (TAVREL_CALLER); return __real_sched_yield(); }
}
