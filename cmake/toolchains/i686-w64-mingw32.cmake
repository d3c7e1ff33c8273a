# Toolchain for 32-bit Windows (x86), with mingw-w64 (Debian package
# g++-mingw-w64-i686):
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake
#
# The compilers of the posix thread model are used, since GoogleTest needs
# std::thread and std::mutex. Everything is linked statically, so
# brimlow.exe runs without any DLL beside it. The test programs run under
# wine through cmake/wine-run; this one needs wine32 (package wine32 of architecture i386).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(BRIMLOW_CROSS_TRIPLET i686-w64-mingw32)
set(BRIMLOW_CROSS_COMPILER_SUFFIX -posix)
include(${CMAKE_CURRENT_LIST_DIR}/../cross_compilers.cmake)
set(CMAKE_RC_COMPILER ${BRIMLOW_CROSS_TRIPLET}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run)
