#include "tests/support/wave_header.h"

#include <atomic>

bool Done(const WAVEHDR& header) {
    // The device thread sets the flag; the header itself is the program's.
    return (std::atomic_ref(const_cast<DWORD&>(header.dwFlags)).load() & WHDR_DONE) != 0;
}
