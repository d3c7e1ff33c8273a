// Files on POSIX hosts: plain transfers at explicit offsets (pread and
// pwrite), buffered by BlockFile; DOS names found part by part, each in
// the directory before it held open (platform/name_walk.h).
//
// Every file is opened without blocking and then checked as the handle
// that was opened, never by its name beforehand, so nothing can be swapped
// in between: a FIFO at the user file's name is refused instead of waiting
// for a writer. Index files are locked with flock for as long as they are
// open. Bulletins are written whole by the steps of platform/replacement.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/block_file.h"
#include "platform/dos_name.h"
#include "platform/file_system.h"
#include "platform/host_steps.h"
#include "platform/name_walk.h"
#include "platform/replacement.h"

// Every file, stat and directory call must see 64-bit offsets and inode
// numbers: with 32-bit ones, a 32-bit build fails with EOVERFLOW on a file
// system that hands out large inode numbers, and a directory lookup then
// sees an empty directory. The build sets large-file support for every
// source; this keeps it from going missing unseen.
static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets");
static_assert(sizeof(ino_t) == 8, "build with 64-bit inode numbers");

namespace brimlow {

HostError hostErrorOf(unsigned long code) {
  switch (static_cast<int>(code)) {
    case 0:
      return HostError::None;
    case EINTR:
      return HostError::Interrupted;
    case ENOENT:
    case ENOTDIR:
      return HostError::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
      return HostError::Refused;
    case EEXIST:
      return HostError::Exists;
    case EWOULDBLOCK:
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
      return HostError::Locked;
    case ENOLCK:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOSYS:
      return HostError::NoLocks;
    case ENXIO:
      return HostError::NoReader;
    case EINVAL:
      return HostError::Unsupported;
    default:
      return HostError::Other;
  }
}

HostError lastHostError() { return hostErrorOf(static_cast<unsigned long>(errno)); }

std::string lastHostErrorText() { return std::strerror(errno); }

namespace {

// One transfer at most this large, so that its size fits ssize_t.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// Opens `path`, relative to the directory `at` (AT_FDCWD: the current one).
int openFileAt(int at, const std::string& path, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::openat(at, path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && lastHostError() == HostError::Interrupted);
  return fd;
}

int openFile(const std::string& path, int flags, mode_t mode = 0666) {
  return openFileAt(AT_FDCWD, path, flags, mode);
}

// Writes and reads on the opened file wait as usual again.
bool makeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Which file a status tells of: its device and its inode.
FileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino)};
}

// The directory part of a path with its slash; empty for a bare name.
std::string directoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The directory that holds `path`, to be opened or looked at.
std::string holderOf(const std::string& path) {
  const std::string part = directoryPart(path);
  return part.empty() ? std::string(".") : part;
}

// Sticky and writable by its group or by others, like /tmp or a board's
// directory of mode 1775 or 1770: each user's entries there are their own,
// and nobody else's may be trusted.
bool isSharedDirectory(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) != 0 &&
         (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

HostError lockWithoutWaiting(int fd) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && lastHostError() == HostError::Interrupted);
  return locked == 0 ? HostError::None : lastHostError();
}

