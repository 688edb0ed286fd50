#!/usr/bin/env python3
"""Lists every handler member the control library exposes, read from its headers, for the handler
matrix test: each class of platform/, controls/, dropdowns/, grid/ and treeview/ with public members
named On<Name> whose type is a std::function (directly or through an alias). A handler added to a
header joins the matrix at the next build.

    handler_matrix.py <source root> <out-dir>     writes one test source a header
    handler_matrix.py <source root> --sources     names those sources (for CMake)
    handler_matrix.py <source root> --list        prints class::handler, one a line
    handler_matrix.py <source root> --groups      names each source's batch (CMake's unity group)

Each source registers its header's classes and handlers with the matrix test (MATRIX_CLASS,
MATRIX_HANDLER of tests/matrix/HandlerMatrix.h); every header has a source of its own, so the list
of sources changes only with the list of headers. The sources are compiled in batches (--groups),
each batch one unit: those of one batch ask for the same setup sections, and no two of them bring in
headers that declare one enumerator twice.
"""
import os
import re
import sys

PARTS = {
    "grid": ["platform", "controls", "dropdowns", "grid"],
    "tree": ["treeview"],
}

ALIAS = re.compile(r"\busing\s+(\w+)\s*=\s*std::function<")
TYPEDEF = re.compile(r"\btypedef\s+std::function<.*?>\s*(\w+)\s*;")
CLASS = re.compile(r"^\s*(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{")
HEAD = re.compile(r"^\s*(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?\w+\s*(?:final\s*)?:")
NAMESPACE = re.compile(r"^\s*namespace\s+(\w+)\s*\{")
# A class template's instance named by an alias (`using TGridMemoDropDownBase = TGridDropDownEditor<
# TExMemoDropDown, ...>;`): a class that derives from the alias inherits what the template's first
# argument declares (the template derives from it).
TEMPLATE_ALIAS = re.compile(r"^\s*using\s+(\w+)\s*=\s*\w+<\s*(?:\w+::)*(\w+)\s*[,>]")
ACCESS = re.compile(r"^\s*(public|protected|private)\s*:")
# A member declaration: a type, then one or more On<Name>, ending in ; = or {.
MEMBER = re.compile(r"^\s*((?:[\w:]+)(?:<.*>)?)\s+(On[A-Z]\w*(?:\s*,\s*On[A-Z]\w*)*)\s*(?:;|=|\{)")
# The first line of a member whose std::function type is not closed on it.
MEMBER_START = re.compile(r"^\s*std::function<")


# Names of the template aliases read: they pass their handlers on and are no class of their own.
TEMPLATE_ALIASES = set()


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def headers(root, folders):
    for folder in folders:
        base = os.path.join(root, folder)
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if name.endswith(".h"):
                    yield os.path.relpath(os.path.join(dirpath, name), root)


def function_aliases(root):
    names = set()
    for part in PARTS.values():
        for h in headers(root, part):
            text = strip_comments(open(os.path.join(root, h), encoding="utf-8", errors="replace").read())
            names.update(ALIAS.findall(text))
            names.update(TYPEDEF.findall(text))
    return names


