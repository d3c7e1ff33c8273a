// Bytes as a failing comparison shows them plainly.
#ifndef BRIMLOW_TESTS_SUPPORT_PRINTABLE_H
#define BRIMLOW_TESTS_SUPPORT_PRINTABLE_H

#include <cstdio>
#include <string>
#include <string_view>

namespace brimlow::testing {

// Bytes outside printable ASCII, and the backslash, as \xNN, so that
// blanks, tabs, line ends and code page 437 bytes show as what they are.
inline std::string printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace brimlow::testing

#endif
