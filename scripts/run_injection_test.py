#!/usr/bin/env python3
"""The injecting road's own test: drives scripts/run-injection over the probe program
(tests/injection) with "free the control" and checks that the probe's library step going on with
the freed control is reported as a fault at its call-out site, and that the test's own code reading
the freed control is not.

    run_injection_test.py <build folder>
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def driver():
    """The driver's module (the script has no .py name to import it by)."""
    import importlib.machinery
    import importlib.util
    loader = importlib.machinery.SourceFileLoader("run_injection", os.path.join(ROOT, "scripts", "run-injection"))
    spec = importlib.util.spec_from_loader("run_injection", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


# A report where the test's own drag loop, after the road freed the tree in a step the loop called,
# sends an event to the tree's freed viewport: the application's event entry looks the receiver up
# on the way in. The test's code went on: no fault.
ENTRY_REPORT = """\
[callout-injection] reached treeview/LazyTreesScroll.cpp:564:23 (call out 259 of the test) in GetDisplayRect
[callout-injection] stack 0x55ccc5bc2a71 0x55ccc4b4f085
[callout-injection] freed 0x62300000fd00
[callout-injection] did free-control at treeview/LazyTreesScroll.cpp:564:23
../../platform/DeferredReports.cpp:131:43: runtime error: member call on address 0x60400006cc50 which does not point to an object of type 'QObject'
    #0 0x55ccc5c02478 in plat::TDeferredReports::Delivery::Delivery(QObject*) build/test/build/test/../../platform/DeferredReports.cpp:131:43
    #1 0x55ccc5bbaf9a in plat::Application::notify(QObject*, QEvent*) build/test/build/test/../../platform/Application.cpp:24:38
    #2 0x7f377b7238b7 in QCoreApplication::notifyInternal2(QObject*, QEvent*) (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x1238b7)
    #3 0x55ccc4b4f7cf in DragLoop::operator()(TBaseLazyTree*, int, QMimeData*) const build/test/tests/treeview/LazyTreesDragExpandFreesTreeTest.cpp:52:9
    #4 0x55ccc58965b3 in operator() build/test/build/test/../../treeview/LazyTreesDragDrop.cpp:214:48
    #5 0x55ccc58901b3 in TBaseLazyTree::BeginDrag(bool, int) build/test/build/test/../../treeview/LazyTreesDragDrop.cpp:141:9
    #6 0x55ccc4a494ea in Test::TestBody() build/test/tests/treeview/LazyTreesDragExpandFreesTreeTest.cpp:63:12
"""

# The same entry where the library's own step (no test frame before the library's) sends the event:
# a fault at the library's frame.
LIBRARY_ENTRY_REPORT = ENTRY_REPORT.replace(
    "DragLoop::operator()(TBaseLazyTree*, int, QMimeData*) const build/test/tests/treeview/LazyTreesDragExpandFreesTreeTest.cpp:52:9",
    "TBaseLazyTree::HandleDragEvent(QDropEvent*) build/test/build/test/../../treeview/LazyTreesDragDrop.cpp:580:30")


# A child aborted as it waited in the unit button's menu: the click the road delivered again (the
# road's frames below the menu's) opened the menu a second time after the test answered the first.
MODAL_REPORT = """\
[callout-injection] reached controls/SGEdit.cpp:101:24 (call out 2103 of the test) in buttonMouseUp
[callout-injection] stack 0x558503089dc1 0x558503002a70
==9251==ERROR: AddressSanitizer: ABRT on unknown address 0x000000000a21 (pc 0x7f4de2b1a26f bp 0x0000000001f3 sp 0x7ffc71bbaf10 T0)
    #0 0x7f4de2b1a26f in __poll io/../sysdeps/unix/sysv/linux/poll.c:29:10
    #5 0x7f4de2d2d579 in QEventLoop::exec(QFlags<QEventLoop::ProcessEventsFlag>) (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x12d579) (BuildId: 6976b895aa51ea4619aaa4d7f19f2b055ad05f7d)
    #7 0x7f4de3d2376e in QMenu::exec(QPoint const&, QAction*) (/lib/x86_64-linux-gnu/libQt6Widgets.so.6+0x32376e) (BuildId: 51010059eb446e6b4ea76fc9f66574148b4532fe)
    #8 0x5585031e89d4 in operator() build/test/build/test/../../platform/PopupMenu.cpp:36:59
    #10 0x5585031e8442 in plat::TPopupMenu::Popup(QPoint) build/test/build/test/../../platform/PopupMenu.cpp:36:10
    #12 0x55850300c8c6 in ctl::TSgUnitEditBtn::ClickButton(QObject*) build/test/build/test/../../controls/SGEdit.cpp:326:20
    #19 0x5585030022c5 in ctl::TSgEditButton::buttonMouseUp(plat::TMouseButton) build/test/build/test/../../controls/SGEdit.cpp:101:10
    #30 0x5585030f09a3 in plat::TControl::mouseReleaseEvent(QMouseEvent*) build/test/build/test/../../platform/Controls.cpp:284:5
    #35 0x7f4de2d238b7 in QCoreApplication::notifyInternal2(QObject*, QEvent*) (/lib/x86_64-linux-gnu/libQt6Core.so.6+0x1238b7) (BuildId: 6976b895aa51ea4619aaa4d7f19f2b055ad05f7d)
    #36 0x558503090877 in plat::injection::(anonymous namespace)::perform(State&, int, QObject*) build/test/build/test/../../platform/CallOutInjection.cpp:447:13
    #37 0x55850308c6e8 in plat::injection::TReach::Act() build/test/build/test/../../platform/CallOutInjection.cpp:552:29
    #39 0x5585030022c5 in ctl::TSgEditButton::buttonMouseUp(plat::TMouseButton) build/test/build/test/../../controls/SGEdit.cpp:101:10
    #50 0x5585030f09a3 in plat::TControl::mouseReleaseEvent(QMouseEvent*) build/test/build/test/../../platform/Controls.cpp:284:5
    #58 0x558501769b86 in ExGridDateEditors_TheUnitButtonOffersTheUnitsAndTheChoiceGoesIntoTheCell_Test::TestBody() build/test/tests/grid/ExGridDateEditorsTest.cpp:689:5
"""

# The event delivered again ran to its end (its menu answered by the test): the step it interrupted
# opens its own menu after it, which waits.
MODAL_AFTER_ROAD_REPORT = "\n".join(
    l for l in MODAL_REPORT.splitlines() if "CallOutInjection.cpp" not in l and " #3" not in l).replace(
    "[callout-injection] stack 0x558503089dc1 0x558503002a70",
    "[callout-injection] stack 0x558503089dc1 0x558503002a70\n"
    "[callout-injection] did reenter at controls/SGEdit.cpp:101:24") + "\n"

# The same menu opened inside another menu's loop: the library's own nesting, a hang.
NESTED_MODAL_REPORT = MODAL_REPORT.replace(
    "    #50 0x5585030f09a3 in plat::TControl::mouseReleaseEvent",
    "    #45 0x7f4de3d2376e in QMenu::exec(QPoint const&, QAction*) (/lib/x86_64-linux-gnu/libQt6Widgets.so.6+0x32376e) (BuildId: 51010059eb446e6b4ea76fc9f66574148b4532fe)\n"
    "    #46 0x5585031e8442 in plat::TPopupMenu::Popup(QPoint) build/test/build/test/../../platform/PopupMenu.cpp:36:10\n"
    "    #50 0x5585030f09a3 in plat::TControl::mouseReleaseEvent")

# A menu the road's event did not open: the road's frames are above the menu's.
MODAL_BEFORE_ROAD_REPORT = MODAL_REPORT.replace(
    "    #7 0x7f4de3d2376e in QMenu::exec(QPoint const&, QAction*) (/lib/x86_64-linux-gnu/libQt6Widgets.so.6+0x32376e) (BuildId: 51010059eb446e6b4ea76fc9f66574148b4532fe)\n", "").replace(
    "    #39 0x5585030022c5", "    #38 0x7f4de3d2376e in QMenu::exec(QPoint const&, QAction*) (/lib/x86_64-linux-gnu/libQt6Widgets.so.6+0x32376e) (BuildId: 51010059eb446e6b4ea76fc9f66574148b4532fe)\n"
    "    #39 0x5585030022c5")


# A handler's exception that reached the general error handler from a key event, with the place
# of its throw (return addresses the symbolizer reads below).
EXCEPTION_REPORT = """\
[callout-injection] reached grid/ExGridDims.cpp:573:23 (call out 1520 of the test) in SetRow
[callout-injection] did hide-first-column at grid/ExGridDims.cpp:573:23
[callout-injection] EXCEPTION LEFT AN EVENT (std::runtime_error): combo failed
[callout-injection] thrown at 0x1000 0x2000
    #0 0x563a04fdc321 in __sanitizer_print_stack_trace (/work/main/build/test/tests/test_grid+0x58f4321)
    #1 0x563a095fc70e in plat::injection::ExceptionLeftEvent(char const*, void const*) build/test/platform/CallOutInjection.cpp:598:5
    #2 0x563a096e868b in plat::showException(std::exception const&) build/test/platform/UserDialogs.cpp:138:5
    #4 0x563a094eec0f in plat::TControl::keyPressEvent(QKeyEvent*) build/test/platform/Controls.cpp:199:5
    #19 0x563a068381de in ExGridEditEnd_Test::TestBody() build/test/tests/grid/ExGridEditTest.cpp:366:7
"""

# The symbolizer's lines for the throw's addresses: the road's own frame, then the thrower's.
THROWN_BY_TEST = ("__cxa_allocate_exception\nbuild/test/platform/CallOutInjection.cpp:640:5\n"
                  "operator()\nbuild/test/tests/grid/ExGridEditTest.cpp:350:60\n")
THROWN_BY_LIBRARY = ("__cxa_allocate_exception\nbuild/test/platform/CallOutInjection.cpp:640:5\n"
                     "TExStringGrid::checkCell(int, int) const\nbuild/test/build/test/../../grid/ExGrid.cpp:590:9\n"
                     "operator()\nbuild/test/tests/grid/ExGridEditTest.cpp:350:60\n")

# After the test's exception, the library went on with the freed grid.
EXCEPTION_THEN_ASAN_REPORT = EXCEPTION_REPORT + """\
==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x6220000c6258 at pc 0x55a8ae9dca2b bp 0x7ffff484e4b0 sp 0x7ffff484e4a8
    #0 0x55a8ae9dca2b in TExStringGrid::SetRow(int) build/test/build/test/../../grid/ExGridDims.cpp:580:9
    #1 0x563a068381de in ExGridEditEnd_Test::TestBody() build/test/tests/grid/ExGridEditTest.cpp:366:7
"""


def exception_cases(failures):
    """An exception out of an event is the library's fault unless the test's own code threw it."""
    d = driver()
    cases = [
        ("the test's handler threw it", EXCEPTION_REPORT, THROWN_BY_TEST, 0, False, "test's own exception"),
        ("the library threw it", EXCEPTION_REPORT, THROWN_BY_LIBRARY, 0, True, "exception"),
        ("its throw is not known", EXCEPTION_REPORT.replace("[callout-injection] thrown at 0x1000 0x2000\n", ""),
         THROWN_BY_TEST, 0, True, "exception"),
        ("the library went on with the freed grid after it", EXCEPTION_THEN_ASAN_REPORT, THROWN_BY_TEST, 1, True,
         "asan"),
    ]
    # A conversion error is a refusal only of the input the road delivered again.
    refusal = EXCEPTION_REPORT.replace("EVENT (std::runtime_error): combo failed",
                                       "EVENT (EConvertError): Invalid argument to time encode")
    cases = [c + ("hide-first-column",) for c in cases] + [
        ("a conversion error of the key delivered again", refusal, THROWN_BY_LIBRARY, 0, False,
         "refusal of the input given again", "reenter"),
        ("a conversion error after a column was hidden", refusal, THROWN_BY_LIBRARY, 0, True, "exception",
         "hide-first-column"),
        ("another exception of the key delivered again", EXCEPTION_REPORT, THROWN_BY_LIBRARY, 0, True, "exception",
         "reenter"),
    ]
    # The call out's own body raised it, before the road acted: no doing of the action's, whoever
    # threw it; what came after it is judged.
    before = EXCEPTION_REPORT.replace("[callout-injection] did hide-first-column at grid/ExGridDims.cpp:573:23\n", "")
    before = before.replace("    #19 0x563a068381de in ExGridEditEnd_Test::TestBody() build/test/tests/grid/ExGridEditTest.cpp:366:7\n",
                            "    #19 0x563a068381de in ExGridEditEnd_Test::TestBody() build/test/tests/grid/ExGridEditTest.cpp:366:7\n"
                            "[callout-injection] did hide-window at grid/ExGridDims.cpp:573:23\n")
    cases += [
        ("the library's refusal inside the call out, before the road hid the window", before, THROWN_BY_LIBRARY, 1,
         False, "raised before the action", "hide-window"),
        ("the library went on with the freed grid after an exception before the road acted",
         before + EXCEPTION_THEN_ASAN_REPORT[len(EXCEPTION_REPORT):], THROWN_BY_LIBRARY, 1, True, "asan", "free-control"),
    ]
    real = d.symbolize
    try:
        for name, report, symbolized, code, fault, kind, action in cases:
            d.symbolize = lambda program, addrs, text=symbolized: text
            got_kind, got_fault, where = d.judge(code, report, "test_grid", d.LIBRARY, action)
            if got_fault != fault or got_kind != kind:
                failures.append(f"{name}: {got_kind} (fault {got_fault}), {kind} (fault {fault}) expected")
    finally:
        d.symbolize = real


# The test's own later call into the library (a text the control refuses on purpose, under the
# test's own `guarded`) raised after the step that reached the call out was over.
OWN_CALL_REPORT = """\
[callout-injection] reached dropdowns/ExTrackBarDropDown.cpp:108:23 (call out 17 of the test) in SetPosition
[callout-injection] stack 0x5571cc9d5524 0x5571cc38bb37
[callout-injection] did hide-window at dropdowns/ExTrackBarDropDown.cpp:108:23
[callout-injection] checks done
[callout-injection] EXCEPTION LEFT AN EVENT (EConvertError): 'x' is not a valid integer value
[callout-injection] thrown at 0x1000 0x2000 0x3000
    #0 0x5571cb96cc71 in __sanitizer_print_stack_trace (/work/main/build/test/tests/test_dropdowns+0x1355c71)
    #1 0x5571cc9df83c in plat::injection::ExceptionLeftEvent(char const*, void const*, char const*) build/test/platform/CallOutInjection.cpp:653:5
    #2 0x5571ccad65a0 in plat::showException(std::exception const&) build/test/platform/UserDialogs.cpp:139:5
    #3 0x5571cc1da22c in void plat::guarded<TrackBarDropDown_TextThatIsNoNumber_Test::TestBody()::$_9>(TrackBarDropDown_TextThatIsNoNumber_Test::TestBody()::$_9&&) build/test/../../platform/Guard.h:18:9
    #4 0x5571cc1d7028 in TrackBarDropDown_TextThatIsNoNumber_Test::TestBody() build/test/tests/dropdowns/ExTrackBarMemoDropDownTest.cpp:193:5
    #5 0x5571cc5ef796 in void testing::internal::HandleExceptionsInMethodIfSupported<testing::Test, void>(testing::Test*, void (testing::Test::*)(), char const*) (/work/main/build/test/tests/test_dropdowns+0x1fd8796)
"""

# The same exception raised inside the step that reached the call out: its checks come after it.
OWN_CALL_IN_STEP_REPORT = OWN_CALL_REPORT.replace("[callout-injection] checks done\n", "").replace(
    "    #5 ", "[callout-injection] checks done\n    #5 ")

# The same exception left a key event of the control: the library's error handler took it.
OWN_CALL_OUT_OF_EVENT_REPORT = OWN_CALL_REPORT.replace(
    "    #3 0x5571cc1da22c in void plat::guarded<TrackBarDropDown_TextThatIsNoNumber_Test::TestBody()::$_9>"
    "(TrackBarDropDown_TextThatIsNoNumber_Test::TestBody()::$_9&&) build/test/../../platform/Guard.h:18:9\n",
    "    #3 0x5571cc1da22c in plat::TControl::keyPressEvent(QKeyEvent*) build/test/platform/Controls.cpp:203:5\n"
    "    #4 0x7f8b13582a52 in QApplicationPrivate::notify_helper(QObject*, QEvent*) (/lib/x86_64-linux-gnu/libQt6Widgets.so.6+0x182a52)\n"
    "    #5 0x56371169e38c in plat::Application::notify(QObject*, QEvent*) build/test/platform/Application.cpp:26:30\n")

# The symbolizer's lines for the throw: the road's own frame, the library's, then the test's call.
THROWN_IN_OWN_CALL = ("__cxa_allocate_exception\nbuild/test/platform/CallOutInjection.cpp:668:74\n"
                      "dropdowns::TExTrackBarDropDown::AfterChange()\nbuild/test/dropdowns/ExTrackBarDropDown.cpp:153:13\n"
                      "dropdowns::TExCustomDropDown::SetText(QString const&)\nbuild/test/dropdowns/DovUzerAdevEdit.cpp:624:16\n"
                      "operator()\nbuild/test/tests/dropdowns/ExTrackBarMemoDropDownTest.cpp:193:19\n")
# The same throw inside an event the call delivered, which crossed Qt's delivery to the test's catch.
THROWN_IN_EVENT = THROWN_IN_OWN_CALL.replace(
    "dropdowns::TExCustomDropDown::SetText",
    "plat::Application::notify(QObject*, QEvent*)\nbuild/test/platform/Application.cpp:26:30\n"
    "dropdowns::TExCustomDropDown::SetText")

# A key the test sent after the step was over: the library refused what the test's handler gave it
# (an edit mask it cannot read), and the exception left the key event.
KEY_REPORT = """\
[callout-injection] reached platform/MaskEdit.cpp:66:25 (call out 163 of the test) in setTextInternal
[callout-injection] stack 0x5637117dd4a4 0x56371176a7e2
[callout-injection] did reenter at platform/MaskEdit.cpp:66:25
[callout-injection] checks done
[callout-injection] EXCEPTION LEFT AN EVENT (plat::EEditMaskError): Invalid edit mask "99-99"
[callout-injection] thrown at 0x1000 0x2000
    #0 0x563710dee8e1 in __sanitizer_print_stack_trace (/work/wt/x/build/test/tests/test_platform+0xd228e1)
    #1 0x5637117e77bc in plat::injection::ExceptionLeftEvent(char const*, void const*, char const*) build/test/platform/CallOutInjection.cpp:653:5
    #2 0x5637118dff10 in plat::showException(std::exception const&) build/test/platform/UserDialogs.cpp:139:5
    #3 0x5637116c4b5b in void plat::guarded<plat::TControl::keyPressEvent(QKeyEvent*)::$_21>(plat::TControl::keyPressEvent(QKeyEvent*)::$_21&&) build/test/../../platform/Guard.h:18:9
    #4 0x5637116c346f in plat::TControl::keyPressEvent(QKeyEvent*) build/test/platform/Controls.cpp:203:5
    #5 0x7f8b135c83bc in QWidget::event(QEvent*) (/lib/x86_64-linux-gnu/libQt6Widgets.so.6+0x1c83bc)
    #9 0x7f8b13582a52 in QApplicationPrivate::notify_helper(QObject*, QEvent*) (/lib/x86_64-linux-gnu/libQt6Widgets.so.6+0x182a52)
    #11 0x56371169e38c in plat::Application::notify(QObject*, QEvent*) build/test/platform/Application.cpp:26:30
    #17 0x56371122b777 in QTest::keyClick(QWidget*, Qt::Key, QFlags<Qt::KeyboardModifier>, int) /usr/include/x86_64-linux-gnu/qt6/QtTest/qtestkeyboard.h:277:7
    #18 0x5637111ca8fe in Shown::key(int, QFlags<Qt::KeyboardModifier>) build/test/tests/platform/GridEditorTest.cpp:81:53
    #19 0x5637111f9ace in GridEditor_TheCellsMaskAndLimitRuleTheEditor_Test::TestBody() build/test/tests/platform/GridEditorTest.cpp:543:7
"""
THROWN_IN_KEY = ("__cxa_allocate_exception\nbuild/test/platform/CallOutInjection.cpp:668:74\n"
                 "plat::TMaskEdit::SetEditMask(QString const&)\nbuild/test/platform/MaskEdit.cpp:120:9\n"
                 "plat::Application::notify(QObject*, QEvent*)\nbuild/test/platform/Application.cpp:26:30\n"
                 "Shown::key(int, QFlags<Qt::KeyboardModifier>)\nbuild/test/tests/platform/GridEditorTest.cpp:81:53\n")


def baseline(report):
    """The output of the same test where the road was reached and did nothing: the exceptions it
    raised on its own after that."""
    lines = report.splitlines()
    first = next(i for i, l in enumerate(lines) if "EXCEPTION LEFT AN EVENT" in l)
    return "\n".join(lines[:2] + ["[callout-injection] not applicable: no event in hand (reenter)"] +
                     lines[first:]) + "\n"


def own_call_cases(failures):
    """An exception the test's own later call raised is the test's business; one that left an event,
    or came inside the step that reached the call out, is a fault unless the test raised it from the
    same step when the road did nothing."""
    d = driver()
    other_step = baseline(KEY_REPORT).replace("GridEditorTest.cpp:543:7", "GridEditorTest.cpp:530:7")
    other_error = baseline(KEY_REPORT).replace('"99-99"', '"99/99"')
    in_step_key = KEY_REPORT.replace("[callout-injection] checks done\n", "") + "[callout-injection] checks done\n"
    # (name, report, the throw symbolized, the run where the road did nothing, action, fault, kind)
    cases = [
        ("the test's later call refused its text", OWN_CALL_REPORT, THROWN_IN_OWN_CALL, None, "hide-window",
         False, "test's own call raised"),
        ("the test's later call raised inside the step", OWN_CALL_IN_STEP_REPORT, THROWN_IN_OWN_CALL, None,
         "hide-window", True, "exception"),
        ("the exception left the control's event", OWN_CALL_OUT_OF_EVENT_REPORT, THROWN_IN_OWN_CALL, None,
         "hide-window", True, "exception"),
        ("the exception crossed an event the call delivered", OWN_CALL_REPORT, THROWN_IN_EVENT, None,
         "hide-window", True, "exception"),
        ("the throw is not known", OWN_CALL_REPORT, "", None, "hide-window", True, "exception"),
        ("the test's key raised as it does without the action", KEY_REPORT, THROWN_IN_KEY, baseline(KEY_REPORT),
         "reenter", False, "raised without the action too"),
        ("the test's key raised, nothing known without the action", KEY_REPORT, THROWN_IN_KEY, None, "reenter",
         True, "exception"),
        ("without the action it came from another step", KEY_REPORT, THROWN_IN_KEY, other_step, "reenter",
         True, "exception"),
        ("without the action another error came", KEY_REPORT, THROWN_IN_KEY, other_error, "reenter", True,
         "exception"),
        ("the key's error came inside the step", in_step_key, THROWN_IN_KEY, baseline(KEY_REPORT), "reenter",
         True, "exception"),
        ("the key's error came twice, once without the action", KEY_REPORT + KEY_REPORT.split("checks done\n")[1],
         THROWN_IN_KEY, baseline(KEY_REPORT), "reenter", True, "exception"),
    ]
    real = d.symbolize
    try:
        for name, report, symbolized, base, action, fault, kind in cases:
            d.symbolize = lambda program, addrs, text=symbolized: text
            got_kind, got_fault, where = d.judge(0, report, "test_program", d.LIBRARY, action, baseline=base)
            if got_fault != fault or got_kind != kind:
                failures.append(f"{name}: {got_kind} (fault {got_fault}), {kind} (fault {fault}) expected")
    finally:
        d.symbolize = real

# The road freed the tree at a call out; its teardown raised a state change whose handler, the
# test's, deleted the tree again (it deletes at its first notice): the teardown then read the block
# the test's delete freed.
TEARDOWN_REPORT = """\
[callout-injection] reached treeview/LazyTreesStructure.cpp:1024:27 (call out 48 of the test) in ReleaseAllNodes
[callout-injection] stack 0x5561e34a244c 0x5561e31e2250 0x5561e2af48b3
[callout-injection] freed 0x62300000fd00
==1==ERROR: AddressSanitizer: heap-use-after-free on address 0x623000010188 at pc 0x5561e3181980 bp 0x7fff22f739f0 sp 0x7fff22f739e8
READ of size 8 at 0x623000010188 thread T0
    #0 0x5561e318197f in TLazyTreeCore::DestroyNodes() build/test/treeview/LazyTreesCore.cpp:69:9
    #1 0x5561e320df92 in TBaseLazyTree::~TBaseLazyTree() build/test/treeview/LazyTrees.cpp:127:9
    #2 0x5561e34cca26 in void plat::injection::(anonymous namespace)::freeing<QObject>(QObject*) build/test/platform/CallOutInjection.cpp:416:5
    #3 0x5561e34a4559 in plat::injection::TReach::Act() build/test/platform/CallOutInjection.cpp:612:29
    #4 0x5561e31e22fa in TLazyTreeCore::ReleaseAllNodes() build/test/treeview/LazyTreesStructure.cpp:1024:14
    #5 0x5561e2af48b2 in (anonymous namespace)::$_114::operator()(TLazyDrawTree*) const build/test/tests/treeview/LazyTreesNoticeFreesTreeTest.cpp:620:35

0x623000010188 is located 1160 bytes inside of 6280-byte region [0x62300000fd00,0x623000011588)
freed by thread T0 here:
    #0 0x5561e13f413d in operator delete(void*) (/work/main/build/test/tests/test_treeview+0x2c7313d)
    #1 0x5561e320f345 in TBaseLazyTree::~TBaseLazyTree() build/test/treeview/LazyTrees.cpp:118:33
    #2 0x5561e28f68ee in (anonymous namespace)::StepWhileANoticeFreesATree((anonymous namespace)::NoticeCase const&, bool)::$_143::operator()(TBaseLazyTree*) const build/test/tests/treeview/LazyTreesNoticeFreesTreeTest.cpp:782:36
    #3 0x5561e3202f90 in TLazyTreeCore::DoStateChange(TSet<TLazyTreeState, unsigned long>, TSet<TLazyTreeState, unsigned long>) build/test/treeview/LazyTreesCore.cpp:162:46

previously allocated by thread T0 here:
    #0 0x5561e13f38dd in operator new(unsigned long) (/work/main/build/test/tests/test_treeview+0x2c728dd)
"""


def classification_cases(failures):
    """The driver's judgement of kept reports, without running a program."""
    d = driver()
    kind, fault, where = d.classify(1, ENTRY_REPORT, d.LIBRARY)
    if fault or kind != "test ended" or not where or not where[0].startswith("tests/"):
        failures.append(f"the test's drag loop sending to the freed tree is taken for a fault: {kind} {where}")
    kind, fault, where = d.classify(1, LIBRARY_ENTRY_REPORT, d.LIBRARY)
    if not fault or not where or where[0] != "treeview/LazyTreesDragDrop.cpp":
        failures.append(f"the library's step sending to the freed tree is no fault at its frame: {kind} {where}")
    # The road's teardown of what it freed meeting a block freed meanwhile: (name, report, fault expected).
    teardowns = [
        ("the test's handler deleting the tree again in the teardown the road started", TEARDOWN_REPORT, False),
        ("the library's own step deleting it again there", TEARDOWN_REPORT.replace(
            "(anonymous namespace)::StepWhileANoticeFreesATree((anonymous namespace)::NoticeCase const&, bool)::$_143::"
            "operator()(TBaseLazyTree*) const build/test/tests/treeview/LazyTreesNoticeFreesTreeTest.cpp:782:36",
            "TLazyTreeCore::DoFreeNode(TLazyNode*) build/test/treeview/LazyTreesCore.cpp:300:5"), True),
        ("the test's delete with the library going on after the road's call out", "\n".join(
            l for l in TEARDOWN_REPORT.splitlines() if "CallOutInjection.cpp" not in l) + "\n", True),
        ("the test's delete of another block", TEARDOWN_REPORT.replace("[callout-injection] freed 0x62300000fd00",
                                                                      "[callout-injection] freed 0x62300000aa00"), True),
    ]
    for name, report, expected in teardowns:
        kind, fault, where = d.classify(1, report, d.LIBRARY, "free-control")
        if fault != expected or (not fault and kind != "test frees again"):
            failures.append(f"{name}: {kind} (fault {fault}), fault {expected} expected")
    # The hangs in a modal loop: (name, report, action, fault expected).
    hangs = [
        ("the event delivered again opening the menu a second time", MODAL_REPORT, "reenter", False),
        ("the step interrupted opening its menu after the event delivered again", MODAL_AFTER_ROAD_REPORT,
         "reenter", False),
        ("a menu opened inside another", NESTED_MODAL_REPORT, "reenter", True),
        ("a menu the road's event did not open", MODAL_BEFORE_ROAD_REPORT, "reenter", True),
        ("a menu waiting after another action", MODAL_REPORT, "hide-window", True),
    ]
    for name, report, action, expected in hangs:
        kind, fault, where = d.classify(None, report, d.LIBRARY, action)
        if fault != expected or (not fault and kind != "test ended (modal again)"):
            failures.append(f"{name}: {kind} (fault {fault}), fault {expected} expected")
        if fault and kind != "hang":
            failures.append(f"{name}: {kind}, a hang expected")
    # Where the freed object was made (the symbolizer's lines for its return addresses in the program).
    made = [
        ("a part Qt made for a widget of its own (a scroll area's viewport)",
         "operator new(unsigned long)\n??:0:0\n", True),
        ("a control the test made", "operator new(unsigned long)\n??:0:0\nTestBody()\n"
         "build/test/tests/treeview/DragPictureSelectionTest.cpp:14:20\n", False),
        ("a part the tree made", "operator new(unsigned long)\n??:0:0\nTBaseLazyTree::TBaseLazyTree()\n"
         "build/test/build/test/../../treeview/LazyTrees.cpp:80:5\n", True),
        ("nothing symbolized", "", False),
        ("a part the grid made through a standard header's helper inlined into its constructor",
         "operator new(unsigned long)\n??:0:0\n\nmake_unique<TSearchPanel, TExStringGrid *>\n"
         "/usr/bin/../lib/gcc/x86_64-linux-gnu/12/../../../../include/c++/12/bits/unique_ptr.h:1065:30\n"
         "TExStringGrid::TExStringGrid(QWidget*)\nbuild/test/grid/ExGrid.cpp:71:20\n", True),
    ]
    for name, text, expected in made:
        if d.maker_in_library(text, d.LIBRARY) != expected:
            failures.append(f"{name}: made by the library {not expected}, {expected} expected")
    # A frame's file as the symbolizer names it, with the compiler cache and without it.
    paths = [
        ("build/test/build/test/../../grid/ExGrid.cpp", "grid/ExGrid.cpp"),
        ("build/test/grid/ExGrid.cpp", "grid/ExGrid.cpp"),
        ("build/test/build/test/platform/Controls.cpp", "platform/Controls.cpp"),
        ("build/test/tests/platform/GridEditorTest.cpp", "tests/platform/GridEditorTest.cpp"),
        (os.path.join(ROOT, "treeview", "LazyTrees.cpp"), "treeview/LazyTrees.cpp"),
        ("/usr/include/gtest/gtest.h", "/usr/include/gtest/gtest.h"),
        ("/usr/bin/../lib/gcc/x86_64-linux-gnu/12/../../../../include/c++/12/bits/unique_ptr.h",
         "/usr/bin/../lib/gcc/x86_64-linux-gnu/12/../../../../include/c++/12/bits/unique_ptr.h"),
    ]
    for given, expected in paths:
        if d.project_path(given) != expected:
            failures.append(f"the frame's file {given} reads as {d.project_path(given)}, {expected} expected")


def budget_cases(failures):
    """A budget that reaches a seventh of the sites' first cases reaches every site within a week, in an
    order fixed for the day."""
    d = driver()
    sites = ["grid/Site%d.cpp:%d" % (i % 9, i) for i in range(100)]
    if d.budget_places(sites, 3) != d.budget_places(list(reversed(sites)), 3):
        failures.append("the budgeted order of one day depends on the order the sites came in")
    reached = set()
    for day in range(7):
        places = d.budget_places(sites, day)
        if sorted(places.values()) != list(range(len(sites))):
            failures.append(f"day {day}: the places are not one for each site")
        reached |= {s for s, k in places.items() if k < -(-len(sites) // 7)}
    if reached != set(sites):
        failures.append(f"a week of budgets reaching a seventh each leaves {len(set(sites) - reached)} sites out")
    if d.budget_places(sites, 0) == d.budget_places(sites, 1):
        failures.append("the budgeted order is the same on two days")


def records_cases(failures):
    """Records a test run wrote serve only the build that made them: older ones are refused."""
    d = driver()
    folder = tempfile.mkdtemp(prefix="injection-records.")
    rec = os.path.join(folder, "probe.1.rec")
    program = os.path.join(folder, "probe")
    with open(rec, "w") as fh:
        fh.write("Probe.Test\tgrid/ExGrid.cpp:10:5\tabc\t1\tfree-control\tStep\n")
    with open(program, "w") as fh:
        fh.write("a build")
    os.utime(rec, ns=(1_000_000_000, 1_000_000_000))
    os.utime(program, ns=(2_000_000_000, 2_000_000_000))
    _, rows, broken = d.recorded("probe", folder, "", program)
    if rows or not any("older than the program" in b for b in broken):
        failures.append(f"records older than the program were taken: {rows} {broken}")
    os.utime(rec, ns=(3_000_000_000, 3_000_000_000))
    _, rows, broken = d.recorded("probe", folder, "", program)
    if len(rows) != 1 or broken:
        failures.append(f"records newer than the program were refused: {rows} {broken}")
    # A call out recorded outside any test is no case, and its site is not reached by a test.
    with open(rec, "a") as fh:
        fh.write("\tgrid/ExGrid.cpp:20:5\tdef\t1\tfree-control\tStep\n")
    _, rows, broken = d.recorded("probe", folder, "", program)
    inside, outside = d.inside_tests(rows)
    if [r["test"] for r in inside] != ["Probe.Test"] or outside != {"grid/ExGrid.cpp:20:5"}:
        failures.append(f"a call out outside any test was taken for a case: {inside} {outside}")


def macro_cases(failures):
    """A call out written in a macro's body is recorded where the macro is expanded: those lines,
    through a macro that passes it on, and not its definition, its #undef or another macro's body."""
    d = driver()
    folder = tempfile.mkdtemp(prefix="injection-macro.")
    source = os.path.join(folder, "m.cpp")
    with open(source, "w") as fh:
        fh.write("\n".join([
            "#define SETTER(Name) \\",             # 1
            "    void Set##Name() { \\",           # 2
            "        (void)plat::runOut(this, f); \\",  # 3
            "    }",                                 # 4
            "#define COLORS(X) X(Red) X(Green)",     # 5
            "COLORS(SETTER)",                        # 6
            "SETTER(Blue)",                          # 7
            "#undef SETTER",                         # 8
            "// SETTER(Grey) in a comment",          # 9
            ""]))
    got = d.macro_expansions(source)
    for line in (1, 3, 4):
        if got.get(line) != {6, 7}:
            failures.append(f"the macro body's line {line} maps to {got.get(line)}, {{6, 7}} expected")
    if 6 in got or 7 in got:
        failures.append(f"a line that only uses a macro was taken for a body: {got}")


def symbolizing_cases(build, failures):
    """A frame the sanitizer printed unsymbolized reads as it would have read symbolized: the
    function and its file and line, in the form the judge reads."""
    d = driver()
    program = os.path.join(build, "tests", "test_injection")
    nm = subprocess.run(["nm", "-C", "--defined-only", program], capture_output=True, text=True).stdout
    main_at = next((line.split()[0] for line in nm.splitlines() if line.endswith(" T main")), None)
    if not main_at:
        failures.append("no main in the probe program to symbolize")
        return
    offset = hex(int(main_at, 16) + 4)
    out = d.symbolized_output(f"==1==ERROR: AddressSanitizer: heap-use-after-free\n"
                              f"    #0 0x55d0c1a2b3c4  ({program}+{offset}) (BuildId: 0123abcd)\n"
                              f"    #1 0x7f0000001000  (/nowhere/libnone.so+0x1000)\n")
    frames = d.frames_after(out.splitlines(), 0)
    if not frames or frames[0][2] != "main" or d.project_path(frames[0][0]) != "tests/support/test_main.cpp":
        failures.append(f"an unsymbolized frame of the program is not read as main in test_main.cpp: {out}")
    if len(frames) != 2 or frames[1][0] != "/nowhere/libnone.so":
        failures.append(f"a frame the symbolizer cannot name is not kept as it was: {out}")
    # The same report passed on by a death test's parent.
    out = d.symbolized_output(f"[  DEATH   ] ==1==ERROR: AddressSanitizer: heap-use-after-free\n"
                              f"[  DEATH   ]     #0 0x55d0c1a2b3c4  ({program}+{offset}) (BuildId: 0123abcd)\n")
    frames = d.frames_after(out.splitlines(), 0)
    if not d.REPORT.search(out) or not frames or frames[0][2] != "main":
        failures.append(f"a death test's child's report is not read as the child wrote it: {out}")


def rerun_cases(build, keep, outcomes, failures):
    """A run resumed from its kept outcomes runs nothing again and reports the same; a run with a
    fresh process for each case judges every case as the forked one did."""
    driver_cmd = [sys.executable, os.path.join(ROOT, "scripts", "run-injection"), "--no-build", "--build", build,
                  "-j", "2", "--actions", "free-control", "--library", "tests/injection/ProbeControl"]
    key = lambda o: (o["test"], o["road"], o["action"])
    judged = {key(o): (o["kind"], o["fault"], o["where"]) for o in outcomes}
    out = os.path.join(keep, "resumed.json")
    run = subprocess.run(driver_cmd + ["--keep", keep, "--resume", "--json", out, "test_injection"],
                         capture_output=True, text=True)
    if f"{len(outcomes)} injections taken from the run stopped before, 0 to run" not in run.stdout:
        failures.append("the resumed run ran again what the first had run:\n" + run.stdout[-2000:])
    elif {key(o): (o["kind"], o["fault"], o["where"]) for o in json.load(open(out))["outcomes"]} != judged:
        failures.append("the resumed run reports other outcomes than the run it resumed")
    # Another build of the same sources: other code and other roads, the same cases by test, site and call.
    ledger = os.path.join(keep, "outcomes.jsonl")
    rows = [json.loads(line) for line in open(ledger, encoding="utf-8")]
    if rows and all(r.get("source") for r in rows):
        def rewrite(**fields):
            with open(ledger, "w", encoding="utf-8") as fh:
                for r in rows:
                    fh.write(json.dumps(dict(r, stamp=["text", "0" * 32, 1], road="0" * 16, **fields)) + "\n")
        rewrite()
        out = os.path.join(keep, "rebuilt.json")
        run = subprocess.run(driver_cmd + ["--keep", keep, "--resume", "--json", out, "test_injection"],
                             capture_output=True, text=True)
        # Those whose output is kept (faults and parts) are judged from addresses of the other build: run again.
        quiet = sum(1 for r in rows if not r.get("output"))
        if not quiet or quiet == len(rows):
            failures.append(f"the probe's run kept output for {len(rows) - quiet} of {len(rows)} cases: both kinds are needed")
        elif (f"{quiet} injections taken from the run stopped before, {len(outcomes) - quiet} to run"
              not in run.stdout):
            failures.append("a run resumed on another build of the same sources ran its cases again:\n"
                            + run.stdout[-2000:])
        elif {key(o): (o["kind"], o["fault"], o["where"]) for o in json.load(open(out))["outcomes"]} != judged:
            failures.append("a run resumed on another build of the same sources reports other outcomes")
        rewrite(source="another tree")
        run = subprocess.run(driver_cmd + ["--keep", keep, "--resume", "--json", out, "test_injection"],
                             capture_output=True, text=True)
        if "0 injections taken from the run stopped before" not in run.stdout:
            failures.append("a run resumed on other sources took the outcomes of the run before:\n"
                            + run.stdout[-2000:])
    else:
        print("the checkout holds changes: outcomes kept on another build are not tried (they go on only from a commit)")
    out = os.path.join(keep, "fresh.json")
    subprocess.run(driver_cmd + ["--no-fork-server", "--json", out, "test_injection"], capture_output=True, text=True)
    fresh = {key(o): (o["kind"], o["fault"], o["where"]) for o in json.load(open(out))["outcomes"]}
    if fresh != judged:
        failures.append(f"fresh processes judge the cases otherwise than forked ones: {fresh} against {judged}")


def main():
    build = os.path.abspath(sys.argv[1])
    keep = tempfile.mkdtemp(prefix="injection-test.")
    out = os.path.join(keep, "outcomes.json")
    run = subprocess.run(
        [sys.executable, os.path.join(ROOT, "scripts", "run-injection"), "--no-build", "--build", build, "-j", "2",
         "--actions", "free-control", "--library", "tests/injection/ProbeControl", "--keep", keep, "--json", out,
         "test_injection"],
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
    again = 1 + next(i for i, l in enumerate(open(os.path.join(ROOT, "tests", "injection", "ProbeTest.cpp")).read()
                                            .splitlines()) if "PokeSafelyThrough(probe);" in l and "for (" in l)
    o = outcome("InjectionProbe.TestPokesAgainFromItsLoop", safe)
    if o and shutil.which("gdb") and (o["fault"] or o["kind"] != "test ended (called again)"):
        failures.append(f"the test's loop calling again from the line that reached the call out is taken for "
                        f"a fault (its frame ProbeTest.cpp:{again}): {o}")
    if run.returncode != 1:
        failures.append(f"the driver's exit status is {run.returncode}, 1 (a fault found) expected")
    if "FAULT at call-out site tests/injection/ProbeControl.cpp:" not in run.stdout:
        failures.append("the fault's output is not shown")
    rerun_cases(build, keep, outcomes, failures)
    symbolizing_cases(build, failures)
    budget_cases(failures)
    classification_cases(failures)
    exception_cases(failures)
    own_call_cases(failures)
    records_cases(failures)
    macro_cases(failures)
    for f in failures:
        print("FAILED: " + f)
    if failures:
        print(run.stdout[-4000:])
        print(run.stderr[-4000:])
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
