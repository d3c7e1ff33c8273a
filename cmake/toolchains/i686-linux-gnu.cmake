# Cross build for 32-bit x86 PCs (i386),
# with Debian's cross compiler
# (package g++-i686-linux-gnu):
#
#   cmake -S . -B build-i686-linux-gnu -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
#
# Test programs run under qemu-user (package qemu-user) with the cross
# compiler's C library as the root of their shared libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(BRIMLOW_CROSS_TRIPLET i686-linux-gnu)
set(CMAKE_C_COMPILER ${BRIMLOW_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BRIMLOW_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${BRIMLOW_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /usr/${BRIMLOW_CROSS_TRIPLET})
