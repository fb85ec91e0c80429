#!/usr/bin/env python3
"""amiga_tools_test.py - the hunk converter and the program's checks, on small programs of their own.

Each case is a few lines of 68000 assembly, assembled and linked with amiga/amiga.ld as the Amiga
program is; elf2hunk.py must turn the accepted ones into the hunks expected and refuse the
others with a message naming the fault, and check_program.py must pass the good program and
name each fault of the bad ones; check_formats.py, on small sources of their own, must pass the
program's kind of formats and name each one outside the Amiga's printf. Skips (77) where
Debian's m68k binutils are missing.

Usage: amiga_tools_test.py --source-dir DIR --work DIR
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import unittest

TOOLS = {"as": "m68k-linux-gnu-as", "ld": "m68k-linux-gnu-ld", "objdump": "m68k-linux-gnu-objdump"}
SOURCE = WORK = None

# A start and a stub as the layer has them, which the other cases build on.
START = """
	.section .text.start,"ax",@progbits
	.globl _start
_start:
	move.l #value,%d0
	lea buffer,%a0
	bra.s 1f
	nop
1:	rts
	.section .rodata.value,"a",@progbits
value:	.long table
table:	.long value, buffer+4
	.section .bss.buffer,"aw",@nobits
buffer:	.skip 12
"""

STUB = """
	.section .text.dos_Open,"ax",@progbits
	.globl dos_Open
dos_Open:
	move.l DOSBase,%a6
	jsr -30(%a6)
	rts
	.section .bss.base,"aw",@nobits
