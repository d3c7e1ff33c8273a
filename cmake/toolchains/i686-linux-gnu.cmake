# Toolchain for 32-bit x86 Linux (i386: old PCs), with Debian's cross
# compiler (package g++-i686-linux-gnu):
#
#   cmake -S . -B build-i686-linux-gnu \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
#
# The target's C library and dynamic loader live in /usr/i686-linux-gnu;
# its programs run here under qemu-user (package qemu-user), pointed there
# with -L. CTest runs the test programs so; the end-to-end tests of a native
# build tree run the cross-built program so when BRIMLOW_COMMAND names it:
#
#   BRIMLOW_COMMAND="qemu-i386 -L /usr/i686-linux-gnu $PWD/build-i686-linux-gnu/brimlow" \
#     ctest --test-dir build -L e2e
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(BRIMLOW_CROSS_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/../cross_compilers.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386 -L /usr/${BRIMLOW_CROSS_TRIPLET})
