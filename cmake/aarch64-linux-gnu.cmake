# Cross-compiles for 64-bit ARM Linux (Debian's arm64) with Debian's aarch64-linux-gnu compiler
# against the sysroot that `make arm64-sysroot` makes of Debian's own arm64 packages in
# build-arm64/sysroot/, and runs what it builds (the data tool and the icon scaler during the
# build, try_run, ctest) under qemu-aarch64 in that sysroot.
# Usage: cmake -S . -B DIR -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

get_filename_component(MANAFALL_TOP "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(MANAFALL_ARM64 "${MANAFALL_TOP}/build-arm64")
set(CMAKE_SYSROOT "${MANAFALL_ARM64}/sysroot")
# The dpkg database of the sysroot's packages, where the Debian package looks up its
# dependencies.
set(MANAFALL_SYSROOT_DPKG "${MANAFALL_ARM64}/dpkg")
if(NOT EXISTS "${CMAKE_SYSROOT}/usr/include/stdio.h")
    message(FATAL_ERROR "No arm64 sysroot in ${CMAKE_SYSROOT}: make arm64-sysroot makes it")
endif()

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Debian's multiarch folders (usr/lib/aarch64-linux-gnu), where find_library and find_package
# look in the sysroot.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Headers, libraries and packages only from the sysroot, never the host's (its SDL2 or libpng
# would be x86-64 objects); programs (pkg-config) from the host.
set(CMAKE_FIND_ROOT_PATH "${CMAKE_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (SDL2) reads only the sysroot's .pc files, and puts the sysroot before the paths
# they give.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The libraries that SDL2 and libpng stand on are found at link time in the sysroot too (the
# linker looks for them in the host's folders otherwise).
set(rpath_link
    "-Wl,-rpath-link,${CMAKE_SYSROOT}/lib/aarch64-linux-gnu -Wl,-rpath-link,${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${rpath_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${rpath_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${rpath_link}")

# What the build runs, and the tests, run under qemu-aarch64 with the sysroot as their root.
set(CMAKE_CROSSCOMPILING_EMULATOR "${MANAFALL_TOP}/scripts/arm64-run.sh")
