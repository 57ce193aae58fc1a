/* A flat .COM image: DOS loads it at offset 0x100 of its segment and jumps to the first
   byte, so the start-up code comes first. Data without contents (.bss) follows the image
   and is cleared by the start-up code. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        *(.text.kz_start)
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .data : {
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
        *(.data .data.*)
    }
    .bss (NOLOAD) : {
        . = ALIGN(4);
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array .dtors)
    }
}

/* Room above the data for the heap (PAGINO keeps two 80x50 screens there) and the stack. */
ASSERT(__bss_end + 0x4200 + 8192 <= 0xFFF0, "program too large for a .COM with its heap and stack")
