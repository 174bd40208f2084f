// frame_floor FRAMES OUT: the least a raw capture of FRAMES frames can do,
// one copy of a 640 x 480 16-bit frame out of a screen and one write of it
// to OUT a frame, so that capture_speed.sh prints its rows beside this one.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: frame_floor FRAMES OUT\n", stderr);
        return 2;
    }
    const long frames = std::atol(argv[1]);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        std::perror(argv[2]);
        return 1;
    }
    constexpr size_t frameBytes = 640 * 480 * sizeof(uint16_t);
    std::vector<uint8_t> screen(frameBytes, 1), frame(frameBytes);
    for (long f = 0; f < frames; ++f) {
        screen[static_cast<size_t>(f) % frameBytes] =
            static_cast<uint8_t>(f);  // a frame that changes
        std::memcpy(frame.data(), screen.data(), frameBytes);
        for (size_t done = 0; done < frameBytes;) {
            const ssize_t now = write(out, frame.data() + done, frameBytes - done);
            if (now < 0) {
                std::perror(argv[2]);
                return 1;
            }
            done += static_cast<size_t>(now);
        }
    }
    return close(out) == 0 ? 0 : 1;
}
