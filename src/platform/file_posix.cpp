// Files on POSIX hosts: plain transfers at explicit offsets (pread and
// pwrite), buffered by BlockFile; DOS names mapped onto the directories.
//
// Every file is opened without blocking and then checked as the handle
// that was opened, never by its name beforehand, so nothing can be swapped
// in between: a FIFO at the user file's name is refused instead of waiting
// for a writer. Index files are locked with flock for as long as they are
// open. Bulletins that are regular files are written to a temporary file
// beside them and renamed over them once complete and on the disk.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/block_file.h"
#include "platform/dos_name.h"
#include "platform/file_system.h"
#include "platform/interruption.h"

// Every file, stat and directory call must see 64-bit offsets and inode
// numbers: with 32-bit ones, a 32-bit build fails with EOVERFLOW on a file
// system that hands out large inode numbers, and a directory lookup then
// sees an empty directory. The build sets large-file support for every
// source; this keeps it from going missing unseen.
static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets");
static_assert(sizeof(ino_t) == 8, "build with 64-bit inode numbers");

namespace brimlow {

namespace {

// What a failed host call means here.
enum class Failure {
  Interrupted,   // worth repeating
  NoSuchFile,    // nothing at the name
  Exists,        // something at the name already
  Locked,        // another process holds the lock
  NoLocks,       // the file system keeps no locks
  NoReader,      // a FIFO that nobody reads
  Unsupported,   // the call has no meaning for this file
  Other,
};

// The one place that reads errno.
Failure lastFailure() {
  switch (errno) {
    case EINTR:
      return Failure::Interrupted;
    case ENOENT:
      return Failure::NoSuchFile;
    case EEXIST:
      return Failure::Exists;
    case EWOULDBLOCK:
      return Failure::Locked;
    case ENOLCK:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOSYS:
      return Failure::NoLocks;
    case ENXIO:
      return Failure::NoReader;
    case EINVAL:
      return Failure::Unsupported;
    default:
      return Failure::Other;
  }
}

// One transfer at most this large, so that its size fits ssize_t.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// How many times a scratch file is opened anew when the name turns out to
// name another file than the one just locked: each time means that another
// run deleted it meanwhile.
constexpr int kLockAttempts = 8;

// How many symbolic links a bulletin's name may lead through.
constexpr int kMostLinks = 40;

int openFile(const std::string& path, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && lastFailure() == Failure::Interrupted);
  return fd;
}

// Writes and reads on the opened file wait as usual again.
bool makeBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool statusOf(int fd, struct stat& status) { return ::fstat(fd, &status) == 0; }

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class PosixHandle : public HostHandle {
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
      if (lastFailure() != Failure::Interrupted) return false;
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
      if (lastFailure() != Failure::Interrupted) return false;
    }
  }

  bool length(std::uint64_t& bytes) override {
    struct stat status {};
    if (!statusOf(fd_, status)) return false;
    bytes = static_cast<std::uint64_t>(status.st_size);
    return true;
  }

  bool close() override { return closeFile(); }

  void abandon() override { closeFile(); }

  bool removeAndClose() override {
    const bool removed = ::unlink(path_.c_str()) == 0;
    return closeFile() && removed;
  }

 protected:
  bool closeFile() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

  int fd() const { return fd_; }

 private:
  int fd_;
  std::string path_;
  bool sequential_;
};

// A bulletin written aside: the temporary file takes the bulletin's name
// when it is complete, flushed to the disk and closed, and is removed on
// any failure before that.
class ReplacementHandle final : public PosixHandle {
 public:
  ReplacementHandle(int fd, std::string temporary, std::string target)
      : PosixHandle(fd, temporary, false),
        temporary_(std::move(temporary)),
        target_(std::move(target)) {}
  ~ReplacementHandle() override {
    if (pending_) discard();
  }

  bool close() override {
    if (!pending_) return false;
    // A file system that cannot flush a file (EINVAL) has nothing to flush.
    const bool synced =
        ::fsync(fd()) == 0 || lastFailure() == Failure::Unsupported;
    const bool closed = closeFile();
    if (!synced || !closed ||
        ::rename(temporary_.c_str(), target_.c_str()) != 0) {
      discard();
      return false;
    }
    pending_ = false;
    forgetTemporaryFile();
    syncDirectory();
    return true;
  }

  void abandon() override {
    if (pending_) discard();
  }

  bool removeAndClose() override {
    abandon();
    return false;
  }

 private:
  void discard() {
    closeFile();
    ::unlink(temporary_.c_str());
    pending_ = false;
    forgetTemporaryFile();
  }

  // The rename itself reaches the disk only with the directory. A file
  // system that cannot flush a directory has already done what it can.
  void syncDirectory() {
    const int directory = openFile(directoryOf(target_), O_RDONLY | O_DIRECTORY);
    if (directory < 0) return;
    ::fsync(directory);
    ::close(directory);
  }

