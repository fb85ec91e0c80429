#!/usr/bin/env python3
"""elf2hunk.py - turns the Amiga program's linked ELF file into an AmigaDOS hunk executable.

The link (amiga/amiga.ld) leaves three sections that take memory, each of which becomes a hunk:
.text (code) a code hunk, .data (constants and initialised data) a data hunk, and .bss a BSS
hunk; it keeps their relocations (ld -q). Every absolute 32-bit address in .text or .data
becomes an offset into the hunk it points into, with an entry in a HUNK_RELOC32 block; a
PC-relative one within its own section needs nothing. Anything else, another section that takes
memory, another kind of relocation, or an address outside the hunks, is refused with a message
naming it, and no file is written.

Usage: elf2hunk.py ELF HUNKFILE
"""
import os
import struct
import sys

HUNK_HEADER = 0x3F3
HUNK_CODE = 0x3E9
HUNK_DATA = 0x3EA
HUNK_BSS = 0x3EB
HUNK_RELOC32 = 0x3EC
HUNK_END = 0x3F2

EM_68K = 4
ET_EXEC = 2
SHT_SYMTAB = 2
SHT_RELA = 4
SHT_NOBITS = 8
SHF_ALLOC = 0x2
SHN_UNDEF = 0
SHN_LORESERVE = 0xFF00

R_68K_NONE = 0
R_68K_32 = 1
R_68K_PC32 = 4
R_68K_PC16 = 5
R_68K_PC8 = 6
PC_RELATIVE = {R_68K_PC32: "R_68K_PC32", R_68K_PC16: "R_68K_PC16", R_68K_PC8: "R_68K_PC8"}

# The sections the hunks are made of, in hunk order, and each one's kind of hunk.
HUNK_SECTIONS = ((".text", HUNK_CODE), (".data", HUNK_DATA), (".bss", HUNK_BSS))


class Refused(Exception):
    pass


class Section:
    def __init__(self, index, name, kind, flags, address, offset, size, link, info, entsize):
        self.index, self.name, self.kind, self.flags = index, name, kind, flags
        self.address, self.offset, self.size = address, offset, size
        self.link, self.info, self.entsize = link, info, entsize


def read_sections(elf):
    if elf[:4] != b"\x7fELF":
        raise Refused("not an ELF file")
    if elf[4] != 1 or elf[5] != 2:
        raise Refused("not a 32-bit big-endian ELF file")
    kind, machine = struct.unpack_from(">HH", elf, 16)
    if machine != EM_68K:
        raise Refused(f"machine {machine} is not the 68000 family")
    if kind != ET_EXEC:
        raise Refused("not a linked executable")
    entry, = struct.unpack_from(">I", elf, 24)
    if entry != 0:
        raise Refused(f"the entry point is at {entry:#x}, not at the start of the code")
    shoff, = struct.unpack_from(">I", elf, 32)
    shentsize, shnum, shstrndx = struct.unpack_from(">HHH", elf, 46)
    raw = [struct.unpack_from(">10I", elf, shoff + i * shentsize) for i in range(shnum)]
    names = raw[shstrndx]
    sections = []
    for i, (name, kind, flags, address, offset, size, link, info, _, entsize) in enumerate(raw):
        start = names[4] + name
        text = elf[start:elf.index(b"\0", start)].decode("ascii", "replace")
        sections.append(Section(i, text, kind, flags, address, offset, size, link, info, entsize))
    return sections


