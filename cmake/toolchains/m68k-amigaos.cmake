# Cross build for AmigaOS on the 68000 and every later Amiga processor, with Debian's compiler for
# m68k Linux. It compiles the product for the 68000 and links it with the AmigaOS layer of amiga/
# alone, never with the compiler's or the C library's code, into a hunk executable (amiga/).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR m68k)
set(PELLMOR_AMIGA ON)
set(CMAKE_C_COMPILER m68k-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER m68k-linux-gnu-g++)
set(CMAKE_ASM_COMPILER m68k-linux-gnu-gcc)
# The C library's headers declare what the layer defines; nothing of that library is linked.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# 68000 code, no exceptions or type information to unwind, absolute addresses (which the hunk
# format relocates), one section per function so that the link keeps only what is called, and
# none of the hardening of the other releases (no fortified functions, no stack protector).
set(CMAKE_CXX_FLAGS_INIT "-m68000 -fno-exceptions -fno-rtti -fno-pic -fno-threadsafe-statics \
-fno-asynchronous-unwind-tables -fno-unwind-tables -ffunction-sections -fdata-sections \
-fno-stack-protector -U_FORTIFY_SOURCE")
set(CMAKE_ASM_FLAGS_INIT "-m68000")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-O2 -DNDEBUG")
