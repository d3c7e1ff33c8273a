// Files on Windows hosts: plain transfers at explicit offsets (ReadFile
// and WriteFile with an OVERLAPPED offset), buffered by BlockFile. On a
// synchronous handle a transfer at an offset moves the handle's file
// pointer too, so the pointer is never relied on.
//
// Names are used as they stand. The host's own names are DOS names, with
// backslashes and letters of either case, so there is nothing to map.
// Handles are binary: no byte is ever translated.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/ascii.h"
#include "platform/block_file.h"
#include "platform/file_system.h"

namespace brimlow {

namespace {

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

class Win32Handle final : public HostHandle {
 public:
  explicit Win32Handle(HANDLE handle) : handle_(handle) {}
  ~Win32Handle() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32Handle(const Win32Handle&) = delete;
  Win32Handle& operator=(const Win32Handle&) = delete;

  bool readSome(std::uint64_t offset, void* buffer, std::size_t size,
                std::size_t& got) override {
    OVERLAPPED where = at(offset);
    DWORD read = 0;
    got = 0;
    if (!ReadFile(handle_, buffer, transferSize(size), &read, &where)) {
      return lastFailure() == Failure::EndOfData;
    }
    got = read;
    return true;
  }

  bool writeSome(std::uint64_t offset, const void* data, std::size_t size,
                 std::size_t& written) override {
    OVERLAPPED where = at(offset);
    DWORD count = 0;
    written = 0;
    if (!WriteFile(handle_, data, transferSize(size), &count, &where)) {
      return false;
    }
    written = count;
    return true;
  }

  bool length(std::uint64_t& bytes) override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size) || size.QuadPart < 0) return false;
    bytes = static_cast<std::uint64_t>(size.QuadPart);
    return true;
  }

  bool close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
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
  return makeBlockFile(std::make_unique<Win32Handle>(handle));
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
