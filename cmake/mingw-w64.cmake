# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads) against the static
# libraries that `make windows-libs` builds into build-windows/libs/, and runs what it builds
# (try_run, ctest, gtest_discover_tests) under Wine through scripts/wine-run.sh.
# Usage: cmake -S . -B DIR -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Needs CMake 3.24 or later, for ZLIB_USE_STATIC_LIBS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

get_filename_component(MANAFALL_TOP "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(MANAFALL_MINGW_ROOT /usr/x86_64-w64-mingw32)
set(MANAFALL_WINDOWS_LIBS "${MANAFALL_TOP}/build-windows/libs")

# The posix-thread flavour: std::thread and std::mutex need it (the win32 one has neither).
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Headers, libraries and packages only from MinGW's root and our own prefix, never the host's
# (its SDL2 or libpng would link but be Linux objects); programs (pkg-config, Python, the
# native data tool) from the host.
set(CMAKE_FIND_ROOT_PATH ${MANAFALL_MINGW_ROOT} ${MANAFALL_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (SDL2) reads only our prefix's .pc files, and with --static: every library there is
# static, so a program needs the private libraries too (SDL2's winmm, imm32, setupapi ...).
set(ENV{PKG_CONFIG_LIBDIR} "${MANAFALL_WINDOWS_LIBS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# MinGW ships zlib both as libz.a and as the import library of zlib1.dll; FindZLIB takes the
# latter unless told.
set(ZLIB_USE_STATIC_LIBS ON)

# One .exe that needs no DLL beside it: libgcc, libstdc++ and winpthread are linked in, so it
# imports only Windows' own DLLs (a missing libstdc++-6.dll makes Wine exit 53 without a word).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# __FILE__ (asserts, SDL's error messages) and debug info name sources from the top of the tree,
# not the folder this machine built in.
set(CMAKE_C_FLAGS_INIT "-ffile-prefix-map=${MANAFALL_TOP}/=")
set(CMAKE_CXX_FLAGS_INIT "-ffile-prefix-map=${MANAFALL_TOP}/=")

# Tests and test discovery run the .exe files under Wine, in a Wine prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR "${MANAFALL_TOP}/scripts/wine-run.sh")
