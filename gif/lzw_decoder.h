// LZW image data of one GIF image: the minimum-code-size byte, then data
// sub-blocks carrying variable-width codes packed least-significant bit first.
//
// Accepts: minimum code sizes 0..11 (code widths up to 12 bits), streams with
// or without a leading clear code, deferred clear codes (a full table simply
// stops growing), data that ends early (every missing byte reads as 0, so the
// remaining pixels come out as index 0).
// Refuses (the image gets no pixels): a missing minimum-code-size byte, a
// minimum code size above 11, more than maxImagePixels pixels.
// Corrupt codes (an undefined table code, an over-long prefix chain, an end
// code before the row's last byte) only cut the current row short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "gif/lzw_format.h"

struct ImageDescriptor;  // gif/gif_file.h

// Decodes the image data at the start of `data` (the minimum-code-size byte)
// into image.pixels (width * height indices, display order; interlaced rows
// are put in place). Leaves image.pixels empty when the image is refused.
// Returns the bytes consumed, terminator included when it was present.
//
// The sub-blocks are joined a few kilobytes at a time (no copy of the whole
// data) and the codes read from them in stream order, each table entry
// remembered as where its string was written and its length, so a code's
// string is one copy from earlier output; an interlaced image is decoded in
// stream order and its rows put in place afterwards. A stream with a corrupt
// code or an early end code, whose rows are cut as lzw_row_decoder.h
// defines, is decoded by DecodeRows instead.
size_t DecodeImageData(std::span<const uint8_t> data, ImageDescriptor& image);
