/*
 * Keeps a short list of written rectangles in which no entry covers another, though entries may
 * overlap. Add drops what is already covered, removes what the new area covers, and folds
 * everything into one bounding rectangle when no slot is left.
 */
#include "platform/win32/surface_changes.h"

#include <algorithm>

namespace platform {

bool Overlap(const RECT& a, const RECT& b) {
    // Right and bottom are exclusive, so the comparisons are strict: a rectangle ending at 10 does
    // not overlap one starting at 10.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Covers(const RECT& outer, const RECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

namespace {

RECT Bounds(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

}  // namespace

void SurfaceChanges::Add(const RECT& area) {
    if (area.left >= area.right || area.top >= area.bottom) return;
    const auto begin = areas_.begin(), end = begin + static_cast<ptrdiff_t>(count_);
    if (std::any_of(begin, end, [&](const RECT& known) { return Covers(known, area); })) return;
    count_ = static_cast<size_t>(
        std::remove_if(begin, end, [&](const RECT& known) { return Covers(area, known); }) - begin);
    if (count_ < capacity) {
        areas_[count_++] = area;
        return;
    }
    RECT all = area;
    // Reached only with count_ at capacity, so every slot of the array is live and none holds a
    // stale rectangle.
    for (const RECT& known : areas_) all = Bounds(all, known);
    areas_[0] = all;
    count_ = 1;
}

}  // namespace platform
