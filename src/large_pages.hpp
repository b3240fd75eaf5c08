#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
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

    template <class U>
    friend bool operator==(const LargePages&, const LargePages<U>&) {
        return true;
    }
};

}  // namespace ambling_heron
