// The host's part of writing files, as the policy of
// platform/replacement.h uses it: what a failed call means, what stands
// at a name, and the steps themselves. Each host implements them in its
// file layer (file_posix.cpp, file_win32.cpp; the tests' fake host in
// tests/support/fake_host.cpp). A step reports what is there or does what
// it is told, and never decides whom to trust: that is the policy's.
#ifndef BRIMLOW_PLATFORM_HOST_STEPS_H
#define BRIMLOW_PLATFORM_HOST_STEPS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/block_file.h"

namespace brimlow {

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

// The host's own text for the error of its last failed call (strerror,
// FormatMessage), without a full stop or line end.
std::string lastHostErrorText();

// How a file looks beyond its contents, in the terms of its host: POSIX
// permission bits and owner, or Windows file attributes.
struct FileLooks {
  std::uint32_t permissions = 0;
  std::uint64_t owner = 0;
  std::uint64_t group = 0;
  std::uint32_t attributes = 0;
};

// Which file a name reaches, as the host tells files apart (POSIX: device
// and inode; Windows: volume and file index).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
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
  // Which file it is, where the host tells it without opening it.
  FileIdentity identity;
};

// What an open file is, as its handle tells.
struct FileFacts {
  NameLook::Kind kind = NameLook::Kind::Regular;  // never Link or Nothing
  std::uint64_t owner = 0;
  std::uint64_t links = 1;
  FileIdentity identity;  // of a file on a disk
};

// The directory that holds a name.
struct DirectoryLook {
  // Sticky and writable by its group or by others, like /tmp or a board
  // that door programs share: each user's entries there are that user's
  // own, and nobody else's may be trusted.
  bool shared = false;
  std::uint64_t owner = 0;
};

// An open file that the policy writes.
class WritableHandle : public HostHandle {
 public:
  // Takes the file's lock, exclusive, without waiting.
  virtual HostError lock() = 0;
  // Cuts the file to length 0.
  virtual bool empty() = 0;
  // Writes the file's data through to the disk.
  virtual bool flushToDisk() = 0;
  // Tells what closing the file would (the host's last word on what was
  // written, as a network file system gives it), while the file stays open
  // and locked until it is closed or abandoned: a file moved over its name
  // keeps its lock until it has the name.
  virtual bool closeButKeepLock() = 0;
  // Gives the file `looks`, or those of a new file when null. False when
  // the file would stay unreadable to those who read the old one.
  virtual bool giveLooks(const FileLooks* looks) = 0;
  // What the open file is. False when the host cannot tell.
  virtual bool facts(FileFacts& facts) = 0;
};

