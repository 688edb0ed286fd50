#!/usr/bin/python3
"""The calls of the control library as clang sees them, and the routines that reach application code.

Parses every source of the library's folders with libclang (the compile commands of a configured
tree), builds the call graph (calls through a virtual method reach every override in the library;
a lambda run where it is written belongs to its routine, one handed to connect or a timer is a
routine of its own) and finds, to a fixed point, every routine that reaches plat::callOut,
plat::runOut or plat::callOutGuarded.

Such a routine must answer whether what it holds still stands: a `[[nodiscard]]` bool or a
`[[nodiscard]]` type, which the compiler will not let a caller drop (-Werror=unused-result). A call of
one that answers nothing (void, or a value that says nothing of survival) is sound only when nothing
of the caller runs after it: the call is a statement of its own and the routine's last step (what
follows is only `return;`, `return <constant>;`, a `break` out to the end, or branches it skips), or
the next statement stops on a watch (`if (!alive...) return;`), or the line of the call or the line
before it carries `// untouched after: <reason>`. Any other such call fails.

Constructors and destructors are not callees here (they cannot answer); Qt's own dispatch of the
events a Qt call sends synchronously is not followed. One such call is a road all the same and is
checked here: a widget's paint at once (`QWidget::repaint`) runs the drawing handlers of the widget
and of the windows beneath it. It must be the body of a plat::runOut, or carry `// paints at once:
<reason>` on its line or the line before (a paint that runs no handler); any other fails.

Used by scripts/check-callouts; run alone it prints the counts and each unsound call not listed
(`--all`: every one, listed ones too, with its place).
"""
import functools
import json
import multiprocessing
import os
import re
import shlex
import sys

import clang.cindex as ci

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compile_database  # noqa: E402

# CALLOUT_GRAPH_ROOT: another tree to read (the check's own test reads a small one).
ROOT = os.environ.get("CALLOUT_GRAPH_ROOT") or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ("platform", "controls", "dropdowns", "grid", "treeview")
ROAD_ITSELF = {"platform/CallOutInjection.h", "platform/CallOutInjection.cpp"}
ROADS = {"plat::callOut", "plat::runOut", "plat::callOutGuarded", "plat::runOutGuarded"}
# Qt's calls that paint at once: a road the program's drawing handlers lie behind.
PAINTS_AT_ONCE = {"QWidget::repaint"}
RUN_OUT = {"runOut", "runOutGuarded"}
# A lambda handed to one of these runs later, from the event loop, not inside the routine. The lazy
# tree's QueueCall hands a worker thread's call to the user-interface thread, which runs it from its
# own queue after the worker's routine went on.
LATER = {"connect", "singleShot", "invokeMethod", "callLater", "post", "start", "setInterval", "QueueCall"}

K = ci.CursorKind
ROUTINES = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.CONVERSION_FUNCTION,
            K.FUNCTION_TEMPLATE}
LOOPS = {K.FOR_STMT, K.WHILE_STMT, K.DO_STMT, K.CXX_FOR_RANGE_STMT}
WRAPPERS = {K.UNEXPOSED_EXPR, K.PAREN_EXPR, K.CSTYLE_CAST_EXPR, K.CXX_STATIC_CAST_EXPR,
            K.CXX_FUNCTIONAL_CAST_EXPR}


@functools.lru_cache(maxsize=None)
def library_file(path):
    if not path:
        return None
    rel = os.path.relpath(os.path.realpath(path), ROOT)
    if rel.split(os.sep)[0] in FOLDERS and rel not in ROAD_ITSELF:
        return rel
    return None


def qualified(c):
    parts = []
    while c is not None and c.kind != K.TRANSLATION_UNIT:
        if c.spelling:
            parts.append(c.spelling)
        c = c.semantic_parent
    return "::".join(reversed(parts))


def overridden(c):
    """The methods c overrides (libclang's C call; the Python binding lacks it)."""
    lib = ci.conf.lib
    if not hasattr(overridden, "ready"):
        import ctypes
        lib.clang_getOverriddenCursors.argtypes = [ci.Cursor, ctypes.POINTER(ctypes.POINTER(ci.Cursor)),
                                                   ctypes.POINTER(ctypes.c_uint)]
        lib.clang_disposeOverriddenCursors.argtypes = [ctypes.POINTER(ci.Cursor)]
        overridden.ctypes = ctypes
        overridden.ready = True
    ctypes = overridden.ctypes
    out = ctypes.POINTER(ci.Cursor)()
    n = ctypes.c_uint(0)
    lib.clang_getOverriddenCursors(c, ctypes.byref(out), ctypes.byref(n))
    usrs = [out[i].get_usr() for i in range(n.value)]
    if n.value:
        lib.clang_disposeOverriddenCursors(out)
    return usrs