  std::string temporary_;
  std::string target_;
  bool pending_ = true;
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

std::string hostPath(std::string_view dosName) {
  return mapDosName(dosName, hostDirectories(), driveDirectory);
}

std::unique_ptr<File> adopt(std::unique_ptr<HostHandle> handle) {
  return makeBlockFile(std::move(handle));
}

std::unique_ptr<File> refuse(int fd) {
  ::close(fd);
  return nullptr;
}

std::unique_ptr<File> openRegularForReading(const std::string& path) {
  const int fd = openFile(path, O_RDONLY);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (!statusOf(fd, status) || !S_ISREG(status.st_mode) || !makeBlocking(fd)) {
    return refuse(fd);
  }
  return adopt(std::make_unique<PosixHandle>(fd, path, false));
}

// The lock comes before the file is emptied, so that a run that finds the
// file held changes nothing of it. Whoever held it may have deleted it
// meanwhile: then the file now locked is no longer the one at the name,
// and the name is opened again.
std::unique_ptr<File> openLockedScratch(const std::string& path) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const int fd = openFile(path, O_RDWR | O_CREAT | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    struct stat opened {};
    if (!statusOf(fd, opened) || !S_ISREG(opened.st_mode)) return refuse(fd);
    int locked;
    do {
      locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && lastFailure() == Failure::Interrupted);
    if (locked != 0 && lastFailure() != Failure::NoLocks) return refuse(fd);
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !sameFile(named, opened)) {
      ::close(fd);
      continue;
    }
    if (::ftruncate(fd, 0) != 0 || !makeBlocking(fd)) return refuse(fd);
    return adopt(std::make_unique<PosixHandle>(fd, path, false));
  }
  return nullptr;
}

// Where a bulletin's bytes really go: the name itself, or the file that a
// chain of symbolic links at the name leads to (which may not exist yet).
// Nothing when the chain is too long or cannot be read.
std::optional<std::string> linkTarget(std::string path) {
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return path;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
      return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : directoryOf(path) + "/" + target;
  }
  return std::nullopt;
}

// A new file beside `target`, named so that a SysOp who finds one left by
// a run that was killed sees whose it is. It is known to the interruption
// handler before it exists, so that no moment leaves it behind.
int createTemporaryBeside(const std::string& target, std::string& temporary) {
  const std::string stem = target + ".brimlow-" + std::to_string(::getpid());
  for (int n = 0; n < 100; ++n) {
    temporary = stem + (n == 0 ? "" : "-" + std::to_string(n)) + ".tmp";
    rememberTemporaryFile(temporary.c_str());
    const int fd =
        openFile(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd >= 0) return fd;
    const Failure failure = lastFailure();
    forgetTemporaryFile();
    if (failure != Failure::Exists) return -1;
  }
  return -1;
}

// The new file looks like the old one: the same permission bits, and the
// same owner where this run may give it (a run as root for a board that
// belongs to its own user, say).
void takeOverLooks(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
      static_cast<void>(ignored);
    }
  }
  ::fchmod(fd, old.st_mode & 07777);
}

std::unique_ptr<File> openBulletin(const std::string& name) {
  const std::optional<std::string> target = linkTarget(name);
  if (!target) return nullptr;

  struct stat old {};
  const bool exists = ::stat(target->c_str(), &old) == 0;
  if (!exists && lastFailure() != Failure::NoSuchFile) return nullptr;

  if (exists && !S_ISREG(old.st_mode)) {
    // A device or a FIFO is written where it is. A FIFO without a reader
    // fails here at once instead of waiting for one.
    const int fd = openFile(*target, O_WRONLY);
    if (fd < 0) return nullptr;
    struct stat opened {};
    if (!statusOf(fd, opened) || S_ISDIR(opened.st_mode) || !makeBlocking(fd)) {
      return refuse(fd);
    }
    const bool sequential = !S_ISREG(opened.st_mode) && !S_ISBLK(opened.st_mode);
    return adopt(std::make_unique<PosixHandle>(fd, *target, sequential));
  }

  // A bulletin that may not be written is an open error, as it always was,
  // even where a new file could be made beside it.
  int inPlace = -1;
  if (exists) {
    inPlace = openFile(*target, O_WRONLY);
    if (inPlace < 0) return nullptr;
  }

  std::string temporary;
  const int fd = createTemporaryBeside(*target, temporary);
  if (fd >= 0) {
    if (inPlace >= 0) ::close(inPlace);
    if (exists) takeOverLooks(fd, old);
    // From here on the handle removes the temporary file on any failure.
    auto handle = std::make_unique<ReplacementHandle>(fd, temporary, *target);
    if (!makeBlocking(fd)) return nullptr;
    return adopt(std::move(handle));
  }

  // No new file can be made in the directory, but the bulletin itself may
  // be written: it is emptied and written in place.
  if (inPlace < 0) {
    inPlace = openFile(*target, O_WRONLY | O_CREAT);
    if (inPlace < 0) return nullptr;
  }
  struct stat opened {};
  if (!statusOf(inPlace, opened) || !S_ISREG(opened.st_mode) ||
      ::ftruncate(inPlace, 0) != 0 || !makeBlocking(inPlace)) {
    return refuse(inPlace);
  }
  return adopt(std::make_unique<PosixHandle>(inPlace, *target, false));
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> openReadOnly(std::string_view dosName) override {
    return openRegularForReading(hostPath(dosName));
  }
  std::unique_ptr<File> openScratch(std::string_view dosName) override {
    return openLockedScratch(hostPath(dosName));
  }
  std::unique_ptr<File> createForWriting(std::string_view dosName) override {
    return openBulletin(hostPath(dosName));
  }
};

}  // namespace

std::unique_ptr<FileSystem> makeHostFileSystem() {
  // A file that reaches the process's size limit must fail its write, which
  // the run reports, instead of ending the process with SIGXFSZ.
  std::signal(SIGXFSZ, SIG_IGN);
  return std::make_unique<PosixFileSystem>();
}

}  // namespace brimlow
