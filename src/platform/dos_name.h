// DOS file names on hosts with slashes and case-sensitive names.
//
// The program keeps every file name in DOS form: backslashes between
// components and letters in any case, as the command line and the control
// file give them. When a file is opened the name is mapped onto the host:
// backslashes become slashes, and each component that does not exist as
// spelled is matched against its directory's entries with the ASCII letters
// folded. An exact spelling wins; among several folded matches the first in
// byte order wins; with no match the component keeps its own spelling, so a
// file that is created is named as written. A name with a drive letter
// ("C:") has a host path only where the host maps that drive onto a
// directory: it is never taken for a directory named "C:".
#ifndef BRIMLOW_PLATFORM_DOS_NAME_H
#define BRIMLOW_PLATFORM_DOS_NAME_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow {

// The entry that the component `name` stands for among `entries`: the exact
// spelling if present, else the first folded match in byte order.
std::optional<std::string> matchDosComponent(
    std::string_view name, const std::vector<std::string>& entries);

// What the mapping needs to know of the host's directories.
struct DirectoryView {
  // True when something (file, directory or link) exists at `path`.
  std::function<bool(const std::string& path)> exists;
  // The entry names of the directory at `path` ("." for the current one),
  // empty when it cannot be listed.
  std::function<std::vector<std::string>(const std::string& path)> list;
};

// The host directory that a drive letter (given in upper case) stands for,
// or nothing when the drive is not mapped.
using DriveDirectory =
    std::function<std::optional<std::string>(char driveLetter)>;

// The host path for `dosName`, found component by component. A name that
// starts with a mapped drive ("C:\QBBS\X", "c:QBBS") is looked up below the
// drive's directory, which is taken as it stands. Nothing for a name with a
// drive that `drives` does not map (or maps onto an empty name), and for
// any drive without `drives`.
std::optional<std::string> mapDosName(std::string_view dosName,
                                      const DirectoryView& view,
                                      const DriveDirectory& drives = {});

}  // namespace brimlow

#endif