NameLook::Kind kindOf(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return NameLook::Kind::Regular;
  if (S_ISDIR(status.st_mode)) return NameLook::Kind::Directory;
  if (S_ISLNK(status.st_mode)) return NameLook::Kind::Link;
  return NameLook::Kind::Device;
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

class PosixHandle final : public WritableHandle {
 public:
  // `sequential`: the file is written in order with write(), for a FIFO, a
  // terminal or another device, which take no offsets.
  PosixHandle(int fd, std::string path, bool sequential)
      : fd_(fd), path_(std::move(path)), sequential_(sequential) {}
  ~PosixHandle() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixHandle(const PosixHandle&) = delete;
  PosixHandle& operator=(const PosixHandle&) = delete;

  bool readSome(std::uint64_t offset, void* buffer, std::size_t size,
                std::size_t& got) override {
    got = 0;
    for (;;) {
      const ssize_t n = ::pread(fd_, buffer, std::min(size, kLargestTransfer),
                                static_cast<off_t>(offset));
      if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return true;
      }
      if (lastHostError() != HostError::Interrupted) return false;
    }
  }

  bool writeSome(std::uint64_t offset, const void* data, std::size_t size,
                 std::size_t& written) override {
    written = 0;
    for (;;) {
      const std::size_t chunk = std::min(size, kLargestTransfer);
      const ssize_t n = sequential_
                            ? ::write(fd_, data, chunk)
                            : ::pwrite(fd_, data, chunk, static_cast<off_t>(offset));
      if (n >= 0) {
        written = static_cast<std::size_t>(n);
        return true;
      }
      if (lastHostError() != HostError::Interrupted) return false;
    }
  }

  bool length(std::uint64_t& bytes) override {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return false;
    bytes = static_cast<std::uint64_t>(status.st_size);
    return true;
  }

  bool close() override {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

  void abandon() override { close(); }

  bool removeAndClose() override {
    const bool removed = ::unlink(path_.c_str()) == 0;
    return close() && removed;
  }

  HostError lock() override { return lockWithoutWaiting(fd_); }

  // A second descriptor of the same open file keeps it, and its lock,
  // while the first is closed and tells how that went. At the limit of
  // descriptors the file stays open as it is, to be closed once it has its
  // name: its writes were flushed to the disk before.
  bool closeButKeepLock() override {
    const int kept = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) return errno == EMFILE || errno == ENFILE;
    const bool closed = ::close(fd_) == 0;
    fd_ = kept;
    return closed;
  }

  bool empty() override { return ::ftruncate(fd_, 0) == 0; }

  // A file system that cannot flush a file (EINVAL) has nothing to flush.
  bool flushToDisk() override {
    return ::fsync(fd_) == 0 || lastHostError() == HostError::Unsupported;
  }

  // The owner first: a change of owner clears the set-user-ID bits that
  // the permissions then give back. A run that may not give the file away
  // (one that is not root) keeps it, and its group where it may.
  bool giveLooks(const FileLooks* looks) override {
    if (!looks) {
      return ::fchmod(fd_, static_cast<mode_t>(0666 & ~currentUmask())) == 0;
    }
    const auto owner = static_cast<uid_t>(looks->owner);
    const auto group = static_cast<gid_t>(looks->group);
    if ((owner != ::geteuid() || group != ::getegid()) &&
        ::fchown(fd_, owner, group) != 0) {
      const int ignored = ::fchown(fd_, static_cast<uid_t>(-1), group);
      static_cast<void>(ignored);
    }
    return ::fchmod(fd_, static_cast<mode_t>(looks->permissions & 07777)) == 0;
  }

  bool facts(FileFacts& facts) override {
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0) return false;
    facts.kind = kindOf(opened);
    facts.owner = opened.st_uid;
    facts.links = opened.st_nlink;
    facts.identity = identityOf(opened);
    return true;
  }

 private:
  int fd_;
  std::string path_;
  bool sequential_;
};

std::unique_ptr<PosixHandle> handleFor(int fd, const std::string& path,
                                       bool sequential = false) {
  return std::make_unique<PosixHandle>(fd, path, sequential);
}

// What stands at `name` in the directory `at` (AT_FDCWD: the current
// one), without following a link there.
HostError lookAtEntry(int at, const std::string& name, NameLook& look) {
  struct stat status {};
  if (::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    const HostError error = lastHostError();
    return error == HostError::Missing && errno == ENOENT ? HostError::None : error;
  }
  look.kind = kindOf(status);
  look.owner = status.st_uid;
  look.links = status.st_nlink;
  look.identity = identityOf(status);
  if (look.kind == NameLook::Kind::Regular) {
    look.looks.permissions = static_cast<std::uint32_t>(status.st_mode & 07777);
    look.looks.owner = status.st_uid;
    look.looks.group = status.st_gid;
  } else if (look.kind == NameLook::Kind::Link) {
    // Read by its name after its owner is seen: in a shared directory only
    // that owner (or root, or the directory's) may take it away, and
    // elsewhere nobody is judged.
    std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(at, name.c_str(), text.data(), text.size());
    // A link that changed while it was read (its text grew) is refused.
    if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
      return HostError::Other;
    }
    text.resize(static_cast<std::size_t>(length));
    look.linkText = std::move(text);
  }
  return HostError::None;
}

// Opens the directory at `name` in `at`, never through a link. One that
// may be searched and written but not read is held all the same (where
// the host can); it is then neither listed nor synced, as the run could
// not anyway. `searchOnly` tells which.
int openDirectoryAt(int at, const std::string& name, bool followLinks, bool& searchOnly) {
  const int noFollow = followLinks ? 0 : O_NOFOLLOW;
  searchOnly = false;
  int fd = openFileAt(at, name, O_RDONLY | O_DIRECTORY | noFollow);
#ifdef O_PATH
  if (fd < 0 && lastHostError() == HostError::Refused) {
    fd = openFileAt(at, name, O_PATH | O_DIRECTORY | noFollow);
    searchOnly = fd >= 0;
  }
#endif
  return fd;
}

