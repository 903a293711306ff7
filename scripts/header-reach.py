#!/usr/bin/env python3
"""Which files of src/ and tests/ reach a header, following includes through the project's
own files as the compiler finds them (quoted: the file's folder first; then src/ and tests/).
Usage: header-reach.py [HEADER] [--list]   (default HEADER: nlohmann/json.hpp)"""
import os
import pathlib
import re
import sys

TOP = pathlib.Path(__file__).resolve().parents[1]
ROOTS = [TOP / "src", TOP / "tests"]
SOURCES = {".cpp", ".hpp", ".h", ".cc", ".hh"}
DIRECTIVE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"]+)"|<([^>]+)>)', re.M)


def includes(file):
    for quoted, angled in DIRECTIVE.findall(file.read_text(errors="replace")):
        yield (quoted, True) if quoted else (angled, False)


def resolve(file, target, quoted):
    for d in ([file.parent] if quoted else []) + ROOTS:
        p = pathlib.Path(os.path.normpath(d / target))
        if p.is_file():
            return p
    return None


def reaches(file, header, memo, stack=()):
    if file in memo:
        return memo[file]
    if file in stack:
        return False
    found = False
    for target, quoted in includes(file):
        if target == header:
            found = True
            continue
        p = resolve(file, target, quoted)
        if p is not None and reaches(p, header, memo, stack + (file,)):
            found = True
    memo[file] = found
    return found


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    header = args[0] if args else "nlohmann/json.hpp"
    memo = {}
    for root in ROOTS:
        files = sorted(f for f in root.rglob("*") if f.suffix in SOURCES and f.is_file())
        hit = [f for f in files if reaches(f, header, memo)]
        print(f"{root.name}/: {len(hit)} of {len(files)} files reach <{header}>")
        if "--list" in sys.argv:
            for f in hit:
                print("  " + f.relative_to(TOP).as_posix())
    return 0


if __name__ == "__main__":
    sys.exit(main())
