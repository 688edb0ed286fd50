"""The build tree's compile database with every source named on its own.

A unity build lists only its batch units (Unity/unity_*.cxx, each including its sources), so a tool
that reads the sources of a folder would see none of a batched library's. Here each unit's entry
becomes one entry per source it includes, with the unit's command: the flags the source is compiled
with in its batch.
"""
import json
import os
import re
import shlex

INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)


def unit_sources(path):
    """The sources a batch unit includes."""
    try:
        with open(path) as f:
            return INCLUDE.findall(f.read())
    except OSError:
        return []


def load(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    out = []
    for e in entries:
        unit = os.path.join(e.get("directory", build), e["file"])
        if "/Unity/unity_" not in unit:
            out.append(e)
            continue
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        for source in unit_sources(unit):
            one = dict(e)
            one.pop("command", None)
            one["file"] = source
            one["arguments"] = [source if a in (unit, e["file"]) else a for a in args]
            out.append(one)
    return out