// A directory held by its descriptor: every name is taken relative to it.
// The current directory is held as the process's own (AT_FDCWD), which
// nothing in a run changes; a descriptor of it is opened only where one is
// needed, to list or to sync it.
class PosixDirectory final : public HeldDirectory {
 public:
  PosixDirectory(int fd, std::string path, bool searchOnly)
      : fd_(fd),
        path_(std::move(path)),
        prefix_(fd_ == AT_FDCWD ? path_ : std::string()),
        searchOnly_(searchOnly) {}
  ~PosixDirectory() override {
    if (fd_ >= 0) ::close(fd_);
    if (own_ >= 0) ::close(own_);
  }
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

  HostError look(DirectoryLook& look) override {
    struct stat directory {};
    const int looked =
        fd_ == AT_FDCWD ? ::fstatat(AT_FDCWD, prefix_.empty() ? "." : prefix_.c_str(),
                                    &directory, 0)
                        : ::fstat(fd_, &directory);
    if (looked != 0) return lastHostError();
    look.shared = isSharedDirectory(directory);
    look.owner = directory.st_uid;
    return HostError::None;
  }

  HostError lookAt(const std::string& name, NameLook& look) override {
    return lookAtEntry(fd_, at(name), look);
  }

  HostError openDirectory(const std::string& name,
                          std::unique_ptr<HeldDirectory>& directory) override {
    bool searchOnly = false;
    const int fd = openDirectoryAt(fd_, at(name), false, searchOnly);
    if (fd < 0) {
      // O_NOFOLLOW reports a link at the name as a loop.
      const int code = errno;
      return code == ELOOP || code == ENOTDIR ? HostError::Missing : lastHostError();
    }
    directory = std::make_unique<PosixDirectory>(fd, path_ + name + "/", searchOnly);
    return HostError::None;
  }

  std::string pathOf(const std::string& name) override { return path_ + name; }

  HostError identify(const std::string& name, FileIdentity& identity) override {
    struct stat status {};
    if (::fstatat(fd_, at(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return lastHostError();
    }
    identity = identityOf(status);
    return HostError::None;
  }

  HostError mayWrite(const std::string& name) override {
    return ::faccessat(fd_, at(name).c_str(), W_OK, AT_EACCESS) == 0 ? HostError::None
                                                                 : lastHostError();
  }

  HostError openInPlace(const std::string& name,
                        std::unique_ptr<WritableHandle>& file) override {
    const int fd = openFileAt(fd_, at(name), O_WRONLY | O_NOFOLLOW);
    if (fd < 0) return lastHostError();
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode) || !makeBlocking(fd)) {
      ::close(fd);
      return HostError::Other;
    }
    file = handleFor(fd, pathOf(name),
                     !S_ISREG(opened.st_mode) && !S_ISBLK(opened.st_mode));
    return HostError::None;
  }

