// How the program opens the files it writes, the same on every host: a
// file written from its start (a bulletin), which takes the place of the
// old one whole, and a scratch file (an index file), which the run holds
// for itself. Each works on the entry that its name led to, in the
// directory that holds it, held open (platform/name_walk.h on POSIX hosts;
// on Windows the host's own resolution of the path, nameAtHostPath).
//
// A file written whole:
//
// The rules, in the order they are applied:
//
// 1. Symbolic links at the name are followed, at most kMostLinks of them,
//    a relative one from the directory that holds it. In a shared
//    directory (sticky, and writable by its group or by others) a link is
//    followed only when it belongs to the running user, to root or to the
//    directory's owner, as the kernel's protected-symlinks rule has it
//    (whatever that rule is set to); each link of a chain is judged in its
//    own directory. A refused link, a longer chain or a loop cannot be
//    opened.
// 2. Where the name (or the link) leads to a directory, the file cannot be
//    opened. A device or a FIFO is written where it is, in sequence. In a
//    shared directory only a device or FIFO of the running user, of root
//    or of the directory's owner is used (the kernel's protected-FIFOs
//    rule, whatever it is set to), and only a regular file of theirs that
//    has no other name (another user's hard link to a file of the running
//    user's would have that file written): anything else cannot be
//    opened, and nothing of it changes. The file written in place is
//    judged again as it was opened.
//    Where the file reached is one of the run's other files (the caller
//    names them), it cannot be opened: checked on what this resolution
//    reached, so that a link changed meanwhile cannot redirect the write.
// 3. An existing regular file must be writable by the running user, which
//    is found without opening it, so that no reader holding a lease on it is
//    disturbed.
// 4. Leftover temporary files beside it, of the forms the program makes,
//    that belong to the running user and that no live run holds are
//    removed.
// 5. The new contents are written to a temporary file beside it,
//    "<name>.brimlow-<process>-<16 hex digits>.tmp" (on a host whose
//    names have a length limit, <name> cut short as far as the limit
//    needs), created exclusively,
//    readable and writable by its owner only, locked at once and checked to
//    be still at its name; a name that is taken is tried again with another
//    random part, up to kTemporaryTries names. A lock or a check that fails
//    is a write failure.
// 6. When the file is closed, the temporary file is flushed to the disk,
//    given the old file's looks (permission bits and owner, or file
//    attributes; those of a new file when there was none) and moved over
//    the name while it is still open and locked, so that no other run can
//    take it for a leftover; then it is closed and the directory is
//    flushed. A move refused because another process has the file open is
//    tried again every kMoveRetryMilliseconds for up to kMoveRetries
//    times; then the new contents are copied into the old file in place.
//    A directory flush that fails (other than on a file system that cannot
//    flush a directory) is a write failure with the new file in its place:
//    the one write failure that leaves it.
// 7. Only where the directory refuses a new file (no permission) and the
//    old file may be written is the old file emptied and written in place.
//    Any other failure to make, lock, check, write, flush or move the
//    temporary file is a write failure. Every failure once the temporary
//    file exists removes it (a failure of the caller's own, such as a read
//    error of what it writes, included) and the name keeps what it held.
//    A directory on the way that does not exist is an open failure.
//
// A scratch file is opened for reading and writing, created when missing,
// never through a link and only when it is a regular file with one name
// (a second name anywhere may be another user's hard link to a file
// elsewhere). In a shared directory one that the rule of 2. refuses is
// refused, judged as it was opened. One that the run may not write, but
// may remove, and that no other run holds, is removed and made anew; one
// it may not even read is refused. It is locked before anything of it
// changes, checked to be still at its name (else opened anew, up to
// kScratchAttempts times: another run removed it meanwhile), and only
// then emptied.
//
// The host supplies the steps (platform/host_steps.h), which only report
// what is there and do what they are told; the policy makes every
// decision. The temporary file being written is published in a slot that
// the interruption handler reads (platform/temporary_slot.h), so that an
// interrupted run removes it.
#ifndef BRIMLOW_PLATFORM_REPLACEMENT_H
#define BRIMLOW_PLATFORM_REPLACEMENT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_steps.h"
#include "platform/name_walk.h"

namespace brimlow {

inline constexpr int kTemporaryTries = 16;
inline constexpr int kMoveRetryMilliseconds = 250;
inline constexpr int kMoveRetries = 20;  // 5 seconds
inline constexpr std::size_t kLongestTemporaryPath = 4096;
// The most characters a temporary name adds to its file's name.
inline constexpr std::size_t kTemporaryNameRoom = 50;
inline constexpr int kScratchAttempts = 8;

struct Replacement {
  // The open file; its close() puts the new contents in place, anything
  // else (a failed write, an abandoned file) leaves the name as it was.
  std::unique_ptr<HostHandle> file;
  CreateFailure failure = CreateFailure::CannotOpen;  // when there is none
  OpenFailure why;  // with CannotOpen: the reason
};

// Opens the file that `name` led to, to be written whole by the rules
// above; CannotOpen when the file it reaches is one of `others`, the
// reason then naming it.
Replacement openReplacement(ReplacementSteps& host, WalkedName name,
                            std::span<const KeptApartFile> others = {});

// The entry at host path `path` on a host that resolves paths itself: in
// the directory that holds it, held open, with the links that the host
// reports followed by rule 1 where `follow`.
WalkedName nameAtHostPath(ReplacementSteps& host, const std::string& path,
                          bool follow);

// Opens the scratch file that `name` led to by the rules above, locked and
// empty; null when it cannot be had, `why` (when given) then the reason.
std::unique_ptr<HostHandle> openScratchFile(ReplacementSteps& host, WalkedName name,
                                            OpenFailure* why = nullptr);
// The same for the entry at host path `path`, as the host resolves it.
std::unique_ptr<HostHandle> openScratchFile(ReplacementSteps& host,
                                            const std::string& path,
                                            OpenFailure* why = nullptr);

// True when `name` is one of the temporary files that the program makes
// (or made in earlier releases) for the file named `base`, on a host whose
// names are at most `longestName` characters long (0: no limit).
bool isTemporaryNameFor(std::string_view name, std::string_view base,
                        std::size_t longestName = 0);

}  // namespace brimlow

#endif
