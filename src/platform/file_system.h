// Files by handle, as the program uses them.
//
// Every file the program touches is reached through FileSystem and File, so
// that tests can put an in-memory file system in their place and make any
// single operation fail. Names are given in DOS form (backslashes, any
// letter case); each implementation maps them onto its host.
//
// All operations report failure by their result and never throw. After a
// failed write the file stays failed: later writes, flushes and the close
// fail too, so a short file is never taken for a complete one.
#ifndef BRIMLOW_PLATFORM_FILE_SYSTEM_H
#define BRIMLOW_PLATFORM_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace brimlow {

class File {
 public:
  virtual ~File() = default;

  // Reads up to `size` bytes at the current position into `buffer` and moves
  // the position past them. `got` is the number of bytes read: fewer than
  // `size` only at the end of the file. False when the host reports an error.
  virtual bool read(void* buffer, std::size_t size, std::size_t& got) = 0;

  // Reads up to `size` bytes from byte `offset` without moving the current
  // position and without disturbing data already buffered for read().
  virtual bool readAt(std::uint64_t offset, void* buffer, std::size_t size,
                      std::size_t& got) = 0;

  // Writes all `size` bytes at the current position. The data may be held
  // back and written later in larger blocks; a failure of such a later write
  // is reported by the write, flush or close that triggers it. Writing fewer
  // bytes than asked is a failure.
  virtual bool write(const void* data, std::size_t size) = 0;

  // Moves the current position to byte `offset` from the start, writing out
  // anything held back first. False when that write or the move fails.
  virtual bool seek(std::uint64_t offset) = 0;

  // The file's length in bytes, as the host sees it now (anything held back
  // counts as written).
  virtual bool length(std::uint64_t& bytes) = 0;

  // True when no byte is left to read at the current position.
  virtual bool atEnd() = 0;

  // Writes out anything held back.
  virtual bool flush() = 0;

  // Writes out anything held back and closes the handle; every operation
  // after it fails. A file not closed explicitly is closed by its
  // destructor, which still writes out what is held back.
  virtual bool close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading only. Never creates or changes it.
  virtual std::unique_ptr<File> openReadOnly(std::string_view dosName) = 0;

  // Opens a scratch file for reading and writing: created if missing,
  // emptied if present. A symbolic link at the name is refused and its
  // target left untouched.
  virtual std::unique_ptr<File> openScratch(std::string_view dosName) = 0;

  // Creates a file for writing, or empties an existing one.
  virtual std::unique_ptr<File> createForWriting(std::string_view dosName) = 0;

  // Deletes the named file.
  virtual bool remove(std::string_view dosName) = 0;
};

// The file system of the host the program was built for.
std::unique_ptr<FileSystem> makeHostFileSystem();

}  // namespace brimlow

#endif
