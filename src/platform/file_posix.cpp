// Files on POSIX hosts: plain transfers at explicit offsets (pread and
// pwrite), buffered by BlockFile; DOS names mapped onto the directories.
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

bool sameFile(const struct stat& a, const struct stat& b) {
  return identityOf(a) == identityOf(b);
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

// Sticky and writable by anyone, like /tmp: each user's files there are
// their own, and nobody else's may be trusted.
bool isSharedDirectory(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
}

HostError lockWithoutWaiting(int fd) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && lastHostError() == HostError::Interrupted);
  return locked == 0 ? HostError::None : lastHostError();
}

bool stillNamed(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         sameFile(opened, named);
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

  bool stillAt(const std::string& path) override { return stillNamed(fd_, path); }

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

// A directory held by its descriptor: every name is taken relative to it.
class PosixDirectory final : public HeldDirectory {
 public:
  PosixDirectory(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixDirectory() override { ::close(fd_); }
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

  HostError look(DirectoryLook& look) override {
    struct stat directory {};
    if (::fstat(fd_, &directory) != 0) return lastHostError();
    look.shared = isSharedDirectory(directory);
    look.owner = directory.st_uid;
    return HostError::None;
  }

  HostError identify(const std::string& name, FileIdentity& identity) override {
    struct stat status {};
    if (::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return lastHostError();
    }
    identity = identityOf(status);
    return HostError::None;
  }

  HostError createNew(const std::string& name,
                      std::unique_ptr<WritableHandle>& file) override {
    const int fd =
        openFileAt(fd_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) return lastHostError();
    if (!makeBlocking(fd)) {
      ::close(fd);
      ::unlinkat(fd_, name.c_str(), 0);
      return HostError::Other;
    }
    file = handleFor(fd, path_ + name);
    return HostError::None;
  }

  bool stillHolds(const std::string& name, WritableHandle& file) override {
    FileFacts facts;
    FileIdentity named;
    return file.facts(facts) && identify(name, named) == HostError::None &&
           named == facts.identity;
  }

  HostError move(const std::string& from, const std::string& to) override {
    return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? HostError::None
                                                                : lastHostError();
  }

  // A file system that cannot flush a directory has done what it can.
  void sync() override { ::fsync(fd_); }

  HostError remove(const std::string& name) override {
    return ::unlinkat(fd_, name.c_str(), 0) == 0 ? HostError::None : lastHostError();
  }

  std::vector<std::string> names() override {
    std::vector<std::string> names;
    // The listing takes a descriptor of its own, which closedir closes.
    const int listed = ::dup(fd_);
    if (listed < 0) return names;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
      ::close(listed);
      return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
  }

  HostError openToRemove(const std::string& name,
                          std::unique_ptr<WritableHandle>& file) override {
    // O_NOFOLLOW reports a link at the name as a loop, which is Other.
    const int fd = openFileAt(fd_, name, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return lastHostError();
    file = handleFor(fd, path_ + name);
    return HostError::None;
  }

 private:
  int fd_;
  std::string path_;  // with its slash; empty for the current directory
};

// The steps of writing a file whole, as POSIX hosts take them.
class PosixSteps final : public ReplacementSteps {
 public:
  HostError look(const std::string& path, NameLook& look) override {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      const HostError error = lastHostError();
      return error == HostError::Missing ? HostError::None : error;
    }
    look.kind = kindOf(status);
    look.owner = status.st_uid;
    look.links = status.st_nlink;
    if (look.kind == NameLook::Kind::Regular) {
      look.looks.permissions = static_cast<std::uint32_t>(status.st_mode & 07777);
      look.looks.owner = status.st_uid;
      look.looks.group = status.st_gid;
    } else if (look.kind == NameLook::Kind::Link) {
      return readLinkText(path, status, look);
    }
    return HostError::None;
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
    int fd = openFile(holderOf(path), O_RDONLY | O_DIRECTORY);
#ifdef O_PATH
    // A directory that may be searched and written but not read is held
    // all the same; it is then neither listed nor synced, as before.
    if (fd < 0 && lastHostError() == HostError::Refused) {
      fd = openFile(holderOf(path), O_PATH | O_DIRECTORY);
    }
#endif
    if (fd < 0) return lastHostError();
    directory = std::make_unique<PosixDirectory>(fd, directoryPart(path));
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

  std::uint64_t runningUser() override { return ::geteuid(); }

  // Checked without opening: an open for writing would break a reader's
  // lease (Samba's oplocks, NFS delegations) and fail while it is held.
  HostError mayWrite(const std::string& path) override {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0
               ? HostError::None
               : lastHostError();
  }

  HostError openInPlace(const std::string& path,
                        std::unique_ptr<WritableHandle>& file) override {
    const int fd = openFile(path, O_WRONLY | O_NOFOLLOW);
    if (fd < 0) return lastHostError();
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode) || !makeBlocking(fd)) {
      ::close(fd);
      return HostError::Other;
    }
    file = handleFor(fd, path, !S_ISREG(opened.st_mode) && !S_ISBLK(opened.st_mode));
    return HostError::None;
  }

  HostError openForReading(const std::string& path,
                           std::unique_ptr<HostHandle>& file) override {
    const int fd = openFile(path, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return lastHostError();
    if (!makeBlocking(fd)) {
      ::close(fd);
      return HostError::Other;
    }
    file = handleFor(fd, path);
    return HostError::None;
  }

  HostError openOrCreate(const std::string& path,
                         std::unique_ptr<WritableHandle>& file) override {
    const int fd = openFile(path, O_RDWR | O_CREAT | O_NOFOLLOW);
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
    file = handleFor(fd, path);
    return HostError::None;
  }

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
  static HostError readLinkText(const std::string& path, const struct stat& link,
                                NameLook& look) {
    std::string text(static_cast<std::size_t>(link.st_size) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    // A link that changed while it was read (its text grew) is refused.
    if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
      return HostError::Other;
    }
    text.resize(static_cast<std::size_t>(length));
    look.linkText = std::move(text);
    return HostError::None;
  }
};

DirectoryView hostDirectories() {
  DirectoryView view;
  view.exists = [](const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
  };
  view.list = [](const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
      }
      ::closedir(dir);
    }
    return names;
  };
  return view;
}

