#!/usr/bin/env python3
"""Puts a test folder's sources into batches, each batch compiled as one unit (CMake's unity build
in GROUP mode), so a batch reads the headers its sources share once.

    test_batches.py <folder> <size>     prints source=batch;... (the sources' file names)

The sources of one batch share one unit, so no two of them may define one name at file scope (a
helper, a fixture, a constant, in an anonymous namespace or not), and they must see the same
`using namespace` directives, which would otherwise reach the sources after them (a `using enum` may
be repeated, and the enumerators it brings clash with no helper's name). A source that defines a
macro compiles alone: the macro would reach its neighbours. A batch never holds a source that
reaches the tree's headers beside one that reaches the grid's (APART). Sources are taken in name
order and each joins the first batch it fits in.
"""
import os
import re
import sys

# Names at file scope: lines that start in the first column (the tests indent class members and
# function bodies, and do not indent an anonymous namespace's content).
DEFINES = [
    re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:static\s+|inline\s+|constexpr\s+)*"
               r"(?:struct|class|enum(?:\s+class|\s+struct)?|union)\s+(\w+)\s*(?:final\s*)?(?::[^:]|\{|$)"),
    re.compile(r"^(?:static\s+|inline\s+|constexpr\s+|const\s+|\[\[\w+\]\]\s+)*[\w:<>,\*&\s]+?[\s\*&](\w+)\s*\("),
    re.compile(r"^(?:static\s+|inline\s+|constexpr\s+|const\s+|thread_local\s+)+[\w:<>,\*&\s]+?[\s\*&](\w+)\s*(?:=|\[|\{|;)"),
    re.compile(r"^[\w:<>,\*&]+(?:\s+[\w:<>,\*&]+)*\s+(\w+)\s*(?:=|\{|;)"),
    re.compile(r"^using\s+(\w+)\s*="),
    re.compile(r"^(?:typedef\s.*\W)(\w+)\s*;"),
]
USING_NAMESPACE = re.compile(r"^using\s+namespace\s+([\w:]+)\s*;")
# A using-declaration brings one name, which may be brought again but not defined beside it.
USING_NAME = re.compile(r"^using\s+((?:\w+::)+(\w+))\s*;")
# The names after the first of a declaration of several ("int a = 1, b = 2;").
MORE_DECLARATORS = re.compile(r",\s*(\w+)\s*(?:=|\{|\[)")
MACRO = re.compile(r"^\s*#\s*define\s+(\w+)")
SKIP = {"main", "return", "else", "namespace", "using", "TEST", "TEST_F", "TEST_P", "TYPED_TEST"}
# gtest's printer is overloaded, mostly for each source's own case type: it clashes only for one type.
PRINT_TO = re.compile(r"^(?:static\s+|inline\s+)*void\s+PrintTo\s*\(\s*(?:const\s+)?([\w:<>, ]+?)\s*[&*]?\s*\w*\s*,")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def scan(path):
    """The file-scope names the source defines, its `using namespace` directives, and whether it
    defines a macro."""
    names, usings, imports, macro = set(), set(), {}, False
    text = strip_comments(open(path, encoding="utf-8", errors="replace").read())
    for line in text.split("\n"):
        if MACRO.match(line):
            macro = True
            continue
        m = USING_NAMESPACE.match(line)
        if m:
            usings.add(m.group(1))
            continue
        m = USING_NAME.match(line)
        if m:
            imports[m.group(2)] = m.group(1)
            continue
        if not line or line[0] in " \t#}{" or line.startswith(("TEST", "TYPED_TEST", "INSTANTIATE_", "using enum")):
            continue
        m = PRINT_TO.match(line)
        if m:
            names.add("PrintTo(" + m.group(1) + ")")
            continue
        for p in DEFINES:
            m = p.match(line)
            if m and m.group(1) not in SKIP:
                names.add(m.group(1))
                if "(" not in line.split("=")[0]:
                    names.update(MORE_DECLARATORS.findall(line))
                break
    return names, imports, frozenset(usings), macro


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# The tree's headers and the grid's declare enumerations whose names clash in one unit: a batch
# holds sources that reach (include, directly or not) the one or the other, never both.
APART = ("treeview/", "grid/")


def reached(path, root, memo):
    """The checkout's headers the file includes, directly or through others (paths from the root)."""
    if path in memo:
        return memo[path]
    memo[path] = set()
    out = set()
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for name in INCLUDE.findall(text):
        for candidate in (os.path.join(os.path.dirname(path), name), os.path.join(root, name)):
            if os.path.isfile(candidate):
                candidate = os.path.normpath(candidate)
                out.add(os.path.relpath(candidate, root))
                out |= reached(candidate, root, memo)
                break
    memo[path] = out
    return out


def side(path, root, memo):
    """Which of APART's folders the source reaches: one of them, None for neither, or "both"."""
    sides = {a for a in APART if any(h.startswith(a) for h in reached(path, root, memo))}
    return sides.pop() if len(sides) == 1 else ("both" if sides else None)


def batches(folder, size):
    out = []
    groups = []  # (usings, names defined, names brought by using-declarations, members)
    sides = []  # the side of APART each group's sources reach (None: neither yet)
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    memo = {}
    stem = re.sub(r"\W", "_", os.path.basename(os.path.normpath(folder)))
    for f in sorted(os.listdir(folder)):
        if not f.endswith(".cpp"):
            continue
        names, imports, usings, macro = scan(os.path.join(folder, f))
        if macro:
            continue
        reach = side(os.path.join(folder, f), root, memo)
        for i, (u, taken, brought, members) in enumerate(groups):
            if reach == "both" or (reach and sides[i] and reach != sides[i]):
                continue
            if (u == usings and len(members) < size and not (taken & names) and not (names & brought.keys())
                    and not (taken & imports.keys())
                    and all(brought.get(n, q) == q for n, q in imports.items())):
                taken |= names
                brought.update(imports)
                members.append(f)
                sides[i] = sides[i] or reach
                out.append((f, f"{stem}_{i}"))
                break
        else:
            groups.append((usings, set(names), dict(imports), [f]))
            sides.append(reach)
            out.append((f, f"{stem}_{len(groups) - 1}"))
    return out


def main():
    folder, size = sys.argv[1], int(sys.argv[2])
    print(";".join(f"{f}={g}" for f, g in batches(folder, size)), end="")


if __name__ == "__main__":
    main()
