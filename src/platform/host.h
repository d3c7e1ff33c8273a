// The host services one run works with. The program's entry point builds
// them from the real host; tests build them from fakes.
#ifndef BRIMLOW_PLATFORM_HOST_H
#define BRIMLOW_PLATFORM_HOST_H

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/memory.h"

namespace brimlow {

struct Host {
  Console& console;
  Output& output;
  FileSystem& files;
  Memory& memory;
  Clock& clock;
};

}  // namespace brimlow

#endif
