# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: the POSIX
# thread model, which std::thread and std::mutex need). Used by the `windows` preset; the tests
# then run under Wine (cmake/WineTestRunner.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALVXML_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVXML_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVXML_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVXML_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw-w64 tree (and from what the build itself makes for
# Windows, see cmake/WindowsDependencies.cmake), never from the Linux system.
set(CMAKE_FIND_ROOT_PATH /usr/${TALVXML_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Executables and DLLs carry the C++ run time, libgcc and winpthread inside them: talvxml.exe,
# the tests and, in a shared build, libtalvxml.dll and libtalvxml_verify.dll run on a bare Windows
# (or Wine) without mingw's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
