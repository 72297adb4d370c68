#include "platform/HugePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace HugePages {

void prefer(void* start, std::size_t size) {
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (begin + size) & ~(hugePage - 1);
    if (end <= first)
        return;
#ifdef MADV_HUGEPAGE
    // Only advice: without transparent huge pages the buffer is filled page by page as before.
    ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

} // namespace HugePages
