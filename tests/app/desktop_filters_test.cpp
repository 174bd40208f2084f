// The desktop program's picture filters on screenshots of a 1920x1080 X
// screen, against each filter's definition computed here from the frame's
// background; the crt look's scanlines and brightness; the fallbacks when
// GL is missing or the picture is too small for it; and F12's PNG against
// the screen it was taken from.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "desktop_run.h"
#include "tests/support/files.h"

namespace {

using namespace std::chrono_literals;

constexpr Screen fullHd{1920, 1080};
constexpr Area fitArea{240, 0, 1440, 1080};      // 2.25 times the frame
constexpr Area integerArea{320, 60, 1280, 960};  // twice

// Where the output pixel's centre falls on the frame, per axis (frame
// pixels, 0 at the frame's edge), for an area `size` pixels long.
double Centre(int offset, int size, int frameSize) { return (offset + 0.5) * frameSize / size; }

// Sharp: blown up nearest neighbour by the whole factor at or above the
// area's, then linear from there; as the position linear filtering takes.
double SharpPosition(double at, int size, int frameSize) {
    const int factor = (size + frameSize - 1) / frameSize;
    const double blown = at * factor - 0.5;
    const double pixel = std::floor(blown);
    const double first = std::floor(pixel / factor), second = std::floor((pixel + 1) / factor);
    return first + 0.5 + (second - first) * (blown - pixel);
}

// The two frame pixels linear filtering blends at `position` and the
// weight of the second.
struct Taps {
    int first, second;
    double weight;
};
Taps Linear(double position, int frameSize) {
    const double t = position - 0.5;
    const int first = int(std::floor(t));
    return {std::clamp(first, 0, frameSize - 1), std::clamp(first + 1, 0, frameSize - 1),
            t - first};
}

using Positioner = std::function<double(int offset, int size, int frameSize)>;

struct Expected {
    Rgb colour;
    bool still;  // every frame pixel it comes from lies outside what moves
};

// The colour an output pixel of the area must have, blended from the
// background as the positions say.
Expected ExpectedAt(const Positioner& position, Area area, int x, int y) {
    const Taps h = Linear(position(x - area.x, area.w, screenWidth), screenWidth);
    const Taps v = Linear(position(y - area.y, area.h, screenHeight), screenHeight);
    const auto at = [&](int fx, int fy) { return Widened(Background().At(fx, fy)); };
    const Rgb a = at(h.first, v.first), b = at(h.second, v.first), c = at(h.first, v.second),
              d = at(h.second, v.second);
    const auto mix = [&](int p, int q, int r, int s) {
        const double top = p + (q - p) * h.weight, bottom = r + (s - r) * h.weight;
        return int(std::lround(top + (bottom - top) * v.weight));
    };
    const bool still = Still(h.first, v.first) && Still(h.second, v.second) &&
                       Still(h.first, v.second) && Still(h.second, v.first);
    return {{mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b)}, still};
}

// Output pixels of the area off by more than `tolerance` in a channel,
// among those that show only still parts of the frame; and every pixel
// outside the area must be black.
int FilterMismatches(const Shot& shot, Area area, const Positioner& position, int tolerance) {
    if (shot.rgb.empty()) return -1;
    int wrong = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t* p = shot.At(x, y);
            if (x < area.x || x >= area.x + area.w || y < area.y || y >= area.y + area.h) {
                wrong += p[0] != 0 || p[1] != 0 || p[2] != 0;
                continue;
            }
            const Expected e = ExpectedAt(position, area, x, y);
            if (!e.still) continue;
            wrong += std::abs(p[0] - e.colour.r) > tolerance ||
                     std::abs(p[1] - e.colour.g) > tolerance ||
                     std::abs(p[2] - e.colour.b) > tolerance;
        }
    return wrong;
}

struct FilterCase {
    const char* name;
    std::vector<std::string> arguments;
    Area area;
    Positioner position;
    int tolerance;  // GPU filtering rounds its weights
};

void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class DesktopFilters : public testing::TestWithParam<FilterCase> {};

