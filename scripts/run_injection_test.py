#!/usr/bin/env python3
"""The injecting road's own test: drives scripts/run-injection over the probe program
(tests/injection) with "free the control" and checks that the probe's library step going on with
the freed control is reported as a fault at its call-out site, and that the test's own code reading
the freed control is not.

    run_injection_test.py <build folder>
"""
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    build = os.path.abspath(sys.argv[1])
    out = os.path.join(tempfile.mkdtemp(prefix="injection-test."), "outcomes.json")
    run = subprocess.run(
        [sys.executable, os.path.join(ROOT, "scripts", "run-injection"), "--no-build", "--build", build, "-j", "2",
         "--actions", "free-control", "--library", "tests/injection/ProbeControl", "--json", out, "test_injection"],
        capture_output=True, text=True)
    outcomes = json.load(open(out))["outcomes"]
    failures = []

    def outcome(test, line):
        found = [o for o in outcomes if o["test"] == test and o["site"].startswith(f"tests/injection/ProbeControl.cpp:{line}:")]
        if len(found) != 1:
            failures.append(f"{test}: {len(found)} injections at ProbeControl.cpp:{line}, one expected")
            return None
        return found[0]

    source = open(os.path.join(ROOT, "tests", "injection", "ProbeControl.cpp")).read().splitlines()
    poke = 1 + next(i for i, l in enumerate(source) if "(void)plat::callOut(this, OnPoke" in l)
    safe = 1 + next(i for i, l in enumerate(source) if "if (!plat::callOut(this, OnPoke" in l)
    o = outcome("InjectionProbe.LibraryGoesOn", poke)
    if o and not (o["fault"] and o["kind"] in ("asan", "ubsan") and o["where"] and o["where"][0] == "tests/injection/ProbeControl.cpp"):
        failures.append(f"the library step going on is no fault at its site: {o}")
    o = outcome("InjectionProbe.TestGoesOn", safe)
    if o and (o["fault"] or o["kind"] != "test ended" or not o["where"] or not o["where"][0].startswith("tests/injection/ProbeTest")):
        failures.append(f"the test's own code going on is taken for a fault: {o}")
    if run.returncode != 1:
        failures.append(f"the driver's exit status is {run.returncode}, 1 (a fault found) expected")
    if "FAULT at call-out site tests/injection/ProbeControl.cpp:" not in run.stdout:
        failures.append("the fault's output is not shown")
    for f in failures:
        print("FAILED: " + f)
    if failures:
        print(run.stdout[-4000:])
        print(run.stderr[-4000:])
        return 1
    print("2 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