def convert(elf):
    sections = read_sections(elf)
    by_name = {s.name: s for s in sections}
    placed = [name for name, _ in HUNK_SECTIONS]
    for s in sections:
        if s.flags & SHF_ALLOC and s.size > 0 and s.name not in placed:
            raise Refused(f"section {s.name} takes memory but has no hunk (constructors and "
                          "other such sections are not run by the start-up)")
    hunks = [(by_name[name], kind) for name, kind in HUNK_SECTIONS
             if name in by_name and by_name[name].size > 0]
    if not hunks or hunks[0][0].name != ".text":
        raise Refused("no code in .text")
    for s, kind in hunks:
        if (kind == HUNK_BSS) != (s.kind == SHT_NOBITS):
            raise Refused(f"section {s.name} is not of the kind its hunk needs")
    hunk_of = {s.index: number for number, (s, _) in enumerate(hunks)}
    contents = {s.index: bytearray(elf[s.offset:s.offset + s.size])
                for s, kind in hunks if kind != HUNK_BSS}
    relocations = {s.index: {} for s, _ in hunks}  # hunk number -> offsets, for each section

    for rela in sections:
        if rela.kind != SHT_RELA:
            continue
        source = sections[rela.info]
        if not source.flags & SHF_ALLOC:
            continue
        if source.index not in contents:
            raise Refused(f"relocations in section {source.name}, which has no hunk of data")
        data = contents[source.index]
        symbols = sections[rela.link]
        for at in range(rela.offset, rela.offset + rela.size, rela.entsize):
            where, info, _ = struct.unpack_from(">IIi", elf, at)
            kind, symbol = info & 0xFF, info >> 8
            shndx, = struct.unpack_from(">H", elf, symbols.offset + symbol * symbols.entsize + 14)
            offset = where - source.address
            place = f"{source.name}+{offset:#x}"
            if kind == R_68K_NONE:
                continue
            if shndx == SHN_UNDEF or shndx >= SHN_LORESERVE:
                raise Refused(f"relocation at {place} against a symbol outside the hunks")
            if shndx not in hunk_of:
                raise Refused(f"relocation at {place} into section {sections[shndx].name}")
            if kind in PC_RELATIVE:
                if shndx != source.index:
                    raise Refused(f"{PC_RELATIVE[kind]} at {place} reaches into "
                                  f"{sections[shndx].name}, another hunk")
                continue
            if kind != R_68K_32:
                raise Refused(f"relocation type {kind} at {place} is not handled")
            if offset % 2 != 0 or offset + 4 > len(data):
                raise Refused(f"relocation at {place} is not on a word inside the section")
            destination = sections[shndx]
            address, = struct.unpack_from(">I", data, offset)
            relative = address - destination.address
            if not 0 <= relative <= destination.size:
                raise Refused(f"address {address:#x} at {place} lies outside {destination.name}")
            struct.pack_into(">I", data, offset, relative)
            relocations[source.index].setdefault(hunk_of[shndx], []).append(offset)

    longs = lambda size: (size + 3) // 4
    out = bytearray()
    out += struct.pack(">IIIII", HUNK_HEADER, 0, len(hunks), 0, len(hunks) - 1)
    for s, _ in hunks:
        out += struct.pack(">I", longs(s.size))
    for s, kind in hunks:
        if kind == HUNK_BSS:
            out += struct.pack(">II", HUNK_BSS, longs(s.size))
        else:
            data = contents[s.index]
            data += b"\0" * (4 * longs(len(data)) - len(data))
            out += struct.pack(">II", kind, len(data) // 4) + data
        if relocations[s.index]:
            out += struct.pack(">I", HUNK_RELOC32)
            for number, offsets in sorted(relocations[s.index].items()):
                out += struct.pack(f">II{len(offsets)}I", len(offsets), number, *sorted(offsets))
            out += struct.pack(">I", 0)
        out += struct.pack(">I", HUNK_END)
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    elf_path, hunk_path = sys.argv[1:]
    with open(elf_path, "rb") as f:
        elf = f.read()
    try:
        hunk = convert(elf)
    except Refused as refusal:
        sys.exit(f"elf2hunk.py: {elf_path}: {refusal}")
    temporary = hunk_path + ".part"
    with open(temporary, "wb") as f:
        f.write(hunk)
    os.chmod(temporary, 0o755)
    os.replace(temporary, hunk_path)


if __name__ == "__main__":
    main()
