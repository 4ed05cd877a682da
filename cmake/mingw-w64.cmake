# Cross-build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# cmake/mingw-w64-i686.cmake sets the 32-bit names first and includes this file.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT MELKORA_MINGW_PREFIXO)
    set(CMAKE_SYSTEM_PROCESSOR x86_64)
    set(MELKORA_MINGW_PREFIXO x86_64-w64-mingw32)
endif()
# The posix thread model: std::thread and std::mutex need it.
set(CMAKE_C_COMPILER ${MELKORA_MINGW_PREFIXO}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MELKORA_MINGW_PREFIXO}-g++-posix)
set(CMAKE_RC_COMPILER ${MELKORA_MINGW_PREFIXO}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MELKORA_MINGW_PREFIXO})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe that needs no DLL of the compiler beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs and the CTest run go through Wine.
find_program(MELKORA_WINE wine)
if(MELKORA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${MELKORA_WINE})
endif()
