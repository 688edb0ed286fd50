// Handlers reached from inside the tree's own steps that free the tree or delete the node the step
// holds: the step ends there and touches nothing that went.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCommonStyle>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "platform/CallOut.h"
#include "platform/FocusNotices.h"
#include "tests/support/EventWait.h"
#include "treeview/LazyTrees.h"

namespace {

struct UpdateStepCase {
    const char* name;
    std::function<void(TLazyStringTree&)> step;
};

}  // namespace

// The update bracket's opening notice is the first handler of every bulk step: freeing the tree
// there leaves the step nothing to count or walk, and no bracket to close.
TEST(LazyTreeHandlerRoads, AnUpdateHandlerThatFreesTheTreeEndsTheStepThatOpenedTheBracket) {
    const UpdateStepCase cases[] = {
        {"the root's node count set", [](TLazyStringTree& t) { t.SetRootNodeCount(7); }},
        {"the root's node count cut", [](TLazyStringTree& t) { t.SetRootNodeCount(1); }},
        {"every node checked", [](TLazyStringTree& t) { t.SetCheckStateForAll(TCheckState::csCheckedNormal, false, false); }},
        {"the tree fully expanded", [](TLazyStringTree& t) { t.FullExpand(); }},
        {"the tree fully collapsed", [](TLazyStringTree& t) { t.FullCollapse(); }},
        {"the tree cleared", [](TLazyStringTree& t) { t.Clear(); }},
        {"variable heights switched on", [](TLazyStringTree& t) {
             t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
         }},
    };
    for (const UpdateStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        QPointer<TLazyStringTree> alive(tree);
        tree->OnInitNode = [](TLazyTreeCore*, PLazyNode, PLazyNode, TLazyNodeInitStates& s) {
            s += TLazyNodeInitState::ivsHasChildren;
        };
        tree->OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 2; };
        tree->SetRootNodeCount(3);
        tree->show();
        QApplication::processEvents();
        int frees = 0;
        tree->OnUpdating = [&](TLazyTreeCore*, TLTUpdateState s) {
            if (s != TLTUpdateState::usBegin || frees++) return;
            delete alive.data();
        };
        c.step(*tree);
        EXPECT_EQ(frees, 1);
        EXPECT_TRUE(alive.isNull());
        delete alive.data();
    }
}

// Initialising the nodes again walks the subtree; a node whose children's count changes on the way
// is told to the structure handler, which may delete it (the node the walk holds, or the one it
// started from): the walk cannot step on from a freed node and ends there, the tree standing and its
// other nodes there as before.
TEST(LazyTreeHandlerRoads, AStructureHandlerThatDeletesTheNodeInHandEndsTheReinitialisation) {
    for (bool fromVictim : {false, true}) {
        SCOPED_TRACE(fromVictim ? "the walk from the node deleted" : "the walk over the whole tree");
        TLazyStringTree tree;
        uint32_t children = 2;
        tree.OnInitNode = [&](TLazyTreeCore* t, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
            if (n->Parent == t->RootNode()) s += TLazyNodeInitState::ivsHasChildren;
        };
        tree.OnInitChildren = [&](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = children; };
        tree.SetRootNodeCount(3);
        uint32_t before = 0;
        for (PLazyNode n = tree.GetFirst(); n; n = tree.GetNext(n)) ++before;
        ASSERT_EQ(before, 9u);
        PLazyNode victim = tree.GetFirst()->NextSibling;
        int deletions = 0;
        tree.OnStructureChange = [&](TLazyTreeCore* t, PLazyNode n, TChangeReason) {
            if (n != victim || deletions > 0) return;
            ++deletions;
            t->DeleteNode(n);
        };
        // Asked again, every node has one child more.
        children = 3;
        EXPECT_TRUE(tree.ReinitNode(fromVictim ? victim : nullptr, true));
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(tree.RootNodeCount(), 2u);
        for (PLazyNode n = tree.GetFirst(); n; n = n->NextSibling) EXPECT_NE(n, victim);
    }
}

