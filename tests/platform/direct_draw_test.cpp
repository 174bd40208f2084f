/*
 * Drives DirectDraw surfaces through their interfaces over a TestHost, which sets pitch padding,
 * pixel masks and start-up failures and records the frames presented. Display holds the window and
 * the started objects, and its Fill and Read move pixels through locks. The first tests use fixed
 * pictures for pitch, keys, refusals, locks, start-up, lifetimes and presents. Screens adds six
 * surfaces, each with a Picture as its model, and runs random operations on both so that a
 * presented frame can be compared with the model. Host settings have to be made before the objects
 * they are meant to affect are created.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "platform/api.h"
#include "tests/support/test_host.h"
#include "tiny_program.h"

namespace {

// The other pixel values in the keyed tests are small numbers, so none of them equals this key by
// accident.
constexpr uint16_t key = 0xF800;

// A window, the DirectDraw object in exclusive 640x480x16 mode, and the
// primary with its back buffer, as a program brings them up.
struct Display : testing::Test {
    TestHost host;
    HWND window = nullptr;
    LPDIRECTDRAW directDraw = nullptr;
    LPDIRECTDRAWSURFACE primary = nullptr;
    LPDIRECTDRAWSURFACE back = nullptr;

    static LRESULT CALLBACK Procedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        return DefWindowProcA(w, m, wp, lp);
    }

    // Makes only the window. Each test starts the display itself, because some must first set the
    // host's masks or failing step, or stop between two start-up steps.
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = "display test";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "display test", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                 nullptr, nullptr);
    }

    // The leading :: is needed: this member hides the free function of the same name. The pointers
    // it fills are the ones TearDown releases.
    HRESULT StartDisplay() { return ::StartDisplay(window, &directDraw, &primary, &back); }

    // The caller owns the surface and must release it, as TearDown knows only the primary and the
    // back buffer. A failure is reported with EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    LPDIRECTDRAWSURFACE Offscreen(DWORD width, DWORD height) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        LPDIRECTDRAWSURFACE surface = nullptr;
        EXPECT_EQ(directDraw->CreateSurface(&desc, &surface, nullptr), DD_OK);
        return surface;
    }

    // Writes width*height pixels through a lock, rows at the pitch it reports.
    static void Fill(LPDIRECTDRAWSURFACE surface, const std::vector<uint16_t>& pixels) {
        DDSURFACEDESC desc{};
        // Lock refuses a description whose size is not set, as the lock test below shows.
        desc.dwSize = sizeof desc;
        // A failed ASSERT leaves only Fill; the calling test goes on.
        ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        // The surface's own height and width set the loop, so `pixels` must hold at least that
        // many. The source steps by the width and the target by the pitch in bytes: at width 4 and
        // pitch 12, row 1 goes from pixel 4 to byte 12.
        for (size_t y = 0; y < desc.dwHeight; ++y) {
            std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + y * size_t(desc.lPitch),
                        pixels.data() + y * desc.dwWidth, desc.dwWidth * sizeof(uint16_t));
        }
        ASSERT_EQ(surface->Unlock(desc.lpSurface), DD_OK);
    }

    // The surface's pixels with the rows back to back.
    static std::vector<uint16_t> Read(LPDIRECTDRAWSURFACE surface) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        std::vector<uint16_t> pixels;
        for (size_t y = 0; y < desc.dwHeight; ++y) {
            // The pitch is in bytes, so the row's start is found on a byte pointer before it is
            // read as pixels.
            const auto* row = reinterpret_cast<const uint16_t*>(
                static_cast<const uint8_t*>(desc.lpSurface) + y * size_t(desc.lPitch));
            pixels.insert(pixels.end(), row, row + desc.dwWidth);
        }
        surface->Unlock(desc.lpSurface);
        return pixels;
    }

    // The null checks serve tests that stopped during start-up or released an object themselves
    // and cleared its pointer. The pointers are not cleared here, so code that calls this by hand
    // must do so, or the fixture's own call would release them a second time.
    void TearDown() override {
        if (back != nullptr) back->Release();
        if (primary != nullptr) primary->Release();
        if (directDraw != nullptr) directDraw->Release();
    }
};

// Values wrap at 16 bits: counted from 1, pixel 65535 holds 0 and pixel 65536 holds 1 again. In a
// full 640x480 picture a value therefore names its place only up to a multiple of 65536.
std::vector<uint16_t> Numbered(size_t count, uint16_t base = 1) {
    std::vector<uint16_t> pixels(count);
    for (size_t i = 0; i < count; ++i) pixels[i] = static_cast<uint16_t>(base + i);
    return pixels;
}

// Rows are width * 2 bytes apart, or more when the host pads them as some
// drivers do; a blit finds every pixel where the pitch put it.
TEST_F(Display, LockedSurfacesReportThePitchTheirRowsAreApartForEveryWidthUsed) {
    ASSERT_EQ(StartDisplay(), DD_OK);
    for (size_t padding : {0u, 2u, 64u}) {
        for (DWORD width : {244u, 320u, 640u, 56u}) {
            SCOPED_TRACE(::testing::Message() << "padding " << padding << ", width " << width);
            // Set before the surface is made, since its pitch is expected to include the padding:
            // width 56 with 64 bytes gives 56 * 2 + 64 = 176.
            host.pitchPadding = padding;
            const DWORD height = 7;
            LPDIRECTDRAWSURFACE surface = Offscreen(width, height);
            DDSURFACEDESC desc{};
            desc.dwSize = sizeof desc;
            ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
            EXPECT_EQ(desc.lPitch, LONG(width * 2 + padding));
            surface->Unlock(desc.lpSurface);

            // Row r, column c of the written data must arrive at (c, r): a blit
            // of pixel (c, r) alone to the back buffer's corner shows which.
            const std::vector<uint16_t> written = Numbered(size_t(width) * height);
            Fill(surface, written);
            // The first, an inner and the last row and column are enough to show a wrong pitch,
            // which shifts rows further the lower they are.
            for (LONG r : {0, 3, LONG(height) - 1}) {
                for (LONG c : {0, 1, LONG(width) - 1}) {
                    RECT one{c, r, c + 1, r + 1};
                    ASSERT_EQ(back->BltFast(0, 0, surface, &one, DDBLTFAST_WAIT), DD_OK);
                    // At width 244, pixel (1, 3) is number 3 * 244 + 1 = 733 and holds 734. The
                    // largest surface has 4480 pixels, so the values do not wrap and each names
                    // one place.
                    EXPECT_EQ(Read(back)[0], written[size_t(r) * width + size_t(c)])
                        << width << " " << c << "," << r;
                }
            }
            surface->Release();
        }
    }
}

TEST_F(Display, KeyedCopiesSkipKeyPixelsAndOpaqueCopiesDoNot) {
    ASSERT_EQ(StartDisplay(), DD_OK);
    LPDIRECTDRAWSURFACE source = Offscreen(4, 2);
    // Low and high ends are equal, so the key is a single value and not a range.
    DDCOLORKEY colourKey{key, key};
    ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &colourKey), DD_OK);
    // Larger than the source, so that the block placed at (1, 1) leaves the top row and the outer
    // columns as ground, where a stray write would show.
    LPDIRECTDRAWSURFACE target = Offscreen(6, 3);
    const std::vector<uint16_t> ground = Numbered(18, 100);

    struct Case {
        const char* name;
        std::vector<uint16_t> source;
        bool keyed;
        bool useBlt;
    };
    // Read as two rows of four, this has key pixels alone, at a row's end and at a row's start.
    const std::vector<uint16_t> mixed{1, key, 3, key, key, 6, key, 8};
    const std::vector<uint16_t> allKey(8, key);
    const Case cases[] = {
        {"keyed BltFast, mixed", mixed, true, false},
        {"keyed Blt, mixed", mixed, true, true},
        {"opaque BltFast, mixed", mixed, false, false},
        {"keyed BltFast, all key", allKey, true, false},
        {"opaque Blt, all key", allKey, false, true},
    };
    for (const Case& c : cases) {
        // Both surfaces are filled anew, as the target still holds the last case's result.
        Fill(target, ground);
        Fill(source, c.source);
        RECT all{0, 0, 4, 2};
        RECT to{1, 1, 5, 3};
        const HRESULT result =
            c.useBlt
                ? target->Blt(&to, source, &all, DDBLT_WAIT | (c.keyed ? DDBLT_KEYSRC : 0), nullptr)
                : target->BltFast(1, 1, source, &all,
                                  DDBLTFAST_WAIT | (c.keyed ? DDBLTFAST_SRCCOLORKEY : 0));
        ASSERT_EQ(result, DD_OK) << c.name;
        std::vector<uint16_t> expected = ground;
        for (size_t y = 0; y < 2; ++y) {
            for (size_t x = 0; x < 4; ++x) {
                const uint16_t pixel = c.source[y * 4 + x];
                // The last pixel, x = 3 and y = 1, holds 8 in the mixed source and lands at index
                // 2 * 6 + 4 = 16, where the ground held 116.
                if (!c.keyed || pixel != key) expected[(y + 1) * 6 + x + 1] = pixel;
            }
        }
        EXPECT_EQ(Read(target), expected) << c.name;
    }
    source->Release();
    target->Release();
}

TEST_F(Display, BlitsOutsideEitherSurfaceAreRefusedAndChangeNothing) {
    ASSERT_EQ(StartDisplay(), DD_OK);
    LPDIRECTDRAWSURFACE source = Offscreen(4, 4);
    LPDIRECTDRAWSURFACE target = Offscreen(8, 8);
    // One value everywhere, so a single read at the end shows whether any of the refused blits
    // wrote something else.
    Fill(target, std::vector<uint16_t>(64, 7));
    RECT whole{0, 0, 4, 4};
    RECT beyondSource{2, 2, 6, 6};
    RECT stretched{0, 0, 8, 8};
    // Columns 5 to 8 would be needed, but the last one is 7.
    EXPECT_EQ(target->BltFast(5, 0, source, &whole, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
    EXPECT_EQ(target->BltFast(0, 0, source, &beyondSource, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
    RECT inverted{3, 0, 1, 4};
    // The lowest int is written as a difference because 2147483648 does not fit an int. The width
    // of this rectangle overflows 32 signed bits, so the bounds have to be checked before any size
    // is taken from them.
    RECT extreme{-2147483647 - 1, 0, 2147483647, 4};
    EXPECT_EQ(target->BltFast(0, 0, source, &inverted, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
    EXPECT_EQ(target->Blt(&extreme, source, &extreme, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    // Each rectangle fits its own surface; only the sizes differ, 4x4 against 8x8. The result
    // therefore differs from that of a rectangle out of bounds.
    EXPECT_EQ(target->Blt(&stretched, source, &whole, DDBLT_WAIT, nullptr), DDERR_UNSUPPORTED);
    EXPECT_EQ(target->BltFast(0, 0, nullptr, &whole, DDBLTFAST_WAIT), DDERR_INVALIDPARAMS);
    // The source never had SetColorKey called, so a keyed blit has nothing to compare with.
    EXPECT_EQ(target->BltFast(0, 0, source, &whole, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY),
              DDERR_NOCOLORKEY);
    EXPECT_EQ(Read(target), std::vector<uint16_t>(64, 7));
    source->Release();
    target->Release();
}

TEST_F(Display, LocksAreExclusiveAndBlockBlits) {
    ASSERT_EQ(StartDisplay(), DD_OK);
    LPDIRECTDRAWSURFACE surface = Offscreen(4, 4);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    DDSURFACEDESC second{};
    second.dwSize = sizeof second;
    EXPECT_EQ(surface->Lock(nullptr, &second, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    // The locked surface is only the source here; the back buffer itself is not locked. A null
    // rectangle stands for the whole source.
    EXPECT_EQ(back->BltFast(0, 0, surface, nullptr, DDBLTFAST_WAIT), DDERR_SURFACEBUSY);
    EXPECT_EQ(surface->Unlock(desc.lpSurface), DD_OK);
    EXPECT_EQ(surface->Unlock(desc.lpSurface), DDERR_NOTLOCKED);
    // The surface is unlocked again by now, so the zero size is the only reason left to refuse.
    DDSURFACEDESC wrongSize{};
    EXPECT_EQ(surface->Lock(nullptr, &wrongSize, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);
    surface->Release();
}

TEST_F(Display, BlitToThePrimaryPresentsTheFrameInTheReportedLayout) {
    // Must come before StartDisplay, as the primary is expected to report the masks of the host it
    // was made on.
    host.masks = platform::rgb555Masks;
    ASSERT_EQ(StartDisplay(), DD_OK);
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    ASSERT_EQ(primary->GetPixelFormat(&format), DD_OK);
    EXPECT_EQ(format.dwRGBBitCount, 16u);
    EXPECT_EQ(format.dwRBitMask, 0x7C00u);
    EXPECT_EQ(format.dwGBitMask, 0x03E0u);
    EXPECT_EQ(format.dwBBitMask, 0x001Fu);

    const std::vector<uint16_t> picture = Numbered(640 * 480);
    Fill(back, picture);
    EXPECT_TRUE(host.frames.empty());  // drawing into the back buffer shows nothing
    RECT screen{0, 0, 640, 480};
    // A blit onto the primary is itself the present: no flip follows, and the host has the frame
    // at once.
    ASSERT_EQ(primary->BltFast(0, 0, back, &screen, DDBLTFAST_WAIT), DD_OK);
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_EQ(host.frames[0], picture);
}

TEST_F(Display, EachStartUpStepCanFailWithTheHostsResult) {
    using platform::DisplayStep;
    for (DisplayStep step :
         {DisplayStep::create, DisplayStep::cooperativeLevel, DisplayStep::displayMode,
          DisplayStep::primarySurface, DisplayStep::backBuffer}) {
        host.failingStep = step;
        // Each step gets its own code, the base plus the step's number, so a result from another
        // step or one fixed error would not match.
        host.failure = static_cast<HRESULT>(0x88760000u + static_cast<unsigned>(step));
        EXPECT_EQ(StartDisplay(), host.failure) << static_cast<int>(step);
        // Releases whatever the steps before the failing one had made. The pointers are then
        // cleared for the next round and for the fixture's own TearDown, while the window stays in
        // use throughout.
        TearDown();
        directDraw = nullptr;
        primary = back = nullptr;
    }
}

TEST_F(Display, ModeAndPrimaryNeedExclusiveModeFirst) {
    // Creates the object directly, because StartDisplay would run through all the steps at once.
    // The primary and the back buffer stay null, which TearDown allows for.
    ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
    EXPECT_EQ(directDraw->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(directDraw->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
              DDERR_INVALIDPARAMS);
    ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    EXPECT_EQ(directDraw->SetDisplayMode(640, 480, 8), DDERR_UNSUPPORTEDMODE);
}

TEST_F(Display, TheBackBufferOutlivesThePrimaryUntilItsOwnRelease) {
    ASSERT_EQ(StartDisplay(), DD_OK);
    // Release returns the references left, so the primary's count reaches zero although its back
    // buffer is still held. Clearing the pointer keeps TearDown from releasing it again.
    EXPECT_EQ(primary->Release(), 0u);
    primary = nullptr;
    Fill(back, Numbered(640 * 480));  // still usable: it holds its own reference
    EXPECT_EQ(back->Release(), 0u);
    back = nullptr;
}

// A present may give the screen the back buffer's memory and the back
// buffer the screen's: whatever is drawn and shown in between, the back
// buffer still reads as drawn, after the primary's release too.
TEST_F(Display, TheBackBufferReadsAsDrawnAfterPresentsAndThePrimarysRelease) {
    ASSERT_EQ(StartDisplay(), DD_OK);
    LPDIRECTDRAWSURFACE page = Offscreen(4, 2);
    Fill(page, Numbered(8, 500));
    // The model of the back buffer: every blit into it below is repeated here by hand.
    std::vector<uint16_t> drawn = Numbered(640 * 480);
    Fill(back, drawn);
    RECT all{0, 0, 4, 2};
    for (LONG frame = 0; frame < 3; ++frame) {
        host.frames.clear();
        ASSERT_EQ(primary->BltFast(0, 0, back, nullptr, DDBLTFAST_WAIT), DD_OK);
        ASSERT_EQ(host.frames.size(), 1u);
        EXPECT_EQ(host.frames[0], drawn) << "frame " << frame;
        // Each block overlaps the last by one pixel: frame 0 covers columns 10 to 13 and rows 20
        // and 21, frame 1 columns 13 to 16 and rows 21 and 22, so both meet at (13, 21).
        const LONG x = 10 + 3 * frame, y = 20 + frame;
        ASSERT_EQ(back->BltFast(DWORD(x), DWORD(y), page, &all, DDBLTFAST_WAIT), DD_OK);
        for (size_t i = 0; i < 8; ++i)
            drawn[size_t(y + LONG(i / 4)) * 640 + size_t(x) + i % 4] = uint16_t(500 + i);
    }
    EXPECT_EQ(Read(back), drawn);
    ASSERT_EQ(primary->BltFast(0, 0, back, nullptr, DDBLTFAST_WAIT), DD_OK);
    ASSERT_EQ(back->BltFast(600, 400, page, &all, DDBLTFAST_WAIT), DD_OK);
    for (size_t i = 0; i < 8; ++i) drawn[(400 + i / 4) * 640 + 600 + i % 4] = uint16_t(500 + i);
    // The primary is released straight after a present, when the two may just have traded memory.
    ASSERT_EQ(primary->BltFast(0, 0, back, nullptr, DDBLTFAST_WAIT), DD_OK);
    EXPECT_EQ(primary->Release(), 0u);
    primary = nullptr;
    EXPECT_EQ(Read(back), drawn);
    page->Release();
}

// A page keyed over its background on the back buffer at every frame, as
// the intro draws: each present shows the two blits' result, whatever
// changed between two frames (or nothing).
TEST_F(Display, APageOverItsBackgroundShowsWhatChangedBetweenFrames) {
    ASSERT_EQ(StartDisplay(), DD_OK);
    LPDIRECTDRAWSURFACE ground = Offscreen(4, 2), page = Offscreen(4, 2), other = Offscreen(4, 2);
    // What the ground and the page hold now. The lambdas below change surface and model together,
    // and the expected pixels are worked out from the models alone.
    std::vector<uint16_t> below, above;
    DDCOLORKEY colourKey{};
    const auto setKey = [&](uint16_t k) {
        colourKey = DDCOLORKEY{k, k};
        ASSERT_EQ(page->SetColorKey(DDCKEY_SRCBLT, &colourKey), DD_OK);
    };
    const auto fill = [](LPDIRECTDRAWSURFACE s, std::vector<uint16_t>& model,
                         std::vector<uint16_t> pixels) {
        model = pixels;
        Fill(s, pixels);
    };
    struct Case {
        const char* name;
        std::function<void()> between;
    };
    // Each action runs between the two frames of its case; the blits before and after it are the
    // same.
    const Case cases[] = {
        {"nothing", [] {}},
        {"the page",
         [&] {
             fill(page, above, {key, 21, key, 23, 24, key, key, 27});
         }},
        {"the background", [&] { fill(ground, below, Numbered(8, 40)); }},
        {"the page's key", [&] { setKey(3); }},
        {"part of the block",
         [&] {
             // Pixel (6, 3) lies inside the block. The models do not record this write, because
             // the second frame's background blit has to cover it again.
             RECT corner{0, 0, 1, 1};
             ASSERT_EQ(back->BltFast(6, 3, other, &corner, DDBLTFAST_WAIT), DD_OK);
         }},
    };
    Fill(other, std::vector<uint16_t>(8, 99));
    for (const Case& c : cases) {
        // Starts each case from the same state, key included, since the actions leave the surfaces
        // changed.
        fill(ground, below, Numbered(8, 100));
        fill(page, above, {1, key, 3, key, key, 6, key, 8});
        setKey(key);
        Fill(back, std::vector<uint16_t>(640 * 480, 0));
        for (int frame = 0; frame < 2; ++frame) {
            if (frame == 1) c.between();
            RECT all{0, 0, 4, 2};
            ASSERT_EQ(back->BltFast(5, 2, ground, &all, DDBLTFAST_WAIT), DD_OK);
            ASSERT_EQ(back->BltFast(5, 2, page, &all, DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY),
                      DD_OK);
            host.frames.clear();
            ASSERT_EQ(primary->BltFast(0, 0, back, nullptr, DDBLTFAST_WAIT), DD_OK);
            ASSERT_EQ(host.frames.size(), 1u);
            for (size_t i = 0; i < 8; ++i) {
                // The key is read from the last one set, so the case that changes it needs no rule
                // of its own.
                const uint16_t expected =
                    above[i] != colourKey.dwColorSpaceLowValue ? above[i] : below[i];
                EXPECT_EQ(host.frames[0][(2 + i / 4) * 640 + 5 + i % 4], expected)
                    << c.name << ", frame " << frame << ", pixel " << i;
            }
        }
    }
    ground->Release();
    page->Release();
    other->Release();
}

// The plain model of a surface: pixels row after row and its colour key.
struct Picture {
    LONG width, height;
    std::vector<uint16_t> pixels;
    // Empty until a key is set; a keyed copy needs one.
    std::optional<uint16_t> key;
    // Makes no bounds check: the callers keep x and y inside the picture.
    uint16_t& At(LONG x, LONG y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Every pixel of the block, staged first since a block may overlap itself.
void ModelCopy(Picture& to, LONG x, LONG y, Picture& from, const RECT& area, bool keyed) {
    // `to` and `from` may be the same picture, so the whole block is read before the first pixel
    // is written.
    std::vector<uint16_t> block;
    for (LONG r = area.top; r < area.bottom; ++r)
        for (LONG c = area.left; c < area.right; ++c) block.push_back(from.At(c, r));
    size_t i = 0;
    for (LONG r = area.top; r < area.bottom; ++r) {
        for (LONG c = area.left; c < area.right; ++c) {
            const uint16_t pixel = block[i++];
            // The key is looked at only for keyed copies, so an opaque one may come from a picture
            // without a key.
            if (!keyed || pixel != *from.key) to.At(x + c - area.left, y + r - area.top) = pixel;
        }
    }
}

// Two small displays and four surfaces beside them, each with its model:
// 0 and 5 are the primaries (1 is 0's back buffer), 2 and 3 are
// screen-sized, 4 larger. Random operations run on both sides.
struct Screens : Display {
    static constexpr LONG width = 12, height = 9;
    static constexpr size_t count = 6;
    std::mt19937 random;
    LPDIRECTDRAW secondDraw = nullptr;
    // Null at first, which tells Make that there is nothing to release yet.
    std::vector<LPDIRECTDRAWSURFACE> surfaces = std::vector<LPDIRECTDRAWSURFACE>(count);
    std::vector<Picture> model = std::vector<Picture>(count);

    // A number from 0 to n - 1, so n must be at least 1.
    LONG Below(LONG n) { return LONG(random() % unsigned(n)); }
    static bool IsPrimary(size_t i) { return i == 0 || i == 5; }

    // Each step runs only if the one before succeeded, and the first failure is what comes back.
    // The surface asked for is a primary with one back buffer attached.
    static HRESULT OpenSmall(HWND window, LPDIRECTDRAW* draw, LPDIRECTDRAWSURFACE* screen) {
        HRESULT result = DirectDrawCreate(nullptr, draw, nullptr);
        if (result == DD_OK)
            result = (*draw)->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        if (result == DD_OK) result = (*draw)->SetDisplayMode(width, height, 16);
        DDSURFACEDESC chain{};
        chain.dwSize = sizeof chain;
        chain.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        chain.dwBackBufferCount = 1;
        chain.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        if (result == DD_OK) result = (*draw)->CreateSurface(&chain, screen, nullptr);
        return result;
    }

    // Runs once per seed, after the last one's Stop. The padding is drawn again before each
    // display, 0, 2 or 4 bytes, so the two may differ in pitch and a copy between them cannot
    // assume equal rows.
    void Start(unsigned seed) {
        random.seed(seed);
        host.pitchPadding = size_t(Below(3)) * 2;
        ASSERT_EQ(OpenSmall(window, &directDraw, &primary), DD_OK);
        DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
        ASSERT_EQ(primary->GetAttachedSurface(&backCaps, &back), DD_OK);
        host.pitchPadding = size_t(Below(3)) * 2;
        ASSERT_EQ(OpenSmall(window, &secondDraw, &surfaces[5]), DD_OK);
        // Entries 0 and 1 only repeat the fixture's pointers, which TearDown releases; the vector
        // holds the references of the others.
        surfaces[0] = primary;
        surfaces[1] = back;
        for (size_t i = 0; i < count; ++i) Make(i);
    }

    // 2-4 are remade, with the host's padding chosen anew: a new surface
    // may take the address of the one just freed.
    void Make(size_t i) {
        const LONG w = i == 4 ? width + 3 : width, h = i == 4 ? height + 2 : height;
        if (i >= 2 && i <= 4) {
            if (surfaces[i] != nullptr) surfaces[i]->Release();
            host.pitchPadding = size_t(Below(3)) * 2;
            surfaces[i] = Offscreen(DWORD(w), DWORD(h));
        }
        // The model starts as zeros without a key, and nothing is written to the surface, so a new
        // surface is expected to read as zeros too.
        model[i] = Picture{w, h, std::vector<uint16_t>(size_t(w) * size_t(h)), {}};
        if (Below(2) == 0) {  // keys and pixels from a small set, so keys match often
            // The key is 0 to 3 and only its low value enters the model. Pixels written through
            // locks are 0 to 4, so a 4 is never a key.
            DDCOLORKEY colourKey{DWORD(Below(4)), 0};
            ASSERT_EQ(surfaces[i]->SetColorKey(DDCKEY_SRCBLT, &colourKey), DD_OK);
            model[i].key = uint16_t(colourKey.dwColorSpaceLowValue);
        }
    }

    // Half of them at most 3 by 3, so that few cover others.
    RECT RandomArea(const Picture& p) {
        // Never empty and never outside: in a picture 12 wide, left = 10 leaves a width of 1 or 2
        // whatever the limit.
        const LONG left = Below(p.width), top = Below(p.height);
        const LONG most = Below(2) ? 3 : std::max(p.width, p.height);
        return RECT{left, top, left + 1 + Below(std::min(most, p.width - left)),
                    top + 1 + Below(std::min(most, p.height - top))};
    }

    // All of a screen-sized surface onto a primary, in each way of asking,
    // or the screen-sized corner of the larger one.
    void PresentWhole(size_t to, size_t from) {
        RECT whole{0, 0, width, height};
        // Surface 4 is 15 by 11, so a null source would ask for more than the screen holds; for
        // the others null means the same as the full rectangle.
        RECT* source = from == 4 || Below(2) ? &whole : nullptr;
        const HRESULT result =
            Below(2) == 0 ? surfaces[to]->BltFast(0, 0, surfaces[from], source, DDBLTFAST_WAIT)
                          : surfaces[to]->Blt(Below(2) ? &whole : nullptr, surfaces[from], source,
                                              DDBLT_WAIT, nullptr);
        ASSERT_EQ(result, DD_OK);
        ModelCopy(model[to], 0, 0, model[from], whole, false);
    }

    // False when the block does not fit the target.
    bool BlitBlock(size_t to, size_t from) {
        const RECT area = RandomArea(model[from]);
        const LONG w = area.right - area.left, h = area.bottom - area.top;
        // Only a block from surface 4 can be too large, and nothing has been touched yet when this
        // returns.
        if (w > model[to].width || h > model[to].height) return false;
        const LONG x = Below(model[to].width - w + 1), y = Below(model[to].height - h + 1);
        // A key is needed first, as a keyed blit without one is refused. Source and target may be
        // the same surface, which puts overlapping blocks to the test as well.
        const bool keyed = model[from].key && Below(2) == 0;
        RECT source = area, target{x, y, x + w, y + h};
        const HRESULT result =
            Below(2) == 0
                ? surfaces[to]->BltFast(DWORD(x), DWORD(y), surfaces[from], &source,
                                        DDBLTFAST_WAIT | (keyed ? DDBLTFAST_SRCCOLORKEY : 0))
                : surfaces[to]->Blt(&target, surfaces[from], &source,
                                    DDBLT_WAIT | (keyed ? DDBLT_KEYSRC : 0), nullptr);
        EXPECT_EQ(result, DD_OK);
        ModelCopy(model[to], x, y, model[from], area, keyed);
        return true;
    }

    // A block copied and then a keyed one onto exactly the same place, as a
    // page goes over its background: half the time the same two blits as
    // the last such pair, with whatever ran in between (the second pair of
    // unchanged sources onto an untouched block changes nothing). False
    // when it cannot be done.
    struct Layers {
        // Numbers and not pointers, so a remembered pair can still be used after Make has replaced
        // one of its surfaces.
        size_t to, under, over;
        RECT underArea, overArea;
        LONG x, y;
    };
    std::optional<Layers> lastLayers;

    // Checked again for a repeated pair because a remade surface may have lost its key. Only the
    // right and bottom edges are compared; the left and top come from Below and are not negative.
    bool Fits(const Layers& l) {
        const auto fits = [&](const Picture& p, const RECT& a) {
            return a.right <= p.width && a.bottom <= p.height;
        };
        const LONG w = l.underArea.right - l.underArea.left;
        const LONG h = l.underArea.bottom - l.underArea.top;
        return model[l.over].key && fits(model[l.under], l.underArea) &&
               fits(model[l.over], l.overArea) &&
               fits(model[l.to], RECT{l.x, l.y, l.x + w, l.y + h});
    }

    std::optional<Layers> NewLayers(size_t to) {
        const size_t under = size_t(Below(count)), over = size_t(Below(count));
        const RECT area = RandomArea(model[under]);
        const LONG w = area.right - area.left, h = area.bottom - area.top;
        // The block has to fit the surface laid over it too, since both areas have the same size.
        if (w > model[to].width || h > model[to].height || w > model[over].width ||
            h > model[over].height)
            return std::nullopt;
        const LONG ox = Below(model[over].width - w + 1), oy = Below(model[over].height - h + 1);
        // Values in braces are evaluated from left to right, so the random draws keep their order
        // and a seed repeats its run.
        return Layers{to,
                      under,
                      over,
                      area,
                      RECT{ox, oy, ox + w, oy + h},
                      Below(model[to].width - w + 1),
                      Below(model[to].height - h + 1)};
    }

    bool BlitLayers(size_t to) {
        // A repeated pair keeps its own target and ignores `to`. A new one may still be turned
        // down by Fits, when its upper surface has no key.
        const std::optional<Layers> pair = lastLayers && Below(2) == 0 ? lastLayers : NewLayers(to);
        if (!pair || !Fits(*pair)) return false;
        lastLayers = pair;
        const Layers& l = *pair;
        RECT underArea = l.underArea, overArea = l.overArea;
        EXPECT_EQ(surfaces[l.to]->BltFast(DWORD(l.x), DWORD(l.y), surfaces[l.under], &underArea,
                                          DDBLTFAST_WAIT),
                  DD_OK);
        // Copied in the model before the second blit, because the upper surface may be the target
        // itself and then already contains the lower block.
        ModelCopy(model[l.to], l.x, l.y, model[l.under], underArea, false);
        EXPECT_EQ(surfaces[l.to]->BltFast(DWORD(l.x), DWORD(l.y), surfaces[l.over], &overArea,
                                          DDBLTFAST_WAIT | DDBLTFAST_SRCCOLORKEY),
                  DD_OK);
        ModelCopy(model[l.to], l.x, l.y, model[l.over], overArea, true);
        return true;
    }

    // A lock of all or part, and pixels written anywhere in the surface:
    // the pointer reaches every row.
    void WriteThroughLock(size_t i) {
        const bool part = Below(2) == 0;
        // All zero for a full lock, so that the step back below comes to nothing.
        RECT area = part ? RandomArea(model[i]) : RECT{0, 0, 0, 0};
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        ASSERT_EQ(surfaces[i]->Lock(part ? &area : nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        // A partial lock points at its area's first pixel, so this goes back to the surface's own.
        // With left 5, top 2 and a pitch of 28 that is 2 * 28 + 5 * 2 = 66 bytes.
        uint8_t* first = static_cast<uint8_t*>(desc.lpSurface) -
                         size_t(area.top) * size_t(desc.lPitch) -
                         size_t(area.left) * sizeof(uint16_t);
        // Up to three pixels, or none: a lock without any write has to be harmless too.
        for (LONG n = Below(4); n > 0; --n) {
            const LONG x = Below(model[i].width), y = Below(model[i].height);
            const auto pixel = uint16_t(Below(5));
            std::memcpy(first + size_t(y) * size_t(desc.lPitch) + size_t(x) * sizeof pixel, &pixel,
                        sizeof pixel);
            model[i].At(x, y) = pixel;
        }
        ASSERT_EQ(surfaces[i]->Unlock(desc.lpSurface), DD_OK);
    }

    void Stop() {
        // Starts at 2 because TearDown releases 0 and 1 through the fixture's pointers. Surfaces
        // go before the object that made them, and all pointers end up null, so neither the next
        // Start nor the last TearDown releases anything twice.
        for (size_t i = 2; i < count; ++i) surfaces[i]->Release();
        surfaces.assign(count, nullptr);
        secondDraw->Release();
        // The pair must not carry over, or a seed's run would depend on the one before it.
        lastLayers.reset();
        TearDown();
        directDraw = nullptr;
        primary = back = nullptr;
    }
};

// A present may copy only what changed since that screen last took the
// surface; whatever ran in between, each screen must show what copying all
// of it gives, at every present.
TEST_F(Screens, EveryPresentShowsWhatCopyingTheWholeSurfaceWouldAfterAnyWrites) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Start(seed);
        for (int step = 0; step < 400; ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            // Emptied first, so that the frames counted at the end belong to this step alone.
            host.frames.clear();
            // Odd seeds present often and write anywhere; even ones, as a
            // program does, present the back buffer on the first primary
            // now and then and leave the primaries alone otherwise, so many
            // areas pile up between presents.
            const bool often = seed % 2 == 1;
            // Of 44 choices, odd seeds give 16 to whole presents and 16 to blocks, even ones 1 and
            // 31; locks, layers and remakes get 4 each in both.
            const LONG choice = Below(44);
            const auto anyTarget = [&] {
                return often ? size_t(Below(count)) : size_t(1 + Below(4));
            };
            size_t shown = count;  // the primary presented by this step, if any
            if (choice < (often ? 16 : 1)) {
                const size_t to = often && Below(2) ? 5 : 0;
                const size_t from = often ? size_t(1 + Below(5)) : 1;
                // Happens only with surface 5, since surface 0 is never chosen as the source here.
                if (from == to) continue;
                PresentWhole(to, from);
                shown = to;
            } else if (choice < 32) {
                const size_t to = anyTarget(), from = size_t(Below(count));
                // A block onto a primary presents as well, but only if it fitted and was really
                // drawn.
                if (BlitBlock(to, from) && IsPrimary(to)) shown = to;
            } else if (choice < 36) {
                // No frame is expected even when this writes to a primary; the pixels have to
                // appear with the next present there.
                WriteThroughLock(anyTarget());
            } else if (choice < 40) {
                BlitLayers(size_t(1 + Below(4)));  // not onto a primary: each blit presents
            } else {
                Make(size_t(2 + Below(3)));
            }
            ASSERT_EQ(host.frames.size(), shown < count ? 1u : 0u);
            if (shown < count) {
                // The whole screen is compared even after a small block, so a pixel left stale
                // anywhere is found at the next present.
                ASSERT_EQ(host.frames[0], model[shown].pixels);
            }
        }
        Stop();
    }
}

}  // namespace
