// BT.601, limited range, in the 8-bit integer form: each component is a sum
// of 8-bit R, G and B weighted in 256ths, rounded and offset. The one
// conversion to YCbCr of the project, for the Y4M planes and the pictures
// handed to the video encoders, so that a frame's colours come out the same
// in every capture.
//
// The integer form rather than the exact weights (65.481/255, ...): it is
// within one step of them everywhere, it is what sixteen pixels at a time
// compute in 16-bit lanes, and the 4:2:0 chroma of a flat 2x2 block is then
// the 4:4:4 chroma of its pixels.
#pragma once

#include <cstdint>

struct Bt601Weights {
    int16_t red, green, blue;  // in 256ths
    int16_t offset;            // added after rounding
};

inline constexpr Bt601Weights bt601Y{66, 129, 25, 16};
inline constexpr Bt601Weights bt601Cb{-38, -74, 112, 128};
inline constexpr Bt601Weights bt601Cr{112, -94, -18, 128};

// The weighted sum before rounding, from -28815 to 56865.
constexpr int32_t Bt601Sum(Bt601Weights w, int32_t r, int32_t g, int32_t b) {
    return w.red * r + w.green * g + w.blue * b;
}

// One pixel's component (the shift rounds down, also below zero).
constexpr uint8_t Bt601Component(Bt601Weights w, int32_t r, int32_t g, int32_t b) {
    return static_cast<uint8_t>(((Bt601Sum(w, r, g, b) + 128) >> 8) + w.offset);
}

// The component of four pixels averaged, from the sum of their Bt601Sums.
constexpr uint8_t Bt601Average4(Bt601Weights w, int32_t sumOfFour) {
    return static_cast<uint8_t>(((sumOfFour + 512) >> 10) + w.offset);
}
