# Included after project() by the mingw-w64 toolchain: the platform module prefers import
# libraries (libz.dll.a) when it resolves a library name, which would make a program need the
# DLL beside it; only static archives are looked for.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