// A board carried over from DOS names its drives: BRIMLOW_DRIVE_C says
// which directory stands for C:. An empty value maps nothing.
std::optional<std::string> driveDirectory(char letter) {
  const std::string variable = std::string("BRIMLOW_DRIVE_") + letter;
  const char* directory = std::getenv(variable.c_str());
  if (!directory || !*directory) return std::nullopt;
  return std::string(directory);
}

std::optional<std::string> hostPath(std::string_view dosName) {
  return mapDosName(dosName, hostDirectories(), driveDirectory);
}

// The reason of a failed open of `path` with `code` in errno: a missing
// file is told from a missing directory by the directory that holds it.
OpenFailure openFailureOf(int code, const std::string& path) {
  using Reason = OpenFailure::Reason;
  switch (code) {
    case ENOENT: {
      struct stat directory {};
      const bool holder =
          ::stat(holderOf(path).c_str(), &directory) == 0 && S_ISDIR(directory.st_mode);
      return {holder ? Reason::NoFile : Reason::NoDirectory, {}};
    }
    case ENOTDIR:
      return {Reason::NoDirectory, {}};
    case EACCES:
    case EPERM:
      return {Reason::Denied, {}};
    case EISDIR:
      return {Reason::Directory, {}};
    case ELOOP:
      return {Reason::TooManyLinks, {}};
    default:
      return {Reason::Host, std::strerror(code)};
  }
}

// The reason for a file that was opened but is no regular file.
OpenFailure notRegular(const struct stat& status) {
  return {S_ISDIR(status.st_mode) ? OpenFailure::Reason::Directory
                                  : OpenFailure::Reason::NotRegular,
          {}};
}

OpenFailure unmappedDrive(std::string_view dosName) {
  return {OpenFailure::Reason::NoDrive,
          std::string(1, upperAscii(dosName.empty() ? '?' : dosName.front()))};
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> openReadOnly(std::string_view dosName) override {
    const std::optional<std::string> path = hostPath(dosName);
    if (!path) return failedBecause(unmappedDrive(dosName));
    const int fd = openFile(*path, O_RDONLY);
    if (fd < 0) return failedBecause(openFailureOf(errno, *path));
    struct stat status {};
    OpenFailure why;
    if (::fstat(fd, &status) != 0 || !makeBlocking(fd)) {
      why = {OpenFailure::Reason::Host, lastHostErrorText()};
    } else if (!S_ISREG(status.st_mode)) {
      why = notRegular(status);
    } else {
      return makeBlockFile(handleFor(fd, *path));
    }
    ::close(fd);
    return failedBecause(std::move(why));
  }
  std::unique_ptr<File> openScratch(std::string_view dosName) override {
    const std::optional<std::string> path = hostPath(dosName);
    if (!path) return failedBecause(unmappedDrive(dosName));
    OpenFailure why;
    std::unique_ptr<HostHandle> file = openScratchFile(steps_, *path, &why);
    if (!file) return failedBecause(std::move(why));
    return makeBlockFile(std::move(file));
  }
  std::unique_ptr<File> createApartFrom(std::string_view dosName,
                                        std::span<const std::string> others,
                                        CreateFailure& failure) override {
    failure = CreateFailure::CannotOpen;
    const std::optional<std::string> path = hostPath(dosName);
    if (!path) return failedBecause(unmappedDrive(dosName));
    // A name that maps to no path reaches no file.
    std::vector<std::string> otherPaths;
    std::vector<std::string> otherNames;
    for (const std::string& other : others) {
      if (std::optional<std::string> mapped = hostPath(other)) {
        otherPaths.push_back(std::move(*mapped));
        otherNames.push_back(other);
      }
    }
    Replacement replacement = openReplacement(steps_, *path, otherPaths, otherNames);
    if (!replacement.file) {
      failure = replacement.failure;
      return failedBecause(std::move(replacement.why));
    }
    return makeBlockFile(std::move(replacement.file));
  }
  bool sameFile(std::string_view dosName, std::string_view otherDosName) override {
    const std::optional<std::string> path = hostPath(dosName);
    const std::optional<std::string> otherPath = hostPath(otherDosName);
    struct stat one {}, other {};
    return path && otherPath && ::stat(path->c_str(), &one) == 0 &&
           ::stat(otherPath->c_str(), &other) == 0 && brimlow::sameFile(one, other);
  }

 private:
  PosixSteps steps_;
};

}  // namespace

std::unique_ptr<ReplacementSteps> makeHostReplacementSteps() {
  return std::make_unique<PosixSteps>();
}

std::unique_ptr<FileSystem> makeHostFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace brimlow
