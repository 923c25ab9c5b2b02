# Cross-compiles the Windows build with mingw-w64 (posix threads) and runs its programs,
# tests included, under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(WINE_PROGRAM NAMES wine wine64 REQUIRED)
# Without address randomisation: Debian's Wine starts its programs without a preloader, so
# nothing reserves the address of the shared user data page (0x7ffe0000) before Linux places the
# new process's heap, at random, up to a gigabyte above the loader. About one start in three
# thousand finds its heap there and quits before it has run (the parent sees
# ERROR_INTERNAL_ERROR): a test, or the core it drives, would fail with no fault of its own. The
# setting is inherited by every process the program starts.
find_program(SETARCH_PROGRAM setarch REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SETARCH_PROGRAM} x86_64 -R ${WINE_PROGRAM})
