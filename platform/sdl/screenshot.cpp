/*
 * Turns a frame into PNG bytes in memory, then puts them on disk in two stages. SaveScreenshot
 * writes a hidden temporary file in the target folder, and only once that is written and closed
 * does LinkUnderFreeName give it its visible name. Failures along the way become a ScreenshotError
 * through Fail, and the temporary name is removed on success and failure alike.
 */
#include "platform/sdl/screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "io/printable_text.h"
#include "pixels/rgb_table.h"
#include "platform/sdl/png_encoder.h"
#include "platform/win32/host.h"

namespace platform {
namespace {

constexpr int largestNumber = 1000;

std::string TimeName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char name[32];
    std::strftime(name, sizeof name, "quarn-%Y-%m-%d-%H%M%S", &local);
    return name;
}

// A write may take only part of the bytes, so it goes on from `done`, and one interrupted by a
// signal is tried again. On false, errno is still that of the failed write.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += size_t(wrote);
    }
    return true;
}

[[noreturn]] void Fail(const std::string& path, int error) {
    throw ScreenshotError(PrintableText(path) + ": " + std::strerror(error));
}

// The written file linked under the first free name, so none is replaced.
std::string LinkUnderFreeName(const std::string& temporary, const std::string& stem) {
    for (int number = 1; number <= largestNumber; ++number) {
        const std::string path = stem + (number == 1 ? "" : "-" + std::to_string(number)) + ".png";
        // link refuses a name that exists, so testing and taking the name are one step; only
        // EEXIST moves on to the next number.
        if (link(temporary.c_str(), path.c_str()) == 0) return path;
        if (errno != EEXIST) Fail(path, errno);
    }
    Fail(stem + ".png", EEXIST);
}

}  // namespace

std::string ScreenshotFolder(const Environment& environment) {
    return XdgPath(environment, "XDG_PICTURES_DIR", "/quarn", "/Pictures/quarn");
}

std::vector<uint8_t> FrameRgb(const Frame& frame) {
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(frame.width) * size_t(frame.height) * 3);
    const bool rgb555 = frame.masks.red == rgb555Masks.red;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            // The pitch counts pixels, not bytes, and may exceed the width.
            const uint32_t colour =
                PixelRgb(frame.pixels[size_t(y) * size_t(frame.pitch) + size_t(x)], rgb555);
            rgb.insert(rgb.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
        }
    return rgb;
}

std::string SaveScreenshot(const std::string& folder, const Frame& frame, std::time_t when) {
    if (folder.empty()) throw ScreenshotError("no pictures folder (HOME is not set)");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) Fail(folder, error.value());
    const std::vector<uint8_t> png = EncodePng(frame.width, frame.height, FrameRgb(frame));
    std::string temporary = folder + "/.quarn-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) Fail(folder, errno);
    // umask tells the old mask only by setting a new one, hence the second call; a mask of 022
    // gives 0644.
    const mode_t mask = umask(0);  // mkstemp's file is the owner's alone
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    const bool written = WriteAll(fd, png);
    // Kept now, since close and unlink may change errno.
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        unlink(temporary.c_str());
        Fail(temporary, written ? EIO : writeError);
    }
    try {
        std::string path = LinkUnderFreeName(temporary, folder + "/" + TimeName(when));
        unlink(temporary.c_str());
        return path;
    } catch (...) {
        unlink(temporary.c_str());
        throw;
    }
}

}  // namespace platform
