# Toolchain for 64-bit Windows (x86-64), with mingw-w64 (Debian package
# g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
#
# The compilers of the posix thread model are used, since GoogleTest needs
# std::thread and std::mutex. Everything is linked statically, so
# brimlow.exe runs without any DLL beside it. The test programs run under
# wine through cmake/wine-run; this one needs wine64, or wine with a 64-bit prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRIMLOW_CROSS_TRIPLET x86_64-w64-mingw32)
set(BRIMLOW_CROSS_COMPILER_SUFFIX -posix)
include(${CMAKE_CURRENT_LIST_DIR}/../cross_compilers.cmake)
set(CMAKE_RC_COMPILER ${BRIMLOW_CROSS_TRIPLET}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run)
