// PlatMemoryPosix.cpp: PlatMemory.h on POSIX systems: anonymous mappings,
// aligned to the large-page size and offered for large pages on Linux.
#include "platform/PlatMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t nBytes) { return (nBytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* Plat_AllocZeroedPages(std::size_t nBytes)
{
    if (nBytes == 0 || nBytes > SIZE_MAX / 2) return nullptr;
    const std::size_t size = Rounded(nBytes);
    // One large page more than needed, then the unaligned ends given back,
    // so that the whole range can be backed by large pages.
    void* raw = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + size + kLargePage;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: refused, nothing changes
#endif
    return reinterpret_cast<void*>(aligned);
}

void Plat_FreePages(void* p, std::size_t nBytes)
{
    if (p) munmap(p, Rounded(nBytes));
}
