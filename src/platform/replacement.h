// How the program opens the files it writes, the same on every host: a
// file written from its start (a bulletin), which takes the place of the
// old one whole, and a scratch file (an index file), which the run holds
// for itself.
//
// A file written whole:
//
// The rules, in the order they are applied to the host path of the file:
//
// 1. Symbolic links at the name are followed by the policy itself, at most
//    kMostLinks of them, a relative one from the directory that holds it.
//    In a directory that is sticky and writable by anyone, a link is
//    followed only when it belongs to the running user or to the
//    directory's owner, as the kernel's protected-symlinks rule has it
//    (whatever that rule is set to); each link of a chain is judged in its
//    own directory. A refused link, a longer chain or a loop cannot be
//    opened.
// 2. Where the name (or the link) leads to a directory, the file cannot be
//    opened. A device or a FIFO is written where it is, in sequence. In a
//    shared directory (sticky and writable by anyone) only a device or
//    FIFO of the running user or of the directory's owner is used (the
//    kernel's protected-FIFOs rule, whatever it is set to), and only a
//    regular file of theirs that has no other name (another user's hard
//    link to a file of the running user's would have that file written):
//    anything else cannot be opened, and nothing of it changes. The file
//    written in place is judged again as it was opened.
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
//    "<name>.brimlow-<process>-<16 hex digits>.tmp", created exclusively,
//    readable and writable by its owner only, locked at once and checked to
//    be still at its name; a name that is taken is tried again with another
//    random part, up to kTemporaryTries names. A lock or a check that fails
//    is a write failure.
// 6. When the file is closed, the temporary file is flushed to the disk,
//    given the old file's looks (permission bits and owner, or file
//    attributes; those of a new file when there was none), closed and moved
//    over the name, and the directory is flushed. A move refused because
//    another process has the file open is tried again every
//    kMoveRetryMilliseconds for up to kMoveRetries times; then the new
//    contents are copied into the old file in place.
// 7. Only where the directory refuses a new file (no permission) and the
//    old file may be written is the old file emptied and written in place.
//    Any other failure to make, lock, check, write, flush or move the
//    temporary file is a write failure. Every failure once the temporary
//    file exists removes it (a failure of the caller's own, such as a read
//    error of what it writes, included) and the name keeps what it held. A directory on the way that does not exist is an open
//    failure.
//
// A scratch file is opened for reading and writing, created when missing,
// never through a link and only when it is a regular file. In a shared
// directory one that the rule of 2. refuses is refused, judged as it was
// opened. One that the run may not write, but may remove, and that no
// other run holds, is removed and made anew; one it may not even read is
// refused. It is locked before anything of it changes, checked to be still
// at its name (else opened anew, up to kScratchAttempts times: another run
// removed it meanwhile), and only then emptied.
//
// The host supplies the steps (ReplacementSteps); the policy makes every
// decision. The temporary file being written is published in a slot that
// the interruption handler reads, so that an interrupted run removes it.
#ifndef BRIMLOW_PLATFORM_REPLACEMENT_H
#define BRIMLOW_PLATFORM_REPLACEMENT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/block_file.h"
#include "platform/file_system.h"

namespace brimlow {

inline constexpr int kMostLinks = 40;
inline constexpr int kTemporaryTries = 16;
inline constexpr int kMoveRetryMilliseconds = 250;
inline constexpr int kMoveRetries = 20;  // 5 seconds
inline constexpr std::size_t kLongestTemporaryPath = 4096;
inline constexpr int kScratchAttempts = 8;

// What a failed host call means. Each host turns its own error codes into
// these in one function (hostErrorOf in its file layer).
enum class HostError {
  None,
  Interrupted,  // worth repeating at once; never reaches the policy
  Missing,      // nothing at the name, or a directory on the way is missing
  Refused,      // no permission for the caller, or a read-only file system
  Exists,       // something stands at the name already
  Busy,         // another process has the file open in a way that forbids it
  Locked,       // another process holds the file's lock
  NoLocks,      // the file system keeps no locks
  NoReader,     // a FIFO that nobody reads
  Ended,        // a read met the end of the file, or of a pipe's writer
  Unsupported,  // the call has no meaning for this file (a flush, say)
  Other,        // anything else: a full disk, no descriptor, an I/O error
};

// The error of the host's last failed call, as hostErrorOf translates it.
HostError lastHostError();

// Translates one of the host's error codes (errno on POSIX hosts, a
// GetLastError value on Windows).
HostError hostErrorOf(unsigned long code);

// How a file looks beyond its contents, in the terms of its host: POSIX
// permission bits and owner, or Windows file attributes.
struct FileLooks {
  std::uint32_t permissions = 0;
  std::uint64_t owner = 0;
  std::uint64_t group = 0;
  std::uint32_t attributes = 0;
};

// What stands at a name, seen without following a link there. The host
// only reports; the policy decides what it may trust.
struct NameLook {
  enum class Kind { Nothing, Regular, Directory, Link, Device };
  Kind kind = Kind::Nothing;
  // A host that follows links itself gives the path of the file reached.
  std::string reached;
  FileLooks looks;  // of a regular file
  std::string linkText;  // of a link
  // Whose it is (a host without owners gives 0), and how many names a
  // regular file has.
  std::uint64_t owner = 0;
  std::uint64_t links = 1;
};

// What an open file is, as its handle tells.
struct FileFacts {
  NameLook::Kind kind = NameLook::Kind::Regular;  // never Link or Nothing
  std::uint64_t owner = 0;
  std::uint64_t links = 1;
};

// Which file a name reaches, as the host tells files apart (POSIX: device
// and inode; Windows: volume and file index).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The directory that holds a name.
struct DirectoryLook {
  bool shared = false;  // sticky and writable by anyone, like /tmp
  std::uint64_t owner = 0;
};

// An open file that the policy writes.
class WritableHandle : public HostHandle {
 public:
  // Takes the file's lock, exclusive, without waiting.
  virtual HostError lock() = 0;
  // True when `path` still names this very file.
  virtual bool stillAt(const std::string& path) = 0;
  // Cuts the file to length 0.
  virtual bool empty() = 0;
  // Writes the file's data through to the disk.
  virtual bool flushToDisk() = 0;
  // Gives the file `looks`, or those of a new file when null. False when
  // the file would stay unreadable to those who read the old one.
  virtual bool giveLooks(const FileLooks* looks) = 0;
  // What the open file is. False when the host cannot tell.
  virtual bool facts(FileFacts& facts) = 0;
};

// The host's part of writing a file whole. Paths are host paths.
class ReplacementSteps {
 public:
  virtual ~ReplacementSteps() = default;

