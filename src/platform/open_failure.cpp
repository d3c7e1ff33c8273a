/*
 * Words a failed open for the user: describeOpenFailure maps the reason to a phrase, and
 * noteOpenFailure puts that phrase after the name and writes it to the console.
 */
#include "platform/open_failure.h"

#include <string>

namespace brimlow {

std::string describeOpenFailure(const OpenFailure& failure) {
  using Reason = OpenFailure::Reason;
  switch (failure.reason) {
    case Reason::None:
      break;
    case Reason::NoFile:
      return "no such file";
    case Reason::NoDirectory:
      return "no such directory on the way";
    case Reason::Denied:
      return "permission denied";
    case Reason::Directory:
      return "a directory stands there";
    case Reason::NoDrive:
      // With the detail "D" the phrase ends in BRIMLOW_DRIVE_D.
      return "the drive letter has no BRIMLOW_DRIVE_" + failure.detail;
    case Reason::SameFile:
      return "the same file as " + failure.detail;
    case Reason::SharedUntrusted:
      return "another user's link, FIFO or file in a shared directory";
    case Reason::SharedManyNames:
      return "a file with more than one name in a shared directory";
    case Reason::TooManyLinks:
      return "too many links";
    case Reason::NoReader:
      return "a FIFO without a reader";
    case Reason::HeldByAnotherRun:
      return "held by another run";
    case Reason::NotRegular:
      return "not a regular file";
    case Reason::LinkAtName:
      return "a link stands there";
    case Reason::Host:
      // Without a detail this leaves the switch, as None does, for the general phrase below.
      if (!failure.detail.empty()) return failure.detail;
      break;
  }
  return "the host gave no reason";
}

void noteOpenFailure(Console& console, std::string_view name,
                     const OpenFailure& failure) {
  // The line end in front starts the note on a fresh line even after unfinished output. The full
  // stop is added here, so the phrases above carry none: "X: permission denied."
  std::string note = "\r\n";
  note += name;
  note += ": ";
  note += describeOpenFailure(failure);
  note += ".\r\n";
  console.write(note);
}

}  // namespace brimlow