DOSBase: .skip 4
"""


# amiga.ld with the data and the BSS close behind the code, where a 16-bit address reaches them:
# the link then leaves the converter what the program's own link would refuse by itself.
NEAR = (("0x1000000", "0x400"), ("0x2000000", "0x800"))


def build(name, source, folder=None, machine="68000", script_changes=()):
    """Assembles and links `source` in a folder of its own; gives the ELF's and the map's paths."""
    folder = folder or os.path.join(WORK, name)
    os.makedirs(folder, exist_ok=True)
    asm, obj = os.path.join(folder, "a.s"), os.path.join(folder, "a.o")
    elf, map_file = os.path.join(folder, "a.elf"), os.path.join(folder, "a.map")
    script = os.path.join(folder, "a.ld")
    with open(asm, "w") as f:
        f.write(source)
    with open(os.path.join(SOURCE, "amiga", "amiga.ld")) as f:
        text = f.read()
    for old, new in script_changes:
        text = text.replace(old, new)
    with open(script, "w") as f:
        f.write(text)
    subprocess.run([TOOLS["as"], f"-m{machine}", "-o", obj, asm], check=True)
    subprocess.run([TOOLS["ld"], "-q", "--build-id=none", "-T", script, "-Map", map_file, "-o",
                    elf, obj], check=True, capture_output=True)
    return elf, map_file


def run_tool(script, *args):
    return subprocess.run([sys.executable, os.path.join(SOURCE, "amiga", script), *args],
                          capture_output=True, text=True)


def hunks_of(data):
    """The hunk file's blocks: (kind, contents), and each code or data hunk's relocations."""
    longs = struct.unpack(f">{len(data) // 4}I", data)
    assert longs[0] == 0x3F3 and longs[1] == 0, "no hunk header"
    count, first, last = longs[2:5]
    sizes = list(longs[5:5 + count])
    at = 5 + count
    blocks = []
    while at < len(longs):
        kind = longs[at]
        if kind in (0x3E9, 0x3EA):
            n = longs[at + 1]
            blocks.append((kind, data[4 * (at + 2):4 * (at + 2 + n)], {}))
            at += 2 + n
        elif kind == 0x3EB:
            blocks.append((kind, longs[at + 1], {}))
            at += 2
        elif kind == 0x3EC:
            at += 1
            while longs[at] != 0:
                n, hunk = longs[at], longs[at + 1]
                blocks[-1][2][hunk] = list(longs[at + 2:at + 2 + n])
                at += 2 + n
            at += 1
        elif kind == 0x3F2:
            at += 1
        else:
            raise AssertionError(f"unknown block {kind:#x}")
    return (first, last, sizes), blocks


class Converter(unittest.TestCase):
    def convert(self, name, source, script_changes=()):
        elf, _ = build(name, source, script_changes=script_changes)
        hunk = os.path.join(WORK, name, "a.hunk")
        return run_tool("elf2hunk.py", elf, hunk), hunk

    def test_code_data_and_bss_become_three_hunks_with_their_relocations(self):
        result, hunk = self.convert("accepted", START)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(hunk, "rb") as f:
            (first, last, sizes), blocks = hunks_of(f.read())
        self.assertEqual((first, last), (0, 2))
        self.assertEqual([b[0] for b in blocks], [0x3E9, 0x3EA, 0x3EB])
        code, data, bss = blocks
        self.assertEqual(sizes, [len(code[1]) // 4, len(data[1]) // 4, 3])
        self.assertEqual(bss[1], 3)
        # move.l #value,d0 and lea buffer,a0: each address an offset into its own hunk.
        self.assertEqual(code[2], {1: [2], 2: [8]})
        self.assertEqual(struct.unpack_from(">I", code[1], 2)[0], 0)
        self.assertEqual(struct.unpack_from(">I", code[1], 8)[0], 0)
        # The table in the data hunk points into the data hunk and past the BSS's first long.
        self.assertEqual(data[2], {1: [0, 4], 2: [8]})
        self.assertEqual(struct.unpack_from(">III", data[1], 0), (4, 0, 4))

    def test_what_it_does_not_place_is_refused_by_name(self):
        cases = [
            ("constructor", START + '\t.section .init_array,"aw"\n\t.long _start\n', (),
             "section .init_array takes memory but has no hunk"),
            ("pc-relative into data", START + "\t.text\n\tlea value(%pc),%a0\n", NEAR,
             "R_68K_PC16 at .text+0x"),
            ("16-bit absolute address", START + "\t.text\n\t.word value\n", NEAR,
             "relocation type 2 at .text+0x"),
            ("entry not first", STUB + START.replace(".text.start", ".text.later"), (),
             "the entry point is at"),
        ]
        for name, source, changes, message in cases:
            with self.subTest(name):
                result, hunk = self.convert(name.replace(" ", "-"), source, changes)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(hunk), "a refused program still got a file")

    def test_a_file_that_is_no_linked_program_is_refused(self):
        folder = os.path.join(WORK, "not-elf")
        os.makedirs(folder, exist_ok=True)
        plain = os.path.join(folder, "plain")
        with open(plain, "wb") as f:
            f.write(b"\0\0\3\xF3 no ELF here")
        result = run_tool("elf2hunk.py", plain, plain + ".hunk")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("not an ELF file", result.stderr)


class Checks(unittest.TestCase):
    def check(self, name, source, folder=None, own=None, machine="68000"):
        elf, map_file = build(name, source, folder, machine)
        return run_tool("check_program.py", "--objdump", TOOLS["objdump"], "--map", map_file,
                        "--own-folder", own or os.path.dirname(elf), elf)

    def test_the_layers_kind_of_program_passes(self):
        # Bytes and addresses at odd offsets from the stack pointer are the 68000's to take.
        odd_but_fine = ("\t.text\nlater:\tmove.b #1,23(%sp)\n\tlea 23(%sp),%a0\n\tpea 3(%sp)\n"
                        # a6 before a link is any register, a string's pointer among them.
                        "\tmove.w 3(%a6),%d0\n\tlink.w %a6,#-8\n\tmove.b #1,-3(%a6)\n"
                        "\tunlk %a6\n")
        result = self.check("good", START + STUB + odd_but_fine)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_fault_is_named(self):
        cases = [
            ("68020 instruction", START + STUB + "\t.text\nlater:\tmulu.l %d1,%d0\n",
             "68020 reads", "68020"),
            ("vector of another call", START + STUB.replace("-30(%a6)", "-552(%a6)"),
             "dos_Open calls dos vector -552, which Kickstart 1.2 has as no call", "68000"),
            ("a later Kickstart's call",
             START + STUB.replace("dos_Open", "exec_StackSwap").replace("-30", "-732"),
             "exec_StackSwap calls exec vector -732", "68000"),
            ("a call outside the stubs",
             START.replace("\trts\n", "\tjsr -198(%a6)\n\trts\n") + STUB,
             "_start calls ? vector -198", "68000"),
            ("no library call at all", START, "no library call found", "68000"),
            ("a longword at an odd offset on the stack",
             START + STUB + "\t.text\nlater:\tmove.l #0x30313233,23(%sp)\n",
             "later reads or writes a word or longword at an odd offset from the stack pointer",
             "68000"),
            ("a longword at an odd offset in a function's frame",
             START + STUB + "\t.text\nlater:\tlink.w %a6,#-40\n\tclr.l -35(%a6)\n\tunlk %a6\n",
             "later reads or writes a word or longword at an odd offset from the frame pointer",
             "68000"),
            ("a word at an odd offset on the stack, indexed",
             START + STUB + "\t.text\nlater:\tmove.w 7(%sp,%d0.l),%d1\n",
             "later reads or writes a word or longword at an odd offset", "68000"),
        ]
        for name, source, message, machine in cases:
            with self.subTest(name):
                result = self.check(name.replace(" ", "-"), source, machine=machine)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)

    def test_a_file_linked_from_elsewhere_is_named(self):
        folder = os.path.join(WORK, "elsewhere", "objects")
        own = os.path.join(WORK, "elsewhere", "own")
        os.makedirs(own, exist_ok=True)
        result = self.check("elsewhere", START + STUB, folder=folder, own=own)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("which is not the project's own", result.stderr)


class FormatCheck(unittest.TestCase):
    """check_formats.py on a small tree of its own: a file the commands compile, a header it
    includes, and a file of the layer."""

    def check(self, name, source, header=""):
        tree = os.path.join(WORK, "formats", name)
        os.makedirs(os.path.join(tree, "amiga"), exist_ok=True)
        files = {"a.cc": '#include "a.h"\n' + source, "a.h": header,
                 # The layer's own file defines the family and forwards formats it is given.
                 "amiga/stdio.cc": "int vfprintf(FILE* f, const char* format, va_list a);\n"
                                   "int fprintf(FILE* f, const char* format, ...) {\n"
                                   "    return vfprintf(f, format, a);\n}\n"}
        for path, text in files.items():
            with open(os.path.join(tree, path), "w", encoding="utf-8") as f:
                f.write(text)
        commands = os.path.join(tree, "compile_commands.json")
        with open(commands, "w", encoding="utf-8") as f:
            json.dump([{"directory": tree, "file": path, "command": "c++ -c " + path}
                       for path in ("a.cc", "amiga/stdio.cc")], f)
        return run_tool("check_formats.py", "--compile-commands", commands, "--source-dir", tree)

    def test_the_programs_kind_of_formats_pass(self):
        source = r"""
