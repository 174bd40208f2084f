// The parts of a surface written since the screen last took all of it: a
// few rectangles, so the next present copies only what can differ. Past
// the few, everything folds into one bounding rectangle, which still
// covers every written pixel.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "platform/win32/types.h"

namespace platform {

class SurfaceChanges {
  public:
    // Empty rectangles and ones already covered add nothing.
    void Add(const RECT& area);
    void Clear() { count_ = 0; }
    std::span<const RECT> Areas() const { return {areas_.data(), count_}; }

  private:
    static constexpr size_t capacity = 8;
    std::array<RECT, capacity> areas_{};
    size_t count_ = 0;
};

}  // namespace platform
