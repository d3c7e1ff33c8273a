// Files on Windows hosts: plain transfers at explicit offsets (ReadFile
// and WriteFile with an OVERLAPPED offset), buffered by BlockFile. On a
// synchronous handle a transfer at an offset moves the handle's file
// pointer too, so the pointer is never relied on.
//
// Names are used as they stand. The host's own names are DOS names, with
// backslashes and letters of either case, so there is nothing to map.
// Handles are binary: no byte is ever translated. The sharing modes keep a
// second run in the same directory off the index files; a bulletin on disk
// is written to a temporary file beside it and moved over it once complete
// and flushed.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/interruption.h"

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
  Exists,      // something at the name already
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
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Failure::Exists;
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

class Win32Handle : public HostHandle {
 public:
  // `sequential`: written in order without offsets, for a pipe or a
  // character device such as NUL or a console.
  Win32Handle(HANDLE handle, std::string name, bool sequential)
      : handle_(handle), name_(std::move(name)), sequential_(sequential) {}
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
    if (!WriteFile(handle_, data, transferSize(size), &count,
                   sequential_ ? nullptr : &where)) {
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

  bool close() override { return closeHandle(); }

  void abandon() override { closeHandle(); }

  // Deleted by name once closed. The file is not marked for deletion while
  // open, which would take delete access and so shut out every program
  // that reads it meanwhile. A second run that opens it in the moment
  // between holds it without sharing deletion, and the delete fails,
  // leaving that run its file.
  bool removeAndClose() override {
    const bool closed = closeHandle();
    return DeleteFileA(name_.c_str()) != 0 && closed;
  }

 protected:
  bool closeHandle() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle != INVALID_HANDLE_VALUE && CloseHandle(handle) != 0;
  }

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
  std::string name_;
  bool sequential_;
};

// A bulletin written aside: the temporary file is flushed, closed and moved
// over the bulletin when complete, and deleted on any failure before.
class ReplacementHandle final : public Win32Handle {
 public:
  ReplacementHandle(HANDLE handle, std::string temporary, std::string target,
                    DWORD attributes)
      : Win32Handle(handle, temporary, false),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        attributes_(attributes) {}
  ~ReplacementHandle() override {
    if (pending_) discard();
  }