def scan(root, header, aliases):
    """(qualified class, [handlers]) of the header's classes, public handler members only."""
    text = strip_comments(open(os.path.join(root, header), encoding="utf-8", errors="replace").read())
    found = []
    stack = []  # entries: ("ns", name) | ("class", name, access, handlers) | ("block",)
    # A class head whose base list runs over several lines is read as one line.
    lines, pending = [], None
    for line in text.split("\n"):
        if pending is not None:
            pending += " " + line
            if "{" in line or ";" in line:
                lines.append(pending)
                pending = None
            continue
        if (HEAD.match(line) or re.match(r"^\s*using\s+\w+\s*=", line)) and "{" not in line and ";" not in line:
            pending = line
            continue
        # So is a handler member whose type runs over several lines (the member's name on the last).
        if MEMBER_START.match(line) and "{" not in line and ";" not in line:
            pending = line
            continue
        lines.append(line)
    previous = ""
    for line in lines:
        m_alias = TEMPLATE_ALIAS.match(line)
        if m_alias and all(e[0] == "ns" for e in stack):
            found.append(("::".join([e[1] for e in stack] + [m_alias.group(1)]), [], [m_alias.group(2)]))
            TEMPLATE_ALIASES.add(m_alias.group(1))
        m_ns = NAMESPACE.match(line)
        m_cls = CLASS.match(line)
        inner_class = stack and stack[-1][0] == "class"
        if m_ns:
            stack.append(["ns", m_ns.group(1)])
            line = line[line.index("{") + 1:]
        elif m_cls and not inner_class and all(e[0] == "ns" for e in stack) and not previous.startswith("template"):
            name = "::".join([e[1] for e in stack] + [m_cls.group(1)])
            access = "private" if re.match(r"^\s*class", line) else "public"
            head = line[: line.index("{")]
            bases = []
            if ":" in head.replace("::", ""):
                base_list = head[head.index(m_cls.group(1)) + len(m_cls.group(1)):]
                base_list = base_list[base_list.index(":") + 1:] if ":" in base_list else ""
                for b in re.split(r",(?![^<]*>)", base_list):
                    b = re.sub(r"<.*>", "", b).strip()
                    b = re.sub(r"^(public|protected|private|virtual)\s+", "", b).strip()
                    b = re.sub(r"^(public|protected|private|virtual)\s+", "", b).strip()
                    if b:
                        bases.append(b.split("::")[-1])
            stack.append(["class", name, access, [], bases])
            line = line[line.index("{") + 1:]
        elif stack and stack[-1][0] == "class":
            cls = stack[-1]
            m_acc = ACCESS.match(line)
            if m_acc:
                cls[2] = m_acc.group(1)
            m_mem = MEMBER.match(line)
            if m_mem and cls[2] == "public":
                type_ = m_mem.group(1)
                bare = type_.split("::")[-1]
                if type_.startswith("std::function<") or bare in aliases:
                    for h in re.split(r"\s*,\s*", m_mem.group(2)):
                        cls[3].append(h)
        if line.strip():
            previous = line.strip()
        for ch in line:
            if ch == "{":
                stack.append(["block"])
            elif ch == "}":
                if not stack:
                    continue
                entry = stack.pop()
                if entry[0] == "class":
                    found.append((entry[1], entry[3], entry[4]))
    return found


def table(root):
    """Per part: (header, class, handlers) with the handlers the class declares and inherits."""
    aliases = function_aliases(root)
    # Two classes of one bare name in different namespaces (a pop-up's grid in two folders) are
    # two classes: each keeps its own row.
    declared = {}  # qualified class name -> (header, own handlers, bases, part)
    by_bare = {}  # bare class name -> qualified names, in reading order
    for part, folders in PARTS.items():
        for h in headers(root, folders):
            for cls, handlers, bases in scan(root, h, aliases):
                if cls in declared:
                    continue
                declared[cls] = (h, handlers, bases, part)
                by_bare.setdefault(cls.split("::")[-1], []).append(cls)

    def resolve(base, within):
        """The class a base list names: one of the deriving class's namespace first."""
        names = by_bare.get(base, [])
        scope = within.rsplit("::", 1)[0] if "::" in within else ""
        for name in names:
            if name.rsplit("::", 1)[0] == scope or (not scope and "::" not in name):
                return name
        return names[0] if names else None

    def all_handlers(cls, seen):
        if cls is None or cls in seen or cls not in declared:
            return []
        seen.add(cls)
        _, own, bases, _ = declared[cls]
        out = list(own)
        for b in bases:
            out += [x for x in all_handlers(resolve(b, cls), seen) if x not in out]
        return out

    out = {part: [] for part in PARTS}
    for cls, (h, _, _, part) in declared.items():
        handlers = all_handlers(cls, set())
        if handlers and cls.split("::")[-1] not in TEMPLATE_ALIASES:
            out[part].append((h, cls, handlers))
    for rows in out.values():
        rows.sort(key=lambda r: (r[0], r[1]))
    return out


