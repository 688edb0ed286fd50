#!/usr/bin/python3
"""The call graph check on a small library of its own: it fails on the calls that go on after a
routine that reaches application code without an answer, and on a dropped answer, and lets the
sound ones pass (the last step, a stop on the answer, a stop on a watch, a constructor); and on a
paint at once outside plat::runOut that gives no reason."""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

ROAD = """#pragma once
namespace plat {
template <typename Body> [[nodiscard]] bool runOut(int, Body&& body) { body(); return true; }
}
"""
SAMPLE = """#include "platform/CallOut.h"
#include <functional>
#include <initializer_list>
struct G {
    G() { tell(); n = 2; }                           // sound: no handler is set yet
    void tell();                                     // reaches application code, answers nothing
    [[nodiscard]] bool ask();                        // reaches application code, answers
    struct Set { Set(std::initializer_list<int>) {} };
    [[nodiscard]] bool askWith(Set);                 // the same, with an argument made on the way
    void quiet() { n = 3; }                          // reaches nothing
    int n = 0;
    bool alive = true;
    void goesOn() { tell(); n = 1; }                 // unsound
    void lastStep() { n = 1; tell(); }               // sound
    void inBranch(bool b) { if (b) { tell(); return; } n = 1; }  // sound
    void stops() { if (!ask()) return; n = 1; }      // sound
    void watched() { tell(); if (!alive) return; n = 1; }  // sound
    void dropped() { (void)ask(); n = 1; }           // unsound
    void droppedWithTemporaries() { (void)askWith({1, 2}); n = 1; }  // unsound
    void inLoop() { for (int i = 0; i < 2; ++i) tell(); }  // unsound: the loop goes on
    void throughOther() { goesOnLater(); quiet(); }  // unsound: reaches through another routine
    void goesOnLater() { quiet(); tell(); }
    void harmless() { quiet(); n = 1; }              // sound
    void rethrows() { try { n = 1; } catch (...) { tell(); throw; } }  // sound: the exception goes up
    std::function<void()> OnLater;
    void SetOnLater(std::function<void()> f) { OnLater = std::move(f); }
    void storesHandler() { OnLater = [this] { tell(); }; SetOnLater([this] { tell(); }); n = 1; }  // sound: run later
    void callsStorer() { storesHandler(); n = 2; }   // sound: the stored handlers do not run here
    void runsLocal() { auto f = [this] { tell(); }; f(); }
    void callsRunner() { runsLocal(); n = 2; }       // unsound: the local lambda runs in runsLocal
};
struct Base {
    virtual ~Base() = default;
    virtual void step() {}
    int n = 0;
};
struct Derived : Base {
    void step() override;
    void up() { Base::step(); n = 1; }                 // sound: Base's own step reaches nothing
    void any(Base& b) { b.step(); n = 1; }             // unsound: an override reaches application code
};
void Derived::step() { (void)plat::runOut(0, [] {}); }
struct QWidget { void repaint(); };
struct Painter {
    void now(QWidget* w) { w->repaint(); }                                  // unsound
    void inRoad(QWidget* w) { (void)plat::runOut(0, [&] { w->repaint(); }); }  // sound
    void quietPaint(QWidget* w) {
        // paints at once: no handler behind this paint
        w->repaint();
    }
};
void G::tell() { (void)plat::runOut(0, [] {}); }
bool G::ask() { return plat::runOut(0, [] {}); }
bool G::askWith(Set) { return plat::runOut(0, [] {}); }
"""


def main():
    with tempfile.TemporaryDirectory() as root:
        for rel, text in (("platform/CallOut.h", ROAD), ("grid/Sample.cpp", SAMPLE)):
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        build = os.path.join(root, "build")
        os.makedirs(build)
        src = os.path.join(root, "grid", "Sample.cpp")
        with open(os.path.join(build, "compile_commands.json"), "w") as f:
            json.dump([{"directory": build, "file": src,
                        "command": "clang++ -std=c++20 -I%s -c %s -o Sample.o" % (root, src)}], f)
        env = dict(os.environ, CALLOUT_GRAPH_ROOT=root)
        out = subprocess.run([sys.executable, os.path.join(HERE, "callout_graph.py"), build], env=env,
                             capture_output=True, text=True)
        text = out.stdout + out.stderr
        flagged = {line.split(" calls ")[0].split(": ", 1)[1] for line in text.splitlines()
                   if " and goes on" in line}
        want = {"G::goesOn", "G::dropped", "G::droppedWithTemporaries", "G::inLoop", "G::throughOther",
                "G::callsRunner", "Derived::any"}
        painted = {line.split(" paints at once")[0].split(": ", 1)[1] for line in text.splitlines()
                   if "paints at once (QWidget::repaint)" in line}
        ok = out.returncode == 1 and flagged == want and painted == {"Painter::now"}
        print(text)
        print("flagged:", sorted(flagged), "wanted:", sorted(want), "painted:", sorted(painted), "exit", out.returncode)
        return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