void f(FILE* out, const char* name, std::uint64_t n, bool hex, char* to, std::size_t size) {
    std::fprintf(out, "Flags: $%x (%u) %lu KB %llu %zu %c %d %i %X%%\n", 1u, 2u, 3ul, 4ull,
                 size, 'c', -1, 2, 3u);
    std::fprintf(out, "\r%*s\r", static_cast<int>(size), "");
    std::fprintf(out, "  %-20s%s\n", name, name);
    std::snprintf(to, size, hex ? "$%" PRIx64 : "%" PRIu64, n);
    std::fputs(" (Pellmor) " PELLMOR_VERSION_TEXT "\n", out);
    printf("%hu %hhd", 1, 2);
    // A comment may say fprintf(out, "%f") and a text may hold "%p": neither is a format.
    const char* said = "100%p";
    /* fprintf(out, "%5.2f"); */
}
"""
        result = self.check("good", source, header='inline void g() { printf("%s", ""); }\n')
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_fault_is_named(self):
        cases = [
            ("a precision", 'void f() { std::fprintf(out, "%.3s|", "abc"); }',
             "a.cc:3: fprintf: '%.3s' is a conversion the Amiga's printf does not have"),
            ("the 0 flag", 'void f() { std::fprintf(out, "%08x", 1u); }', "'%08x'"),
            ("a pointer", 'void f() { printf("at %p\\n", p); }', "a.cc:3: printf: '%p'"),
            ("a double after a good one", 'void f() { fprintf(out, "%u %f", 1u, 2.0); }',
             "'%f'"),
            ("a format of snprintf", 'void f() { snprintf(b, 4, "%+d", 1); }',
             "snprintf: '%+d'"),
            ("one side of ?:", 'void f() { printf(x ? "%u" : "%lf", 1); }', "'%lf'"),
            ("a '%' at the end", 'void f() { printf("100%"); }', "'%'"),
            ("a format that is no literal", "void f(const char* t) { std::fprintf(out, t); }",
             "fprintf: its format is no string literal"),
            ("a macro not known", 'void f() { printf("%" PRIxPTR, p); }',
             "its format is made with PRIxPTR"),
            ("a call over lines",
             'void f() {\n    std::fprintf(out,\n                 "%s %n", a, b);\n}',
             "a.cc:4: fprintf: '%n'"),
        ]
        for name, source, message in cases:
            with self.subTest(name):
                result = self.check(name.replace(" ", "-"), "\n" + source + "\n")
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)

    def test_a_header_the_sources_include_is_read(self):
        result = self.check("header", "void f() {}\n",
                            header='inline void g() { printf("%ld", 1l); printf("%e", 1.0); }\n')
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("a.h:1: printf: '%e'", result.stderr)


def main():
    global SOURCE, WORK
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    missing = [tool for tool in TOOLS.values() if shutil.which(tool) is None]
    if missing:
        print(f"skipped: {', '.join(missing)} not found (Debian's binutils-m68k-linux-gnu)")
        sys.exit(77)
    SOURCE = os.path.abspath(args.source_dir)
    WORK = os.path.abspath(args.work)
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
