// Handlers reached from a mouse click on a shown tree are the program's code and may free the tree
// (closing the window that holds it when the user picks a record). The click then ends without
// reading the freed tree again. Each run is a child process, so AddressSanitizer's report of a freed
// tree read ends the child only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ImageList.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"
#include "tests/support/DeathTestStyle.h"

using enum TLTSelectionOption;
using namespace plat;

namespace {

using Arm = std::function<void(TLazyStringTree&, std::function<void()>)>;

const Arm kRemove = [](auto& t, auto kill) {
    t.OnRemoveFromSelection = [kill](TLazyTreeCore*, PLazyNode) { kill(); };
};
const Arm kAdd = [](auto& t, auto kill) { t.OnAddToSelection = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; };
const Arm kChange = [](auto& t, auto kill) { t.OnChange = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; };
const Arm kFocusChanging = [](auto& t, auto kill) {
    t.OnFocusChanging = [kill](TLazyTreeCore*, PLazyNode, PLazyNode, TColumnIndex, TColumnIndex, bool&) { kill(); };
};
const Arm kFocusChanged = [](auto& t, auto kill) {
    t.OnFocusChanged = [kill](TLazyTreeCore*, PLazyNode, TColumnIndex) { kill(); };
};
const Arm kChecking = [](auto& t, auto kill) {
    t.OnChecking = [kill](TLazyTreeCore*, PLazyNode, TCheckState&, bool&) { kill(); };
};
const Arm kChecked = [](auto& t, auto kill) { t.OnChecked = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; };
const Arm kExpanding = [](auto& t, auto kill) {
    t.OnExpanding = [kill](TLazyTreeCore*, PLazyNode, bool&) { kill(); };
};
const Arm kExpanded = [](auto& t, auto kill) { t.OnExpanded = [kill](TLazyTreeCore*, PLazyNode) { kill(); }; };

// The state handler frees the tree when `state` is entered (or left); `preset` is set before, told
// to nobody.
Arm StateArm(TLazyTreeState state, bool entered, TLazyTreeStates preset = {}) {
    return [=](TLazyStringTree& t, std::function<void()> kill) {
        EXPECT_TRUE(t.SetTreeStates(t.TreeStates() + preset));
        t.OnStateChange = [=](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates leave) {
            if ((entered ? enter : leave).Contains(state)) kill();
        };
    };
}

// Where on the clicked node's row the click lands.
enum class Spot { Text, CheckBox, Button, Band, Hover };

struct ClickFreeCase {
    const char* name;
    bool multiSelect;
    std::vector<int> selected;  // top-level nodes selected before the click (the first one focused)
    int clicked;                // top-level node whose text is clicked
    Qt::KeyboardModifiers mods;
    Arm arm;
    Spot spot = Spot::Text;
    bool autoDrag = false;  // the tree drags on its own: a press keeps its decisions for the release
    // Two header columns, the first the texts' (260 wide), the second (40) with empty cells the texts
    // span over; an image list for the texts' images.
    bool spannedColumns = false;
    Qt::MouseButton button = Qt::LeftButton;
};

// `arm`'s handler, asked before the band too, frees the tree only while a band is being drawn.
Arm WhileABandIsDrawn(Arm arm) {
    return [arm](TLazyStringTree& t, std::function<void()> kill) {
        arm(t, [&t, kill] {
            if (t.TreeStates().Contains(TLazyTreeState::tsDrawSelecting)) kill();
        });
    };
}

const ClickFreeCase kClickFreeCases[] = {
    // A plain click on another node: the old selection is cleared, the focus moves, the node is added.
    {"RemoveFromSelectionOnAPlainClick", false, {3}, 1, Qt::NoModifier, kRemove},
    {"AddToSelectionOnAPlainClick", false, {3}, 1, Qt::NoModifier, kAdd},
    {"ChangeOnAPlainClick", false, {3}, 1, Qt::NoModifier, kChange},
    {"FocusChangingOnAPlainClick", false, {3}, 1, Qt::NoModifier, kFocusChanging},
    {"FocusChangedOnAPlainClick", false, {3}, 1, Qt::NoModifier, kFocusChanged},
    // With several selectable: Ctrl toggles the clicked node, Shift selects the range from the anchor.
    {"RemoveFromSelectionOnACtrlClick", true, {3, 1}, 1, Qt::ControlModifier, kRemove},
    {"AddToSelectionOnACtrlClick", true, {3}, 1, Qt::ControlModifier, kAdd},
    {"AddToSelectionOnAShiftClick", true, {0}, 2, Qt::ShiftModifier, kAdd},
    {"RemoveFromSelectionOnAShiftClick", true, {0}, 2, Qt::ShiftModifier, kRemove},
    // A check box shows pressed on the press and takes its new state on the release.
    {"CheckingOnACheckBoxPress", false, {3}, 1, Qt::NoModifier, kChecking, Spot::CheckBox},
    {"CheckedOnACheckBoxRelease", false, {3}, 1, Qt::NoModifier, kChecked, Spot::CheckBox},
    // The expand button of a node with children.
    {"ExpandingOnAButtonPress", false, {3}, 1, Qt::NoModifier, kExpanding, Spot::Button},
    {"ExpandedOnAButtonPress", false, {3}, 1, Qt::NoModifier, kExpanded, Spot::Button},
    // A rubber band dragged from the empty space right of the first row down over every text and back up.
    {"AddToSelectionWhileDrawingABand", true, {}, 0, Qt::NoModifier, kAdd, Spot::Band},
    {"RemoveFromSelectionWhileDrawingABand", true, {}, 0, Qt::NoModifier, kRemove, Spot::Band},
    {"ChangeWhileDrawingABand", true, {}, 0, Qt::NoModifier, kChange, Spot::Band},
    // The band measures each row's text as painted: its width, its image, the empty cells it spans.
    {"CellIsEmptyWhileDrawingABandOverSpannedColumns", true, {}, 0, Qt::NoModifier,
     WhileABandIsDrawn([](auto& t, auto kill) {
         t.OnGetCellIsEmpty = [kill](TBaseLazyTree*, PLazyNode, TColumnIndex, bool&) { kill(); };
     }),
     Spot::Band, false, true},
    {"TextWhileDrawingABandOverColumns", true, {}, 0, Qt::NoModifier,
     WhileABandIsDrawn([](auto& t, auto kill) {
         t.OnGetText = [kill](auto*, PLazyNode n, TColumnIndex c, TVSTTextType, QString& s) {
             s = c <= 0 ? QStringLiteral("Record %1").arg(n->Index) : QString();
             kill();
         };
     }),
     Spot::Band, false, true},
    {"ImageIndexWhileDrawingABandOverColumns", true, {}, 0, Qt::NoModifier,
     WhileABandIsDrawn([](auto& t, auto kill) {
         t.OnGetImageIndex = [kill](TBaseLazyTree*, PLazyNode, TLTImageKind, TColumnIndex, bool&, int&) { kill(); };
     }),
     Spot::Band, false, true},
    // With automatic dragging a press on one of several selected rows clears the others on the release,
    // and a Ctrl press toggles the row on the release.
    {"RemoveFromSelectionOnAReleaseThatClearsTheOthers", true, {3, 1}, 1, Qt::NoModifier, kRemove, Spot::Text, true},
    {"AddToSelectionOnACtrlRelease", true, {3}, 1, Qt::ControlModifier, kAdd, Spot::Text, true},
    {"RemoveFromSelectionOnACtrlRelease", true, {3, 1}, 1, Qt::ControlModifier, kRemove, Spot::Text, true},
    // No click: the mouse only comes over a text, which makes its node the hot one.
    {"HotChangeWhenTheMouseComesOverAText", false, {}, 1, Qt::NoModifier,
     [](auto& t, auto kill) { t.OnHotChange = [kill](TBaseLazyTree*, PLazyNode, PLazyNode) { kill(); }; }, Spot::Hover},
    // The state handler told of what a press sets going: a box pressed, a clear of the other rows left
    // to the release, a band begun, an edit that waited given up.
    {"StateOnACheckBoxPress", false, {3}, 1, Qt::NoModifier, StateArm(TLazyTreeState::tsMouseCheckPending, true),
     Spot::CheckBox},
    {"StateOnAPressThatLeavesTheClearToTheRelease", true, {3, 1}, 1, Qt::NoModifier,
     StateArm(TLazyTreeState::tsClearPending, true), Spot::Text, true},
    {"StateOnABandPress", true, {}, 0, Qt::NoModifier, StateArm(TLazyTreeState::tsDrawSelPending, true), Spot::Band},
    {"StateOnAPressWhileAnEditWaits", false, {3}, 1, Qt::NoModifier,
     StateArm(TLazyTreeState::tsEditPending, false, {TLazyTreeState::tsEditPending})},
    // A right press that selects: the node's menu is asked for before the press selects, and its
    // handler frees the tree.
    {"PopupMenuOnARightPress", false, {3}, 1, Qt::NoModifier,
     [](auto& t, auto kill) {
         t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + toRightClickSelect);
         t.OnGetPopupMenu = [kill](auto&&...) { kill(); };
     },
     Spot::Text, false, false, Qt::RightButton},
};