// A directory held open. Its steps take bare names and work in the
// directory it was when it was opened, wherever its path leads since (a
// host without a way to do so takes them by its path again). None of them
// follows a link at the name it is given.
class HeldDirectory {
 public:
  virtual ~HeldDirectory() = default;
  // The directory itself, as lookAtDirectoryOf tells it.
  virtual HostError look(DirectoryLook& directory) = 0;
  // What stands at `name`: Kind::Nothing where nothing does.
  virtual HostError lookAt(const std::string& name, NameLook& look) = 0;
  // Holds the directory that stands at `name`; Missing where none does,
  // and for a link.
  virtual HostError openDirectory(const std::string& name,
                                  std::unique_ptr<HeldDirectory>& directory) = 0;
  // The host path of `name` in it, as far as a path tells it: for the
  // interruption handler, which can only name the file it removes.
  virtual std::string pathOf(const std::string& name) = 0;
  // Which file stands at `name`.
  virtual HostError identify(const std::string& name, FileIdentity& identity) = 0;
  // None when the running user may write the existing file at `name`,
  // found without opening it: an open for writing would break a reader's
  // lease (Samba's oplocks, NFS delegations).
  virtual HostError mayWrite(const std::string& name) = 0;
  // Opens the existing file at `name` for writing where it stands,
  // without waiting for a FIFO's reader. Writes to a device or a FIFO go
  // in sequence.
  virtual HostError openInPlace(const std::string& name,
                                std::unique_ptr<WritableHandle>& file) = 0;
  // Opens the existing file at `name` for reading, without waiting for a
  // FIFO's writer; its facts() tell what it is.
  virtual HostError openForReading(const std::string& name,
                                   std::unique_ptr<WritableHandle>& file) = 0;
  // Opens the file at `name` for reading and writing, creating it when
  // nothing stands there, without waiting; Other for a link or anything
  // but a regular file, Refused when the running user may not write it.
  // Its removeAndClose() deletes the name while the file is still held,
  // where the host allows it.
  virtual HostError openOrCreate(const std::string& name,
                                 std::unique_ptr<WritableHandle>& file) = 0;
  // Creates a file at `name` that is readable and writable by its owner
  // only; Exists when anything at all stands at the name, a link included.
  virtual HostError createNew(const std::string& name,
                              std::unique_ptr<WritableHandle>& file) = 0;
  // True when `name` in this directory is still the open `file`, which
  // whoever may write the directory could have put another in place of.
  virtual bool stillHolds(const std::string& name, WritableHandle& file) = 0;
  // Moves the file at `from`, open as `file` and kept open (and so locked)
  // through the move, over `to`, both in this directory.
  virtual HostError move(WritableHandle& file, const std::string& from,
                         const std::string& to) = 0;
  // Makes the moves into this directory durable: None, Unsupported where
  // the file system cannot flush a directory, else the failure.
  virtual HostError sync() = 0;
  virtual HostError remove(const std::string& name) = 0;
  // The names of its entries.
  virtual std::vector<std::string> names() = 0;
  // Opens the existing file at `name` to see whether it may go: for
  // reading, never through a link (Other for one, as for a directory) and
  // never waiting for a FIFO's writer. Busy where another process has it
  // open in a way that keeps others out (Windows' sharing); a lock that
  // another process holds shows in the handle's lock(). While the handle
  // is open, remove() takes the name.
  virtual HostError openToRemove(const std::string& name,
                                 std::unique_ptr<WritableHandle>& file) = 0;
};

// The host's part of writing a file whole. Paths are host paths.
class ReplacementSteps {
 public:
  virtual ~ReplacementSteps() = default;

  // What stands at `path`; a host that follows links itself reports where
  // they led (NameLook::reached).
  virtual HostError look(const std::string& path, NameLook& look) = 0;
  // The directory that holds `path` (a host without shared directories
  // gives a directory that is not shared).
  virtual HostError lookAtDirectoryOf(const std::string& path,
                                      DirectoryLook& directory) = 0;
  // Holds open the directory that holds `path`, as it stands now.
  virtual HostError openDirectoryOf(const std::string& path,
                                    std::unique_ptr<HeldDirectory>& directory) = 0;
  // Holds open the directory at `path` itself, where a name starts: "."
  // the current directory, "/" the root, or a drive's directory.
  virtual HostError openDirectory(const std::string& path,
                                  std::unique_ptr<HeldDirectory>& directory) = 0;
  // Which file stands at `path`, or which one a link there leads to when
  // `followLinks`.
  virtual HostError identify(const std::string& path, bool followLinks,
                             FileIdentity& identity) = 0;
  // The running user, as NameLook gives owners.
  virtual std::uint64_t runningUser() = 0;
  virtual void pause(int milliseconds) = 0;
  virtual std::uint64_t randomNumber() = 0;
  virtual std::uint64_t processNumber() = 0;
  // The directory part of `path` with the separator that ends it; empty
  // for a bare name.
  virtual std::string directoryPartOf(const std::string& path) = 0;
  // The host's text for the error of the step that failed last.
  virtual std::string errorText() { return lastHostErrorText(); }
  // The most characters a name in a directory may have, to which a
  // temporary name is cut; 0 where a temporary name is never cut.
  virtual std::size_t longestName() = 0;
};

// The steps of the host the program was built for.
std::unique_ptr<ReplacementSteps> makeHostReplacementSteps();

}  // namespace brimlow

#endif