  bool close() override {
    if (!pending_) return false;
    const bool flushed = FlushFileBuffers(handle()) != 0;
    const bool closed = closeHandle();
    if (!flushed || !closed ||
        !MoveFileExA(temporary_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      discard();
      return false;
    }
    pending_ = false;
    forgetTemporaryFile();
    // The old bulletin's attributes (hidden, archive, ...) stay with the
    // name.
    if (attributes_ != INVALID_FILE_ATTRIBUTES) {
      SetFileAttributesA(target_.c_str(), attributes_);
    }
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
    closeHandle();
    DeleteFileA(temporary_.c_str());
    pending_ = false;
    forgetTemporaryFile();
  }

  std::string temporary_;
  std::string target_;
  DWORD attributes_;
  bool pending_ = true;
};

// Only disk files are read, and only they serve as index files: a device
// or a pipe is refused at once.
bool isDiskFile(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

// The file's attributes, or INVALID_FILE_ATTRIBUTES.
DWORD attributesOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return INVALID_FILE_ATTRIBUTES;
  return info.dwFileAttributes;
}

// False for a directory, and for a reparse point (a symbolic link or a
// junction) opened as itself.
bool isPlainFile(HANDLE handle) {
  const DWORD attributes = attributesOf(handle);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// The part of a name after its last backslash, slash or drive colon.
std::string_view lastComponent(std::string_view name) {
  const std::size_t separator = name.find_last_of("\\/:");
  return separator == std::string_view::npos ? name
                                             : name.substr(separator + 1);
}

// The name of the file that the handle reaches, after every link, as a
// plain DOS path ("C:\BBS\X", "\\server\share\X"). Empty where the host
// cannot tell.
std::string finalPathOf(HANDLE handle) {
  std::string path;
  DWORD capacity = MAX_PATH;
  for (;;) {
    path.assign(capacity, '\0');
    const DWORD length = GetFinalPathNameByHandleA(
        handle, path.data(), capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < capacity) {
      path.resize(length);
      break;
    }
    // Too small: the result is the size needed (wine leaves out the NUL).
    capacity = length + 1;
  }
  constexpr std::string_view kUnc = "\\\\?\\UNC\\";
  constexpr std::string_view kLong = "\\\\?\\";
  if (path.rfind(kUnc, 0) == 0) return "\\\\" + path.substr(kUnc.size());
  if (path.rfind(kLong, 0) == 0) return path.substr(kLong.size());
  return path;
}

// True unless the host's final path of the handle ends in another name than
// the one asked for: then the handle was reached through a link that the
// host follows without showing it as a reparse point (wine shows a POSIX
// symbolic link to a file so). Where the host has no final path, the
// attributes alone decide.
bool reachedAsNamed(HANDLE handle, std::string_view dosName) {
  const std::string path = finalPathOf(handle);
  return path.empty() ||
         equalsFoldingAscii(lastComponent(path), lastComponent(dosName));
}

std::unique_ptr<File> adopt(HANDLE handle, const std::string& name,
                            bool sequential = false) {
  return makeBlockFile(std::make_unique<Win32Handle>(handle, name, sequential));
}

std::unique_ptr<File> refuse(HANDLE handle) {
  CloseHandle(handle);
  return nullptr;
}

// A new file beside `target`, named so that a SysOp who finds one left by
// a run that was killed sees whose it is. It is known to the interruption
// handler before it exists, and shared for deletion, so that the handler
// can remove it while it is open.
HANDLE createTemporaryBeside(const std::string& target, std::string& temporary) {
  const std::string stem =
      target + ".brimlow-" + std::to_string(GetCurrentProcessId());
  for (int n = 0; n < 100; ++n) {
    temporary = stem + (n == 0 ? "" : "-" + std::to_string(n)) + ".tmp";
    rememberTemporaryFile(temporary.c_str());
    const HANDLE handle = CreateFileA(
        temporary.c_str(), GENERIC_WRITE | DELETE,
        FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const Failure failure = lastFailure();
    forgetTemporaryFile();
    if (failure != Failure::Exists) break;
  }
  return INVALID_HANDLE_VALUE;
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
    if (!isDiskFile(handle) || !isPlainFile(handle)) return refuse(handle);
    return adopt(handle, name);
  }

  // A link at the name is opened as itself, never followed, and refused
  // before anything is changed. A file is only ever created where nothing
  // at all stands at the name, so a link to a missing file cannot create
  // its target either. Shared for reading only: a second run that wants
  // the file for writing is refused by the host, and nobody can delete it
  // while it is open.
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
      return adopt(handle, name);
    }
    if (!isDiskFile(handle) || !isPlainFile(handle) ||
        !reachedAsNamed(handle, dosName) || !SetEndOfFile(handle)) {
      return refuse(handle);
    }
    return adopt(handle, name);
  }

  // Links are followed: the file they lead to gets the new bulletin.
  std::unique_ptr<File> createForWriting(std::string_view dosName) override {
    const std::string name(dosName);
    // The bulletin as it stands: it must be writable, as it always had to.
    HANDLE existing =
        CreateFileA(name.c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (existing == INVALID_HANDLE_VALUE &&
        lastFailure() != Failure::NoSuchFile) {
      return nullptr;
    }
    std::string target = name;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (existing != INVALID_HANDLE_VALUE) {
      // A device (NUL, a console) or a pipe is written where it is.
      if (!isDiskFile(existing)) return adopt(existing, name, true);
      attributes = attributesOf(existing);
      if (attributes == INVALID_FILE_ATTRIBUTES ||
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return refuse(existing);
      }
      if (const std::string path = finalPathOf(existing); !path.empty()) {
        target = path;
      }
    }

    std::string temporary;
    const HANDLE aside = createTemporaryBeside(target, temporary);
    if (aside != INVALID_HANDLE_VALUE) {
      if (existing != INVALID_HANDLE_VALUE) CloseHandle(existing);
      return makeBlockFile(std::make_unique<ReplacementHandle>(
          aside, temporary, target, attributes));
    }

    // No new file can be made in the directory, but the bulletin itself may
    // be written: it is emptied and written in place.
    if (existing == INVALID_HANDLE_VALUE) {
      existing = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
      if (existing == INVALID_HANDLE_VALUE) return nullptr;
      if (!isDiskFile(existing)) return adopt(existing, name, true);
    }
    if (!isPlainFile(existing) || !SetEndOfFile(existing)) {
      return refuse(existing);
    }
    return adopt(existing, name);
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
