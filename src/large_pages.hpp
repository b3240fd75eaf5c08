#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

namespace ambling_heron {

// An allocator for the blocks of n^2 entries, the converted matrices and the search's dense
// copies: a buffer of a large page or more is aligned to large pages and, where the system
// offers them, its whole large pages are asked to be backed by them (the rest of it stays on
// small pages, so that it takes no more memory than it holds). Such a block is written once in
// full, and on 4 KiB pages its set-up is mostly page faults (one a page, each charged and zeroed
// by the kernel): at n = 1,000 they would be most of a call with a zero time limit. Only a hint:
// the memory and its contents are the same either way. Smaller buffers as std::allocator's. Every
// layer may include it.
template <class T>
struct LargePages {
    using value_type = T;
    static constexpr std::size_t page = std::size_t{1} << 21;  // 2 MiB

    LargePages() = default;
    template <class U>
    explicit LargePages(const LargePages<U>& /*other*/) {}

    static bool large(std::size_t count) { return count * sizeof(T) >= page; }

    T* allocate(std::size_t count) {
        if (!large(count)) {
            return std::allocator<T>().allocate(count);
        }
        // aligned_alloc takes a whole number of alignments; past the buffer's end they are
        // never touched, so they take no memory.
        const std::size_t bytes = (count * sizeof(T) + page - 1) / page * page;
        void* memory = std::aligned_alloc(page, bytes);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
#ifdef MADV_HUGEPAGE
        // A hint: its failure changes nothing.
        madvise(memory, count * sizeof(T) / page * page, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(memory);
    }

    void deallocate(T* memory, std::size_t count) {
        if (!large(count)) {
            std::allocator<T>().deallocate(memory, count);
            return;
        }
        std::free(memory);
    }

    // A vector sized by resize() or made with a count is left as its writer fills it: every
    // such block is written in full before it is read, and zeros written first would be a
    // pass of their own (and its page faults). Constructions with values are as usual.
    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }

    template <class U>
    friend bool operator==(const LargePages&, const LargePages<U>&) {
        return true;
    }
};

// Gives the whole pages in [from, from + count) back to the system, for a part of a buffer that
// is never read again before it is freed (its contents become zeros): a conversion from one
// block into another then holds both whole for at most a chunk. Only a hint, like the one above.
template <class T>
void release_pages([[maybe_unused]] const T* from, [[maybe_unused]] std::size_t count) {
#if defined(MADV_DONTNEED) && __has_include(<unistd.h>)
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + count * sizeof(T)) / page * page;
    if (first < end) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): pages of a buffer this process owns
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    }
#endif
}

}  // namespace ambling_heron
