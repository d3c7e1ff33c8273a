# Cross build for IBM Z (s390x), the big-endian witness: nothing may depend on host byte order,
# with Debian's cross compiler
# (package g++-s390x-linux-gnu):
#
#   cmake -S . -B build-s390x-linux-gnu -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
#
# Test programs run under qemu-user (package qemu-user) with the cross
# compiler's C library as the root of their shared libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(BRIMLOW_CROSS_TRIPLET s390x-linux-gnu)
set(CMAKE_C_COMPILER ${BRIMLOW_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BRIMLOW_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${BRIMLOW_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/${BRIMLOW_CROSS_TRIPLET})
