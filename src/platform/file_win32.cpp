// Files on Windows hosts: plain transfers at explicit offsets (ReadFile
// and WriteFile with an OVERLAPPED offset), buffered by BlockFile. On a
// synchronous handle a transfer at an offset moves the handle's file
// pointer too, so the pointer is never relied on.
//
// Names are used as they stand. The host's own names are DOS names, with
// backslashes and letters of either case, so there is nothing to map; a
// name whose whole path (or a temporary file's beside it) is too long for
// the plain limit is taken in its long form (platform/long_path.h), and
// every call takes the wide form of a name, the only one that reaches
// beyond the plain limit.
// Handles are binary: no byte is ever translated. The sharing modes keep a
// second run in the same directory off the index files and off a
// temporary file that a run writes; bulletins are written whole by the
// steps of platform/replacement.h.
#define _CRT_RAND_S  // rand_s, the system's own random numbers
#include <windows.h>
#include <winternl.h>  // NtCreateFile and NtSetInformationFile, in ntdll

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/block_file.h"
#include "platform/file_system.h"
#include "platform/host_steps.h"
#include "platform/long_path.h"
#include "platform/replacement.h"

namespace brimlow {

HostError hostErrorOf(unsigned long code) {
  switch (code) {
    case ERROR_SUCCESS:
      return HostError::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_NOT_READY:
      return HostError::Missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
      return HostError::Refused;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return HostError::Exists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return HostError::Busy;
    case ERROR_HANDLE_EOF:
    case ERROR_BROKEN_PIPE:
      return HostError::Ended;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return HostError::Unsupported;
    default:
      return HostError::Other;
  }
}

HostError lastHostError() { return hostErrorOf(GetLastError()); }

namespace {

// A status of the system's native calls, as the calls of kernel32 report it.
HostError hostErrorOfStatus(NTSTATUS status) {
  return hostErrorOf(RtlNtStatusToDosError(status));
}

// The system's text for `code`, without its full stop and line end.
std::string errorTextOf(DWORD code) {
  char text[512] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     code, 0, text, sizeof text, nullptr);
  std::string result(text, length);
  while (!result.empty() && (result.back() == '\r' || result.back() == '\n' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  if (result.empty()) result = "error " + std::to_string(code);
  return result;
}

}  // namespace

std::string lastHostErrorText() { return errorTextOf(GetLastError()); }

namespace {

constexpr std::size_t kLargestTransfer = 1u << 30;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

DWORD transferSize(std::size_t size) {
  return static_cast<DWORD>(std::min(size, kLargestTransfer));
}

// A name in the system's code page, as the wide calls take it, and back.
std::wstring wide(const std::string& name) {
  if (name.empty()) return {};
  const int size = static_cast<int>(name.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), size, text.data(), length);
  return text;
}

std::string narrow(const std::wstring& name) {
  if (name.empty()) return {};
  const int size = static_cast<int>(name.size());
  const int length =
      WideCharToMultiByte(CP_ACP, 0, name.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, name.data(), size, text.data(), length, nullptr,
                      nullptr);
  return text;
}

// What a call that fills a buffer of wide characters gives, with as large
// a buffer as it asks for: `call(buffer, capacity)` returns the length
// written, or the capacity it needs when that is too small (with or without
// the NUL: wine leaves it out), or 0 when it fails.
template <typename Call>
std::wstring filledBy(Call call) {
  std::wstring text;
  DWORD capacity = MAX_PATH;
  for (;;) {
    text.assign(capacity, L'\0');
    const DWORD length = call(text.data(), capacity);
    if (length == 0) return {};
    if (length < capacity) {
      text.resize(length);
      return text;
    }
    capacity = length + 1;
  }
}

// The name the host opens for `name`: as it stands, or in long form where
// its whole path, or that of a temporary file beside it, would not fit
// the plain limit.
std::string hostPathOf(std::string_view name) {
  const std::string asked(name);
  const std::wstring askedWide = wide(asked);
  const std::wstring full = filledBy([&](wchar_t* buffer, DWORD capacity) {
    return GetFullPathNameW(askedWide.c_str(), capacity, buffer, nullptr);
  });
  if (full.empty() || full.size() + kTemporaryNameRoom < kLongestPlainPath) {
    return asked;
  }
  return longPathForm(narrow(full));
}

HANDLE openHandle(const std::string& name, DWORD access, DWORD sharing,
                  DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileW(wide(name).c_str(), access, sharing, nullptr, disposition,
                     flags, nullptr);
}

bool deleteFile(const std::string& name) { return DeleteFileW(wide(name).c_str()) != 0; }

// Only disk files are read, and only they serve as index files: a device
// or a pipe is refused at once.
bool isDiskFile(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

bool informationOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) != 0;
}

// A file is known by its volume and its file index.
FileIdentity identityIn(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool identityOfHandle(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!informationOf(handle, info)) return false;
  identity = identityIn(info);
  return true;
}

// Opening a file for no access at all neither needs a right to it nor
// disturbs its readers.
HostError identityOf(const std::string& name, bool followLinks,
                     FileIdentity& identity) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS |
                      (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle = openHandle(name, 0, kShareAll, OPEN_EXISTING, flags);
  if (handle == INVALID_HANDLE_VALUE) return lastHostError();
  const bool known = identityOfHandle(handle, identity);
  CloseHandle(handle);
  return known ? HostError::None : HostError::Other;
}

// The file's attributes, or INVALID_FILE_ATTRIBUTES.
DWORD attributesOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return informationOf(handle, info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// False for a directory, and for a reparse point (a symbolic link or a
// junction) opened as itself.
bool isPlainFile(HANDLE handle) {
  const DWORD attributes = attributesOf(handle);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// True for a directory opened as itself: not a junction or a link to one.
bool isDirectoryItself(HANDLE handle) {
  const DWORD attributes = attributesOf(handle);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The part of a name after its last backslash, slash or drive colon.
std::string_view lastComponent(std::string_view name) {
  const std::size_t separator = name.find_last_of("\\/:");
  return separator == std::string_view::npos ? name
                                             : name.substr(separator + 1);
}

// The name of the file that the handle reaches, after every link, as a
// DOS path ("C:\BBS\X", "\\server\share\X"), in long form where it is too
// long for a plain one. Empty where the host cannot tell.
std::string finalPathOf(HANDLE handle) {
  const std::wstring path = filledBy([&](wchar_t* buffer, DWORD capacity) {
    return GetFinalPathNameByHandleW(handle, buffer, capacity,
                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  return path.empty() ? std::string() : longPathForm(plainPathForm(narrow(path)));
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

class Win32Handle final : public WritableHandle {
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
      return lastHostError() == HostError::Ended;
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

  bool close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle != INVALID_HANDLE_VALUE && CloseHandle(handle) != 0;
  }

  void abandon() override { close(); }

  // Deleted by name once closed. The file is not marked for deletion while
  // open, which would take delete access and so shut out every program
  // that reads it meanwhile. A second run that opens it in the moment
  // between holds it without sharing deletion, and the delete fails,
  // leaving that run its file.
  bool removeAndClose() override {
    const bool closed = close();
    return deleteFile(name_) && closed;
  }

  // The sharing modes are the lock: while the handle is open nobody else
  // may open the file for writing.
  HostError lock() override { return HostError::None; }

  bool empty() override {
    FILE_END_OF_FILE_INFO end{};
    return SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end,
                                      sizeof end) != 0;
  }

  // A console or a pipe has nothing to flush.
  bool flushToDisk() override {
    return FlushFileBuffers(handle_) != 0 || lastHostError() == HostError::Unsupported;
  }

  // What is written is flushed: closing the handle tells nothing more, and
  // the handle keeps others out of the file until it is moved.
  bool closeButKeepLock() override { return handle_ != INVALID_HANDLE_VALUE; }

  // The handle itself, for a step that works on the open file.
  HANDLE native() const { return handle_; }

  // The attributes (hidden, archive, ...) go with the file when it is
  // moved over the name. A new file keeps those it was made with.
  bool giveLooks(const FileLooks* looks) override {
    if (!looks || looks->attributes == 0) return true;
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = looks->attributes;
    return SetFileInformationByHandle(handle_, FileBasicInfo, &basic,
                                      sizeof basic) != 0;
  }

  bool facts(FileFacts& facts) override {
    facts = FileFacts{};
    if (!isDiskFile(handle_)) {
      facts.kind = NameLook::Kind::Device;
      return true;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!informationOf(handle_, information)) return false;
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      facts.kind = NameLook::Kind::Directory;
    }
    facts.links = information.nNumberOfLinks;
    facts.identity = identityIn(information);
    return true;
  }

 private:
  HANDLE handle_;
  std::string name_;
  bool sequential_;
};

std::unique_ptr<Win32Handle> handleFor(HANDLE handle, const std::string& name,
                                       bool sequential = false) {
  return std::make_unique<Win32Handle>(handle, name, sequential);
}

std::unique_ptr<File> refuse(HANDLE handle) {
  CloseHandle(handle);
  return nullptr;
}

// The directory part of a path, with its separator; empty for a bare name.
std::string directoryPart(const std::string& path) {
  const std::size_t end = path.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// What stands at `path`, seen through a handle that asks for nothing but
// its attributes. The host follows links itself, and gives the path of the
// regular file it reached.
HostError lookAtPath(const std::string& path, NameLook& look) {
  const HANDLE handle = openHandle(path, FILE_READ_ATTRIBUTES, kShareAll,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) {
    const HostError error = lastHostError();
    return error == HostError::Missing ? HostError::None : error;
  }
  const DWORD attributes = attributesOf(handle);
  if (!isDiskFile(handle)) {
    look.kind = NameLook::Kind::Device;
  } else if (attributes == INVALID_FILE_ATTRIBUTES ||
             (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    look.kind = NameLook::Kind::Directory;
  } else {
    look.kind = NameLook::Kind::Regular;
    look.looks.attributes = attributes;
    look.reached = finalPathOf(handle);
    identityOfHandle(handle, look.identity);
  }
  CloseHandle(handle);
  return HostError::None;
}

// Opened for writing and closed again, which is how Windows tells. A
// file that another process holds without sharing it for writing may be
// written all the same; the move over it waits for that process.
HostError mayWriteAt(const std::string& path) {
  const HANDLE handle = openHandle(path, GENERIC_WRITE, kShareAll, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    const HostError error = lastHostError();
    return error == HostError::Busy ? HostError::None : error;
  }
  CloseHandle(handle);
  return HostError::None;
}

HostError openInPlaceAt(const std::string& path, std::unique_ptr<WritableHandle>& file) {
  const HANDLE handle = openHandle(path, GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return lastHostError();
  const bool disk = isDiskFile(handle);
  if (disk && !isPlainFile(handle)) {
    CloseHandle(handle);
    return HostError::Other;
  }
  file = handleFor(handle, path, !disk);
  return HostError::None;
}

HostError openForReadingAt(const std::string& path, std::unique_ptr<WritableHandle>& file) {
  const HANDLE handle = openHandle(path, GENERIC_READ, kShareAll, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) return lastHostError();
  file = handleFor(handle, path);
  return HostError::None;
}

// A link at the name is opened as itself, never followed, and refused
// before anything is changed. A file is only ever created where nothing
// at all stands at the name, so a link to a missing file cannot create
// its target either. Shared for reading only: a second run that wants
// the file for writing is refused by the host, and nobody can delete it
// while it is open.
HostError openOrCreateAt(const std::string& path, std::unique_ptr<WritableHandle>& file) {
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = openHandle(path, kAccess, FILE_SHARE_READ, OPEN_EXISTING, kFlags);
  if (handle == INVALID_HANDLE_VALUE && lastHostError() == HostError::Missing) {
    handle = openHandle(path, kAccess, FILE_SHARE_READ, CREATE_NEW, kFlags);
  }
  if (handle == INVALID_HANDLE_VALUE) return lastHostError();
  if (!isDiskFile(handle) || !isPlainFile(handle) || !reachedAsNamed(handle, path)) {
    CloseHandle(handle);
    return HostError::Other;
  }
  file = handleFor(handle, path);
  return HostError::None;
}

// Holds the directory at `path` (with its separator; empty for the current
// one). Listing is the least access that takes part in sharing: a handle
// without it would not keep a rename out. INVALID_HANDLE_VALUE, with None,
// where the run may not list it.
HostError holdDirectory(const std::string& path, DWORD flags, HANDLE& held) {
  held = openHandle(path.empty() ? std::string(".") : path, FILE_LIST_DIRECTORY,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | flags);
  if (held != INVALID_HANDLE_VALUE) return HostError::None;
  const HostError error = lastHostError();
  return error == HostError::Refused ? HostError::None : error;
}

// The steps of writing a file whole, as Windows takes them. Links are
// followed by the host, which gives the path of the file reached.
//
// The directory is held open without sharing its deletion, so that nobody
// can rename or remove it while the run writes in it, and every step
// names its file relative to that handle (the system's NtCreateFile with a
// root directory, a rename by handle into it, a listing of the handle):
// a junction or a parent directory on the way that is re-pointed or
// renamed meanwhile cannot send a step elsewhere. Where the run may not
// list the directory it cannot hold it, and each step takes the
// directory's path again.
class Win32Directory final : public HeldDirectory {
 public:
  // `held` the directory's handle, or INVALID_HANDLE_VALUE where the run
  // may not list the directory and so cannot hold it.
  Win32Directory(ReplacementSteps& steps, std::string path, HANDLE held)
      : steps_(steps), path_(std::move(path)), held_(held) {}
  ~Win32Directory() override {
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
  }
  Win32Directory(const Win32Directory&) = delete;
  Win32Directory& operator=(const Win32Directory&) = delete;

  HostError look(DirectoryLook& look) override {
    return steps_.lookAtDirectoryOf(path_, look);
  }

  HostError lookAt(const std::string& name, NameLook& look) override {
    return lookAtPath(path_ + name, look);
  }

  // Never through a junction or a link at the name.
  HostError openDirectory(const std::string& name,
                          std::unique_ptr<HeldDirectory>& directory) override {
    const std::string path = path_ + name + "\\";
    HANDLE held = INVALID_HANDLE_VALUE;
    const HostError error = holdDirectory(path, FILE_FLAG_OPEN_REPARSE_POINT, held);
    if (error != HostError::None) return error;
    if (held != INVALID_HANDLE_VALUE && !isDirectoryItself(held)) {
      CloseHandle(held);
      return HostError::Missing;
    }
    directory = std::make_unique<Win32Directory>(steps_, path, held);
    return HostError::None;
  }

  std::string pathOf(const std::string& name) override { return path_ + name; }

  HostError mayWrite(const std::string& name) override { return mayWriteAt(path_ + name); }

  HostError openInPlace(const std::string& name,
                        std::unique_ptr<WritableHandle>& file) override {
    return openInPlaceAt(path_ + name, file);
  }

  HostError openForReading(const std::string& name,
                           std::unique_ptr<WritableHandle>& file) override {
    return openForReadingAt(path_ + name, file);
  }

  HostError openOrCreate(const std::string& name,
                         std::unique_ptr<WritableHandle>& file) override {
    return openOrCreateAt(path_ + name, file);
  }

  HostError identify(const std::string& name, FileIdentity& identity) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const HostError opened = open(name, {0, kShareAll, false, true}, handle);
    if (opened != HostError::None) return opened;
    const bool known = identityOfHandle(handle, identity);
    CloseHandle(handle);
    return known ? HostError::None : HostError::Other;
  }

  // Shared for reading and for deletion, so that the interruption handler
  // can remove it while it is open; never for writing.
  HostError createNew(const std::string& name,
                      std::unique_ptr<WritableHandle>& file) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const HostError created =
        open(name, {GENERIC_READ | GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, true, false},
             handle);
    if (created != HostError::None) return created;
    file = handleFor(handle, path_ + name);
    return HostError::None;
  }

  bool stillHolds(const std::string& name, WritableHandle& file) override {
    FileIdentity named;
    FileFacts facts;
    return identify(name, named) == HostError::None && file.facts(facts) &&
           facts.identity == named;
  }

  // The old file was found writable: a refusal now means that another
  // process has it open without sharing its deletion. The file is renamed
  // through its own handle, which stays open (its sharing keeps every other
  // run out of it until it has the name), and is flushed with its new name
  // before the move counts as done.
  HostError move(WritableHandle& file, const std::string& from,
                 const std::string& to) override {
    if (held_ == INVALID_HANDLE_VALUE) {
      // The move by name shares the file with the handle still open.
      if (MoveFileExW(wide(path_ + from).c_str(), wide(path_ + to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return HostError::None;
      }
      return busyWhenRefused(lastHostError());
    }
    const auto* own = dynamic_cast<const Win32Handle*>(&file);
    HANDLE handle = own ? own->native() : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) return HostError::Other;
    const std::wstring target = nativeName(to);
    if (target.empty()) return HostError::Missing;
    const ULONG nameBytes = static_cast<ULONG>(target.size() * sizeof(wchar_t));
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = held_;
    rename->FileNameLength = nameBytes;
    std::copy(target.begin(), target.end(), rename->FileName);
    IO_STATUS_BLOCK status{};
    const NTSTATUS renamed =
        NtSetInformationFile(handle, &status, rename, static_cast<ULONG>(buffer.size()),
                             FileRenameInformation);
    if (!NT_SUCCESS(renamed)) return busyWhenRefused(hostErrorOfStatus(renamed));
    return FlushFileBuffers(handle) != 0 ? HostError::None : HostError::Other;
  }

  // The move is flushed already.
  HostError sync() override { return HostError::None; }

  HostError remove(const std::string& name) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const HostError opened = open(name, {DELETE, kShareAll, false, false}, handle);
    if (opened != HostError::None) return opened;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool marked = SetFileInformationByHandle(handle, FileDispositionInfo,
                                                   &disposition, sizeof disposition) != 0;
    const HostError error = marked ? HostError::None : lastHostError();
    CloseHandle(handle);
    return error;
  }

  std::vector<std::string> names() override {
    std::vector<std::string> names;
    if (held_ == INVALID_HANDLE_VALUE) {
      WIN32_FIND_DATAW found{};
      const HANDLE search = FindFirstFileW(wide(path_ + "*").c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) return names;
      do {
        names.push_back(narrow(found.cFileName));
      } while (FindNextFileW(search, &found));
      FindClose(search);
      return names;
    }
    // Entries of at most 255 characters each; a buffer that holds at least
    // one of any length.
    alignas(LONGLONG) unsigned char buffer[16 * 1024];
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(held_, kind, buffer, sizeof buffer)) {
      kind = FileIdBothDirectoryInfo;
      for (std::size_t at = 0;;) {
        const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
        names.push_back(narrow(std::wstring(entry->FileName,
                                            entry->FileNameLength / sizeof(wchar_t))));
        if (entry->NextEntryOffset == 0) break;
        at += entry->NextEntryOffset;
      }
    }
    return names;
  }

  // Shared for its deletion alone: a file that another process has open,
  // as a live run keeps its temporary file, cannot be had so, and the
  // name can go while this handle holds it.
  HostError openToRemove(const std::string& name,
                         std::unique_ptr<WritableHandle>& file) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const HostError opened =
        open(name, {DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_DELETE, false, false},
             handle);
    if (opened != HostError::None) return opened;
    if (isDiskFile(handle) && !isPlainFile(handle)) {
      CloseHandle(handle);
      return HostError::Other;
    }
    file = handleFor(handle, path_ + name);
    return HostError::None;
  }

 private:
  // How a step opens a name: never through a link at the name itself.
  struct Opening {
    DWORD access;
    DWORD sharing;
    bool create;          // a new file where nothing stands, else an existing one
    bool directoryToo;    // a directory may stand there, too
  };

  // Relative to the held directory, or by the directory's path where it
  // is not held. A handle for transfers at offsets, as CreateFile gives.
  HostError open(const std::string& name, const Opening& how, HANDLE& handle) {
    if (held_ == INVALID_HANDLE_VALUE) {
      handle = openHandle(path_ + name, how.access, how.sharing,
                          how.create ? CREATE_NEW : OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                              (how.directoryToo ? FILE_FLAG_BACKUP_SEMANTICS : 0));
      return handle == INVALID_HANDLE_VALUE ? lastHostError() : HostError::None;
    }
    std::wstring relative = nativeName(name);
    if (relative.empty()) return HostError::Missing;
    UNICODE_STRING objectName{};
    objectName.Buffer = relative.data();
    objectName.Length = static_cast<USHORT>(relative.size() * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, held_,
                               nullptr);
    IO_STATUS_BLOCK status{};
    const ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT |
                          (how.directoryToo ? 0 : FILE_NON_DIRECTORY_FILE);
    const NTSTATUS opened = NtCreateFile(
        &handle, how.access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &status,
        nullptr, FILE_ATTRIBUTE_NORMAL, how.sharing, how.create ? FILE_CREATE : FILE_OPEN,
        options, nullptr, 0);
    if (NT_SUCCESS(opened)) return HostError::None;
    handle = INVALID_HANDLE_VALUE;
    return hostErrorOfStatus(opened);
  }

  // The name as the system's native calls take it: a name that Windows'
  // own calls are given loses its trailing dots and blanks, so these must
  // too ("PAGE." is the file PAGE).
  static std::wstring nativeName(const std::string& name) {
    std::wstring native = wide(name);
    while (!native.empty() && (native.back() == L'.' || native.back() == L' ')) {
      native.pop_back();
    }
    return native;
  }

  static HostError busyWhenRefused(HostError error) {
    return error == HostError::Refused ? HostError::Busy : error;
  }

  ReplacementSteps& steps_;
  std::string path_;  // with its separator; empty for the current directory
  HANDLE held_;
};

class Win32Steps final : public ReplacementSteps {
 public:
  HostError look(const std::string& path, NameLook& look) override {
    return lookAtPath(path, look);
  }

  // Windows has no directory like a sticky one that anyone may write.
  HostError lookAtDirectoryOf(const std::string&, DirectoryLook& look) override {
    look = DirectoryLook{};
    return HostError::None;
  }

  HostError openDirectoryOf(const std::string& path,
                            std::unique_ptr<HeldDirectory>& directory) override {
    return openDirectory(directoryPart(path), directory);
  }

  HostError openDirectory(const std::string& path,
                          std::unique_ptr<HeldDirectory>& directory) override {
    std::string part = path == "." ? std::string() : path;
    if (!part.empty() && part.find_last_of("\\/:") != part.size() - 1) part += '\\';
    HANDLE held = INVALID_HANDLE_VALUE;
    if (const HostError error = holdDirectory(part, 0, held); error != HostError::None) {
      return error;
    }
    directory = std::make_unique<Win32Directory>(*this, part, held);
    return HostError::None;
  }

  HostError identify(const std::string& path, bool followLinks,
                     FileIdentity& identity) override {
    return identityOf(path, followLinks, identity);
  }

  std::uint64_t runningUser() override { return 0; }

  void pause(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

  std::uint64_t randomNumber() override {
    unsigned int high = 0, low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0) {
      // Without the system's randomness the name is still not guessable
      // from the process number alone.
      LARGE_INTEGER now{};
      QueryPerformanceCounter(&now);
      return static_cast<std::uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15u;
    }
    return (std::uint64_t{high} << 32) | low;
  }

  std::uint64_t processNumber() override { return GetCurrentProcessId(); }

  std::string directoryPartOf(const std::string& path) override {
    return directoryPart(path);
  }

  // A name in a directory has at most 255 characters (NTFS, FAT's long
  // names, and the POSIX file systems under wine).
  std::size_t longestName() override { return 255; }
};

// The reason of a failed open of `name` for reading with `code` from
// GetLastError. A directory opened as a file is refused as access denied.
OpenFailure openFailureOf(DWORD code, const std::string& name) {
  using Reason = OpenFailure::Reason;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return {Reason::NoFile, {}};
    case ERROR_PATH_NOT_FOUND:
      return {Reason::NoDirectory, {}};
    case ERROR_ACCESS_DENIED: {
      const DWORD attributes = GetFileAttributesA(name.c_str());
      const bool directory = attributes != INVALID_FILE_ATTRIBUTES &&
                             (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      return {directory ? Reason::Directory : Reason::Denied, {}};
    }
    default:
      return {Reason::Host, errorTextOf(code)};
  }
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// `dosName` up to and including its first part that is not a directory,
// which a missing directory on the way is told by; empty where every part
// is there now.
std::string firstMissingDirectory(std::string_view dosName) {
  std::size_t at = 0;
  if (dosName.size() >= 2 && isSeparator(dosName[0]) && isSeparator(dosName[1])) {
    // \\server\share is where a network name starts.
    int separators = 0;
    for (at = 2; at < dosName.size() && separators < 2; ++at) {
      if (isSeparator(dosName[at])) ++separators;
    }
  }
  for (; at < dosName.size(); ++at) {
    if (!isSeparator(dosName[at]) || at == 0 || isSeparator(dosName[at - 1]) ||
        (at == 2 && dosName[1] == ':')) {
      continue;
    }
    const std::string way(dosName.substr(0, at));
    const DWORD attributes = GetFileAttributesW(wide(hostPathOf(way)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return way;
    }
  }
  return {};
}

// The reason with the missing directory named, where that is the reason.
OpenFailure withTheWayNamed(OpenFailure why, std::string_view dosName) {
  if (why.reason == OpenFailure::Reason::NoDirectory && why.detail.empty()) {
    why.detail = firstMissingDirectory(dosName);
  }
  return why;
}

class Win32FileSystem final : public FileSystem {
 public:
  // Deny-none: the BBS may have the user file open for writing, and may
  // rename or delete it, while the run reads it. Windows has no shared
  // directory of the kind the kinds of input are judged in.
  std::unique_ptr<File> openToRead(std::string_view dosName, Input) override {
    const std::string name = hostPathOf(dosName);
    const HANDLE handle = openHandle(name, GENERIC_READ, kShareAll, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
      return failedBecause(withTheWayNamed(openFailureOf(GetLastError(), name), dosName));
    }
    if (!isDiskFile(handle)) {
      refuse(handle);
      return failedBecause({OpenFailure::Reason::NotRegular, {}});
    }
    if (!isPlainFile(handle)) {
      refuse(handle);
      return failedBecause({OpenFailure::Reason::Directory, {}});
    }
    return makeBlockFile(handleFor(handle, name));
  }

  std::unique_ptr<File> openScratch(std::string_view dosName) override {
    OpenFailure why;
    std::unique_ptr<HostHandle> file = openScratchFile(steps_, hostPathOf(dosName), &why);
    if (!file) return failedBecause(withTheWayNamed(std::move(why), dosName));
    return makeBlockFile(std::move(file));
  }

  std::unique_ptr<File> createApartFrom(std::string_view dosName,
                                        std::span<const std::string> others,
                                        CreateFailure& failure) override {
    std::vector<KeptApartFile> kept;
    for (const std::string& other : others) {
      FileIdentity identity;
      if (steps_.identify(hostPathOf(other), true, identity) == HostError::None) {
        kept.push_back({identity, other});
      }
    }
    Replacement replacement = openReplacement(
        steps_, nameAtHostPath(steps_, hostPathOf(dosName), true), kept);
    if (!replacement.file) {
      failure = replacement.failure;
      return failedBecause(withTheWayNamed(std::move(replacement.why), dosName));
    }
    return makeBlockFile(std::move(replacement.file));
  }

  bool sameFile(std::string_view dosName, std::string_view otherDosName) override {
    FileIdentity one, other;
    return identityOf(hostPathOf(dosName), true, one) == HostError::None &&
           identityOf(hostPathOf(otherDosName), true, other) == HostError::None &&
           one == other;
  }

 private:
  Win32Steps steps_;
};

}  // namespace

std::unique_ptr<ReplacementSteps> makeHostReplacementSteps() {
  return std::make_unique<Win32Steps>();
}

std::unique_ptr<FileSystem> makeHostFileSystem() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace brimlow
