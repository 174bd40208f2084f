/*
 * Asks Linux to populate just the pages that lie wholly inside a range, leaving partly covered
 * ones at either end alone.
 */
#include "platform/memory_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace platform {

void BackPages(void* data, size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto address = reinterpret_cast<uintptr_t>(data);
    // Start rounds up, end down: with 4096-byte pages, 5000 to 20000 becomes 8192 to 16384.
    const uintptr_t first = (address + page - 1) & ~(page - 1);
    const uintptr_t end = (address + size) & ~(page - 1);
    // Kernels before 5.14 refuse with EINVAL; nothing is lost then.
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace platform
