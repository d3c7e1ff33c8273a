// DOS names on hosts with slashes and case-sensitive names.
//
// The program keeps every file name in DOS form: backslashes (or slashes)
// between its parts and letters in any case, as the command line and the
// control file give them. A name starts in the current directory, at the
// root ("\BBS\USERS.BBS") or on a drive ("C:\QBBS\X", "c:QBBS"), which the
// host maps onto a directory or not at all: a drive letter is never taken
// for a directory named "C:". Each part is then found in the directory
// the part before it reached (platform/name_walk.h): as spelled where an
// entry is spelled so, else among the entries that match it with the
// ASCII letters folded, in byte order; with no match a part keeps its own
// spelling, so a file that is created is named as written.
#ifndef BRIMLOW_PLATFORM_DOS_NAME_H
#define BRIMLOW_PLATFORM_DOS_NAME_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow {

// The entries that the part `name` stands for among `entries`: the exact
// spelling first where there is one, then every other folded match in byte
// order (as unsigned bytes).
std::vector<std::string> matchingDosEntries(std::string_view name,
                                            const std::vector<std::string>& entries);

// The entry that the part `name` stands for among `entries` when each is
// taken as it is: the first of matchingDosEntries.
std::optional<std::string> matchDosComponent(
    std::string_view name, const std::vector<std::string>& entries);

// One part of a name: its text, and where it ends in the name as the run
// shows it (so that the name up to and including it can be shown).
struct DosPart {
  std::string text;
  std::size_t end = 0;
};

// Where a name starts, and its parts in order ("." and ".." among them, as
// written; empty parts left out).
struct DosParts {
  enum class Start { Current, Root, Drive };
  Start start = Start::Current;
  char drive = 0;  // with Start::Drive: its letter, in upper case
  std::vector<DosPart> parts;
};

DosParts splitDosName(std::string_view dosName);

// The host directory that a drive letter (given in upper case) stands for,
// or nothing when the drive is not mapped.
using DriveDirectory =
    std::function<std::optional<std::string>(char driveLetter)>;

}  // namespace brimlow

#endif
