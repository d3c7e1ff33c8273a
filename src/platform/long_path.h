// Windows paths longer than the host's plain limit (MAX_PATH, 260
// characters with the NUL) are reached only in their long form: "\\?\"
// before a whole path with a drive ("\\?\C:\BBS\X"), "\\?\UNC\" in place
// of the two backslashes of a network path ("\\?\UNC\server\share\X").
// The long form is taken whenever a path, or the temporary file made
// beside it (platform/replacement.h), would not fit the plain limit. Pure
// text, so that every host can test it.
#ifndef BRIMLOW_PLATFORM_LONG_PATH_H
#define BRIMLOW_PLATFORM_LONG_PATH_H

#include <cstddef>
#include <string>
#include <string_view>

namespace brimlow {

// The longest plain Windows path, its NUL included.
inline constexpr std::size_t kLongestPlainPath = 260;

// The form of the whole path `fullPath` (one that GetFullPathName gave:
// backslashes, no "." or ".." parts) that the host opens. A path that fits
// the plain limit with room for a temporary name, one in long form or a
// device's ("\\.\NUL") stays as it stands; so does one without a drive or
// server, which has no long form.
std::string longPathForm(std::string_view fullPath);

// A long-form path as the host shows it in messages and compares it:
// without "\\?\" ("\\?\UNC\" back to "\\").
std::string plainPathForm(std::string_view path);

}  // namespace brimlow

#endif
