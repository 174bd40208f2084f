// The keyed blits' kernels on random blocks: the eight-at-a-time forms must
// match the one-pixel forms everywhere, padding between rows included.
#include "platform/win32/blit_kernels.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

#include "tests/support/differential.h"

namespace {

using Kernel = void (*)(uint16_t*, size_t, const uint16_t*, size_t, size_t, size_t, uint16_t);

struct Block {
    size_t width, height, sourcePitch, destinationPitch;
    uint16_t key;
    std::vector<uint16_t> source, destination;
    bool operator==(const Block&) const = default;
    friend void PrintTo(const Block& b, std::ostream* out) {
        *out << b.width << "x" << b.height << " key " << b.key << ", destination "
             << testing::PrintToString(b.destination);
    }
};

// Widths around multiples of 8, padded pitches, and key pixels in runs and
// alone; a few values besides the key so equal neighbours are common too.
Block RandomBlock(std::mt19937& random) {
    Block b;
    b.width = random() % 40;
    b.height = 1 + random() % 4;
    b.sourcePitch = b.width + random() % 9;
    b.destinationPitch = b.width + random() % 9;
    b.key = static_cast<uint16_t>(random());
    b.source.resize(b.sourcePitch * b.height);
    b.destination.resize(b.destinationPitch * b.height);
    for (uint16_t& pixel : b.source)
        pixel = random() % 2 ? b.key : static_cast<uint16_t>(b.key ^ (1u << (random() % 16)));
    for (uint16_t& pixel : b.destination) pixel = static_cast<uint16_t>(random());
    return b;
}

// The kernel run on the block, in place.
auto Blit(Kernel kernel) {
    return [kernel](Block& b) {
        kernel(b.destination.data(), b.destinationPitch, b.source.data(), b.sourcePitch, b.width,
               b.height, b.key);
    };
}

TEST(BlitKernels, KeyedScalarKeepsTheDestinationWhereTheSourceIsTheKey) {
    const std::vector<uint16_t> source{1, 9, 3, 9, 9, 6, 9, 8, 9, 10, 5};
    std::vector<uint16_t> destination(11, 7);
    platform::scalar::CopyPixelsKeyed(destination.data(), 11, source.data(), 11, 11, 1, 9);
    EXPECT_EQ(destination, (std::vector<uint16_t>{1, 7, 3, 7, 7, 6, 7, 8, 7, 10, 5}));
}

TEST(BlitKernels, KeyedFormsAgreeOnRandomBlocks) {
    ExpectSameAsScalar(
        12, 2000, [](std::mt19937& random, int) { return RandomBlock(random); },
        Blit(&platform::CopyPixelsKeyed), Blit(&platform::scalar::CopyPixelsKeyed));
}

// Two blits in one pass against the same two one after the other, and its
// fast form against its plain one.
TEST(BlitKernels, LayeredIsACopyWithAKeyedBlitOverIt) {
    struct Layered {
        Block over;
        size_t underPitch;
        std::vector<uint16_t> under;
        bool operator==(const Layered&) const = default;
    };
    const auto make = [](std::mt19937& random, int) {
        Layered l{RandomBlock(random), 0, {}};
        l.underPitch = l.over.width + random() % 9;
        for (size_t i = 0; i < l.underPitch * l.over.height; ++i)
            l.under.push_back(static_cast<uint16_t>(random()));
        return l;
    };
    const auto layered = [](auto kernel) {
        return [kernel](Layered& l) {
            Block& b = l.over;
            kernel(b.destination.data(), b.destinationPitch,
                   platform::KeyedLayers{l.under.data(), l.underPitch, b.source.data(),
                                         b.sourcePitch, b.key},
                   b.width, b.height);
        };
    };
    const auto oneAfterTheOther = [](Layered& l) {
        Block& b = l.over;
        for (size_t row = 0; row < b.height; ++row)
            for (size_t column = 0; column < b.width; ++column)
                b.destination[row * b.destinationPitch + column] =
                    l.under[row * l.underPitch + column];
        const auto keyed = Blit(&platform::scalar::CopyPixelsKeyed);
        keyed(b);
    };
    ExpectSameAsScalar(13, 1000, make, layered(&platform::scalar::CopyPixelsLayered),
                       oneAfterTheOther);
    ExpectSameAsScalar(14, 2000, make, layered(&platform::CopyPixelsLayered),
                       layered(&platform::scalar::CopyPixelsLayered));
}

}  // namespace