  virtual HostError look(const std::string& path, NameLook& look) = 0;
  // The directory that holds `path` (a host without shared directories
  // gives a directory that is not shared).
  virtual HostError lookAtDirectoryOf(const std::string& path,
                                      DirectoryLook& directory) = 0;
  // Which file stands at `path`, or which one a link there leads to when
  // `followLinks`.
  virtual HostError identify(const std::string& path, bool followLinks,
                             FileIdentity& identity) = 0;
  // The running user, as NameLook gives owners.
  virtual std::uint64_t runningUser() = 0;
  // None when the running user may write the existing file at `path`.
  virtual HostError mayWrite(const std::string& path) = 0;
  // Opens the existing file at `path` for writing where it stands, without
  // following a link and without waiting for a FIFO's reader. Writes to a
  // device or a FIFO go in sequence.
  virtual HostError openInPlace(const std::string& path,
                                std::unique_ptr<WritableHandle>& file) = 0;
  // Opens the existing file at `path` for reading.
  virtual HostError openForReading(const std::string& path,
                                   std::unique_ptr<HostHandle>& file) = 0;
  // Creates a file at `path` that is readable and writable by its owner
  // only; Exists when anything at all stands at the name, a link included.
  virtual HostError createNew(const std::string& path,
                              std::unique_ptr<WritableHandle>& file) = 0;
  // Opens the file at `path` for reading and writing, creating it when
  // nothing stands there, without waiting and never through a link; Other
  // for a link or anything but a regular file, Refused when the running
  // user may not write it. Its removeAndClose() deletes the name while the
  // file is still held, where the host allows it.
  virtual HostError openOrCreate(const std::string& path,
                                 std::unique_ptr<WritableHandle>& file) = 0;
  // Removes the file at `path`, which the running user may not write, when
  // it may read and remove it, it is its own where the directory is shared,
  // and no other process holds its lock. True when it is gone.
  virtual bool removeUnwritable(const std::string& path) = 0;
  // Moves the closed file at `from` over `to`.
  virtual HostError move(const std::string& from, const std::string& to) = 0;
  // Makes the moves into the directory that holds `path` durable.
  virtual void syncDirectoryOf(const std::string& path) = 0;
  virtual HostError remove(const std::string& path) = 0;
  // The names of the entries of the directory that holds `path`.
  virtual std::vector<std::string> namesBeside(const std::string& path) = 0;
  // Removes the file at `path` when it is a regular file of the running
  // user that no live process holds (opened without following a link or
  // waiting, locked, checked to be still at its name); else leaves it.
  virtual void removeLeftover(const std::string& path) = 0;
  virtual void pause(int milliseconds) = 0;
  virtual std::uint64_t randomNumber() = 0;
  virtual std::uint64_t processNumber() = 0;
  // The directory part of `path` with the separator that ends it; empty
  // for a bare name.
  virtual std::string directoryPartOf(const std::string& path) = 0;
};

struct Replacement {
  // The open file; its close() puts the new contents in place, anything
  // else (a failed write, an abandoned file) leaves the name as it was.
  std::unique_ptr<HostHandle> file;
  CreateFailure failure = CreateFailure::CannotOpen;  // when there is none
};

// Opens the file at host path `path` to be written whole by the rules
// above; CannotOpen when the file it reaches is one of those at the host
// paths `others` (each found with its links followed).
Replacement openReplacement(ReplacementSteps& host, const std::string& path,
                            std::span<const std::string> others = {});

// Opens the scratch file at host path `path` by the rules above, locked and
// empty; null when it cannot be had.
std::unique_ptr<HostHandle> openScratchFile(ReplacementSteps& host,
                                            const std::string& path);

// The steps of the host the program was built for.
std::unique_ptr<ReplacementSteps> makeHostReplacementSteps();

// True when `name` is one of the temporary files that the program makes
// (or made in earlier releases) for the file named `base`.
bool isTemporaryNameFor(std::string_view name, std::string_view base);

// The temporary file being written, for the interruption handler. Both
// are safe to call in a signal handler and from another thread: the path
// is complete whenever it is given.
const char* pendingTemporaryFile();

}  // namespace brimlow

#endif
