/*
 * Checks RgbaFrame, which keeps an RGBA copy of a 16-bit picture and returns from Update the areas
 * that changed, against a plain conversion of each pixel. Picture owns the pixels and lends them
 * as a view; CanvasBytes gives the expected bytes and BytesOf the frame's own. What Update reports
 * depends on the picture before it, so the tests feed one frame a sequence of pictures. The last
 * test instead sets the ChangedColumns search against its scalar form.
 */
#include "pixels/rgba_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "pixels/rgb_table.h"
#include "tests/support/differential.h"

namespace {

// The plain conversion: every pixel through PixelRgb, as bytes R, G, B, A.
std::vector<uint8_t> CanvasBytes(const std::vector<uint16_t>& pixels, int width, int height,
                                 int pitch, bool rgb555) {
    std::vector<uint8_t> bytes;
    // The pitch counts only on the reading side. At a width of 256 and a pitch of 260, row 1 is
    // read from pixel 260 but its bytes start at 1024, right after row 0.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = PixelRgb(pixels[size_t(y * pitch + x)], rgb555);
            bytes.insert(bytes.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255});
        }
    }
    return bytes;
}

std::vector<uint8_t> BytesOf(const RgbaFrame& frame, int width, int height) {
    // The size comes from the caller, so it must be that of the picture last given to Update.
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    std::memcpy(bytes.data(), frame.Rgba(), bytes.size());
    return bytes;
}

struct Picture {
    int width, height, pitch;
    bool rgb555;
    std::vector<uint16_t> pixels;

    // The view points into `pixels`, so the picture must outlive it and the vector must not be
    // resized meanwhile.
    RgbaFrame::Pixels View() const { return {pixels.data(), width, height, pitch, rgb555}; }
};

// Every pixel that differs between `was` and `now` lies in one of `areas`.
void ExpectCovered(const Picture& was, const Picture& now, std::span<const RgbaFrame::Area> areas) {
    for (int y = 0; y < now.height; ++y) {
        // Stops at the width, so padding may differ without needing an area. One index serves both
        // pictures, which must therefore share size and pitch.
        for (int x = 0; x < now.width; ++x) {
            const size_t at = size_t(y * now.pitch + x);
            if (was.pixels[at] == now.pixels[at]) continue;
            bool covered = false;
            for (const RgbaFrame::Area& a : areas)
                covered |= x >= a.left && x < a.right && y >= a.top && y < a.bottom;
            ASSERT_TRUE(covered) << "pixel " << x << ", " << y << " changed outside the areas";
        }
    }
}

TEST(RgbaFrame, EveryPixelValueWidensAsPixelRgbInBothLayouts) {
    for (const bool rgb555 : {false, true}) {
        SCOPED_TRACE(rgb555 ? "555" : "565");
        Picture all{256, 256, 260, rgb555, std::vector<uint16_t>(260 * 256, 0)};
        for (int p = 0; p < 65536; ++p)
            all.pixels[size_t((p >> 8) * 260 + (p & 0xFF))] = uint16_t(p);
        RgbaFrame frame;
        const std::span<const RgbaFrame::Area> areas = frame.Update(all.View());
        ASSERT_EQ(areas.size(), 1u);
        EXPECT_EQ(areas[0], (RgbaFrame::Area{0, 0, 256, 256}));
        EXPECT_EQ(BytesOf(frame, 256, 256), CanvasBytes(all.pixels, 256, 256, 260, rgb555));
    }
}

