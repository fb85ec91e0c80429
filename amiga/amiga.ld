/* amiga.ld - how the program's sections become the three hunks of its executable.
 *
 * Code makes .text, the code hunk, the start-up first; constants and initialised data make .data,
 * the data hunk, with the version string that AmigaDOS's Version command looks for; zero-filled
 * data makes .bss, the BSS hunk. Each lies at an address of its own, far from the others, so that
 * an address in the linked file tells the hunk it points into. The hunk converter refuses any
 * other section that takes memory, such as constructors, which nothing here would run. */
ENTRY(_start)
SECTIONS
{
    .text 0 : {
        KEEP(*(.text.start))
        *(.text .text.*)
        . = ALIGN(4);
    }
    .data 0x1000000 : {
        KEEP(*(.version))
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(4);
    }
    .bss 0x2000000 (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
}
