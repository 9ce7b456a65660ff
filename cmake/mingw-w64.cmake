# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DAWN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DAWN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DAWN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${DAWN_MINGW_PREFIX}-windres)

# Libraries and headers come from the cross sysroot only, never from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${DAWN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs carry their runtime, so they need no DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
