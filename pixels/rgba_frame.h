// A frame of 16-bit pixels kept as a canvas takes it: a 32-bit word a
// pixel whose bytes in memory (on a little-endian machine, as WebAssembly
// is) are red, green, blue and an opaque alpha, each colour as PixelRgb
// widens it. Each update converts only what differs from the frame before
// and says where that is, so that the page's painter draws only those areas.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class RgbaFrame {
  public:
    // Columns left..right and rows top..bottom, right and bottom exclusive.
    struct Area {
        int32_t left, top, right, bottom;
        bool operator==(const Area&) const = default;
    };
    // width pixels a row, rows `pitch` pixels apart.
    struct Pixels {
        const uint16_t* pixels;
        int width, height, pitch;
        bool rgb555;
    };
    static constexpr size_t maxAreas = 4;

    // Brings the copy up to `frame` and returns where it changed: rows that
    // changed next to each other make one area, as wide as the columns that
    // changed in any of them; past maxAreas areas, the last one grows down
    // to take in the rest. The first frame, or one of another size or
    // layout, is one area, all of it. Valid until the next update.
    std::span<const Area> Update(const Pixels& frame);

    // width × height words, row after row.
    const uint32_t* Rgba() const { return rgba_.data(); }

  private:
    void Restart(const Pixels& frame);
    void AddRow(int32_t y, int32_t left, int32_t right);

    int width_ = 0, height_ = 0;
    bool rgb555_ = false;
    // A pixel's word is the OR of its low and its high byte's (see Restart).
    std::array<uint32_t, 256> low_{}, high_{};
    std::vector<uint16_t> shown_;  // the pixels as of the last update, rows tight
    std::vector<uint32_t> rgba_;
    std::vector<Area> areas_;
};

// The columns [first, last) from the first to the last pixel where two rows
// of `width` pixels differ; {width, width} where they are equal. SSE2 where
// the build has it.
std::pair<int, int> ChangedColumns(const uint16_t* was, const uint16_t* now, int width);

namespace scalar {
std::pair<int, int> ChangedColumns(const uint16_t* was, const uint16_t* now, int width);
}  // namespace scalar
