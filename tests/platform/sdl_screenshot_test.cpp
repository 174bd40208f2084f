// The screenshot's PNG writer against zlib's checksums and libpng's
// decoder, and the files it makes in the pictures folder.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <span>
#include <vector>

#include "io/checksum.h"
#include "platform/sdl/png_encoder.h"
#include "platform/sdl/screenshot.h"
#include "platform/win32/host.h"
#include "tests/support/files.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

// Lengths around Adler-32's reduction runs and the largest stored block;
// all 0xFF is its sums' worst case.
TEST(PngEncoder, ChecksumsAreZlibs) {
    for (const size_t size :
         {size_t(0), size_t(1), size_t(5552), size_t(5553), size_t(65536), size_t(1) << 20}) {
        const std::vector<uint8_t> bytes = RandomBytes(size, uint32_t(size));
        const std::vector<uint8_t> full(size, 0xFF);
        EXPECT_EQ(Crc32(bytes), crc32(0, bytes.data(), uInt(size))) << size;
        EXPECT_EQ(Adler32(bytes), adler32(1, bytes.data(), uInt(size))) << size;
        EXPECT_EQ(Adler32(full), adler32(1, full.data(), uInt(size))) << size;
    }
}

// Decoded by libpng as 8-bit RGB; empty when it refuses the file.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& file, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
    width = int(image.width);
    height = int(image.height);
    return rgb;
}

// One pixel; a row of just more than the largest stored block; a frame of
// many blocks; a tall, narrow picture.
TEST(PngEncoder, LibpngReadsBackEveryPixel) {
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{1, 1}, Size{640, 480}, Size{21845, 1}, Size{7, 3000}}) {
        const std::vector<uint8_t> rgb =
            RandomBytes(size_t(size.width) * size_t(size.height) * 3, uint32_t(size.width));
        int width = 0, height = 0;
        EXPECT_EQ(Decode(platform::EncodePng(size.width, size.height, rgb), width, height), rgb)
            << size.width << "x" << size.height;
        EXPECT_EQ(width, size.width);
        EXPECT_EQ(height, size.height);
    }
}

// Every 5-6-5 value's channels, widened by repeating their high bits.
TEST(Screenshot, ChannelsAreWidenedByBitReplication) {
    std::vector<uint16_t> pixels(65536);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(i);
    // Rows of 256 with 2 pixels of padding each.
    std::vector<uint16_t> padded;
    for (size_t row = 0; row < 256; ++row) {
        padded.insert(padded.end(), pixels.begin() + long(row * 256),
                      pixels.begin() + long(row * 256 + 256));
        padded.insert(padded.end(), {0xFFFF, 0xFFFF});
    }
    const platform::Frame frame{padded.data(), 256, 256, platform::rgb565Masks, 258};
    const std::vector<uint8_t> rgb = platform::FrameRgb(frame);
    ASSERT_EQ(rgb.size(), pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const unsigned r = i >> 11, g = i >> 5 & 63, b = i & 31;
        ASSERT_EQ(rgb[i * 3], (r << 3 | r >> 2)) << i;
        ASSERT_EQ(rgb[i * 3 + 1], (g << 2 | g >> 4)) << i;
        ASSERT_EQ(rgb[i * 3 + 2], (b << 3 | b >> 2)) << i;
    }
}

// Named by the time, numbered when that name is taken, never replacing a
// file, readable by others as the umask allows; a folder that cannot be
// made is an error that names it.
TEST(Screenshot, FilesAreNamedByTheTimeAndNeverReplaced) {
    namespace fs = std::filesystem;
    const std::string pictures = testing::TempDir() + "quarn_pictures_" + std::to_string(getpid());
    fs::remove_all(pictures);
    const std::string folder = pictures + "/quarn";
    std::vector<uint16_t> pixels(640 * 480, 0xF800);
    const platform::Frame frame{pixels.data(), 640, 480, platform::rgb565Masks, 640};
    const std::time_t when = 1800000000;  // 2027-01-15 08:00:00 UTC
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string first = platform::SaveScreenshot(folder, frame, when);
    EXPECT_EQ(first, folder + "/quarn-2027-01-15-080000.png");
    EXPECT_EQ(platform::SaveScreenshot(folder, frame, when),
              folder + "/quarn-2027-01-15-080000-2.png");
    EXPECT_EQ(platform::SaveScreenshot(folder, frame, when),
              folder + "/quarn-2027-01-15-080000-3.png");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3)
        << "no temporary file is left";
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = Decode(ReadFile(first), width, height);
    ASSERT_EQ(rgb.size(), 640u * 480u * 3u);
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3),
              (std::vector<uint8_t>{255, 0, 0}));
    struct stat status {};
    ASSERT_EQ(stat(first.c_str(), &status), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);

    std::ofstream(pictures + "/file") << "in the way";
    try {
        platform::SaveScreenshot(pictures + "/file/quarn", frame, when);
        ADD_FAILURE() << "saved under a file";
    } catch (const platform::ScreenshotError& error) {
        EXPECT_EQ(std::string(error.what()), pictures + "/file/quarn: Not a directory");
    }
    fs::remove_all(pictures);

    const auto folderFor = [](std::map<std::string, std::string> variables) {
        return platform::ScreenshotFolder([&](const char* name) {
            const auto found = variables.find(name);
            return found == variables.end() ? nullptr : found->second.c_str();
        });
    };
    EXPECT_EQ(folderFor({{"XDG_PICTURES_DIR", "/p"}, {"HOME", "/h"}}), "/p/quarn");
    EXPECT_EQ(folderFor({{"XDG_PICTURES_DIR", "p"}, {"HOME", "/h"}}), "/h/Pictures/quarn");
    EXPECT_EQ(folderFor({}), "");
}

}  // namespace
