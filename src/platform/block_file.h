// The block-buffered file that every host's file layer hands out.
//
// A host supplies only plain transfers at explicit offsets (HostHandle);
// BlockFile keeps the file's position itself and reads and writes through
// one buffer (of 64 KiB on the hosts), so a pass over a file costs one host
// call per block, not one per record. A read or a write at least as large
// as a block goes straight to the host. Positioned reads go straight to the host and
// leave the buffer and the position alone. Once the host has reported the
// end of a file, the end is remembered until the next seek or write: a
// bulletin of many rows asks a short index file for its end once per row,
// and each of those would otherwise be a host call. Short transfers are
// completed; a host read that fails fails that read and every read after
// it, once the bytes read before the failure are handed out, so that a
// failing disk never reads as a shorter file.
#ifndef BRIMLOW_PLATFORM_BLOCK_FILE_H
#define BRIMLOW_PLATFORM_BLOCK_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file_system.h"

namespace brimlow {

// One open file of the host, without any buffering.
class HostHandle {
 public:
  virtual ~HostHandle() = default;

  // One read of up to `size` bytes from byte `offset`; `got` is 0 at the
  // end of the file. False on a host error.
  virtual bool readSome(std::uint64_t offset, void* buffer, std::size_t size,
                        std::size_t& got) = 0;

  // One write of up to `size` bytes at byte `offset`; `written` is at least
  // 1 on success. False on a host error (a full disk included).
  virtual bool writeSome(std::uint64_t offset, const void* data,
                         std::size_t size, std::size_t& written) = 0;

  // The file's length in bytes.
  virtual bool length(std::uint64_t& bytes) = 0;

  // Closes the handle after a complete, successful write: a file written
  // whole takes its name's place now (platform/replacement.h). False when
  // the host reports an error; a file written whole is then dropped and the
  // name keeps its old contents.
  virtual bool close() = 0;

  // Closes the handle after a failure: a file written whole is dropped and
  // the name keeps its old contents. Any other file is simply closed.
  virtual void abandon() = 0;

  // Deletes the file's name, then closes the handle. False when either
  // fails.
  virtual bool removeAndClose() = 0;
};

inline constexpr std::size_t kFileBlockSize = 64 * 1024;

// The file over `handle`, buffered in blocks of `blockSize` bytes. A block
// of 1 hands every read and write to the host as the caller makes it.
std::unique_ptr<File> makeBlockFile(std::unique_ptr<HostHandle> handle,
                                    std::size_t blockSize = kFileBlockSize);

}  // namespace brimlow

#endif
