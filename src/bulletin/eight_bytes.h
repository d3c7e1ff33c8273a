// Text looked at eight bytes at a time, as the writers look at the names
// and the lines of every row. A word holds eight bytes of memory in the
// host's order; every test here looks at each byte alike, and only
// firstByte and lastByte ask which end of the word comes first in memory,
// so the results are the same on hosts of either byte order.
#ifndef BRIMLOW_BULLETIN_EIGHT_BYTES_H
#define BRIMLOW_BULLETIN_EIGHT_BYTES_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brimlow::eight_bytes {

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;
inline constexpr std::uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7Fu;

// The eight bytes at `p`.
inline std::uint64_t wordAt(const void* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// `byte` in each of the eight places.
constexpr std::uint64_t everyByte(unsigned char byte) { return kEveryByte * byte; }

// 0x80 in each byte of `word` that is 0, and 0 in every other byte.
constexpr std::uint64_t zeroBytes(std::uint64_t word) {
  return ~(((word & kLowSeven) + kLowSeven) | word | kLowSeven);
}

static_assert(std::endian::native == std::endian::big ||
                  std::endian::native == std::endian::little,
              "a host of either byte order");

// The place in memory, 0 to 7, of the first byte of `word` that is not 0;
// `word` is not 0.
inline std::size_t firstByte(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) {
    return static_cast<std::size_t>(std::countl_zero(word)) / 8;
  } else {
    return static_cast<std::size_t>(std::countr_zero(word)) / 8;
  }
}

// The place in memory, 0 to 7, of the last byte of `word` that is not 0;
// `word` is not 0.
inline std::size_t lastByte(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) {
    return 7 - static_cast<std::size_t>(std::countr_zero(word)) / 8;
  } else {
    return 7 - static_cast<std::size_t>(std::countl_zero(word)) / 8;
  }
}

// 0 in the first `k` places in memory (0 to 8) and all ones in the others:
// the mask that leaves out the places of a word read over bytes looked at
// already.
inline std::uint64_t placesFrom(std::size_t k) {
  static constexpr unsigned char kKept[16] = {0,    0,    0,    0,    0,    0,    0,    0,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return wordAt(kKept + 8 - k);
}

}  // namespace brimlow::eight_bytes

#endif
