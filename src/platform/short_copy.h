// Copies of the few bytes that a record, a cell or a line takes, made
// without calling the C library: a copy of a size known only at run time
// is a call there, and a bulletin of many rows makes several for each row.
#ifndef BRIMLOW_PLATFORM_SHORT_COPY_H
#define BRIMLOW_PLATFORM_SHORT_COPY_H

#include <cstddef>
#include <cstring>

namespace brimlow {

// Copies `size` bytes from `from` to `to`, which do not overlap. Up to 32
// bytes are two copies of a fixed size that overlap each other; up to 256,
// copies of 32 bytes and one more that ends with the last byte (a compiler
// makes each copy of a fixed size a few moves); more, one call of memcpy.
inline void copyShort(void* to, const void* from, std::size_t size) {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  constexpr std::size_t kChunk = 32;
  constexpr std::size_t kLongest = 256;
  if (size > kLongest) {
    std::memcpy(out, in, size);
  } else if (size >= kChunk) {
    for (std::size_t at = 0; at + kChunk < size; at += kChunk) {
      std::memcpy(out + at, in + at, kChunk);
    }
    std::memcpy(out + size - kChunk, in + size - kChunk, kChunk);
  } else if (size >= 16) {
    std::memcpy(out, in, 16);
    std::memcpy(out + size - 16, in + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + size - 8, in + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + size - 4, in + size - 4, 4);
  } else {
    for (std::size_t i = 0; i < size; ++i) out[i] = in[i];
  }
}

}  // namespace brimlow

#endif
