# Cross build for 32-bit ARM with hardware floating point (armhf: Raspberry Pi OS 32-bit),
# with Debian's cross compiler
# (package g++-arm-linux-gnueabihf):
#
#   cmake -S . -B build-arm-linux-gnueabihf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
#
# Test programs run under qemu-user (package qemu-user) with the cross
# compiler's C library as the root of their shared libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(BRIMLOW_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${BRIMLOW_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BRIMLOW_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${BRIMLOW_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${BRIMLOW_CROSS_TRIPLET})
