/*
 * Converts Windows paths between the form the host opens and the form people read, judging by
 * prefix and length alone, so no call touches the disk.
 */
#include "platform/long_path.h"

#include "platform/replacement.h"

namespace brimlow {

namespace {

constexpr std::string_view kLongPrefix = "\\\\?\\";
constexpr std::string_view kLongNetworkPrefix = "\\\\?\\UNC\\";
constexpr std::string_view kDevicePrefix = "\\\\.\\";

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string longPathForm(std::string_view fullPath) {
  // Must come before the network test, since these prefixes also begin with two backslashes. The
  // strict comparison leaves a place for the NUL.
  if (fullPath.starts_with(kLongPrefix) || fullPath.starts_with(kDevicePrefix) ||
      fullPath.size() + kTemporaryNameRoom < kLongestPlainPath) {
    return std::string(fullPath);
  }
  if (fullPath.starts_with("\\\\")) {
    std::string path(kLongNetworkPrefix);
    path.append(fullPath.substr(2));
    return path;
  }
  if (fullPath.size() >= 3 && isLetter(fullPath[0]) && fullPath[1] == ':' &&
      fullPath[2] == '\\') {
    std::string path(kLongPrefix);
    path.append(fullPath);
    return path;
  }
  return std::string(fullPath);
}

std::string plainPathForm(std::string_view path) {
  // Tested first because it begins with kLongPrefix, whose removal alone would leave
  // "UNC\server\share".
  if (path.starts_with(kLongNetworkPrefix)) {
    return "\\\\" + std::string(path.substr(kLongNetworkPrefix.size()));
  }
  if (path.starts_with(kLongPrefix)) return std::string(path.substr(kLongPrefix.size()));
  return std::string(path);
}

}  // namespace brimlow
