/*
 * Allocates byte arrays that the empty parentheses after the size zero-fill.
 */
#include "platform/memory.h"

#include <new>

namespace brimlow {

std::unique_ptr<std::byte[]> HeapMemory::reserve(std::size_t size) {
  return std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[size]());
}

}  // namespace brimlow
