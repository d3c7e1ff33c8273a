#include "platform/dos_name.h"

#include <algorithm>

#include "platform/ascii.h"

namespace brimlow {

namespace {

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Byte order, as unsigned bytes, whatever the sign of char.
bool byteOrder(const std::string& x, const std::string& y) {
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                      [](char a, char b) {
                                        return static_cast<unsigned char>(a) <
                                               static_cast<unsigned char>(b);
                                      });
}

}  // namespace

std::vector<std::string> matchingDosEntries(std::string_view name,
                                            const std::vector<std::string>& entries) {
  std::vector<std::string> folded;
  bool exact = false;
  for (const std::string& entry : entries) {
    if (entry == name) {
      exact = true;
    } else if (equalsFoldingAscii(entry, name)) {
      folded.push_back(entry);
    }
  }
  std::sort(folded.begin(), folded.end(), byteOrder);
  if (exact) folded.insert(folded.begin(), std::string(name));
  return folded;
}

std::optional<std::string> matchDosComponent(
    std::string_view name, const std::vector<std::string>& entries) {
  std::vector<std::string> matches = matchingDosEntries(name, entries);
  if (matches.empty()) return std::nullopt;
  return std::move(matches.front());
}

DosParts splitDosName(std::string_view dosName) {
  DosParts split;
  std::size_t at = 0;
  if (dosName.size() >= 2 && isAsciiLetter(dosName[0]) && dosName[1] == ':') {
    split.start = DosParts::Start::Drive;
    split.drive = upperAscii(dosName[0]);
    // The rest of the name is relative to the drive's directory, whether
    // it starts with a backslash ("C:\QBBS") or not ("C:QBBS").
    at = 2;
  } else if (!dosName.empty() && isSeparator(dosName.front())) {
    split.start = DosParts::Start::Root;
  }
  while (at < dosName.size()) {
    while (at < dosName.size() && isSeparator(dosName[at])) ++at;
    std::size_t end = at;
    while (end < dosName.size() && !isSeparator(dosName[end])) ++end;
    if (end > at) split.parts.push_back({std::string(dosName.substr(at, end - at)), end});
    at = end;
  }
  return split;
}

}  // namespace brimlow
