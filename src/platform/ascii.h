// Letter case and white space of 8-bit text: only the ASCII letters a to z
// and A to Z have a case here; every other byte, code page 437 letters
// included, stands. Nothing here depends on a locale.
#ifndef BRIMLOW_PLATFORM_ASCII_H
#define BRIMLOW_PLATFORM_ASCII_H

#include <algorithm>
#include <string>
#include <string_view>

namespace brimlow {

constexpr char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperAscii(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return upperAscii(c); });
  return upper;
}

// The white space of the C locale: blank, tab, line feed, vertical tab,
// form feed and carriage return.
constexpr bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool equalsFoldingAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace brimlow

#endif
