# Toolchain for 64-bit ARM Linux (arm64: Raspberry Pi OS 64-bit and most
# ARM boards of today), with Debian's cross compiler (package
# g++-aarch64-linux-gnu):
#
#   cmake -S . -B build-aarch64-linux-gnu \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
#
# The target's C library and dynamic loader live in /usr/aarch64-linux-gnu;
# its programs run here under qemu-user (package qemu-user), pointed there
# with -L. CTest runs the test programs so; the end-to-end tests of a native
# build tree run the cross-built program so when BRIMLOW_COMMAND names it:
#
#   BRIMLOW_COMMAND="qemu-aarch64 -L /usr/aarch64-linux-gnu $PWD/build-aarch64-linux-gnu/brimlow" \
#     ctest --test-dir build -L e2e
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(BRIMLOW_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/../cross_compilers.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${BRIMLOW_CROSS_TRIPLET})