def answers(c):
    """Whether routine c's result is an answer the compiler keeps a caller from dropping."""
    rt = c.result_type
    if rt.kind == ci.TypeKind.VOID:
        return False
    if any(ch.kind == K.WARN_UNUSED_RESULT_ATTR for ch in c.get_children()):
        return True
    decl = rt.get_canonical().get_declaration()
    return decl is not None and decl.kind != K.NO_DECL_FOUND and any(
        ch.kind == K.WARN_UNUSED_RESULT_ATTR for ch in decl.get_children())


def strip(e):
    while e is not None and e.kind in WRAPPERS:
        kids = list(e.get_children())
        if len(kids) != 1:
            break
        e = kids[0]
    return e


def void_cast(e):
    """Whether expression statement e drops its call's answer by hand: `(void)G()`, also inside the
    wrapper the compiler puts around a call with temporaries (`(void)G({a, b})`)."""
    while e is not None:
        if e.kind in (K.CSTYLE_CAST_EXPR, K.CXX_STATIC_CAST_EXPR) and e.type.kind == ci.TypeKind.VOID:
            return True
        if e.kind not in WRAPPERS:
            return False
        kids = list(e.get_children())
        if len(kids) != 1:
            return False
        e = kids[0]
    return False


def plain_return(s):
    """`return;` or `return <literal>;`: nothing of the routine is touched."""
    kids = list(s.get_children())
    if not kids:
        return True
    e = strip(kids[0])
    return e.kind in (K.CXX_BOOL_LITERAL_EXPR, K.INTEGER_LITERAL, K.CXX_NULL_PTR_LITERAL_EXPR,
                      K.STRING_LITERAL) or (e.kind == K.UNARY_OPERATOR and all(
                          t.kind == ci.TokenKind.LITERAL or t.spelling in "-!" for t in e.get_tokens()))


def rethrow(s):
    """`throw;`: the exception in hand goes on up, nothing of the routine runs after it."""
    e = strip(s)
    return e is not None and e.kind == K.CXX_THROW_EXPR and not list(e.get_children())


def watch_stop(s):
    """An `if` that stops on a watch: its condition names a watch and its branch leaves."""
    if s is None or s.kind != K.IF_STMT:
        return False
    kids = list(s.get_children())
    if len(kids) < 2:
        return False
    words = {t.spelling for t in kids[0].get_tokens()}
    if not (words & {"alive", "has", "isNull", "stands"} or any("live" in w or "live" == w[-4:] for w in words)
            or any(w.startswith(("self", "guard", "watch", "keep", "me")) for w in words)):
        return False
    branch = kids[1]
    body = list(branch.get_children()) if branch.kind == K.COMPOUND_STMT else [branch]
    return bool(body) and body[-1].kind in (K.RETURN_STMT, K.BREAK_STMT, K.CONTINUE_STMT)


def stored(call):
    """A call that keeps the lambda handed to it for later: an assignment to a member (a handler
    member, `f->OnHide = [..]`) or a setter of a handler (`SetOnTimer([..])`)."""
    if call.spelling == "operator=":
        kids = list(call.get_children())
        return bool(kids) and strip(kids[0]).kind == K.MEMBER_REF_EXPR
    return call.spelling.startswith("SetOn")


DIRECT = "#direct"


def qualified_call(call):
    """A member call spelled with its class (`Base::Step()`): no virtual dispatch."""
    kids = list(call.get_children())
    if not kids:
        return False
    callee = strip(kids[0])
    if callee is None or callee.kind != K.MEMBER_REF_EXPR:
        return False
    words = [t.spelling for t in callee.get_tokens()]
    return "::" in words[:-1] and words[-1] == callee.spelling


