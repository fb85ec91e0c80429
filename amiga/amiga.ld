/* amiga.ld - how the program's sections become the two hunks of its executable.
 *
 * Code, constants and initialised data make one section, .text, which becomes the code hunk, the
 * start-up first; zero-filled data makes .bss, the BSS hunk. The hunk converter refuses any
 * other section that takes memory, such as constructors, which nothing here would run. */
ENTRY(_start)
SECTIONS
{
    . = 0;
    .text : {
        KEEP(*(.text.start))
        KEEP(*(.version))
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(4);
    }
    .bss ALIGN(4) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
}
