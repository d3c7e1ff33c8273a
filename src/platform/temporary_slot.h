// The slot in which the policy of platform/replacement.h publishes the
// temporary file it is writing, for the handlers of platform/interruption.h:
// set before the file is made, cleared once it is moved or removed.
#ifndef BRIMLOW_PLATFORM_TEMPORARY_SLOT_H
#define BRIMLOW_PLATFORM_TEMPORARY_SLOT_H

namespace brimlow {

// The temporary file being written, or null. Safe to call in a signal
// handler and from another thread: the path is complete whenever it is
// given.
const char* pendingTemporaryFile();

}  // namespace brimlow

#endif
