#!/usr/bin/env python3
"""check_formats.py - holds every printf format of the Amiga program to the layer's subset.

The AmigaOS layer's printf (amiga/format.cc) knows the conversions d, i, u, x, X, c, s and %,
the flag '-', a width of digits or '*', and the length modifiers h, hh, l, ll and z. Any other
conversion is written out as it stands, not formatted, and GCC has no format archetype of one's
own to warn of it. So the build reads every call of the printf family in the sources it compiles
for the Amiga (the files of its compile commands, and the project's headers they include) and
fails on a format that holds a conversion outside the subset, or that is no string literal and
so cannot be read. The layer's own files, which define these functions, are not read.

Usage: check_formats.py --compile-commands FILE --source-dir DIR
"""
import argparse
import json
import os
import re
import sys

# Each function of the printf family, and the place of its format among its arguments.
FORMAT_ARGUMENT = {
    "printf": 0, "vprintf": 0, "fprintf": 1, "vfprintf": 1, "sprintf": 1, "vsprintf": 1,
    "snprintf": 2, "vsnprintf": 2,
}

# The macros a format may be made of, as m68k's C library defines them: 64-bit numbers are long
# long there. The version is plain text.
TEXT_MACROS = {
    "PRId64": "lld", "PRIi64": "lli", "PRIu64": "llu", "PRIx64": "llx", "PRIX64": "llX",
    "PELLMOR_VERSION_TEXT": "",
}

# The subset, and for a message the whole of a C conversion that falls outside it.
IN_SUBSET = re.compile(r"%-*(?:\*|[1-9][0-9]*)?(?:hh|h|ll|l|z)?[diuxXcs%]")
ANY_CONVERSION = re.compile(r"%[-+ #0]*(?:\*|[0-9]+)?(?:\.(?:\*|[0-9]*))?[hlLjztq]*.?", re.S)

TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delimiter>[^()\\\s]{0,16})\((?P<raw_text>.*?)\)(?P=delimiter)")
  | (?P<text>(?:u8|u|U|L)?"(?P<text_body>(?:[^"\\\n]|\\.)*)")
  | (?P<char>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')
  | (?P<name>[A-Za-z_]\w*)
  | (?P<number>\.?[0-9](?:[\w.']|[eEpP][+-])*)
  | (?P<space>\s+)
  | (?P<mark>::|->|\S)
""", re.S | re.X)

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def tokens(source):
    """The tokens of C++ `source` as (kind, value, offset), comments and spaces left out."""
    for match in TOKEN.finditer(source):
        kind = match.lastgroup
        if kind in ("comment", "space"):
            continue
        if kind == "raw":
            yield "text", match.group("raw_text"), match.start()
        elif kind == "text":
            yield "text", match.group("text_body"), match.start()
        else:
            yield kind, match.group(kind), match.start()


def arguments(toks, start):
    """The arguments of the call whose '(' is toks[start], each a list of tokens."""
    args, current, depth = [], [], 0
    for tok in toks[start + 1:]:
        kind, value, _ = tok
        if kind == "mark" and value in "([{":
            depth += 1
        elif kind == "mark" and value in ")]}":
            if depth == 0:
                args.append(current)
                return args
            depth -= 1
        elif kind == "mark" and value == "," and depth == 0:
            args.append(current)
            current = []
            continue
        current.append(tok)
    return args


def format_texts(argument):
    """The texts a format argument can be, one for each run of literals and macros in it (the
    two sides of a ?: are two runs), or a fault when a run names a macro not known here."""
    texts, faults, run, literal = [], [], [], False
    for kind, value, _ in argument + [("mark", "", 0)]:
        if kind == "text":
            run.append(value)
            literal = True
        elif kind == "name":
            run.append(TEXT_MACROS.get(value, ("macro", value)))
        else:
            if literal:
                unknown = [p[1] for p in run if isinstance(p, tuple)]
                if unknown:
                    faults.append(f"its format is made with {unknown[0]}, which this check "
                                  "does not know")
                else:
                    texts.append("".join(run))
            run, literal = [], False
    return texts, faults


def conversion_faults(text):
    faults = []
    at = text.find("%")
    while at != -1:
        within = IN_SUBSET.match(text, at)
        if within:
            at = text.find("%", within.end())
            continue
        whole = ANY_CONVERSION.match(text, at).group(0)
        faults.append(f"'{whole}' is a conversion the Amiga's printf does not have")
        at = text.find("%", at + len(whole))
    return faults


def check_file(path, source):
    faults = []
    toks = list(tokens(source))
    for i, (kind, value, offset) in enumerate(toks):
        if kind != "name" or value not in FORMAT_ARGUMENT:
            continue
        if i + 1 >= len(toks) or toks[i + 1][:2] != ("mark", "("):
            continue
        line = source.count("\n", 0, offset) + 1
        args = arguments(toks, i + 1)
        place = FORMAT_ARGUMENT[value]
        if place >= len(args):
            faults.append(f"{path}:{line}: {value} has no format")
            continue
        texts, made_faults = format_texts(args[place])
        said = made_faults + [f for t in texts for f in conversion_faults(t)]
        if not texts and not made_faults:
            said.append("its format is no string literal, which this check cannot read")
        faults += [f"{path}:{line}: {value}: {f}" for f in said]
    return faults


def sources_to_read(compile_commands, source_dir):
    """The project's files the commands compile and the project's headers they include, but
    the layer's own."""
    root = os.path.realpath(source_dir)
    layer = os.path.join(root, "amiga") + os.sep
    with open(compile_commands, encoding="utf-8") as f:
        commands = json.load(f)
    pending = [os.path.realpath(os.path.join(c.get("directory", ""), c["file"]))
               for c in commands]
    seen = set()
    while pending:
        path = pending.pop()
        if path in seen or not path.startswith(root + os.sep) or path.startswith(layer):
            continue
        seen.add(path)
        with open(path, encoding="utf-8", errors="replace") as f:
            source = f.read()
        for name in INCLUDE.findall(source):
            for base in (root, os.path.dirname(path)):
                candidate = os.path.realpath(os.path.join(base, name))
                if os.path.isfile(candidate):
                    pending.append(candidate)
                    break
    return sorted(seen)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--compile-commands", required=True)
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    faults = []
    files = sources_to_read(args.compile_commands, args.source_dir)
    if not files:
        faults.append(f"{args.compile_commands} names none of the project's files")
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            faults += check_file(os.path.relpath(path, args.source_dir), f.read())
    for fault in faults:
        print(f"check_formats.py: {fault}", file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
