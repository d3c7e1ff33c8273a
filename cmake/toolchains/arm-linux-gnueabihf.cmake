# Toolchain for 32-bit ARM Linux with hardware floating point (armhf:
# Raspberry Pi OS 32-bit, older ARM boards), with Debian's cross compiler
# (package g++-arm-linux-gnueabihf):
#
#   cmake -S . -B build-arm-linux-gnueabihf \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
#
# The target's C library and dynamic loader live in /usr/arm-linux-gnueabihf;
# its programs run here under qemu-user (package qemu-user), pointed there
# with -L. CTest runs the test programs so; the end-to-end tests of a native
# build tree run the cross-built program so when BRIMLOW_COMMAND names it:
#
#   BRIMLOW_COMMAND="qemu-arm -L /usr/arm-linux-gnueabihf $PWD/build-arm-linux-gnueabihf/brimlow" \
#     ctest --test-dir build -L e2e
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(BRIMLOW_CROSS_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/../cross_compilers.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /usr/${BRIMLOW_CROSS_TRIPLET})
