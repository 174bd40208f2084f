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

bool Overlap(const RECT& a, const RECT& b);
bool Covers(const RECT& outer, const RECT& inner);

class SurfaceChanges {
  public:
    // Empty rectangles and ones already covered add nothing.
    void Add(const RECT& area);
    void Clear() { count_ = 0; }
    std::span<const RECT> Areas() const { return {areas_.data(), count_}; }

    // Takes out every area that overlaps `area`, calling bring(rectangle)
    // for each but those `area` covers when `covered` is set.
    template <typename Bring>
    void TakeOverlapping(const RECT& area, bool covered, Bring bring) {
        size_t kept = 0;
        for (size_t i = 0; i < count_; ++i) {
            const RECT known = areas_[i];
            if (!Overlap(known, area)) {
                areas_[kept++] = known;
            } else if (!covered || !Covers(area, known)) {
                bring(known);
            }
        }
        count_ = kept;
    }

  private:
    static constexpr size_t capacity = 8;
    std::array<RECT, capacity> areas_{};
    size_t count_ = 0;
};

}  // namespace platform
