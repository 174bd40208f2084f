// Memory that is about to be written end to end, backed in one call rather
// than a page fault at a time as the writes reach it. In a virtual machine a
// fault costs a few microseconds, and a 640x480 picture touches 75 pages.
#pragma once

#include <cstddef>

namespace platform {

// Backs the whole pages inside [data, data + size) with memory now. Where
// the system has no such call, or refuses, the first writes do it as
// before; the bytes are never changed.
void BackPages(void* data, size_t size);

}  // namespace platform
