# What every cross toolchain file in cmake/toolchains shares, included at
# its end: the compilers named by the target's triplet
# (BRIMLOW_CROSS_TRIPLET, with BRIMLOW_CROSS_COMPILER_SUFFIX after the
# compiler's name where the toolchain has several flavours, "-posix" for
# mingw-w64), and the target's own root for its libraries and headers,
# /usr/<triplet> in Debian's cross toolchains.
set(CMAKE_C_COMPILER ${BRIMLOW_CROSS_TRIPLET}-gcc${BRIMLOW_CROSS_COMPILER_SUFFIX})
set(CMAKE_CXX_COMPILER ${BRIMLOW_CROSS_TRIPLET}-g++${BRIMLOW_CROSS_COMPILER_SUFFIX})

# Libraries and headers of the target only; programs of this host.
set(CMAKE_FIND_ROOT_PATH /usr/${BRIMLOW_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
