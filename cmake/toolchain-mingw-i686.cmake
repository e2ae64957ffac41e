# Cross build for 32-bit Windows with mingw-w64 (Debian: g++-mingw-w64-i686-posix). The posix-threads
# variant of the compiler gives std::thread and std::mutex; everything is linked statically except
# the system's own DLLs, so the programs and the DLL run without the compiler's run-time DLLs.
#
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZERDA_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZERDA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZERDA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZERDA_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${ZERDA_MINGW_PREFIX}-dlltool)

set(CMAKE_FIND_ROOT_PATH /usr/${ZERDA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 and later: the API level of SetupAPI, WinHTTP and BCrypt used here.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE)
add_link_options(-static -static-libgcc -static-libstdc++)
