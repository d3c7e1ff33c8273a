/*
 * Puts the reason a file could not be opened into words and writes it to a console.
 * describeOpenFailure picks the phrase, noteOpenFailure sets it behind the name, and
 * notePassedOver does so for each failure in a list, in the list's order.
 */
#include "platform/open_failure.h"

#include <string>

namespace brimlow {

std::string describeOpenFailure(const OpenFailure& failure) {
  using Reason = OpenFailure::Reason;
  // There is no default label: a reason without a case of its own, like None, ends at the return
  // below the switch. The phrases carry no full stop, since noteOpenFailure adds it.
  switch (failure.reason) {
    case Reason::None:
      break;
    case Reason::NoFile:
      return "no such file";
    case Reason::NoDirectory:
      // The detail is optional here: writeAside in replacement.cpp gives this reason without one.
      if (failure.detail.empty()) return "no such directory on the way";
      return "no such directory on the way (" + failure.detail + ")";
    case Reason::Denied:
      return "permission denied";
    case Reason::Directory:
      return "a directory stands there";
    case Reason::NoDrive:
      // The detail completes the variable's name, so "D" gives BRIMLOW_DRIVE_D.
      return "the drive letter has no BRIMLOW_DRIVE_" + failure.detail;
    case Reason::SameFile:
      // The detail names the file kept apart, not the one being opened.
      return "the same file as " + failure.detail;
    case Reason::SharedUntrusted:
      return "another user's link, FIFO or file in a shared directory";
    case Reason::SharedManyNames:
      return "a file with more than one name in a shared directory";
    case Reason::ManyNames:
      return "a file with more than one name";
    case Reason::UntrustedOnTheWay:
      return "another user's directory or link on the way: " + failure.detail;
    case Reason::AnotherUsersFile:
      return "another user's file";
    case Reason::PassedOver:
      return "another user's directory or link passed over: " + failure.detail;
    case Reason::PassedOverFile:
      return "another user's file passed over: " + failure.detail;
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
      // The host's own error text stands unchanged as the phrase; an empty one falls through to
      // the general wording.
      if (!failure.detail.empty()) return failure.detail;
      break;
  }
  return "the host gave no reason";
}

void noteOpenFailure(Console& console, std::string_view name,
                     const OpenFailure& failure) {
  // For the name "A.TXT" and Denied this builds "\r\nA.TXT: permission denied.\r\n", handed over
  // in a single write.
  std::string note = "\r\n";
  note += name;
  note += ": ";
  note += describeOpenFailure(failure);
  note += ".\r\n";
  console.write(note);
}

void FileSystem::notePassedOver(std::string_view dosName,
                                std::span<const OpenFailure> notes) {
  // With notes_ null the notes are dropped, and the caller is not told.
  if (!notes_) return;
  for (const OpenFailure& note : notes) noteOpenFailure(*notes_, dosName, note);
}

}  // namespace brimlow
