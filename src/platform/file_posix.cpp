// Files on POSIX hosts.
//
// Every file is read and written through one block buffer of 64 KiB, so a
// pass over a file costs one system call per block, not one per record.
// Positioned reads go straight to the host and leave the buffer alone.
// Once the host has reported the end of a file, the end is remembered until
// the next seek or write: a bulletin of many rows asks a short index file
// for its end once per row, and each of those would otherwise be a read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_name.h"
#include "platform/file_system.h"

namespace brimlow {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

// The one place that reads errno: whether a failed call is worth repeating.
bool interruptedCall() { return errno == EINTR; }

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) close();
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  bool read(void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (!usable() || !flushPending()) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    while (got < size) {
      if (begin_ == end_) {
        if (hostEnded_) return true;  // end of file
        if (size - got >= kBlockSize) {
          std::size_t direct = 0;
          if (!readFully(out + got, size - got, direct)) return false;
          hostEnded_ = direct < size - got;
          got += direct;
          return true;
        }
        if (!fillBuffer()) return false;
        if (begin_ == end_) return true;  // end of file
      }
      const std::size_t take = std::min(size - got, end_ - begin_);
      std::memcpy(out + got, buffer_.get() + begin_, take);
      begin_ += take;
      got += take;
    }
    return true;
  }

  bool readAt(std::uint64_t offset, void* buffer, std::size_t size,
              std::size_t& got) override {
    got = 0;
    if (!usable() || !flushPending()) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    while (got < size) {
      const ssize_t n = ::pread(fd_, out + got, size - got,
                                static_cast<off_t>(offset + got));
      if (n < 0) {
        if (interruptedCall()) continue;
        return false;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool write(const void* data, std::size_t size) override {
    if (!usable() || !dropReadAhead()) return fail();
    const auto* in = static_cast<const unsigned char*>(data);
    if (pending_ == 0 && size >= kBlockSize) {
      return writeFully(in, size) || fail();
    }
    if (!ensureBuffer()) return fail();
    // The buffer is filled to the last byte before it goes out, so every
    // block but a file's last is a whole 64 KiB.
    while (size > 0) {
      const std::size_t take = std::min(size, kBlockSize - pending_);
      std::memcpy(buffer_.get() + pending_, in, take);
      pending_ += take;
      in += take;
      size -= take;
      if (pending_ == kBlockSize && !flushPending()) return false;
    }
    return true;
  }

  bool seek(std::uint64_t offset) override {
    if (!usable() || !flushPending()) return false;
    begin_ = end_ = 0;
    hostEnded_ = false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
  }

  bool length(std::uint64_t& bytes) override {
    if (!usable() || !flushPending()) return false;
    struct stat status {};
    if (::fstat(fd_, &status) != 0) return false;
    bytes = static_cast<std::uint64_t>(status.st_size);
    return true;
  }

  bool atEnd() override {
    if (!usable() || !flushPending()) return false;
    if (begin_ != end_) return false;
    // A failing read here is not taken for the end: the read that follows
    // meets the same failure and reports it.
    if (!fillBuffer()) return false;
    return begin_ == end_;
  }

  bool flush() override { return usable() && flushPending(); }

  bool close() override {
    if (fd_ < 0) return false;
    const bool flushed = flushPending();
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    buffer_.reset();
    return flushed && closed && !failed_;
  }

 private:
  bool usable() const { return fd_ >= 0 && !failed_; }

  bool fail() {
    failed_ = true;
    return false;
  }

  bool ensureBuffer() {
    if (!buffer_) {
      buffer_.reset(new (std::nothrow) unsigned char[kBlockSize]);
    }
    return buffer_ != nullptr;
  }

  bool fillBuffer() {
    begin_ = end_ = 0;
    if (hostEnded_) return true;
    if (!ensureBuffer()) return false;
    std::size_t got = 0;
    if (!readFully(buffer_.get(), kBlockSize, got)) return false;
    end_ = got;
    hostEnded_ = got < kBlockSize;
    return true;
  }

  bool readFully(unsigned char* out, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
      const ssize_t n = ::read(fd_, out + got, size - got);
      if (n < 0) {
        if (interruptedCall()) continue;
        return false;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool writeFully(const unsigned char* in, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_, in + done, size - done);
      if (n < 0) {
        if (interruptedCall()) continue;
        return false;
      }
      if (n == 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool flushPending() {
    if (failed_) return false;
    if (pending_ == 0) return true;
    const bool written = writeFully(buffer_.get(), pending_);
    pending_ = 0;
    return written || fail();
  }

  // Before writing after reading, the host's position is moved back to
  // where the reader stands and the data read ahead is dropped.
  bool dropReadAhead() {
    hostEnded_ = false;
    if (begin_ == end_) return true;
    const off_t back = static_cast<off_t>(end_ - begin_);
    begin_ = end_ = 0;
    return ::lseek(fd_, -back, SEEK_CUR) >= 0;
  }

  int fd_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t begin_ = 0;    // read-ahead data lies in [begin_, end_)
  std::size_t end_ = 0;
  std::size_t pending_ = 0;  // bytes held back for writing
  bool hostEnded_ = false;   // the host's end of file lies at end_
  bool failed_ = false;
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
  return std::make_unique<PosixFile>(fd);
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
