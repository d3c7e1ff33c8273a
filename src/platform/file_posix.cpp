// Files on POSIX hosts: plain transfers at explicit offsets (pread and
// pwrite), buffered by BlockFile; DOS names mapped onto the directories.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/block_file.h"
#include "platform/dos_name.h"
#include "platform/file_system.h"

// Every file, stat and directory call must see 64-bit offsets and inode
// numbers: with 32-bit ones, a 32-bit build fails with EOVERFLOW on a file
// system that hands out large inode numbers, and a directory lookup then
// sees an empty directory. The build sets large-file support for every
// source; this keeps it from going missing unseen.
static_assert(sizeof(off_t) == 8, "build with 64-bit file offsets");
static_assert(sizeof(ino_t) == 8, "build with 64-bit inode numbers");

namespace brimlow {

namespace {

// The one place that reads errno: whether a failed call is worth repeating.
bool interruptedCall() { return errno == EINTR; }

// One transfer at most this large, so that its size fits ssize_t.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

class PosixHandle final : public HostHandle {
 public:
  explicit PosixHandle(int fd) : fd_(fd) {}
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
      if (!interruptedCall()) return false;
    }
  }

  bool writeSome(std::uint64_t offset, const void* data, std::size_t size,
                 std::size_t& written) override {
    written = 0;
    for (;;) {
      const ssize_t n = ::pwrite(fd_, data, std::min(size, kLargestTransfer),
                                 static_cast<off_t>(offset));
      if (n >= 0) {
        written = static_cast<std::size_t>(n);
        return true;
      }
      if (!interruptedCall()) return false;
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
    return ::close(fd) == 0;
  }

 private:
  int fd_;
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

std::unique_ptr<File> openHost(std::string_view dosName, int flags) {
  const std::string path = mapDosName(dosName, hostDirectories());
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && interruptedCall());
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return makeBlockFile(std::make_unique<PosixHandle>(fd));
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> openReadOnly(std::string_view dosName) override {
    return openHost(dosName, O_RDONLY);
  }
  std::unique_ptr<File> openScratch(std::string_view dosName) override {
    return openHost(dosName, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW);
  }
  std::unique_ptr<File> createForWriting(std::string_view dosName) override {
    return openHost(dosName, O_WRONLY | O_CREAT | O_TRUNC);
  }
  bool remove(std::string_view dosName) override {
    const std::string path = mapDosName(dosName, hostDirectories());
    return ::unlink(path.c_str()) == 0;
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
