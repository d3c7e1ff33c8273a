// The counts of the cells as text: right-aligned in the bulletins' fields
// ("%4u", "%5u" before the K), bare on the web page. Each writer puts a
// count for every cell of every row, so the common counts (below 1000) are
// copied from tables and the others written two digits at a time.
#ifndef BRIMLOW_BULLETIN_COUNT_TEXT_H
#define BRIMLOW_BULLETIN_COUNT_TEXT_H

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace brimlow {

// A statistic has at most ten decimal digits (4294967295).
inline constexpr std::size_t kMaxDigits = 10;

namespace count_text {

// 10 to the power of the index: kPowersOfTen[n] is the smallest number of
// more than n digits.
inline constexpr std::array<std::uint64_t, kMaxDigits + 1> kPowersOfTen = [] {
  std::array<std::uint64_t, kMaxDigits + 1> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// The two digits of each number from 0 to 99, "00" to "99".
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t n = 0; n < 100; ++n) {
    pairs[2 * n] = static_cast<char>('0' + n / 10);
    pairs[2 * n + 1] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

inline constexpr std::string_view kBlanks = "        ";
static_assert(kBlanks.size() >= 5, "the blanks cover the widest count's field");

// The numbers below 1000 right-aligned in four characters, "   0" to
// " 999".
inline constexpr std::size_t kSmallCounts = 1000;
inline constexpr std::array<char, 4 * kSmallCounts> kSmallCountTexts = [] {
  std::array<char, 4 * kSmallCounts> texts{};
  for (std::size_t n = 0; n < kSmallCounts; ++n) {
    char* text = texts.data() + 4 * n;
    text[0] = ' ';
    text[1] = n >= 100 ? static_cast<char>('0' + n / 100) : ' ';
    text[2] = n >= 10 ? static_cast<char>('0' + n / 10 % 10) : ' ';
    text[3] = static_cast<char>('0' + n % 10);
  }
  return texts;
}();

}  // namespace count_text

// Writes `value` in decimal at `out`, right-aligned in `width` characters
// (4 or 5) with blanks before it (a value of more digits takes as many as
// it has), and returns the end of what it wrote: a value below 1000 as
// its text from the table, any other the field's blanks at once, then the
// digits from the right, two at a time. Eight characters are written
// whatever the count: what follows the count is written after it.
inline char* putCount(char* out, std::uint32_t value, std::size_t width) {
  using namespace count_text;
  std::memcpy(out, kBlanks.data(), kBlanks.size());
  if (value < kSmallCounts) {
    std::memcpy(out + width - 4, kSmallCountTexts.data() + 4 * value, 4);
    return out + width;
  }
  std::size_t field = width;
  while (value >= kPowersOfTen[field]) ++field;
  char* const end = out + field;
  char* p = end;
  while (value >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs.data() + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs.data() + 2 * value, 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return end;
}

// Writes `value` in decimal at `out`, as many digits as it has, and
// returns their end; `out` has room for kMaxDigits characters.
inline char* putBareCount(char* out, std::uint32_t value) {
  using namespace count_text;
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  if (value < 100) {
    std::memcpy(out, kDigitPairs.data() + 2 * value, 2);
    return out + 2;
  }
  if (value < kSmallCounts) {
    std::memcpy(out, kSmallCountTexts.data() + 4 * value + 1, 3);
    return out + 3;
  }
  return std::to_chars(out, out + kMaxDigits, value).ptr;
}

}  // namespace brimlow

#endif
