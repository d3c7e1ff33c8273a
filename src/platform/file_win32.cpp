// Files on Windows hosts.
//
// Every file is read and written through one block buffer of 64 KiB, so a
// pass over a file costs one system call per block, not one per record.
// A file keeps its own position and hands every ReadFile and WriteFile an
// explicit offset: on a synchronous handle a read at an offset moves the
// handle's file pointer, so the handle's pointer is never relied on, and a
// positioned read leaves the buffer and the sequential position alone.
// Once the host has reported the end of a file, the end is remembered until
// the next seek or write: a bulletin of many rows asks a short index file
// for its end once per row, and each of those would otherwise be a read.
//
// Names are used as they stand. The host's own names are DOS names, with
// backslashes and letters of either case, so there is nothing to map.
// Handles are binary: no byte is ever translated.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/ascii.h"
#include "platform/file_system.h"

namespace brimlow {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kLargestTransfer = 1u << 30;

// What a failed host call means to the file layer.
enum class Failure {
  EndOfData,   // a read met the end of the file, or of a pipe with no writer
  NoSuchFile,  // nothing at the name, its directory exists
  Other,
};

// The one place that reads the host's error code.
Failure lastFailure() {
  switch (GetLastError()) {
    case ERROR_HANDLE_EOF:
    case ERROR_BROKEN_PIPE:
      return Failure::EndOfData;
    case ERROR_FILE_NOT_FOUND:
      return Failure::NoSuchFile;
    default:
      return Failure::Other;
  }
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

DWORD transferSize(std::size_t size) {
  return static_cast<DWORD>(std::min(size, kLargestTransfer));
}

// Reads up to `size` bytes at `offset`; `got` is 0 at the end of the file.
bool readOnce(HANDLE handle, std::uint64_t offset, unsigned char* out,
              std::size_t size, std::size_t& got) {
  OVERLAPPED where = at(offset);
  DWORD read = 0;
  got = 0;
  if (!ReadFile(handle, out, transferSize(size), &read, &where)) {
    return lastFailure() == Failure::EndOfData;
  }
  got = read;
  return true;
}

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) close();
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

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
      std::size_t n = 0;
      if (!readOnce(handle_, offset + got, out + got, size - got, n)) {
        return false;
      }
      if (n == 0) break;
      got += n;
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
    position_ = offset;
    return true;
  }

  bool length(std::uint64_t& bytes) override {
    if (!usable() || !flushPending()) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size) || size.QuadPart < 0) return false;
    bytes = static_cast<std::uint64_t>(size.QuadPart);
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
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    const bool flushed = flushPending();
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    buffer_.reset();
    return flushed && closed && !failed_;
  }

 private:
  bool usable() const { return handle_ != INVALID_HANDLE_VALUE && !failed_; }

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

  // Reads at the file's own position and moves it past the bytes read.
  bool readFully(unsigned char* out, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
      std::size_t n = 0;
      if (!readOnce(handle_, position_, out + got, size - got, n)) return false;
      if (n == 0) break;
      got += n;
      position_ += n;
    }
    return true;
  }

  bool writeFully(const unsigned char* in, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      OVERLAPPED where = at(position_);
      DWORD written = 0;
      if (!WriteFile(handle_, in + done, transferSize(size - done), &written,
                     &where) ||
          written == 0) {
        return false;
      }
      done += written;
      position_ += written;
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

  // Before writing after reading, the position goes back to where the
  // reader stands and the data read ahead is dropped.
  bool dropReadAhead() {
    hostEnded_ = false;
    position_ -= end_ - begin_;
    begin_ = end_ = 0;
    return true;
  }

  HANDLE handle_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::uint64_t position_ = 0;  // where the next host read or write goes
  std::size_t begin_ = 0;       // read-ahead data lies in [begin_, end_)
  std::size_t end_ = 0;
  std::size_t pending_ = 0;  // bytes held back for writing
  bool hostEnded_ = false;   // the host's end of file lies at end_
  bool failed_ = false;
};

