# Cross build for Linux on 32-bit ARM with Debian's armel toolchain (ARMv5TE, soft float), whose
# C library runs from the ARMv6 core of the first Raspberry Pi boards up to ARMv8 in 32-bit mode;
# the armhf one is built for ARMv7 and stops on those boards. Tested under qemu user emulation on
# that oldest core, as qemu's default core is newer.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu arm1176 -L /usr/arm-linux-gnueabi)
