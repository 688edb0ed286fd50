// A key that moves the focus past the rows painted so far walks to nodes not initialised yet; their
// initialisation handler is the program's code and may free the tree (a view closed as its data is
// read). The key then ends without reading the freed tree again. Each run is a child process, so
// AddressSanitizer's report of a freed tree read ends the child only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <cstdlib>
#include <ostream>
#include <string>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"
#include "tests/support/DeathTestStyle.h"

using enum TLazyNodeState;

namespace {

struct KeyWalkCase {
    const char* name;
    Qt::Key key;
    const char* text;
    // The focus starts on the first row, else on the last row the first paint initialised.
    bool fromFirst;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

const KeyWalkCase kKeyWalkCases[] = {
    // End goes to the last row, far below the painted ones.
    {"End", Qt::Key_End, "", true},
    {"ShiftEnd", Qt::Key_End, "", true, Qt::ShiftModifier},
    // Down and Page Down step from the last painted row into rows not initialised yet.
    {"DownFromTheLastPaintedRow", Qt::Key_Down, "", false},
    {"PageDownFromTheLastPaintedRow", Qt::Key_PageDown, "", false},
    // A letter no row starts with: the search walks every node, initialising it before it asks.
    {"SearchForALetterNoRowHas", Qt::Key_Z, "z", true},
};

// A child process: a shown string tree of 200 top-level nodes of which the first paint initialised
// only the rows it showed; the initialisation handler frees the tree on its first call, then the
// case's key is typed. Exits 0 when the key returned, 3 when the handler was never called.
void KeyWhileAnInitialisationFreesTheTree(const KeyWalkCase& c, bool freeIt) {
    auto* t = new TLazyStringTree();
    t->OnGetText = [](auto*, PLazyNode n, TColumnIndex, TVSTTextType, QString& s) {
        s = QStringLiteral("Row %1").arg(n->Index);
    };
    t->TreeOptions().SetSelectionOptions(t->TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
    t->SetIncrementalSearch(TLTIncrementalSearch::isAll);
    t->SetRootNodeCount(200);
    t->resize(300, 200);
    t->show();
    QApplication::processEvents();
    PLazyNode start = t->GetFirstNoInit();
    if (!c.fromFirst)
        while (start->NextSibling && start->NextSibling->States.Contains(vsInitialized)) start = start->NextSibling;
    // Rows below the painted ones are there and not initialised yet.
    if (!start->NextSibling || t->GetLastNoInit()->States.Contains(vsInitialized) ||
        (!c.fromFirst && start->NextSibling->States.Contains(vsInitialized)))
        std::_Exit(4);
    t->SetFocusedNode(start);
    t->SetSelected(start, true);
    int runs = 0;
    t->OnInitNode = [&runs, t, freeIt](TLazyTreeCore*, PLazyNode, PLazyNode, TLazyNodeInitStates&) {
        if (runs++ == 0 && freeIt) delete t;
    };
    QPointer<TLazyStringTree> alive(t);
    QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.text));
    QApplication::sendEvent(t, &press);
    if (alive) {
        QKeyEvent release(QEvent::KeyRelease, c.key, c.mods, QString::fromLatin1(c.text));
        QApplication::sendEvent(t, &release);
    }
    std::_Exit(runs >= 1 ? 0 : 3);
}

class LazyTreeKeysWalkFreeTree : public testing::TestWithParam<KeyWalkCase> {};

void PrintTo(const KeyWalkCase& c, std::ostream* os) {
    *os << c.name;
}

std::string KeyWalkCaseName(const testing::TestParamInfo<KeyWalkCase>& info) {
    return info.param.name;
}

}  // namespace

TEST_P(LazyTreeKeysWalkFreeTree, TheKeyEndsWithoutTouchingTheFreedTree) {
    testing_support::forkDeathTestsWhenAlone();
    EXPECT_EXIT(KeyWhileAnInitialisationFreesTheTree(GetParam(), true), testing::ExitedWithCode(0), "");
}

// The same runs with a handler that frees nothing exit cleanly and reach it.
TEST(LazyTreeKeysWalkFreeTreeHarness, AHandlerThatFreesNothingExitsCleanly) {
    testing_support::forkDeathTestsWhenAlone();
    for (const KeyWalkCase& c : kKeyWalkCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(KeyWhileAnInitialisationFreesTheTree(c, false), testing::ExitedWithCode(0), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, LazyTreeKeysWalkFreeTree, testing::ValuesIn(kKeyWalkCases), KeyWalkCaseName);
