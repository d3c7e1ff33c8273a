/*
 * Turns a DOS name into a host path by rebuilding it from left to right. The start is settled
 * first, from a drive's directory or a leading slash. Each component is then checked under the
 * path built so far, so a corrected spelling decides where the next one is looked up. The
 * directories are seen only through the caller's view.
 */
#include "platform/dos_name.h"

#include <algorithm>

#include "platform/ascii.h"

namespace brimlow {

// An exact entry ends the search even after a folded match was kept: for "Users" among "USERS",
// "Users" the result is "Users". No match gives nothing.
std::optional<std::string> matchDosComponent(
    std::string_view name, const std::vector<std::string>& entries) {
  std::optional<std::string> best;
  for (const std::string& entry : entries) {
    if (entry == name) return entry;
    if (!equalsFoldingAscii(entry, name)) continue;
    // Byte order, as unsigned bytes, whatever the sign of char.
    if (!best || std::lexicographical_compare(
                     entry.begin(), entry.end(), best->begin(), best->end(),
                     [](char x, char y) {
                       return static_cast<unsigned char>(x) <
                              static_cast<unsigned char>(y);
                     })) {
      best = entry;
    }
  }
  return best;
}

namespace {

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The directory of a mapped drive as the start of a host path: with one
// slash at its end.
std::string driveRoot(std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  // back() needs a non-empty string, which the caller checks. "/srv/c//" becomes "/srv/c/", and
  // "/" stays as it is.
  if (directory.back() != '/') directory.push_back('/');
  return directory;
}

}  // namespace

std::optional<std::string> mapDosName(std::string_view dosName,
                                      const DirectoryView& view,
                                      const DriveDirectory& drives) {
  std::string path;
  if (dosName.size() >= 2 && isAsciiLetter(dosName[0]) && dosName[1] == ':') {
    std::optional<std::string> directory;
    if (drives) directory = drives(upperAscii(dosName[0]));
    if (!directory || directory->empty()) return std::nullopt;
    path = driveRoot(std::move(*directory));
    // The rest of the name is relative to the drive's directory, whether
    // it starts with a backslash ("C:\QBBS") or not ("C:QBBS").
    dosName.remove_prefix(2);
    while (!dosName.empty() && (dosName.front() == '\\' || dosName.front() == '/')) {
      dosName.remove_prefix(1);
    }
  }

  std::string slashed(dosName);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');

  std::size_t start = 0;
  if (path.empty() && !slashed.empty() && slashed.front() == '/') {
    path.push_back('/');
    start = 1;
  }
  // The bound includes size() so that an empty name or a trailing slash gives one last empty
  // component, which adds nothing: "A/" stays "A/".
  while (start <= slashed.size()) {
    std::size_t end = slashed.find('/', start);
    if (end == std::string::npos) end = slashed.size();
    std::string component = slashed.substr(start, end - start);
    const bool last = end == slashed.size();
    if (!component.empty()) {
      std::string directory = path.empty() ? "." : path;
      if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
      std::string candidate = path + component;
      // Only a component missing as spelled costs a directory listing. With "/qbbs" on the host,
      // "\QBBS\X" lists "/", takes "qbbs" and goes on below "/qbbs/".
      if (component != "." && component != ".." && !view.exists(candidate)) {
        if (auto match = matchDosComponent(component, view.list(directory))) {
          candidate = path + *match;
        }
      }
      path = candidate;
      if (!last) path += '/';
    } else if (!last && !path.empty() && path.back() != '/') {
      path += '/';
    }
    start = end + 1;
  }
  return path;
}

}  // namespace brimlow
