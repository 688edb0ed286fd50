#!/usr/bin/env python3
"""Puts a library folder's sources into batches, each batch compiled as one unit (CMake's unity
build in GROUP mode): a batch instantiates and instruments the inline code of the headers its
sources share once, where each source alone did it again.

    library_batches.py <folder> <max sources> <max lines>    prints source=batch;... (file names)

Library code is held to a stricter rule than the tests' (test_batches.py): a name a source defines
at file scope (a helper, a type, a constant, a macro), or brings in with a using-declaration,
appears in no other source of its batch at all. Two helpers of one name with different parameters
would otherwise both compile in one unit, as overloads, and a call in one source could pick the
other's. The sources of a batch also share their `using namespace` directives. Sources are taken
in name order and each joins the first batch it fits in; a batch holds at most <max sources>
sources and <max lines> lines, so the batches stay small enough to spread over two cores.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_batches import MACRO, scan, strip_comments  # noqa: E402

IDENTIFIER = re.compile(r"\b[A-Za-z_]\w*\b")
# A definition whose name opens a line of its own, its return type on the line before
# ("static QString\nquoted(const QString& s) {"): the tests' scan misses it. All-capital names
# are macro calls at file scope (Q_DECLARE_METATYPE(...)), not definitions.
# The kernel's own headers redefine the C library's structures (<asm/termbits.h> its termios): a
# source that includes one compiles alone.
KERNEL_HEADER = re.compile(r"^\s*#\s*include\s*<(?:asm|linux)/", re.M)
NAME_OPENS_LINE = re.compile(r"^(?:~?)([A-Za-z_]\w*)\s*\(")
# A named namespace opened at file scope is no definition of its own.
NAMESPACE = re.compile(r"(?m)^\s*(?:inline\s+)?namespace\s+([\w:]+)\s*\{")


def local_names(path, text):
    names, imports, usings, _ = scan(path)
    names = set(names)
    for line in text.split("\n"):
        m = MACRO.match(line)
        if m:
            names.add(m.group(1))
            continue
        m = NAME_OPENS_LINE.match(line)
        if m and not m.group(1).isupper() and m.group(1) not in ("if", "for", "while", "switch", "return"):
            names.add(m.group(1))
    opened = {part for m in NAMESPACE.finditer(text) for part in m.group(1).split("::")}
    # gtest's printer overloads carry their type in the key; libraries have none.
    names = {n for n in names if "(" not in n and n not in opened and n != "static_assert"}
    return names, imports, usings


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# Unscoped enumerations put their enumerators into the enclosing scope.
ENUM = re.compile(r"\benum\s+(?!class\b|struct\b)\w*\s*(?::\s*[\w:]+\s*)?\{([^}]*)\}")
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def enumerators(path, cache={}):
    """{enumerator: headers} over the project's headers a source includes, directly or not. Two
    sources whose headers give one enumerator from different headers clash in one unit (the same
    name twice in one namespace, or ambiguous through a `using namespace`)."""
    if path in cache:
        return cache[path]
    cache[path] = {}
    out = {}
    text = strip_comments(open(path, encoding="utf-8", errors="replace").read())
    if path.endswith(".h"):
        for body in ENUM.findall(text):
            for item in body.split(","):
                m = re.match(r"\s*([A-Za-z_]\w*)", item)
                if m:
                    out.setdefault(m.group(1), set()).add(os.path.relpath(path, ROOT))
    for inc in INCLUDE.findall(text):
        inner = os.path.join(ROOT, inc)
        if os.path.isfile(inner):
            for n, where in enumerators(inner).items():
                out.setdefault(n, set()).update(where)
    cache[path] = out
    return out


def clash(a, b):
    return any(a[n] != b[n] for n in a.keys() & b.keys())


def batches(folder, size, budget):
    out = []
    groups = []  # (usings, names defined, names brought, identifiers used, lines, members)
    stem = re.sub(r"\W", "_", os.path.basename(os.path.normpath(folder)))
    for f in sorted(os.listdir(folder)):
        if not f.endswith(".cpp") or f == "main.cpp":
            continue
        path = os.path.join(folder, f)
        raw = open(path, encoding="utf-8", errors="replace").read()
        text = strip_comments(raw)
        if KERNEL_HEADER.search(text):
            continue
        names, imports, usings = local_names(path, text)
        used = set(IDENTIFIER.findall(text))
        lines = raw.count("\n") + 1
        enums = enumerators(path)
        for i, (u, taken, brought, seen, count, members) in enumerate(groups):
            if (u == usings and len(members) < size and count + lines <= budget
                    and not (taken & used) and not (names & seen)
                    and not any(clash(enums, enumerators(os.path.join(folder, m))) for m in members)
                    and all(brought.get(n, q) == q for n, q in imports.items())
                    and not (set(brought) - set(imports)) & used
                    and not (set(imports) - set(brought)) & seen):
                taken |= names
                brought.update(imports)
                seen |= used
                groups[i] = (u, taken, brought, seen, count + lines, members + [f])
                out.append((f, f"lib_{stem}_{i}"))
                break
        else:
            groups.append((usings, set(names), dict(imports), set(used), lines, [f]))
            out.append((f, f"lib_{stem}_{len(groups) - 1}"))
    return out


def main():
    folder, size, budget = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    print(";".join(f"{f}={g}" for f, g in batches(folder, size, budget)), end="")


if __name__ == "__main__":
    main()
