# Cross build for 64-bit ARM (arm64: Raspberry Pi OS 64-bit, most ARM boards),
# with Debian's cross compiler
# (package g++-aarch64-linux-gnu):
#
#   cmake -S . -B build-aarch64-linux-gnu -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
#
# Test programs run under qemu-user (package qemu-user) with the cross
# compiler's C library as the root of their shared libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(BRIMLOW_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${BRIMLOW_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BRIMLOW_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${BRIMLOW_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${BRIMLOW_CROSS_TRIPLET})
