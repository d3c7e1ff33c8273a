# Toolchain for IBM Z Linux (s390x), with Debian's cross compiler (package
# g++-s390x-linux-gnu). The host is big-endian: its tests witness that
# nothing depends on the byte order of the host.
#
#   cmake -S . -B build-s390x-linux-gnu \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
#
# The target's C library and dynamic loader live in /usr/s390x-linux-gnu;
# its programs run here under qemu-user (package qemu-user), pointed there
# with -L. CTest runs the test programs so; the end-to-end tests of a native
# build tree run the cross-built program so when BRIMLOW_COMMAND names it:
#
#   BRIMLOW_COMMAND="qemu-s390x -L /usr/s390x-linux-gnu $PWD/build-s390x-linux-gnu/brimlow" \
#     ctest --test-dir build -L e2e
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(BRIMLOW_CROSS_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/../cross_compilers.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/${BRIMLOW_CROSS_TRIPLET})
