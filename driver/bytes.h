// Little-endian access to 64-bit words of the byte buffers: byte k of the
// buffer is bits 8k..8k+7 of the word on every machine, so code that handles
// eight characters or 64 pixels at a time gives the same bytes on big-endian
// targets (where a load or store swaps the bytes) as on little-endian ones.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace sixmaze {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed-endian targets are not supported");

inline uint64_t swap_bytes(uint64_t v) {
  v = (v & 0x00FF00FF00FF00FFu) << 8 | (v >> 8 & 0x00FF00FF00FF00FFu);
  v = (v & 0x0000FFFF0000FFFFu) << 16 | (v >> 16 & 0x0000FFFF0000FFFFu);
  return v << 32 | v >> 32;
}

inline uint64_t load_le64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return std::endian::native == std::endian::little ? word : swap_bytes(word);
}

inline void store_le64(uint8_t* p, uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = swap_bytes(word);
  std::memcpy(p, &word, sizeof word);
}

}  // namespace sixmaze
