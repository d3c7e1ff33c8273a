// The brimlow program: builds the host services and runs once.
#include <new>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/interruption.h"

namespace {

constexpr const char* kNoBuffers = "Not enough memory for buffers available.\n";

}  // namespace

int main(int argc, char** argv) {
  // Memory that runs out before the run has its storage ends it as a
  // failed reservation of that storage.
  brimlow::setUpProcess(kNoBuffers);
  try {
    const auto console = brimlow::makeHostConsole();
    const auto output = brimlow::makeHostOutput();
    const auto files = brimlow::makeHostFileSystem();
    brimlow::HeapMemory memory;
    const auto clock = brimlow::makeHostClock();
    brimlow::Host host{*console, *output, *files, memory, *clock};
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0),
                                             argv + argc);
    return brimlow::runBrimlow(arguments, host);
  } catch (const std::bad_alloc&) {
    // Nothing is shown yet: the host services are made before the banner.
    brimlow::writeStandardOutput(kNoBuffers);
  } catch (...) {
  }
  return 1;
}