// A child process: a shown string tree of four top-level texts with check boxes and a child each, root
// lines and buttons shown (indent 18, margin 4, 16-pixel check images), with the case's columns; the
// case's nodes selected, the first of them focused; the case's handler frees the tree on its first
// call, then the case's spot of the case's node is clicked with the case's modifiers. Exits 0 when the
// click returned, 3 when the handler was never called.
void ClickWhileAHandlerFreesTheTree(const ClickFreeCase& c, bool freeIt) {
    auto* t = new TLazyStringTree();
    static TImageList checks(16, 16);
    if (checks.Count() == 0) checks.Add(TBitmap(16 * 25, 16, pf32bit));
    t->TreeOptions().SetPaintOptions({TLTPaintOption::toShowButtons, TLTPaintOption::toShowRoot,
                                      TLTPaintOption::toShowTreeLines});
    t->TreeOptions().SetMiscOptions(t->TreeOptions().MiscOptions() + TLTMiscOption::toCheckSupport);
    t->SetCustomCheckImages(&checks);
    t->SetCheckImageKind(TCheckImageKind::ckCustom);
    t->OnGetText = [](auto*, PLazyNode n, TColumnIndex c, TVSTTextType, QString& s) {
        s = c <= 0 ? QStringLiteral("Record %1").arg(n->Index) : QString();
    };
    for (int i = 0; i < 4; ++i) t->AddChild(t->AddChild(nullptr))->CheckType = TCheckType::ctCheckBox;
    for (PLazyNode n = t->GetFirst(); n; n = n->NextSibling) n->CheckType = TCheckType::ctCheckBox;
    if (c.autoDrag) t->SetDragMode(TDragMode::dmAutomatic);
    static TImageList images(16, 16);
    if (images.Count() == 0) images.Add(TBitmap(16, 16, pf32bit));
    if (c.spannedColumns) {
        t->Header().Columns().Add()->SetWidth(260);
        t->Header().Columns().Add()->SetWidth(40);
        t->Header().SetOptions(t->Header().Options() + TLTHeaderOption::hoVisible);
        t->TreeOptions().SetAutoOptions(t->TreeOptions().AutoOptions() + TLTAutoOption::toAutoSpanColumns);
        t->SetImages(&images);
    }
    if (c.multiSelect)
        t->TreeOptions().SetSelectionOptions(t->TreeOptions().SelectionOptions() + toMultiSelect);
    t->resize(300, 200);
    t->show();
    t->setFocus();
    QApplication::processEvents();
    std::vector<PLazyNode> nodes;
    for (PLazyNode n = t->GetFirst(); n; n = n->NextSibling) nodes.push_back(n);
    for (int i : c.selected) t->SetSelected(nodes[size_t(i)], true);
    if (!c.selected.empty()) t->SetFocusedNode(nodes[size_t(c.selected.front())]);
    const plat::TRect r = t->GetDisplayRect(nodes[size_t(c.clicked)], NoColumn, true);
    const int y = (r.Top + r.Bottom) / 2;
    const QPoint p = c.spot == Spot::Text || c.spot == Spot::Hover ? QPoint(r.Left + 3, y) : c.spot == Spot::CheckBox ? QPoint(28, y) : QPoint(13, y);
    int runs = 0;
    c.arm(*t, [&runs, t, freeIt] {
        if (runs++ == 0 && freeIt) delete t;
    });
    QPointer<QWidget> viewport(t->viewport());
    if (c.spot == Spot::Hover) {
        QMouseEvent move(QEvent::MouseMove, p, viewport->mapToGlobal(p), Qt::NoButton, Qt::NoButton, c.mods);
        QApplication::sendEvent(viewport, &move);
        std::_Exit(runs >= 1 ? 0 : 3);
    }
    QMouseEvent press(QEvent::MouseButtonPress, c.spot == Spot::Band ? QPoint(250, y) : p,
                      viewport->mapToGlobal(p), c.button, c.button, c.mods);
    QApplication::sendEvent(viewport, &press);
    if (c.spot == Spot::Band && viewport) {
        const plat::TRect last = t->GetDisplayRect(nodes.back(), NoColumn, true);
        for (QPoint to : {QPoint(30, (last.Top + last.Bottom) / 2), QPoint(30, y)}) {
            if (!viewport) break;
            QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, c.mods);
            QApplication::sendEvent(viewport, &move);
        }
    }
    if (viewport) {
        QMouseEvent release(QEvent::MouseButtonRelease, p, viewport->mapToGlobal(p), c.button, Qt::NoButton,
                            c.mods);
        QApplication::sendEvent(viewport, &release);
    }
    std::_Exit(runs >= 1 ? 0 : 3);
}

class LazyTreeClickFreesTree : public testing::TestWithParam<ClickFreeCase> {};

void PrintTo(const ClickFreeCase& c, std::ostream* os) {
    *os << c.name;
}

std::string ClickCaseName(const testing::TestParamInfo<ClickFreeCase>& info) {
    return info.param.name;
}

}  // namespace

TEST_P(LazyTreeClickFreesTree, TheClickEndsWithoutTouchingTheFreedTree) {
    testing_support::forkDeathTestsWhenAlone();
    EXPECT_EXIT(ClickWhileAHandlerFreesTheTree(GetParam(), true), testing::ExitedWithCode(0), "");
}

// The same runs with handlers that free nothing exit cleanly and reach their handler.
TEST(LazyTreeClickFreesTreeHarness, HandlersThatFreeNothingExitCleanly) {
    testing_support::forkDeathTestsWhenAlone();
    for (const ClickFreeCase& c : kClickFreeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(ClickWhileAHandlerFreesTheTree(c, false), testing::ExitedWithCode(0), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Handlers, LazyTreeClickFreesTree, testing::ValuesIn(kClickFreeCases), ClickCaseName);