// A tree that restores its selection by text asks each node's text as it is selected, deselected
// or added: a text handler that deletes the node it is asked about leaves nothing to select,
// remember or forget. The step ends there; the node's deletion took it out of the selection.
TEST(LazyTreeHandlerRoads, ATextHandlerThatDeletesTheNodeEndsTheSelectionByText) {
    enum class Step { Select, Deselect, AddRemembered };
    for (Step step : {Step::Select, Step::Deselect, Step::AddRemembered}) {
        SCOPED_TRACE(int(step));
        TLazyStringTree t;
        t.TreeOptions().SetSelectionOptions(t.TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect +
                                            TLTSelectionOption::toRestoreSelection);
        int victim = -1;  // the index of the root node the handler deletes
        int deletions = 0;
        t.OnGetText = [&](TCustomLazyStringTree* s, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
            text = QStringLiteral("n%1").arg(n->Index);
            if (int(n->Index) != victim || deletions > 0) return;
            ++deletions;
            s->DeleteNode(n);
        };
        std::vector<PLazyNode> nodes;
        for (int i = 0; i < 3; ++i) nodes.push_back(t.AddChild(nullptr));
        t.SetSelected(nodes[0], true);
        t.SetSelected(nodes[2], true);
        switch (step) {
            case Step::Select:
                victim = 1;
                t.SetSelected(nodes[1], true);
                EXPECT_EQ(t.SelectedCount(), 2u);
                break;
            case Step::Deselect:
                victim = 2;
                t.SetSelected(nodes[2], false);
                EXPECT_EQ(t.SelectedCount(), 1u);
                EXPECT_TRUE(t.Selected(nodes[0]));
                break;
            case Step::AddRemembered:
                // Refilled: "n0" and "n2" were selected; the third node added is asked its text.
                t.Clear();
                victim = 2;
                EXPECT_NE(t.AddChild(nullptr), nullptr);
                EXPECT_NE(t.AddChild(nullptr), nullptr);
                EXPECT_EQ(t.AddChild(nullptr), nullptr);
                EXPECT_EQ(t.SelectedCount(), 1u);  // "n0" restored
                break;
        }
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(t.RootNodeCount(), 2u);
    }
}

// The header's column menu takes the mouse as it shows, and the tree is told the mouse left: a leave
// handler that frees the tree then frees it inside the menu's own showing. The menu is not the
// tree's child, so it stays whole until the showing is over and goes afterwards.
TEST(LazyTreeHandlerRoads, ALeaveHandlerThatFreesTheTreeAsItsColumnMenuShowsLeavesTheMenuWhole) {
    auto* tree = new TLazyStringTree;
    QPointer<TLazyStringTree> alive(tree);
    tree->show();
    tree->resize(400, 200);
    for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(100);
    tree->Header().SetOptions(tree->Header().Options() + TLTHeaderOption::hoVisible +
                              TLTHeaderOption::hoAutoColumnPopupMenu);
    QApplication::processEvents();
    int frees = 0;
    tree->OnMouseLeave = [&](TBaseLazyTree*) {
        // The menu is made just before it shows; the leave comes as it takes the mouse.
        if (!alive->ColumnPopupMenu() || frees++) return;
        delete alive.data();
    };
    QPointer<QWidget> bar(tree->HeaderBar());
    const QPoint at(150, 5);
    // Through the window, as a user's mouse: Qt knows the tree is under it.
    QTest::mouseMove(bar, at);
    if (bar) QTest::mousePress(bar, Qt::RightButton, Qt::NoModifier, at);
    if (bar) QTest::mouseRelease(bar, Qt::RightButton, Qt::NoModifier, at);
    QPointer<QWidget> menu(QApplication::activePopupWidget());
    EXPECT_EQ(frees, 1);
    EXPECT_TRUE(alive.isNull());
    if (menu) menu->close();
    QApplication::processEvents();
    delete alive.data();
}

