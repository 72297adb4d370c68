#pragma once

#include <cstddef>

// Large buffers filled at once: a fresh page costs a fault each, and a buffer of tens of
// megabytes takes thousands of them (the largest cost of reading a large archive whole).
namespace HugePages {

// Asks for the whole 2 MiB pages inside [start, start + size) to be backed by huge pages, where
// the system allows it; small buffers and refusals are left as they are. Call before the first
// write into the range.
void prefer(void* start, std::size_t size);

} // namespace HugePages