def macros(part, header):
    """The setup sections the header's source asks MatrixSetup.h for: named by the header's path."""
    out = []
    if part == "tree":
        out.append("MATRIX_TREE")
    if header.startswith("dropdowns/") or (header.startswith("grid/") and "DropDown" in header):
        out.append("MATRIX_DROPDOWN")
    if header.startswith("grid/"):
        out.append("MATRIX_EXGRID")
    return out


UNSCOPED_ENUM = re.compile(r"\benum\s+(?!class\b|struct\b)\w*\s*(?::\s*[\w:]+\s*)?\{([^}]*)\}")
OWN_INCLUDE = re.compile(r'^#include "((?:platform|controls|dropdowns|grid|treeview)/\w+\.h)"', re.M)


def enumerators(root, header, seen=None):
    """The unscoped enumerators the header brings in, its own and those of the headers it includes."""
    seen = set() if seen is None else seen
    if header in seen or not os.path.exists(os.path.join(root, header)):
        return set()
    seen.add(header)
    text = strip_comments(open(os.path.join(root, header), encoding="utf-8", errors="replace").read())
    names = set()
    for body in UNSCOPED_ENUM.findall(text):
        names.update((n.split("=")[0].strip(), header) for n in body.split(",") if n.strip())
    for inc in OWN_INCLUDE.findall(text):
        names |= enumerators(root, inc, seen)
    return names


def groups(root):
    """The batch of each source: the sources of one batch are compiled as one unit, so they share the
    setup sections (MatrixSetup.h is read once a unit) and must not bring in two headers that declare
    one enumerator twice (two button layouts of the controls do)."""
    out = []
    batches = {}  # setup sections -> [(names, [sources])]
    for part, folders in PARTS.items():
        for h in headers(root, folders):
            key = "_".join(m.split("_")[1].lower() for m in macros(part, h)) or "plain"
            # (enumerator, the header declaring it), in a fixed order: an enumerator two headers declare
            # must land in one batch whatever the run, or builds of one source differ.
            names = sorted(enumerators(root, h))
            for i, (taken, members) in enumerate(batches.setdefault(key, [])):
                if all(taken.get(n, where) == where for n, where in names):
                    taken.update(names)
                    members.append(h)
                    out.append((source_name(h), f"matrix_{key}_{i}"))
                    break
            else:
                batches[key].append((dict(names), [h]))
                out.append((source_name(h), f"matrix_{key}_{len(batches[key]) - 1}"))
    return out


def source_name(header):
    return "matrix_" + re.sub(r"[^A-Za-z0-9]", "_", header) + ".cpp"


def main():
    root = sys.argv[1]
    tables = table(root)
    if sys.argv[2] == "--sources":
        print(";".join(source_name(h) for folders in PARTS.values() for h in headers(root, folders)), end="")
        return
    if sys.argv[2] == "--groups":
        print(";".join(f"{name}={group}" for name, group in groups(root)), end="")
        return
    if sys.argv[2] == "--list":
        for rows in tables.values():
            for _, cls, handlers in rows:
                for h in handlers:
                    print(f"{cls}::{h}")
        return
    outdir = sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    by_header = {}
    for part, rows in tables.items():
        for h, cls, handlers in rows:
            by_header.setdefault(h, (part, []))[1].append((cls, handlers))
    # One source a header, every header of the folders: headers clash with one another, and a
    # header that gains its first handler needs no new source.
    for part, folders in PARTS.items():
        for h in headers(root, folders):
            lines = ["// Generated by scripts/handler_matrix.py from the headers: do not edit."]
            if h in by_header:
                lines += [f"#define {m} 1" for m in macros(part, h)]
                lines.append('#include "tests/matrix/MatrixSetup.h"')
                lines.append(f'#include "{h}"')
                for cls, handlers in by_header[h][1]:
                    lines.append(f"MATRIX_CLASS({cls})")
                    for handler in handlers:
                        lines.append(f"MATRIX_HANDLER({cls}, {handler})")
            text = "\n".join(lines) + "\n"
            path = os.path.join(outdir, source_name(h))
            # Written only when it changed, so an unchanged table rebuilds nothing.
            if not os.path.exists(path) or open(path).read() != text:
                open(path, "w").write(text)

if __name__ == "__main__":
    main()
