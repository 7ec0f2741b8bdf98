# Cross build for the target's word size and byte order: 32-bit big-endian
# PowerPC with Debian's cross compiler (g++-powerpc-linux-gnu). Programs run
# on the build machine through user-mode emulation (qemu-user), so test
# discovery and ctest work as in a native build.
#
# Libraries the cross compiler does not bring (SQLite, GoogleTest) are looked
# up in the prefixes given in CMAKE_FIND_ROOT_PATH, never in the build
# machine's own folders: .ci/powerpc builds them into such a prefix.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
set(POWERPC_TRIPLET powerpc-linux-gnu)

set(CMAKE_C_COMPILER ${POWERPC_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${POWERPC_TRIPLET}-g++)

# The C library and loader of the cross compiler.
set(POWERPC_SYSROOT /usr/${POWERPC_TRIPLET})
list(APPEND CMAKE_FIND_ROOT_PATH ${POWERPC_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Kept in the cache so that scripts/mirror_demo.sh finds how to run the
# build's node program.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc -L ${POWERPC_SYSROOT}
  CACHE STRING "Runs a program of the target on the build machine")
