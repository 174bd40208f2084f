// The checksums of zlib streams and PNG chunks, done here so that what
// needs them links no compression library.
#pragma once

#include <cstdint>
#include <span>

// CRC-32 as zip and PNG use it (reflected, polynomial 0xEDB88320); `crc`
// carries on from an earlier part.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// Adler-32 as zlib streams end with it.
uint32_t Adler32(std::span<const uint8_t> bytes);