class Unit:
    def __init__(self):
        self.routines = {}   # usr -> record
        self.calls = []      # (caller, callee usr, callee name, file, line, col, ends, stopped)
        self.paints = []     # (caller, file, line) of each paint at once
        self.seen = set()

    def routine(self, c, usr=None, name=None):
        usr = usr or c.get_usr()
        if usr not in self.routines:
            f = library_file(c.location.file.name if c.location.file else None)
            self.routines[usr] = {
                "name": name or qualified(c), "file": f, "line": c.location.line,
                "answers": c.kind in ROUTINES and answers(c),
                "kind": "ctor" if c.kind in (K.CONSTRUCTOR, K.DESTRUCTOR) else "routine",
                "ctor_of_own": c.kind == K.CONSTRUCTOR,
                "overrides": overridden(c) if c.kind == K.CXX_METHOD else [],
            }
        return usr

    # --- the walk -------------------------------------------------------------------------
    def top(self, c):
        for ch in c.get_children():
            f = ch.location.file
            if f is None or library_file(f.name) is None:
                continue
            self.decl(ch)

    def decl(self, c):
        if c.kind in ROUTINES:
            usr = self.routine(c)
            if c.is_definition():
                key = (c.location.file.name, c.location.line, c.location.column)
                if key in self.seen:
                    return
                self.seen.add(key)
                self.routines[usr]["defined"] = True
                for ch in c.get_children():
                    if ch.kind == K.COMPOUND_STMT:
                        self.stmt(ch, usr, True, True)
                    elif ch.kind == K.MEMBER_REF or ch.kind == K.CALL_EXPR or ch.kind == K.UNEXPOSED_EXPR:
                        self.expr(ch, usr, False, None)  # member initialisers
            return
        if c.kind in (K.NAMESPACE, K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE,
                      K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION, K.UNEXPOSED_DECL):
            for ch in c.get_children():
                if ch.location.file is not None and library_file(ch.location.file.name):
                    self.decl(ch)

    def stmt(self, s, owner, ends, break_ends):
        """Walks statement s of routine owner; ends: nothing of the routine runs after s."""
        k = s.kind
        if k == K.COMPOUND_STMT:
            kids = list(s.get_children())
            for i, ch in enumerate(kids):
                rest_ends = ends
                for later in kids[i + 1:]:
                    if (later.kind == K.RETURN_STMT and plain_return(later)) or rethrow(later):
                        rest_ends = True
                        break
                    if later.kind == K.BREAK_STMT:
                        rest_ends = break_ends
                        break
                    if later.kind == K.NULL_STMT:
                        continue
                    rest_ends = False
                    break
                nxt = kids[i + 1] if i + 1 < len(kids) else None
                self.stmt_in_seq(ch, owner, rest_ends, break_ends, nxt)
            return
        self.stmt_in_seq(s, owner, ends, break_ends, None)

    def stmt_in_seq(self, s, owner, ends, break_ends, nxt):
        k = s.kind
        if k == K.COMPOUND_STMT:
            self.stmt(s, owner, ends, break_ends)
        elif k == K.IF_STMT:
            kids = list(s.get_children())
            # The condition (a declaration in it too), then the branches.
            for ch in kids[:1]:
                self.expr(ch, owner, False, None)
            for ch in kids[1:]:
                self.stmt(ch, owner, ends, break_ends)
        elif k in LOOPS:
            kids = list(s.get_children())
            for ch in kids[:-1]:
                self.walk_any(ch, owner)
            self.stmt(kids[-1], owner, False, ends)
        elif k == K.SWITCH_STMT:
            kids = list(s.get_children())
            for ch in kids[:-1]:
                self.expr(ch, owner, False, None)
            self.stmt(kids[-1], owner, False, ends)
        elif k in (K.CASE_STMT, K.DEFAULT_STMT, K.LABEL_STMT):
            kids = list(s.get_children())
            self.stmt(kids[-1], owner, ends, break_ends)
        elif k == K.RETURN_STMT:
            # `return G();` ends the routine with G's own end.
            for ch in s.get_children():
                self.expr(ch, owner, True, None, strip(ch))
        elif k == K.CXX_TRY_STMT:
            for ch in s.get_children():
                if ch.kind == K.CXX_CATCH_STMT:
                    for cc in ch.get_children():
                        if cc.kind == K.COMPOUND_STMT:
                            self.stmt(cc, owner, ends, break_ends)
                else:
                    self.stmt(ch, owner, False, break_ends)
        else:
            # An expression statement or a declaration: a call that is the whole statement may be the
            # routine's last step; one inside a larger expression is followed by the rest of it.
            whole = strip(s)
            self.expr(s, owner, False, nxt, whole)
            if whole is not None and whole.kind == K.CALL_EXPR:
                if void_cast(s):
                    self.mark(whole, 9)  # `(void)G()`: the answer dropped by hand
                if ends:
                    self.mark(whole, 6)

    def mark(self, call, field):
        for rec in reversed(self.calls):
            if rec[7] == call.hash:
                rec[field] = True
                return

    def walk_any(self, c, owner):
        if c.kind in (K.COMPOUND_STMT, K.IF_STMT, K.SWITCH_STMT) or c.kind in LOOPS:
            self.stmt(c, owner, False, False)
        else:
            self.expr(c, owner, False, None)

    def expr(self, e, owner, ends, nxt, whole=None):
        # Each entry: the cursor, the call it is an argument of, and the nearest parent that is not
        # a cast or a conversion (what the lambda's value goes to).
        stack = [(e, None, e.kind)]
        while stack:
            c, parent_call, holder = stack.pop()
            if c.kind == K.LAMBDA_EXPR:
                self.lambda_(c, owner, parent_call, holder)
                continue
            if c.kind in (K.COMPOUND_STMT,):
                self.stmt(c, owner, False, False)
                continue
            if c.kind == K.CALL_EXPR:
                self.call(c, owner, ends and whole is not None and c == whole, nxt)
                # A lambda made into a std::function on its way into a call goes where that call
                # puts it.
                through = parent_call if c.spelling == "function" and parent_call is not None else c
                for ch in c.get_children():
                    stack.append((ch, through, K.CALL_EXPR))
                continue
            for ch in c.get_children():
                stack.append((ch, parent_call, holder if c.kind in WRAPPERS else c.kind))

    def call(self, c, owner, ends, nxt):
        ref = c.referenced
        if ref is None or ref.kind not in ROUTINES:
            return
        usr = ref.get_usr()
        name = qualified(ref)
        if name in PAINTS_AT_ONCE and c.location.file and library_file(c.location.file.name):
            self.paints.append([owner, library_file(c.location.file.name), c.location.line])
        if usr not in self.routines:
            f = ref.location.file
            if name not in ROADS and (f is None or not library_file(f.name)):
                return  # outside the library: Qt's and the standard library's own
            self.routine(ref, usr, name)
        if ref.kind == K.CXX_METHOD and ref.is_virtual_method() and qualified_call(c):
            # `Base::Step()` runs Base's own body, not the overrides: it reaches application code
            # only where that body does.
            usr += DIRECT
        stopped = watch_stop(nxt)
        line = c.location.line
        self.calls.append([owner, usr, name, library_file(c.location.file.name) if c.location.file else None,
                           line, c.location.column, ends, c.hash, stopped, False])

    def lambda_(self, c, owner, parent_call, holder):
        # Run where it is written: an argument of a call (not one that keeps it for later) or a local
        # the routine calls. Stored in a member or handed back, it runs later, as a routine of its own.
        if holder == K.CALL_EXPR:
            later = parent_call is None or parent_call.spelling in LATER or stored(parent_call)
        else:
            later = holder not in (K.VAR_DECL, K.DECL_STMT)
        body = [ch for ch in c.get_children() if ch.kind == K.COMPOUND_STMT]
        f = c.location.file.name if c.location.file else ""
        usr = "lambda:%s:%d:%d" % (library_file(f) or f, c.location.line, c.location.column)
        self.routines.setdefault(usr, {"name": "lambda in " + self.routines.get(owner, {}).get("name", "?"),
                                       "file": library_file(f), "line": c.location.line, "answers": False,
                                       "kind": "lambda", "overrides": [], "defined": True,
                                       "run_out": parent_call is not None and parent_call.spelling in RUN_OUT})
        if not later:
            # Run where it is written: its calls are its routine's too.
            self.calls.append([owner, usr, "lambda", library_file(f), c.location.line, c.location.column,
                               True, None, True, False])
        for b in body:
            self.stmt(b, usr, True, True)


