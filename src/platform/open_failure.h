// The console note that follows every message saying that a file could
// not be opened: "\r\nNAME: REASON.\r\n", NAME as the message shows it;
// the notes of the entries passed over on the way to a name take the same
// form (FileSystem::notePassedOver).
#ifndef BRIMLOW_PLATFORM_OPEN_FAILURE_H
#define BRIMLOW_PLATFORM_OPEN_FAILURE_H

#include <string_view>

#include "platform/console.h"
#include "platform/file_system.h"

namespace brimlow {

void noteOpenFailure(Console& console, std::string_view name,
                     const OpenFailure& failure);

}  // namespace brimlow

#endif
