# Cross-building for 64-bit Windows with Debian's mingw-w64.
# The -posix compilers: the default (-win32) thread model has no std::mutex or std::thread.
# TARVOLO_WIN_PREFIX: the folder scripts/windows/deps built the libraries into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVOLO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVOLO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVOLO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVOLO_MINGW}-windres)

# Try-compiles inherit the prefix, so that checks made there see the same libraries.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVOLO_WIN_PREFIX)
if(NOT TARVOLO_WIN_PREFIX AND DEFINED ENV{TARVOLO_WIN_PREFIX})
  set(TARVOLO_WIN_PREFIX $ENV{TARVOLO_WIN_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${TARVOLO_MINGW} ${TARVOLO_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked: the programs then need no DLL of the compiler's (libstdc++, winpthread, gcc_s)
# beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static.cmake)
# pkg-config looks only into the prefix and the mingw root, never at the host's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${TARVOLO_WIN_PREFIX}/lib/pkgconfig:/usr/${TARVOLO_MINGW}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
