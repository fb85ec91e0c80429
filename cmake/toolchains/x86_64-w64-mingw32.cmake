# Cross build for 64-bit Windows with mingw-w64, tested under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The posix thread model: the default win32 one has no std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Statically linked, so that pellmor.exe runs alone, without the compiler's runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wine runs every program of the build in a prefix of its own inside the build folder, which the
# build creates before the tests run (tests/CMakeLists.txt), and keeps its debug output to
# itself.
set(PELLMOR_WINE /usr/lib/wine/wine64)
set(PELLMOR_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${PELLMOR_WINEPREFIX} WINEDEBUG=-all
                                  ${PELLMOR_WINE})
# Wine shows the host's root folder as drive Z:, so the tests reach files of the build there.
set(PELLMOR_HOST_ROOT_UNDER_EMULATOR Z:)