// Random frames, each changing a few random rectangles of the one before
// (some to what they held): the copy always equals the whole frame
// converted, and the areas cover every pixel that changed.
TEST(RgbaFrame, UpdatesMatchConvertingEveryPixelAndCoverEveryChange) {
    std::mt19937 random(31);
    // The width is odd, so rows do not end on a block edge, and three pixels of padding follow
    // each.
    const int width = 93, height = 61, pitch = 96;
    Picture now{width, height, pitch, false, std::vector<uint16_t>(pitch * height)};
    for (uint16_t& p : now.pixels) p = uint16_t(random());
    RgbaFrame frame;
    frame.Update(now.View());
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const Picture was = now;
        const int changes = int(random() % 7);
        for (int c = 0; c < changes; ++c) {
            const int x0 = int(random() % width), y0 = int(random() % height);
            // The end is past the start and at most the width: x0 = 90 gives an x1 of 91 to 93.
            const int x1 = x0 + 1 + int(random() % (width - x0));
            const int y1 = y0 + 1 + int(random() % std::min(4, height - y0));
            const bool same = random() % 4 == 0;
            const uint16_t value = uint16_t(random());
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    uint16_t& p = now.pixels[size_t(y * pitch + x)];
                    if (!same) p = random() % 2 ? value : uint16_t(random());
                }
            }
        }
        const std::span<const RgbaFrame::Area> areas = frame.Update(now.View());
        ASSERT_LE(areas.size(), RgbaFrame::maxAreas);
        for (const RgbaFrame::Area& a : areas) {
            ASSERT_TRUE(a.left >= 0 && a.left < a.right && a.right <= width);
            ASSERT_TRUE(a.top >= 0 && a.top < a.bottom && a.bottom <= height);
        }
        // The reverse needs no check here: with no areas, ExpectCovered fails at the first changed
        // pixel.
        if (was.pixels == now.pixels) {
            EXPECT_TRUE(areas.empty());
        }
        ExpectCovered(was, now, areas);
        // Compared at every trial, because a change missed once would stay stale in the copy.
        ASSERT_EQ(BytesOf(frame, width, height),
                  CanvasBytes(now.pixels, width, height, pitch, false));
    }
}

TEST(RgbaFrame, AnotherSizeOrLayoutIsAllNew) {
    Picture picture{8, 4, 8, false, std::vector<uint16_t>(32, 0x1234)};
    RgbaFrame frame;
    frame.Update(picture.View());
    EXPECT_TRUE(frame.Update(picture.View()).empty());
    // The stored pixels stay equal and only their meaning changes, so comparing them alone would
    // find nothing to convert.
    picture.rgb555 = true;
    std::span<const RgbaFrame::Area> areas = frame.Update(picture.View());
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], (RgbaFrame::Area{0, 0, 8, 4}));
    EXPECT_EQ(BytesOf(frame, 8, 4), CanvasBytes(picture.pixels, 8, 4, 8, true));
    // Both shapes hold 32 pixels, so the pixel count cannot tell them apart.
    picture = Picture{4, 8, 4, true, std::vector<uint16_t>(32, 0xFFFF)};
    areas = frame.Update(picture.View());
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0], (RgbaFrame::Area{0, 0, 4, 8}));
    EXPECT_EQ(BytesOf(frame, 4, 8), CanvasBytes(picture.pixels, 4, 8, 4, true));
}

// Rows of every width up to 80 that differ nowhere, in one pixel, or in a
// few, anywhere (at the ends and next to the block edges included).
TEST(RgbaFrame, ChangedColumnsMatchesThePlainSearch) {
    struct Rows {
        std::vector<uint16_t> was, now;
        bool operator==(const Rows&) const = default;
    };
    const auto make = [](std::mt19937& random, int trial) {
        const size_t width = size_t(trial % 81);
        Rows rows{std::vector<uint16_t>(width), {}};
        for (uint16_t& p : rows.was) p = uint16_t(random());
        rows.now = rows.was;
        // An empty row gets no changes, since the remainder by its width below would divide by
        // zero. The value XORed in is never zero, so a single change really alters its pixel.
        const int changes = width == 0 ? 0 : int(random() % 4);
        for (int c = 0; c < changes; ++c)
            rows.now[random() % width] ^= uint16_t(1 + random() % 0xFFFF);
        return rows;
    };
    const auto columns = [](auto search) {
        return [search](Rows& rows) {
            return search(rows.was.data(), rows.now.data(), int(rows.was.size()));
        };
    };
    ExpectSameAsScalar(7, 4000, make, columns(ChangedColumns), columns(scalar::ChangedColumns));
}

}  // namespace
