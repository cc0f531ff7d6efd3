#pragma once

// Counts heap allocations and releases made on the calling thread while a
// scope is armed. The test binary replaces the global operator new and
// delete (every form) and, where the build allows, malloc, calloc, realloc,
// free and the aligned variants. Under AddressSanitizer or ThreadSanitizer
// the sanitizer owns the allocator, nothing is replaced, and isActive()
// answers false.
namespace AllocationCounter
{
    bool isActive() noexcept;

    // True when the C allocation functions are counted too, not only new/delete.
    bool countsMalloc() noexcept;

    class Scope
    {
    public:
        Scope() noexcept;
        ~Scope();

        long allocations() const noexcept;
        long releases() const noexcept;

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        long allocationsAtStart, releasesAtStart;
        bool wasArmed;
    };
}