TEST_P(DesktopFilters, EachFilterDrawsTheFrameByItsDefinition) {
    QUARN_NEEDS_XVFB();
    const FilterCase& c = GetParam();
    DesktopRun run(fullHd, c.arguments, {"SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(run.Started()) << "Xvfb or the program did not start";
    int wrong = -1;
    run.ShotWhen([&](const Shot& shot) {
        wrong = FilterMismatches(shot, c.area, c.position, c.tolerance);
        return wrong == 0;
    });
    EXPECT_EQ(wrong, 0);
    run.ExpectEscapeEnds();
    EXPECT_EQ(run.Intro().ErrorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Xvfb, DesktopFilters,
    testing::Values(
        // Exact: the 5-6-5 channels widened as the screenshot saves them.
        FilterCase{"NearestAtTwice",
                   {"--scale", "integer", "--filter", "nearest"},
                   integerArea,
                   [](int offset, int size, int frameSize) {
                       return std::floor(Centre(offset, size, frameSize)) + 0.5;
                   },
                   0},
        FilterCase{"SharpByDefault",
                   {},
                   fitArea,
                   [](int offset, int size, int frameSize) {
                       return SharpPosition(Centre(offset, size, frameSize), size, frameSize);
                   },
                   2},
        FilterCase{"Bilinear", {"--filter=bilinear"}, fitArea, Centre, 2}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// Luminance of the screenshot's pixels, by output row, over the part of the
// area that shows the still title (frame rows 0..130, columns 0..380).
std::vector<double> TitleRowLuminance(const Shot& shot, Area area) {
    const int rows = 130 * area.h / screenHeight, columns = 380 * area.w / screenWidth;
    std::vector<double> luminance(size_t(rows), 0.0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const uint8_t* p = shot.At(area.x + x, area.y + y);
            luminance[size_t(y)] += (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / columns;
        }
    return luminance;
}

// How much brighter the output rows through the frame rows' centres are
// than those between two frame rows: about 1 without scanlines.
double ScanlineContrast(const std::vector<double>& rows, Area area) {
    const double height = double(area.h) / screenHeight;
    double centres = 0, gaps = 0;
    for (int line = 1; (line + 2) * height < double(rows.size()); ++line) {
        centres += rows[size_t((line + 0.5) * height)];
        gaps += rows[size_t((line + 1) * height)];
    }
    return centres / gaps;
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return sum / double(values.size());
}

// The crt look against sharp on the same still part of the picture: rows
// of light and dark with the period of the scale factor, at the brightness
// of sharp within 10 %.
TEST(DesktopCrt, ScanlinesAtTheFactorsPeriodKeepTheBrightness) {
    QUARN_NEEDS_XVFB();
    std::vector<double> rows[2];
    const char* filters[] = {"sharp", "crt"};
    for (int i = 0; i < 2; ++i) {
        DesktopRun run(fullHd, {"--filter", filters[i]}, {"SDL_AUDIODRIVER=dummy"});
        ASSERT_TRUE(run.Started()) << "Xvfb or the program did not start";
        const Shot shot = run.ShotWhen([&](const Shot& s) {
            return Mean(TitleRowLuminance(s, fitArea)) > 10;  // the picture is up
        });
        rows[i] = TitleRowLuminance(shot, fitArea);
        run.ExpectEscapeEnds();
        EXPECT_EQ(run.Intro().ErrorOutput(), "") << filters[i];
    }
    EXPECT_LT(ScanlineContrast(rows[0], fitArea), 1.05) << "sharp has no scanlines";
    EXPECT_GT(ScanlineContrast(rows[1], fitArea), 1.25) << "crt has them";
    EXPECT_NEAR(Mean(rows[1]) / Mean(rows[0]), 1.0, 0.10) << "brightness";
}

// Where the crt look cannot be drawn the picture is sharp (or, on SDL's
// software renderer, nearest) and one line says why, once.
TEST(DesktopCrt, FallsBackWithOneNotice) {
    QUARN_NEEDS_XVFB();
    struct Case {
        const char* what;
        Screen screen;
        std::vector<std::string> environment;
        Area area;
        std::string notice;  // the start of the line
    };
    const Case cases[] = {
        {"no GL library",
         fullHd,
         {"SDL_OPENGL_LIBRARY=/nonexistent/libGL.so"},
         fitArea,
         "quarn: no OpenGL (Failed loading /nonexistent/libGL.so"},
        {"below twice the frame",
         {1366, 768},
         {},
         {171, 0, 1024, 768},
         "quarn: the crt filter needs the picture at twice 640x480 or more"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> environment = c.environment;
        environment.push_back("SDL_AUDIODRIVER=dummy");
        DesktopRun run(c.screen, {"--filter", "crt"}, environment);
        ASSERT_TRUE(run.Started()) << "Xvfb or the program did not start";
        run.ExpectPictureAt(c.area);
        run.ExpectEscapeEnds();
        const std::string errors = run.Intro().ErrorOutput();
        EXPECT_TRUE(errors.starts_with(c.notice)) << c.what << ": " << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.what << ": " << errors;
    }
}

// The PNG file's pixels, 8-bit RGB; empty when libpng refuses it.
Shot ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Shot shot;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return shot;
    image.format = PNG_FORMAT_RGB;
    shot.width = int(image.width);
    shot.height = int(image.height);
    shot.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr) == 0) shot.rgb.clear();
    return shot;
}

// Whether `name` is `pattern` with a digit for every '#'.
bool Fits(const std::string& name, const std::string& pattern) {
    return name.size() == pattern.size() &&
           std::equal(name.begin(), name.end(), pattern.begin(),
                      [](char n, char p) { return p == '#' ? n >= '0' && n <= '9' : n == p; });
}

// The screenshot's area at whole factor `factor`, one pixel of each block.
Shot Downscaled(const Shot& shot, Area area, int factor) {
    Shot small{area.w / factor, area.h / factor, {}};
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            const uint8_t* p = shot.At(area.x + x * factor, area.y + y * factor);
            small.rgb.insert(small.rgb.end(), p, p + 3);
        }
    return small;
}

// With the focus elsewhere the intro holds its picture still, so the
// screen shows the very frame F12 saves: the PNG is that frame, 640x480,
// in the pictures folder under the date and time, and stderr says where.
// F10 changes the filter and says so; neither key reaches the intro.
TEST(DesktopKeys, F12SavesTheFrameOnTheScreenAsPng) {
    QUARN_NEEDS_XVFB();
    const std::string pictures = ScratchPath("pictures-" + DesktopRun::Name());
    std::filesystem::remove_all(pictures);
    DesktopRun run(fullHd, {"--scale", "integer", "--filter", "nearest"},
                   {"SDL_AUDIODRIVER=dummy", "XDG_PICTURES_DIR=" + pictures});
    ASSERT_TRUE(run.Started()) << "Xvfb or the program did not start";
    run.ExpectPictureAt(integerArea);
    run.FocusAway();
    Shot still;
    run.ShotWhen([&](const Shot& shot) {
        const bool same = shot.rgb == still.rgb;
        still = shot;
        return same;
    });
    run.KeyToWindow("F12");
    const std::string folder = pictures + "/quarn";
    std::string saved;
    WaitUntil(
        [&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                if (entry.path().extension() == ".png") saved = entry.path().string();
            return !saved.empty();
        },
        10s, 100ms);
    ASSERT_FALSE(saved.empty()) << "no PNG in " << folder << ": " << run.Intro().ErrorOutput();
    EXPECT_TRUE(
        Fits(std::filesystem::path(saved).filename().string(), "quarn-####-##-##-######.png"))
        << saved;
    const Shot png = ReadPng(saved);
    ASSERT_EQ(png.width, screenWidth);
    ASSERT_EQ(png.height, screenHeight);
    EXPECT_TRUE(png.rgb == Downscaled(still, integerArea, 2).rgb) << "not the frame on the screen";
    EXPECT_TRUE(still.rgb == run.TakeShot().rgb) << "the picture moved";
    run.KeyToWindow("F10");
    run.KeyToWindow("Escape");
    EXPECT_EQ(run.Intro().WaitFor(10s), 0);
    EXPECT_EQ(run.Intro().ErrorOutput(), "quarn: saved " + saved + "\nquarn: filter sharp\n");
    std::filesystem::remove_all(pictures);
}

}  // namespace