// Qt goes on after the tree's show and hide (to its children, the window around it), whether the
// window or the tree is shown or hidden: nothing calls out inside those events, with the pointer's
// band selection pending (its end reaches the state handler) and rows of their own heights (the hot
// row read again measures them); the band's end is still told, once, after Qt is done.
TEST(LazyTreeHandlerRoads, TheShowAndHideOfTheTreeCallNothingOut) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    struct Road {
        const char* name;
        std::function<void(QWidget& window, TLazyStringTree* tree, bool show)> go;
    };
    const Road roads[] = {
        {"the window", [](QWidget& window, TLazyStringTree*, bool show) { window.setVisible(show); }},
        {"the tree", [](QWidget&, TLazyStringTree* tree, bool show) { tree->setVisible(show); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QWidget window;
        window.resize(300, 240);
        auto* tree = new TLazyStringTree(&window);
        tree->setGeometry(10, 10, 260, 200);
        tree->SetRootNodeCount(3);
        tree->TreeOptions().SetSelectionOptions(tree->TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
        tree->TreeOptions().SetMiscOptions(tree->TreeOptions().MiscOptions() + TLTMiscOption::toVariableNodeHeight);
        window.show();
        QApplication::processEvents();
        int bandsEnded = 0;
        tree->OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates Leave) {
            if (Leave.Contains(TLazyTreeState::tsDrawSelPending)) ++bandsEnded;
        };
        // A press below the rows starts the band; its release never comes.
        const QPoint below(20, 180);
        QMouseEvent press(QEvent::MouseButtonPress, below, tree->viewport()->mapToGlobal(below), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &press);
        ASSERT_TRUE(tree->TreeStates().Contains(TLazyTreeState::tsDrawSelPending));
        const plat::injection::TCallOutsInside inShow(tree, QEvent::Show);
        const plat::injection::TCallOutsInside inHide(tree, QEvent::Hide);
        road.go(window, tree, false);
        QApplication::processEvents();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        EXPECT_EQ(bandsEnded, 1) << "the band's end was not told once";
        road.go(window, tree, true);
        QApplication::processEvents();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        EXPECT_EQ(inHide.Count(), 0) << "called out in the hide at " << inHide.First();
        EXPECT_EQ(inShow.Count(), 0) << "called out in the show at " << inShow.First();
        tree->OnStateChange = nullptr;
    }
#endif
}

// Qt sends the tree its change events from inside its own code: a font, a style, the enabled state
// or the reading direction set on the tree or its window reaches it from a walk over the window's
// widgets, which goes on to the tree's siblings and parents after the tree's event, and an activation
// change goes down the window's widgets. Nothing calls out inside those events, with a band selection
// pending (its end reaches the state handler) and a handler on the state; what they set going still
// comes once Qt is done.
TEST(LazyTreeHandlerRoads, TheChangeEventsOfTheTreeCallNothingOut) {
#if !CONF_CALLOUT_INJECTION
    GTEST_SKIP() << "call outs are counted in the test build only";
#else
    struct Seen {
        int bandsEnded = 0, themesEntered = 0;
    };
    struct Road {
        const char* name;
        QEvent::Type type;
        std::function<void(QWidget& window, TLazyStringTree* tree)> go;
        std::function<void(TLazyStringTree* tree, const Seen& seen)> came;
        bool ownWindow = false;  // Qt tells a window's activation change to the window only
    };
    static QCommonStyle style;
    QFont big(QStringLiteral("Sans"));
    big.setPixelSize(23);
    plat::TFont bigFont;
    bigFont.AssignQFont(big);
    const auto fontCame = [&](TLazyStringTree* tree, const Seen&) {
        EXPECT_EQ(tree->Font().Height(), bigFont.Height()) << "the tree's font did not follow";
    };
    const auto bandEnded = [](TLazyStringTree*, const Seen& seen) {
        EXPECT_EQ(seen.bandsEnded, 1) << "the band's end was not told once";
    };
    const Road roads[] = {
        {"the tree's font", QEvent::FontChange, [&](QWidget&, TLazyStringTree* tree) { tree->setFont(big); }, fontCame},
        {"the window's font", QEvent::FontChange, [&](QWidget& window, TLazyStringTree*) { window.setFont(big); },
         fontCame},
        {"the tree's style", QEvent::StyleChange, [](QWidget&, TLazyStringTree* tree) { tree->setStyle(&style); },
         [](TLazyStringTree* tree, const Seen& seen) {
             EXPECT_EQ(seen.themesEntered, 1) << "the themes' state was not told once";
             EXPECT_TRUE(tree->TreeStates().Contains(TLazyTreeState::tsUseThemes));
         }},
        {"the tree disabled", QEvent::EnabledChange, [](QWidget&, TLazyStringTree* tree) { tree->setEnabled(false); },
         bandEnded},
        {"the window disabled", QEvent::EnabledChange, [](QWidget& window, TLazyStringTree*) { window.setEnabled(false); },
         bandEnded},
        {"another window activated", QEvent::ActivationChange,
         [](QWidget&, TLazyStringTree*) {
             static QWidget* other = [] {
                 auto* w = new QWidget;
                 w->resize(100, 100);
                 return w;
             }();
             other->show();
             other->activateWindow();
             ASSERT_TRUE(testing_support::waitForWindowActive(other));
             other->hide();
         },
         bandEnded, true},
        {"the window's reading direction", QEvent::LayoutDirectionChange,
         [](QWidget& window, TLazyStringTree*) { window.setLayoutDirection(Qt::RightToLeft); },
         [](TLazyStringTree* tree, const Seen&) {
             std::vector<int> positions;
             for (int i = 0; i < 3; ++i) positions.push_back(int(tree->Header().Columns()[i].Position()));
             EXPECT_EQ(positions, (std::vector<int>{2, 1, 0})) << "the columns did not take the reading order";
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        QWidget window;
        window.resize(300, 240);
        auto* tree = new TLazyStringTree(road.ownWindow ? nullptr : &window);
        const std::unique_ptr<TLazyStringTree> ownTree(road.ownWindow ? tree : nullptr);
        tree->setGeometry(10, 10, 260, 200);
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(50);
        tree->TreeOptions().SetAutoOptions(tree->TreeOptions().AutoOptions() + TLTAutoOption::toAutoBidiColumnOrdering);
        tree->SetRootNodeCount(3);
        tree->TreeOptions().SetSelectionOptions(tree->TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
        QWidget* shown = road.ownWindow ? static_cast<QWidget*>(tree) : &window;
        shown->show();
        shown->activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(shown));
        ASSERT_TRUE(tree->DoStateChange({}, {TLazyTreeState::tsUseThemes}));
        Seen seen;
        tree->OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates Enter, TLazyTreeStates Leave) {
            if (Leave.Contains(TLazyTreeState::tsDrawSelPending)) ++seen.bandsEnded;
            if (Enter.Contains(TLazyTreeState::tsUseThemes)) ++seen.themesEntered;
        };
        // A press below the rows starts the band; its release never comes.
        const QPoint below(20, 180);
        QMouseEvent press(QEvent::MouseButtonPress, below, tree->viewport()->mapToGlobal(below), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &press);
        ASSERT_TRUE(tree->TreeStates().Contains(TLazyTreeState::tsDrawSelPending));
        const plat::injection::TCallOutsInside inside(tree, road.type);
        road.go(window, tree);
        QApplication::processEvents();
        EXPECT_TRUE(plat::focusNotices::TellWaiting());
        EXPECT_EQ(inside.Count(), 0) << "called out in the change event at " << inside.First();
        road.came(tree, seen);
        tree->OnStateChange = nullptr;
    }
#endif
}

// A handler reached from the tree's change event may free the window whose widgets Qt is walking: the
// window goes once Qt is done with it, and nothing of it is touched after.
TEST(LazyTreeHandlerRoads, AStateHandlerThatFreesTheWindowAsItIsDisabledLeavesQtNothingFreed) {
    auto* window = new QWidget;
    const QPointer<QWidget> alive(window);
    window->resize(300, 240);
    auto* tree = new TLazyStringTree(window);
    tree->setGeometry(10, 10, 260, 200);
    tree->SetRootNodeCount(3);
    tree->TreeOptions().SetSelectionOptions(tree->TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
    // Widgets after the tree that Qt's walk reaches once the tree's event has returned.
    for (int i = 0; i < 3; ++i) new QWidget(window);
    window->show();
    QApplication::processEvents();
    const QPoint below(20, 180);
    QMouseEvent press(QEvent::MouseButtonPress, below, tree->viewport()->mapToGlobal(below), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &press);
    ASSERT_TRUE(tree->TreeStates().Contains(TLazyTreeState::tsDrawSelPending));
    int frees = 0;
    tree->OnStateChange = [&](TLazyTreeCore*, TLazyTreeStates, TLazyTreeStates Leave) {
        if (!Leave.Contains(TLazyTreeState::tsDrawSelPending) || frees++) return;
        delete alive.data();
    };
    window->setEnabled(false);
    QApplication::processEvents();
    EXPECT_TRUE(plat::focusNotices::TellWaiting());
    EXPECT_EQ(frees, 1);
    EXPECT_TRUE(alive.isNull());
    delete alive.data();
}
