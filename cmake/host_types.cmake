# The host's types and headers, as compile definitions for every target
# defined after this file is included.
#
# POSIX hosts. On a 32-bit host the C library's default off_t, ino_t and
# time_t may have 32 bits: open, fstat, lstat and readdir then fail with
# EOVERFLOW on a file of 2 GiB or more, on an inode number of 2^32 or more
# (XFS, Btrfs and network shares hand them out), on a directory whose
# entries carry 64-bit offsets (ext4 under a 64-bit kernel), and on a file
# dated after January 2038. A directory lookup that fails that way sees an
# empty directory, so a DOS name does not find its file. Large-file
# support (_FILE_OFFSET_BITS=64) gives 64-bit offsets and inode numbers;
# where the C library offers it (glibc 2.34 and later), _TIME_BITS=64 gives
# a 64-bit time_t. Both are found by compiling, not assumed from the host's
# name, and must hold for every source: a part built without them would
# pass the others differently laid out structures.
#
# Windows hosts. The Windows headers are tamed (no min and max macros, no
# rarely used APIs), and _WIN32_WINNT names Windows Vista, the first
# version with GetFinalPathNameByHandle and SetFileInformationByHandle.
include(CheckCXXSourceCompiles)

if(WIN32)
  add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0600)
  return()
endif()

set(BRIMLOW_HOST_DEFINITIONS _FILE_OFFSET_BITS=64)

set(CMAKE_REQUIRED_QUIET ON)
set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64)
check_cxx_source_compiles([[
  #include <sys/types.h>
  static_assert(sizeof(off_t) == 8, "64-bit file offsets");
  static_assert(sizeof(ino_t) == 8, "64-bit inode numbers");
  int main() { return 0; }
]] BRIMLOW_HAS_LARGE_FILES)
if(NOT BRIMLOW_HAS_LARGE_FILES)
  message(FATAL_ERROR
    "This C library gives no 64-bit off_t and ino_t with "
    "_FILE_OFFSET_BITS=64; brimlow could not open large files or files "
    "with large inode numbers on this host.")
endif()

set(brimlow_time_check [[
  #include <sys/types.h>
  #include <ctime>
  static_assert(sizeof(time_t) == 8, "64-bit time_t");
  int main() { return 0; }
]])
check_cxx_source_compiles("${brimlow_time_check}" BRIMLOW_HAS_64_BIT_TIME)
if(NOT BRIMLOW_HAS_64_BIT_TIME)
  set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64)
  check_cxx_source_compiles("${brimlow_time_check}" BRIMLOW_HAS_TIME_BITS_64)
  if(BRIMLOW_HAS_TIME_BITS_64)
    list(APPEND BRIMLOW_HOST_DEFINITIONS _TIME_BITS=64)
  else()
    message(WARNING
      "time_t has 32 bits on this host and its C library offers no 64-bit "
      "one (glibc 2.34 and later do, with _TIME_BITS=64): brimlow cannot "
      "open a file dated after 19 January 2038 here.")
  endif()
endif()
unset(CMAKE_REQUIRED_DEFINITIONS)
unset(CMAKE_REQUIRED_QUIET)

add_compile_definitions(${BRIMLOW_HOST_DEFINITIONS})
message(STATUS "Host types: ${BRIMLOW_HOST_DEFINITIONS}")
