// How a DOS name is found, part by part, on a host where other users may
// share a directory with the run (POSIX hosts; the tests' fake host).
//
// A name starts in its starting directory (the current one, the root or a
// drive's, platform/dos_name.h) and each part is found in the directory
// that the part before it reached, held open: the entry that is judged is
// the entry that is opened, and nothing is looked up by a path again.
// Symbolic links are followed by the walk itself, each part of a link's
// text found as spelled, at most kMostLinks of them in all.
//
// A directory is shared when it is sticky and writable by its group or by
// others (like /tmp, or a board that door programs and a DOS emulator
// share). There an entry is trusted when it belongs to the running user,
// to root or to the directory's owner: nobody else can take away or
// replace such an entry there. The rules, for every part of a name (the
// last included):
//
// - A directory or a link in a shared directory that no trusted owner has
//   is passed over: the next spelling that the part stands for is tried
//   (the exact spelling first, then the others that match it with the
//   ASCII letters folded, in byte order), each entry passed over noted
//   (OpenFailure::PassedOver) once the part is found. A part left with
//   nothing but such entries refuses the name (UntrustedOnTheWay).
// - At the last part, a file is judged by what the name is to the run
//   (NameUse): the user file may be any owner's, but a trusted owner's
//   spelling comes first; a file that steers the run must be a trusted
//   owner's; ProBoard's file beside the user file that file's owner's or a
//   trusted owner's. A file that fails its rule is passed over
//   (PassedOverFile), or refuses the name when nothing else is left
//   (SharedUntrusted, AnotherUsersFile).
// - A name that is written keeps the rules of platform/replacement.h at
//   its last part: an entry of no trusted owner there is passed over for
//   one that is, and where there is none the first spelling is left to
//   those rules, which refuse it as they always have.
//
// Outside shared directories nothing is passed over: the exact spelling
// wins, else the first folded match in byte order, as on every board.
#ifndef BRIMLOW_PLATFORM_NAME_WALK_H
#define BRIMLOW_PLATFORM_NAME_WALK_H

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_name.h"
#include "platform/file_system.h"
#include "platform/host_steps.h"

namespace brimlow {

// The most symbolic links followed on the way to one name.
inline constexpr int kMostLinks = 40;

// One of the run's other files that a file written whole must not be:
// which file it is, and its name as the run shows it.
struct KeptApartFile {
  FileIdentity identity;
  std::string name;
};

// What a name is to the run.
enum class NameUse {
  Records,       // the user file
  Steering,      // the control file, a history, a template
  Companion,     // USERSPB.BBS beside the user file
  WrittenWhole,  // a bulletin, the page, a template's target
  Scratch,       // an index file: never through a link at its name
};

struct NameRule {
  NameUse use = NameUse::Records;
  // Companion: the owner of the user file it goes with.
  std::uint64_t companionOwner = 0;
};

NameRule ruleOf(Input input, std::uint64_t companionOwner);

// True when `owner` may be trusted for an entry of the directory `holder`:
// anyone's where the directory is not shared; else the running user's,
// root's or the directory owner's.
bool trustedOwner(ReplacementSteps& host, const DirectoryLook& holder,
                  std::uint64_t owner);

// Where a name led.
struct WalkedName {
  // The directory that holds `entry`, held open; null when the name was
  // refused on the way.
  std::unique_ptr<HeldDirectory> directory;
  // The entry's spelling there, or the name's own last part where nothing
  // stands at it.
  std::string entry;
  // What stands at `entry`: never a link but where the rules leave one
  // for the caller to refuse.
  NameLook look;
  OpenFailure why;  // when `directory` is null
  // Refused because nothing but another user's entries stood at a part:
  // the first of them, which the name reaches all the same.
  std::optional<FileIdentity> refusedAt;
  // The notes of the entries passed over, in the order they were met.
  std::vector<OpenFailure> passedOver;
};

// The reason of a host step's failure; `missing` is what nothing at the
// name means for that step.
OpenFailure failureOf(ReplacementSteps& host, HostError error,
                      OpenFailure::Reason missing);

// Finds `dosName` by `rule`. A drive is looked up in `drives`; without it
// (or where it maps nothing) the name cannot be opened.
WalkedName walkName(ReplacementSteps& host, std::string_view dosName,
                    const NameRule& rule, const DriveDirectory& drives = {});

// The file that a walked input name reaches, opened for reading and judged
// as it was opened: a regular file, of an owner that the rule allows.
struct OpenedInput {
  std::unique_ptr<WritableHandle> file;  // null when refused
  FileFacts facts;
  OpenFailure why;
};
OpenedInput openWalkedInput(ReplacementSteps& host, WalkedName& name,
                            const NameRule& rule);

// Which file a walked name reaches; none where it reaches nothing. A name
// refused for another user's entry reaches that entry: something stands
// at the name, and it is none of the run's other files.
std::optional<FileIdentity> identityReached(const WalkedName& name);

// The files that the names `others` reach, as the user file is found, each
// with its name; a name that reaches nothing is left out.
std::vector<KeptApartFile> keptApartFiles(ReplacementSteps& host,
                                          std::span<const std::string> others,
                                          const DriveDirectory& drives = {});

// True when both names reach one existing file, each found as the user
// file is (identityReached).
bool reachSameFile(ReplacementSteps& host, std::string_view dosName,
                   std::string_view otherDosName, const DriveDirectory& drives = {});

}  // namespace brimlow

#endif
