// A picture's rows worked on in bands side by side, for the per-frame
// conversions of large captures (fitting a 1080p picture, turning it into
// YCbCr), which would otherwise leave the encoder's threads waiting on one
// core. The calling thread takes the first band, a thread of its own each
// of the others; every band is a whole number of `step` rows.
#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

inline constexpr int maxRowBands = 8;

// The bands this process would run at once: its CPUs, at most maxRowBands.
inline int RowBands() {
    cpu_set_t cpus;
    const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return std::clamp(usable, 1, maxRowBands);
}

// work(band, firstRow, endRow) for `bands` bands of `rows` rows.
template <typename Work>
void ForRowBands(int bands, int rows, int step, Work work) {
    const int units = rows / step;
    const auto begin = [&](int band) { return units * band / bands * step; };
    std::vector<std::thread> others;
    for (int band = 1; band < bands; ++band)
        others.emplace_back([&, band] { work(band, begin(band), begin(band + 1)); });
    work(0, begin(0), begin(1));
    for (std::thread& thread : others) thread.join();
}