// A disk file is checked and emptied; a device such as NUL is taken as it
// is, as on POSIX hosts.
bool isDiskFile(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

// False for a directory, and for a reparse point (a symbolic link or a
// junction) opened as itself.
bool isPlainFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  return (info.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// The part of a name after its last backslash, slash or drive colon.
std::string_view lastComponent(std::string_view name) {
  const std::size_t separator = name.find_last_of("\\/:");
  return separator == std::string_view::npos ? name
                                             : name.substr(separator + 1);
}

// True unless the host's final path of the handle ends in another name than
// the one asked for: then the handle was reached through a link that the
// host follows without showing it as a reparse point (wine shows a POSIX
// symbolic link to a file so). Where the host has no final path, the
// attributes alone decide.
bool reachedAsNamed(HANDLE handle, std::string_view dosName) {
  std::string path;
  DWORD capacity = MAX_PATH;
  for (;;) {
    path.assign(capacity, '\0');
    const DWORD length =
        GetFinalPathNameByHandleA(handle, path.data(), capacity, 0);
    if (length == 0) return true;
    if (length < capacity) {
      path.resize(length);
      break;
    }
    // Too small: the result is the size needed (wine leaves out the NUL).
    capacity = length + 1;
  }
  return equalsFoldingAscii(lastComponent(path), lastComponent(dosName));
}

std::unique_ptr<File> adopt(HANDLE handle) {
  return std::make_unique<Win32File>(handle);
}

std::unique_ptr<File> refuse(HANDLE handle) {
  CloseHandle(handle);
  return nullptr;
}

class Win32FileSystem final : public FileSystem {
 public:
  // Deny-none: the BBS may have the user file open for writing, and may
  // rename or delete it, while the run reads it.
  std::unique_ptr<File> openReadOnly(std::string_view dosName) override {
    const std::string name(dosName);
    const HANDLE handle = CreateFileA(
        name.c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (isDiskFile(handle) && !isPlainFile(handle)) return refuse(handle);
    return adopt(handle);
  }

  // A link at the name is opened as itself, never followed, and refused
  // before anything is changed. A file is only ever created where nothing
  // at all stands at the name, so a link to a missing file cannot create
  // its target either.
  std::unique_ptr<File> openScratch(std::string_view dosName) override {
    const std::string name(dosName);
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
    constexpr DWORD kFlags =
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = CreateFileA(name.c_str(), kAccess, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, kFlags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (lastFailure() != Failure::NoSuchFile) return nullptr;
      handle = CreateFileA(name.c_str(), kAccess, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, kFlags, nullptr);
      if (handle == INVALID_HANDLE_VALUE) return nullptr;
      return adopt(handle);
    }
    if (isDiskFile(handle) &&
        (!isPlainFile(handle) || !reachedAsNamed(handle, dosName) ||
         !SetEndOfFile(handle))) {
      return refuse(handle);
    }
    return adopt(handle);
  }

  // Links are followed, as on POSIX hosts; an existing file is emptied in
  // place, keeping its attributes.
  std::unique_ptr<File> createForWriting(std::string_view dosName) override {
    const std::string name(dosName);
    const HANDLE handle =
        CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (isDiskFile(handle) && (!isPlainFile(handle) || !SetEndOfFile(handle))) {
      return refuse(handle);
    }
    return adopt(handle);
  }

  bool remove(std::string_view dosName) override {
    const std::string name(dosName);
    return DeleteFileA(name.c_str()) != 0;
  }
};

}  // namespace

std::unique_ptr<FileSystem> makeHostFileSystem() {
  // A drive that is not ready (an empty floppy or card drive in a PATH)
  // fails the open instead of stopping an unattended run on a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return std::make_unique<Win32FileSystem>();
}

}  // namespace brimlow
