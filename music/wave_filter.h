#pragma once
// The wave bank's filters: each of the 31 settings low-passes and high-passes
// every waveform of the unfiltered set into the matching filtered sets. The
// settings run side by side over a waveform, in SSE2 lanes where the target
// has them and as plain loops elsewhere; both are kept so that the tests can
// compare them.

#include <cstdint>

// Fills sets 0..30 and 32..62 of `bank` (waveBankSize bytes) from set 31.
void FilterSets(int8_t* bank);

namespace scalar {
void FilterSets(int8_t* bank);
}  // namespace scalar
