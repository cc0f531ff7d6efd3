/*
 * Hands out allocation and release counts per thread by taking over the allocation functions of
 * the whole executable. Each replacement first bumps a thread-local counter if that thread is
 * armed, then forwards to the underlying allocator. A Scope arms its thread and remembers the
 * counters as they stood, so its results are differences and the counters themselves are never
 * reset. The preprocessor block at the top picks how much is replaced: nothing under a sanitizer,
 * new and delete alone, or the C functions as well on glibc.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <algorithm>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define K417_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Clang reports its sanitizers through __has_feature rather than the __SANITIZE_ macros tested
// above. The inner #if is nested because a compiler without __has_feature could not parse it on
// the same line.
#define K417_COUNT_ALLOCATIONS 0
#endif
#endif

#ifndef K417_COUNT_ALLOCATIONS
#define K417_COUNT_ALLOCATIONS 1
#endif

#if K417_COUNT_ALLOCATIONS && defined(__GLIBC__)
// __GLIBC__ is defined by the C library's headers, so this test has to come after the includes.
#define K417_COUNT_MALLOC 1
#else
#define K417_COUNT_MALLOC 0
#endif

namespace
{
    // Plain thread-locals of the executable: reaching them never allocates.
    thread_local bool armed = false;
    thread_local long allocationCount = 0;
    thread_local long releaseCount = 0;

    inline void countAllocation() noexcept
    {
        if (armed)
            ++allocationCount;
    }

    // Freeing null does nothing, so it is not counted as a release.
    inline void countRelease (void* p) noexcept
    {
        if (armed && p != nullptr)
            ++releaseCount;
    }
}

namespace AllocationCounter
{
    bool isActive() noexcept { return K417_COUNT_ALLOCATIONS != 0; }
    bool countsMalloc() noexcept { return K417_COUNT_MALLOC != 0; }

    // Scopes nest: the inner one saves that the thread was already armed and its destructor puts
    // that back, so the outer one goes on counting. If the counter stands at 3 when the outer
    // scope starts and at 5 when the inner one does, one more allocation makes the outer report 3
    // and the inner 1. Construct, read and destroy a scope on the same thread, since the state
    // behind it is thread-local.
    Scope::Scope() noexcept : allocationsAtStart (allocationCount), releasesAtStart (releaseCount), wasArmed (armed)
    {
        armed = true;
    }

    Scope::~Scope() { armed = wasArmed; }

    long Scope::allocations() const noexcept { return allocationCount - allocationsAtStart; }
    long Scope::releases() const noexcept { return releaseCount - releasesAtStart; }
}

#if K417_COUNT_MALLOC
// glibc's own entry points, which the replacements below forward to.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
}

namespace
{
    // Goes straight to glibc and not through the malloc replaced below; otherwise each operator
    // new would be counted twice.
    inline void* rawAlloc (std::size_t size) noexcept { return __libc_malloc (size); }
    inline void* rawAlignedAlloc (std::size_t align, std::size_t size) noexcept
    {
        return __libc_memalign (align, size);
    }
    inline void rawFree (void* p) noexcept { __libc_free (p); }
}

extern "C"
{
    void* malloc (std::size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    // Counts as one allocation whether or not the block moves, and never as a release of the old
    // block.
    void* realloc (void* p, std::size_t size)
    {
        countAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        countRelease (p);
        __libc_free (p);
    }

    void* memalign (std::size_t align, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (align, size);
    }

    void* aligned_alloc (std::size_t align, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (align, size);
    }

    int posix_memalign (void** result, std::size_t align, std::size_t size)
    {
        countAllocation();
        // Rejects an alignment that is below pointer size or no power of two: 24 & 23 is 16, so 24
        // fails, while 32 & 31 is 0. Errors are returned as the result, and *result is written
        // only on success.
        if (align < sizeof (void*) || (align & (align - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign (align, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    void* valloc (std::size_t size)
    {
        countAllocation();
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size)
    {
        countAllocation();
        return __libc_pvalloc (size);
    }
}
#elif K417_COUNT_ALLOCATIONS
namespace
{
    inline void* rawAlloc (std::size_t size) noexcept { return std::malloc (size); }
    inline void* rawAlignedAlloc (std::size_t align, std::size_t size) noexcept
    {
        // aligned_alloc may insist on a size that is a multiple of the alignment, so the size is
        // rounded up: 10 bytes at alignment 16 become 25 / 16 * 16 = 16.
        return std::aligned_alloc (align, (size + align - 1) / align * align);
    }
    inline void rawFree (void* p) noexcept { std::free (p); }
}
#endif

#if K417_COUNT_ALLOCATIONS
namespace
{
    // Shared by the unaligned forms of operator new. A request counts once, however often the loop
    // retries it and even if it ends in an exception.
    void* allocateOrThrow (std::size_t size)
    {
        countAllocation();
        // malloc (0) may return null, which the loop would take for exhausted memory; new must
        // return a real pointer even for zero bytes.
        if (size == 0)
            size = 1;

        for (;;)
        {
            if (void* p = rawAlloc (size))
                return p;
            // The handler is fetched anew on each pass because it may free memory, install another
            // handler or remove itself. Without one the loop ends in bad_alloc.
            if (auto handler = std::get_new_handler())
                handler();
            else
                throw std::bad_alloc();
        }
    }

    void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
    {
        countAllocation();
        // Raises small alignments to pointer size, the least the aligned C functions can be relied
        // on to take; on a 64-bit build 4 becomes 8.
        const auto align = std::max (static_cast<std::size_t> (alignment), sizeof (void*));
        if (size == 0)
            size = 1;

        for (;;)
        {
            if (void* p = rawAlignedAlloc (align, size))
                return p;
            if (auto handler = std::get_new_handler())
                handler();
            else
                throw std::bad_alloc();
        }
    }

    void release (void* p) noexcept
    {
        countRelease (p);
        rawFree (p);
    }
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The new-handler may throw too, and an exception leaving this noexcept function would end the
    // process, so whatever is thrown becomes null.
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAlignedOrThrow (size, a);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAlignedOrThrow (size, a);
    }
    catch (...)
    {
        return nullptr;
    }
}

// Every form of delete ends in release(). Size and alignment can be ignored because aligned blocks
// also come from functions whose memory plain free accepts.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
#endif
