/*
 * Paints the full-screen background picture as palette indices. DrawBackground lays down the sky
 * and then paints the emblem, the text panel, the warp frame and the title over it, so later parts
 * cover earlier ones. Shapes are described by coordinate tests such as InWindow and InFrame, which
 * the shading code probes at neighbouring pixels to find edges, and shadows are recomputed from
 * SkyAt rather than read back from the picture. Random details use fixed seeds, so the same
 * sources give the same picture.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/screen_layout.h"
#include "art/art.h"

namespace {

constexpr int width = screenWidth, height = screenHeight;

// The warp shows through the window; the overlay cut from the warp window
// must hold all of it, and the sprite flashes inside it.
struct Box {
    int left, top, right, bottom;  // inclusive
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};
// Both boxes are inclusive, which leaves a band of 8 pixels on each side: 387 to 394 on the left,
// 632 to 639 on the right.
constexpr Box frameOuter{387, 0, 639, 247};
constexpr Box window{395, 8, 631, 239};
constexpr int windowChamfer = 12;

// The text area and the bevelled frame around it.
constexpr Box textBox{textArea.left, textArea.top, textArea.Right() - 1, textArea.Bottom() - 1};
constexpr int panelBorder = 8;

// The corners are cut diagonally: dx + dy is the distance walked in from the nearest corner. On
// the top row, y = 8, the window therefore starts at x = 407 instead of 395.
bool InWindow(int x, int y) {
    if (!window.Contains(x, y)) return false;
    const int dx = std::min(x - window.left, window.right - x);
    const int dy = std::min(y - window.top, window.bottom - y);
    return dx + dy >= windowChamfer;
}

bool InFrame(int x, int y) { return frameOuter.Contains(x, y); }

// Covers the whole panel, glass included, as CastShadow needs the filled outline.
bool InPanelFrame(int x, int y) {
    return x >= textBox.left - panelBorder && x <= textBox.right + panelBorder &&
           y >= textBox.top - panelBorder && y <= textBox.bottom + panelBorder;
}

// Brightness of the sky: a glow behind the title, haze towards the bottom.
double SkyAt(int x, int y) {
    const double gx = (x - 190) / 260.0, gy = (y - 50) / 120.0;
    const double hy = y / double(height - 1);
    // The glow peaks at (190, 50) with about 0.62 in all. The cubed height keeps the haze low
    // down: it adds under 0.04 halfway and 0.3 on the last row, for about 0.42 there.
    return 0.12 + 0.5 * std::exp(-(gx * gx + gy * gy)) + 0.3 * hy * hy * hy;
}

void DrawSky(IndexedImage& picture, const Palette& palette) {
    const Ramp& backdrop = palette["backdrop"];
    const Ramp& glow = palette["glow"];
    for (int y = 0; y < height; ++y) {
        // Every other row a shade darker: the raster lines of an old monitor.
        const double line = (y & 1) ? 0.82 : 1.0;
        for (int x = 0; x < width; ++x)
            picture.At(x, y) = backdrop.Dithered(SkyAt(x, y) * line, x, y);
    }
    // The fixed seed makes the stars fall in the same places on every build. Adding or reordering
    // draws in the loop moves all the stars that follow.
    ArtRandom random(1999);
    for (int i = 0; i < 420; ++i) {
        const int x = int(random.Next() % width), y = int(random.Next() % height);
        const double bright = random.Unit();
        // Squaring favours dim stars: 0.5 gives 0.40, and the top of the range is 0.85.
        picture.At(x, y) = glow.At(0.25 + 0.6 * bright * bright);
        if (bright > 0.93) {  // the odd big star gets a cross
            const uint8_t arm = glow.At(0.45);
            // The arms of a star on the border fall outside the picture, hence Set here and At for
            // the centre.
            picture.Set(x - 1, y, arm);
            picture.Set(x + 1, y, arm);
            picture.Set(x, y - 1, arm);
            picture.Set(x, y + 1, arm);
            picture.At(x, y) = glow.At(1.0);
        }
    }
}

// A shadow cast down and to the right by `inside`, darkening the sky.
template <typename Inside>
void CastShadow(IndexedImage& picture, const Palette& palette, Inside inside, int offset) {
    const Ramp& backdrop = palette["backdrop"];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!inside(x, y) && inside(x - offset, y - offset))
                picture.At(x, y) = backdrop.At(SkyAt(x, y) * 0.3);
}

// Brushed steel: one random shade per row, so the streaks run across.
double SteelAt(int y, int top, int bottom) {
    // Seeding from the row number gives each pixel of a row the same shade without keeping a
    // table, however often and in whatever order it is asked for.
    ArtRandom random(uint32_t(7919 * (y + 1)));
    random.Next();
    const double along = double(y - top) / std::max(1, bottom - top);
    // The shade falls from 0.5 at the top to 0.32 at the bottom, and the row's own streak shifts
    // it by at most 0.035.
    return 0.5 - 0.18 * along + 0.07 * (random.Unit() - 0.5);
}

void DrawWarpFrame(IndexedImage& picture, const Palette& palette) {
    CastShadow(picture, palette, InFrame, 5);
    const Ramp& metal = palette["metal"];
    const uint8_t outline = palette["outline"].first;
    const uint8_t key = palette["window"].first;
    for (int y = frameOuter.top; y <= frameOuter.bottom; ++y) {
        for (int x = frameOuter.left; x <= frameOuter.right; ++x) {
            uint8_t& pixel = picture.At(x, y);
            if (InWindow(x, y)) {
                // The frame overlay is pasted with a colour key, so the window holds this one
                // index and no shading.
                pixel = key;
                continue;
            }
            double shade = SteelAt(y, frameOuter.top, frameOuter.bottom);
            // Both edges are two pixels thick. Points off the screen count as outside the frame,
            // so the sides flush with the screen get their edge too. The lit test comes first and
            // wins where the two edges meet.
            if (!InFrame(x - 1, y - 1) || !InFrame(x - 2, y - 2))
                shade = 0.9;  // lit outer edge
            else if (!InFrame(x + 1, y + 1) || !InFrame(x + 2, y + 2))
                shade = 0.2;  // shaded outer edge
            // The window is sunk into the frame: its lip is dark above and to
            // the left, lit below and to the right.
            for (int d = 3; d >= 1; --d) {
                if (InWindow(x + d, y + d))
                    shade = 0.12 + 0.05 * d;
                else if (InWindow(x - d, y - d))
                    shade = 0.85 - 0.08 * d;
            }
            // Pixels that touch the window directly become the outline, whatever shade the lip
            // gave them.
            const bool edge = InWindow(x + 1, y) || InWindow(x - 1, y) || InWindow(x, y + 1) ||
                              InWindow(x, y - 1);
            pixel = edge ? outline : metal.At(shade);
        }
    }
    // Rivets in the corners of the band.
    const int rivets[][2] = {{391, 4}, {635, 4},   {635, 243}, {391, 243},
                             {513, 4}, {513, 243}, {391, 124}, {635, 124}};
    for (const auto& r : rivets) {
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                const double d = std::hypot(dx, dy);
                if (d > 2.9) continue;
                // Beyond a radius of 2.2 is a dark rim. Inside it the light comes from the upper
                // left: (-1, -1) gives 0.85 and (1, 1) gives 0.25.
                const double light = d > 2.2 ? 0.1 : 0.55 - 0.15 * (dx + dy);
                picture.Set(r[0] + dx, r[1] + dy, metal.At(light));
            }
        }
    }
}

void DrawTextPanel(IndexedImage& picture, const Palette& palette) {
    CastShadow(picture, palette, InPanelFrame, 5);
    const Ramp& metal = palette["metal"];
    const Ramp& panel = palette["panel"];
    const Ramp& glow = palette["glow"];
    const uint8_t outline = palette["outline"].first;
    const int left = textBox.left - panelBorder, top = textBox.top - panelBorder;
    const int right = textBox.right + panelBorder, bottom = textBox.bottom + panelBorder;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            uint8_t& pixel = picture.At(x, y);
            if (textBox.Contains(x, y)) {
                // Dark glass with a faint sheen across it and the faintest
                // ruling of the character cells.
                const double u = double(x - textBox.left) / textArea.width,
                             v = double(y - textBox.top) / textArea.height;
                // The glass darkens from 0.32 at the top to 0.14 at the bottom; the sheen and the
                // ruling are added to that.
                double t = 0.32 - 0.18 * v;
                // The band is constant along a slanted line, so the sheen crosses the glass
                // diagonally.
                const double band = u * 0.8 + v - 0.55;
                if (band > 0 && band < 0.18) t += 0.08;
                // Cells are 16 by 16 pixels and counted from the corner of the text area; the last
                // column and row of each are lightened.
                const int cx = (x - textBox.left) & 15, cy = (y - textBox.top) & 15;
                if (cx == 15 || cy == 15) t += 0.1;
                pixel = panel.Dithered(t, x, y);
                continue;
            }
            // Distance to the nearest outer side, 0 to 7 across the border. The tests below build
            // the bevel from it, and 7, the ring touching the glass, ends up as outline.
            const int fromOuter = std::min({x - left, y - top, right - x, bottom - y});
            double shade = SteelAt(y, top, bottom);
            if (fromOuter < 2)
                shade =
                    (x - left < 2 || y - top < 2) && !(right - x < 2 || bottom - y < 2) ? 0.9 : 0.2;
            if (fromOuter == 3) shade = 0.18;  // groove
            if (fromOuter == 4) shade = 0.75;
            if (fromOuter >= 6) shade = (x < textBox.left || y < textBox.top) ? 0.14 : 0.8;
            pixel = fromOuter == panelBorder - 1 ? outline : metal.At(shade);
        }
    }
    // Cyan corner marks on the glass edge.
    for (int i = 0; i < 14; ++i) {
        // The marks fade along their 14 pixels, from 0.75 at the corner to 0.36. Only the top-left
        // and bottom-right corners have them.
        const uint8_t mark = glow.At(0.75 - i * 0.03);
        picture.At(textBox.left + i, textBox.top) = mark;
        picture.At(textBox.left, textBox.top + i) = mark;
        picture.At(textBox.right - i, textBox.bottom) = mark;
        picture.At(textBox.right, textBox.bottom - i) = mark;
    }
}

// Letters with a ramp down their height, lit and shaded edges, a dark
// outline and a shadow on the sky.
void DrawLogoText(IndexedImage& picture, const Palette& palette, const Mask& mask, int left,
                  int top, const Ramp& ramp, int outlineWidth) {
    const uint8_t outline = palette["outline"].first;
    const uint8_t light = palette["chromeLight"].first;
    const uint8_t deep = palette["chromeDeep"].first;
    const Ramp& backdrop = palette["backdrop"];
    // Finds the first and last rows that hold strokes, so that the ramp spans the letters and not
    // the empty rows of their cells. For an empty mask the values stay crossed, but no pixel then
    // uses them.
    int first = mask.height, last = 0;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.At(x, y)) first = std::min(first, y), last = std::max(last, y);
    const int shadow = outlineWidth + 3;
    // Starts outside the mask, at negative coordinates, to leave room for the outline; Mask::At
    // answers "no" there.
    for (int y = -outlineWidth; y < mask.height + shadow; ++y) {
        for (int x = -outlineWidth; x < mask.width + shadow; ++x) {
            const int px = left + x, py = top + y;
            if (!picture.Contains(px, py)) continue;
            if (mask.At(x, y)) {
                uint8_t value = ramp.At(double(y - first) / std::max(1, last - first));
                // A letter pixel with nothing to its upper left is a lit edge. This test comes
                // first, so a stroke one pixel thick comes out light.
                if (!mask.At(x - 1, y - 1))
                    value = light;
                else if (!mask.At(x + 1, y + 1))
                    value = deep;
                picture.At(px, py) = value;
            } else if (mask.Near(x, y, outlineWidth)) {
                picture.At(px, py) = outline;
            } else if (mask.Near(x - shadow, y - shadow, outlineWidth)) {
                picture.At(px, py) = backdrop.At(SkyAt(px, py) * 0.25);
            }
        }
    }
}

// Small lettering in the font's own shapes and colours.
void DrawLabel(IndexedImage& picture, const FontShapes& font, const Palette& palette,
               std::string_view text, int left, int top) {
    const Mask mask = TextMask(font, text, 1.0, 1.0);
    const Ramp& label = palette["label"];
    const uint8_t outline = palette["outline"].first;
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            if (mask.At(x, y))
                picture.Set(left + x, top + y,
                            uint8_t(label.first + std::clamp(y - 1, 0, label.count - 1)));
            else if (mask.Near(x, y, 1))
                picture.Set(left + x, top + y, outline);
        }
    }
}

// The glint, shrunk by `scale`, where it is bright enough to show.
void DrawSparkle(IndexedImage& picture, const Palette& palette, int cx, int cy, double scale) {
    const Ramp& glow = palette["glow"];
    // The full-size glint reaches 31 pixels from its centre. At scale 0.55 that is 17, plus one
    // for the fraction dropped.
    const int reach = int(31 * scale) + 1;
    for (int y = -reach; y <= reach; ++y)
        for (int x = -reach; x <= reach; ++x) {
            // Dividing by the scale maps each pixel back to the full-size glint, so one function
            // serves every size.
            const double value = GlintAt(x / scale, y / scale);
            if (value >= 0.3) picture.Set(cx + x, cy + y, glow.At(0.55 + value * 0.4));
        }
}

void DrawTitle(IndexedImage& picture, const FontShapes& font, const Palette& palette) {
    DrawLogoText(picture, palette, TextMask(font, "ZORVAN", 3.8, 4.6), 8, 6, palette["chrome"], 2);
    DrawLogoText(picture, palette, TextMask(font, "1999", 2.0, 2.0), 254, 84, palette["gold"], 2);
    DrawSparkle(picture, palette, 22, 13, 0.55);
    DrawSparkle(picture, palette, 300, 63, 0.4);
    DrawSparkle(picture, palette, 372, 88, 0.35);
    DrawLabel(picture, font, palette, "CODENAME: QUARN", 12, 94);
    // A thin line of light under the title.
    const Ramp& glow = palette["glow"];
    for (int x = 14; x < 376; ++x) {
        // The fade is 1 at x = 195 and still just above 0 at both ends, 14 and 375. The second row
        // appears only where it exceeds 0.5, which thickens the middle of the line.
        const double fade = 1.0 - std::abs(x - 195) / 185.0;
        picture.At(x, 122) = glow.At(0.3 + 0.6 * fade);
        if (fade > 0.5) picture.At(x, 121) = glow.At(0.2 + 0.4 * fade);
    }
}

// Lower right: a sweeping scanner of rings and ticks.
void DrawEmblem(IndexedImage& picture, const FontShapes& font, const Palette& palette) {
    const Ramp& glow = palette["glow"];
    const Ramp& metal = palette["metal"];
    // The centre lies between pixels, so the cross hairs, drawn within 0.6 of it, come out two
    // pixels wide.
    constexpr double cx = 494.5, cy = 360.5;
    constexpr double pi = std::numbers::pi;
    for (int y = 256; y < 474; ++y) {
        for (int x = 356; x < 636; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double r = std::hypot(dx, dy);
            double angle = std::atan2(dy, dx);  // -pi..pi, 0 pointing right
            if (angle < 0) angle += 2 * pi;
            uint8_t& pixel = picture.At(x, y);
            // Everything outside the scope keeps its sky. Inside, the tests run in painting order,
            // so rings cover the sweep and the cross hairs cover both.
            if (r > 104) continue;
            // The sweep: a wedge fading behind its leading edge.
            const double lead = 2 * pi * 0.87;
            // The angle from this pixel to the leading edge, brought into 0 to 2 pi. Screen y
            // points down, so angles grow clockwise.
            double behind = lead - angle;
            if (behind < 0) behind += 2 * pi;
            if (r < 88 && behind < 1.1)
                pixel = glow.Dithered(0.05 + 0.3 * (1 - behind / 1.1) * (r / 88), x, y);
            if (r < 88 && behind < 0.02) pixel = glow.At(0.95);
            if (std::abs(r - 100) < 0.8) pixel = glow.At(0.55);
            if (std::abs(r - 88) < 0.7) pixel = glow.At(0.7);
            if (std::abs(r - 62) < 0.6) pixel = glow.At(0.45);
            if (std::abs(r - 36) < 0.6) pixel = glow.At(0.35);
            // Ticks every 10 degrees between the two outer rings, longer every 30.
            const double ticks = angle / (2 * pi) * 36;
            const double near = std::abs(ticks - std::round(ticks));
            const bool major = int(std::lround(ticks)) % 3 == 0;
            // The first product turns the angular distance into pixels along the arc, which keeps
            // the ticks equally thick at each radius.
            if (near * r * 2 * pi / 36 < 0.8 && r > (major ? 89 : 93) && r < 99)
                pixel = glow.At(major ? 0.8 : 0.5);
            // A dashed steel ring.
            if (r > 70 && r < 76 && std::fmod(angle / (2 * pi) * 24, 1.0) < 0.62)
                pixel = metal.At(0.3 + 0.4 * (1 - (dy + dx) / 150.0));
            if (std::abs(dx) < 0.6 && r < 104) pixel = glow.At(0.3);
            if (std::abs(dy) < 0.6 && r < 104) pixel = glow.At(0.3);
        }
    }
    // Blips on the scope.
    const int blips[][2] = {{446, 318}, {530, 402}, {470, 392}, {548, 330}};
    for (const auto& b : blips)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                picture.At(b[0] + dx, b[1] + dy) = glow.At(dx == 0 && dy == 0 ? 1.0 : 0.7);
    // The lettering comes after the scope so that it lies on top of it.
    DrawLabel(picture, font, palette, "QUARN", 552, 454);
    DrawLogoText(picture, palette, TextMask(font, "Z", 3.0, 3.0), 473, 338, palette["gold"], 2);
}

}  // namespace

IndexedImage DrawBackground(const FontShapes& font, const Palette& palette) {
    IndexedImage picture(width, height);
    // The sky writes every pixel, so it has to come first.
    DrawSky(picture, palette);
    DrawEmblem(picture, font, palette);
    DrawTextPanel(picture, palette);
    DrawWarpFrame(picture, palette);
    DrawTitle(picture, font, palette);
    return picture;
}
