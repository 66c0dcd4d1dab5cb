# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the POSIX
# thread model, which GoogleTest needs), run under Wine when tested on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CALC_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CALC_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CALC_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CALC_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CALC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run the programs through Wine, quietly and in a
# prefix of their own (see wine-run), their output through files (wine-test-run).
find_program(CALC_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(CALC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-test-run)
endif()