def parse_one(job):
    path, args = job
    index = ci.Index.create()
    unit = Unit()
    try:
        tu = index.parse(path, args=args, options=ci.TranslationUnit.PARSE_INCOMPLETE)
    except ci.TranslationUnitLoadError as e:
        return {"path": path, "error": str(e)}
    errors = [str(d) for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error][:3]
    unit.top(tu.cursor)
    return {"path": path, "errors": errors, "routines": unit.routines,
            "calls": [r[:7] + r[8:] for r in unit.calls], "paints": unit.paints}


def compile_jobs(build):
    """One parse a compiled unit: a library's batch as it is compiled (its sources together, the
    headers they share parsed and walked once for all of them), a source compiled alone as itself."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    jobs = []
    for e in entries:
        directory = e.get("directory", build)
        unit = os.path.join(directory, e["file"])
        sources = compile_database.unit_sources(unit) if "/Unity/unity_" in unit else [e["file"]]
        if not any((library_file(os.path.join(directory, s)) or "").endswith(".cpp") for s in sources):
            continue
        words = shlex.split(e["command"]) if "command" in e else e["arguments"]
        args, skip = [], 0
        for w in words[1:]:
            if skip:
                skip -= 1
            elif w in ("-o", "-c"):
                skip = 1
            elif w != e["file"]:
                args.append(w)
        os.chdir(directory)
        jobs.append((e["file"], args + ["-Wno-everything", "-fsyntax-only"]))
    return jobs


def analyse(build, jobs_n=None):
    jobs = compile_jobs(build)
    with multiprocessing.Pool(jobs_n or len(os.sched_getaffinity(0))) as pool:
        results = pool.map(parse_one, jobs, chunksize=1)
    routines, calls, errors, paints = {}, {}, [], {}
    for r in results:
        for p in r.get("paints", []):
            paints[tuple(p)] = p
        if r.get("error") or r.get("errors"):
            errors.append((r["path"], r.get("error") or r["errors"]))
        for usr, rec in r.get("routines", {}).items():
            old = routines.get(usr)
            if old is None or (rec.get("defined") and not old.get("defined")):
                routines[usr] = rec
        for c in r.get("calls", []):
            calls[(c[0], c[1], c[3], c[4], c[5])] = c
    return routines, list(calls.values()), errors, list(paints.values())


def reaching(routines, calls):
    """Routines that reach a road, each with the call it reaches it through (for the chain)."""
    callers = {}
    for c in calls:
        callers.setdefault(c[1], []).append(c)
    # A call of a virtual method reaches each override: the override's reach flows to the method.
    overrides_of = {}
    for usr, r in routines.items():
        for base in r.get("overrides", []):
            overrides_of.setdefault(base, []).append(usr)
    via = {}
    work = [u for u, r in routines.items() if r["name"] in ROADS]
    for u in work:
        via[u] = None
    while work:
        u = work.pop()
        ups = list(callers.get(u, []))
        for base in routines.get(u, {}).get("overrides", []):
            if base not in via:
                via[base] = ("override", u)
                work.append(base)
        for c in ups:
            owner = c[0]
            if owner not in via:
                via[owner] = ("call", c)
                work.append(owner)
            # The body itself reaches: a call of it spelled with its class does too.
            if owner + DIRECT not in via:
                via[owner + DIRECT] = ("call", c)
                work.append(owner + DIRECT)
    return via


def chain(via, routines, usr, limit=6):
    out = []
    while usr in via and via[usr] is not None and len(out) < limit:
        kind, nxt = via[usr]
        if kind == "call":
            out.append("%s (%s:%d)" % (nxt[2], nxt[3], nxt[4]))
            usr = nxt[1]
        else:
            out.append("override %s" % routines.get(nxt, {}).get("name", nxt))
            usr = nxt
    return " -> ".join(out)


def untouched_comment(path, line, lines_cache):
    if path not in lines_cache:
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            lines_cache[path] = f.read().split("\n")
    lines = lines_cache[path]
    return any("untouched after:" in lines[i - 1] for i in (line, line - 1) if 0 < i <= len(lines))


def unsound_paints(routines, paints):
    """Paints at once outside a plat::runOut body without a reason why no handler runs there."""
    lines_cache = {}
    out = []
    for owner, path, line in paints:
        if routines.get(owner, {}).get("run_out"):
            continue
        untouched_comment(path, line, lines_cache)  # reads the file into the cache
        lines = lines_cache[path]
        if any("paints at once:" in lines[i - 1] for i in (line, line - 1) if 0 < i <= len(lines)):
            continue
        out.append((path, line, routines.get(owner, {}).get("name", owner)))
    return sorted(out)


def unsound_calls(routines, calls, via):
    """Calls that go on after a routine that reaches application code without looking at its answer."""
    lines_cache = {}
    out = []
    for c in calls:
        owner, callee, name, path, line, col, ends, stopped, discarded = c
        if callee not in via or path is None or name == "lambda" or name in ROADS:
            continue
        r = routines.get(callee.removesuffix(DIRECT), {})
        if r.get("kind") == "ctor" or r.get("file") is None:
            continue
        # A constructor runs before any handler can be set on what it builds.
        if routines.get(owner, {}).get("ctor_of_own"):
            continue
        if r.get("answers") and not discarded:
            continue  # the compiler keeps the caller from dropping it
        if ends or stopped or untouched_comment(path, line, lines_cache):
            continue
        out.append(c)
    return out


KNOWN = os.path.join(ROOT, "scripts", "callout_graph.known")


def key_of(c, routines):
    return "%s | %s | %s" % (c[3], routines.get(c[0], {}).get("name", c[0]), c[2])


def read_known():
    known = {}
    if os.path.exists(KNOWN):
        with open(KNOWN, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if line and not line.startswith("#"):
                    n, _, key = line.partition(" ")
                    known[key] = int(n)
    return known


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    build = args[0] if args else os.path.join(ROOT, "build", "test")
    routines, calls, errors, paints = analyse(build)
    via = reaching(routines, calls)
    lib = {u for u, r in routines.items() if r.get("file") and r.get("defined") and r["kind"] != "lambda"}
    reach = lib & set(via)
    bad = unsound_calls(routines, calls, via)
    for path, errs in errors:
        print("parse error in %s: %s" % (os.path.relpath(path, ROOT), errs))
    answering = sum(1 for u in reach if routines[u]["answers"])
    print("callout graph: %d routines in the library, %d reach application code, %d of them answer; %d calls"
          % (len(lib), len(reach), answering, len(calls)))
    counts = {}
    for c in bad:
        counts.setdefault(key_of(c, routines), []).append(c)
    if "--write-known" in argv:
        with open(KNOWN, "w", encoding="utf-8") as f:
            f.write("# Calls that go on after a routine that reaches application code and answers nothing,\n"
                    "# left from before the check: count, file | caller | callee. The check fails on any other;\n"
                    "# mend one and take its line out (scripts/callout_graph.py --write-known).\n")
            for key in sorted(counts):
                f.write("%d %s\n" % (len(counts[key]), key))
    known = read_known()
    new = 0
    for key in sorted(counts):
        extra = len(counts[key]) - known.get(key, 0)
        if extra <= 0:
            continue
        for c in sorted(counts[key], key=lambda c: c[4])[-extra:] if extra < len(counts[key]) else counts[key]:
            new += 1
            print("%s:%d: %s calls %s, which reaches application code (%s) and %s, and goes on"
                  % (c[3], c[4], routines.get(c[0], {}).get("name", c[0]), c[2], chain(via, routines, c[1], 3),
                     "its answer is dropped" if c[8] else "answers nothing"))
    if "--all" in argv:
        # Every unsound call, listed ones too: the list names a routine, this its place.
        for c in sorted(bad, key=lambda c: (c[3], c[4])):
            print("%s:%d: %s calls %s (%s)" % (c[3], c[4], routines.get(c[0], {}).get("name", c[0]), c[2],
                                               chain(via, routines, c[1], 3)))
    bad_paints = unsound_paints(routines, paints)
    for path, line, name in bad_paints:
        print("%s:%d: %s paints at once (QWidget::repaint) outside plat::runOut: the drawing handlers run "
              "inside its step" % (path, line, name))
    print("callout graph: %d paints at once, %d inside plat::runOut, %d with a reason, %d unsound"
          % (len(paints), sum(1 for p in paints if routines.get(p[0], {}).get("run_out")),
             len(paints) - len(bad_paints) - sum(1 for p in paints if routines.get(p[0], {}).get("run_out")),
             len(bad_paints)))
    gone = sum(max(0, n - len(counts.get(key, []))) for key, n in known.items())
    print("callout graph: %d unsound calls, %d of them left from before (%s), %d new; %d known ones mended"
          % (len(bad), len(bad) - new, os.path.relpath(KNOWN, ROOT), new, gone))
    if gone and "--write-known" not in argv:
        print("callout graph: take the mended ones out of the list: scripts/callout_graph.py --write-known")
    return 1 if new or errors or bad_paints or (gone and "--write-known" not in argv) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
