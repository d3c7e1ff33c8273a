// Storage that a run reserves for itself: the working storage at start and
// the rank table before the first ranking pass.
#ifndef BRIMLOW_PLATFORM_MEMORY_H
#define BRIMLOW_PLATFORM_MEMORY_H

#include <cstddef>
#include <memory>

namespace brimlow {

class Memory {
 public:
  virtual ~Memory() = default;

  // Reserves `size` zero-filled bytes, aligned for any object. Null when
  // the storage cannot be had.
  virtual std::unique_ptr<std::byte[]> reserve(std::size_t size) = 0;
};

// Reserves from the process's free store.
class HeapMemory final : public Memory {
 public:
  std::unique_ptr<std::byte[]> reserve(std::size_t size) override;
};

}  // namespace brimlow

#endif
