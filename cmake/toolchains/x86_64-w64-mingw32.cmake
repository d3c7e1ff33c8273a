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

set(BRIMLOW_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRIMLOW_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRIMLOW_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BRIMLOW_MINGW_TRIPLET}-windres)

# Libraries and headers of the target only; programs of this host.
set(CMAKE_FIND_ROOT_PATH /usr/${BRIMLOW_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../wine-run)