  HostError openForReading(const std::string& name,
                           std::unique_ptr<WritableHandle>& file) override {
    const int fd = openFileAt(fd_, at(name), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return lastHostError();
    if (!makeBlocking(fd)) {
      ::close(fd);
      return HostError::Other;
    }
    file = handleFor(fd, pathOf(name));
    return HostError::None;
  }

  HostError openOrCreate(const std::string& name,
                         std::unique_ptr<WritableHandle>& file) override {
    const int fd = openFileAt(fd_, at(name), O_RDWR | O_CREAT | O_NOFOLLOW);
    if (fd < 0) {
      const HostError error = lastHostError();
      // O_NOFOLLOW reports a link at the name as a loop.
      return error == HostError::Refused ? error : HostError::Other;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !makeBlocking(fd)) {
      ::close(fd);
      return HostError::Other;
    }
    file = handleFor(fd, pathOf(name));
    return HostError::None;
  }

  // The directory is held by a descriptor of its own from before the file
  // is made: the one flushed after the move is the one the file is in.
  HostError createNew(const std::string& name,
                      std::unique_ptr<WritableHandle>& file) override {
    readable();
    const int fd = openFileAt(fd_, at(name), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) return lastHostError();
    if (!makeBlocking(fd)) {
      ::close(fd);
      ::unlinkat(fd_, at(name).c_str(), 0);
      return HostError::Other;
    }
    file = handleFor(fd, pathOf(name));
    return HostError::None;
  }

  bool stillHolds(const std::string& name, WritableHandle& file) override {
    FileFacts facts;
    FileIdentity named;
    return file.facts(facts) && identify(name, named) == HostError::None &&
           named == facts.identity;
  }

  // The descriptor of the file moved stays open, and its lock with it.
  HostError move(WritableHandle&, const std::string& from, const std::string& to) override {
    return ::renameat(fd_, at(from).c_str(), fd_, at(to).c_str()) == 0 ? HostError::None
                                                                : lastHostError();
  }

  // A file system that cannot flush a directory says so (EINVAL, or
  // EOPNOTSUPP on some network file systems): it has done what it can. A
  // directory the run may not read cannot be flushed by it either.
  HostError sync() override {
    const int fd = readable();
    if (fd < 0) return HostError::None;
    if (::fsync(fd) == 0) return HostError::None;
    const int code = errno;
    if (code == EINVAL || code == EOPNOTSUPP || code == ENOTSUP) {
      return HostError::Unsupported;
    }
    return HostError::Other;
  }

  HostError remove(const std::string& name) override {
    return ::unlinkat(fd_, at(name).c_str(), 0) == 0 ? HostError::None : lastHostError();
  }

  std::vector<std::string> names() override {
    std::vector<std::string> names;
    DIR* dir = nullptr;
    if (fd_ == AT_FDCWD && own_ < 0) {
      // The current directory or the root, which nothing in a run changes.
      dir = ::opendir(prefix_.empty() ? "." : prefix_.c_str());
    } else if (const int fd = readable(); fd >= 0) {
      // The listing takes a descriptor of its own, which closedir closes,
      // read from the start whatever was read of it before.
      const int listed = ::dup(fd);
      if (listed < 0) return names;
      dir = ::fdopendir(listed);
      if (!dir) {
        ::close(listed);
        return names;
      }
      ::rewinddir(dir);
    }
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
  }

  HostError openToRemove(const std::string& name,
                          std::unique_ptr<WritableHandle>& file) override {
    // O_NOFOLLOW reports a link at the name as a loop, which is Other.
    const int fd = openFileAt(fd_, at(name), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return lastHostError();
    file = handleFor(fd, pathOf(name));
    return HostError::None;
  }

 private:
  // The name as the calls relative to fd_ take it.
  std::string at(const std::string& name) const { return prefix_ + name; }

  // A descriptor that can be listed and synced; -1 where there is none.
  int readable() {
    if (searchOnly_) return -1;
    if (fd_ != AT_FDCWD) return fd_;
    if (own_ < 0 && !ownTried_) {
      ownTried_ = true;
      own_ = openFile(prefix_.empty() ? "." : prefix_, O_RDONLY | O_DIRECTORY);
    }
    return own_;
  }

  int fd_;             // AT_FDCWD for the current directory and the root
  std::string path_;   // with its slash; empty for the current directory
  std::string prefix_; // the root's "/", else empty
  bool searchOnly_;
  int own_ = -1;       // the current directory's descriptor, once opened
  bool ownTried_ = false;
};

// The steps of writing a file whole, as POSIX hosts take them.
class PosixSteps final : public ReplacementSteps {
 public:
  HostError look(const std::string& path, NameLook& look) override {
    return lookAtEntry(AT_FDCWD, path, look);
  }

  HostError lookAtDirectoryOf(const std::string& path,
                              DirectoryLook& look) override {
    struct stat directory {};
    if (::stat(holderOf(path).c_str(), &directory) != 0) return lastHostError();
    look.shared = isSharedDirectory(directory);
    look.owner = directory.st_uid;
    return HostError::None;
  }

  HostError openDirectoryOf(const std::string& path,
                            std::unique_ptr<HeldDirectory>& directory) override {
    const std::string part = directoryPart(path);
    if (part.empty()) return openDirectory(".", directory);
    bool searchOnly = false;
    const int fd = openDirectoryAt(AT_FDCWD, part, true, searchOnly);
    if (fd < 0) return lastHostError();
    directory = std::make_unique<PosixDirectory>(fd, part, searchOnly);
    return HostError::None;
  }

  // A drive's directory is the SysOp's own setting, taken as it stands.
  HostError openDirectory(const std::string& path,
                          std::unique_ptr<HeldDirectory>& directory) override {
    if (path == "." || path == "/") {
      directory = std::make_unique<PosixDirectory>(AT_FDCWD, path == "/" ? "/" : "", false);
      return HostError::None;
    }
    bool searchOnly = false;
    const int fd = openDirectoryAt(AT_FDCWD, path, true, searchOnly);
    if (fd < 0) return lastHostError();
    std::string shown = path;
    if (shown.back() != '/') shown.push_back('/');
    directory = std::make_unique<PosixDirectory>(fd, std::move(shown), searchOnly);
    return HostError::None;
  }

  HostError identify(const std::string& path, bool followLinks,
                     FileIdentity& identity) override {
    struct stat status {};
    const int found = followLinks ? ::stat(path.c_str(), &status)
                                  : ::lstat(path.c_str(), &status);
    if (found != 0) return lastHostError();
    identity = identityOf(status);
    return HostError::None;
  }

  // Asked once: a run never changes whom it runs as.
  std::uint64_t runningUser() override { return runningUser_; }

  void pause(int milliseconds) override {
    timespec rest{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (::nanosleep(&rest, &rest) != 0 && lastHostError() == HostError::Interrupted) {
    }
  }

  std::uint64_t randomNumber() override {
    std::uint64_t number = 0;
    if (::getentropy(&number, sizeof number) == 0) return number;
    // Without the kernel's randomness the name is still not guessable
    // from the process number alone.
    const auto now = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return now * 0x9E3779B97F4A7C15u ^ reinterpret_cast<std::uintptr_t>(&number);
  }

  std::uint64_t processNumber() override {
    return static_cast<std::uint64_t>(::getpid());
  }

  std::string directoryPartOf(const std::string& path) override {
    return directoryPart(path);
  }

  // A temporary name too long for the directory is the bulletin's write
  // error, as any other failure to make it.
  std::size_t longestName() override { return 0; }

 private:
  std::uint64_t runningUser_ = ::geteuid();
};

// A board carried over from DOS names its drives: BRIMLOW_DRIVE_C says
// which directory stands for C:. An empty value maps nothing.
std::optional<std::string> driveDirectory(char letter) {
  const std::string variable = std::string("BRIMLOW_DRIVE_") + letter;
  const char* directory = std::getenv(variable.c_str());
  if (!directory || !*directory) return std::nullopt;
  return std::string(directory);
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> openToRead(std::string_view dosName, Input input) override {
    const NameRule rule = ruleOf(input, companionOwner_);
    WalkedName name = walkName(steps_, dosName, rule, driveDirectory);
    notePassedOver(dosName, name.passedOver);
    OpenedInput opened = openWalkedInput(steps_, name, rule);
    if (!opened.file) return failedBecause(std::move(opened.why));
    if (input == Input::Records) companionOwner_ = opened.facts.owner;
    return makeBlockFile(std::move(opened.file));
  }
  std::unique_ptr<File> openScratch(std::string_view dosName) override {
    WalkedName name = walkName(steps_, dosName, {NameUse::Scratch}, driveDirectory);
    notePassedOver(dosName, name.passedOver);
    OpenFailure why;
    std::unique_ptr<HostHandle> file = openScratchFile(steps_, std::move(name), &why);
    if (!file) return failedBecause(std::move(why));
    return makeBlockFile(std::move(file));
  }
  std::unique_ptr<File> createApartFrom(std::string_view dosName,
                                        std::span<const std::string> others,
                                        CreateFailure& failure) override {
    failure = CreateFailure::CannotOpen;
    const std::vector<KeptApartFile> kept = keptApartFiles(steps_, others, driveDirectory);
    WalkedName name = walkName(steps_, dosName, {NameUse::WrittenWhole}, driveDirectory);
    notePassedOver(dosName, name.passedOver);
    Replacement replacement = openReplacement(steps_, std::move(name), kept);
    if (!replacement.file) {
      failure = replacement.failure;
      return failedBecause(std::move(replacement.why));
    }
    return makeBlockFile(std::move(replacement.file));
  }
  bool sameFile(std::string_view dosName, std::string_view otherDosName) override {
    return reachSameFile(steps_, dosName, otherDosName, driveDirectory);
  }

 private:
  PosixSteps steps_;
  std::uint64_t companionOwner_ = 0;
};

}  // namespace

std::unique_ptr<ReplacementSteps> makeHostReplacementSteps() {
  return std::make_unique<PosixSteps>();
}

std::unique_ptr<FileSystem> makeHostFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace brimlow
