// The header's column menu as the user meets it: a right click in the header pops it up, its entries
// are built as it shows, and an entry is chosen with the keyboard. Every handler reached on the way is
// the program's code and may close the tree's window (the tree, its header, and the automatic menu,
// a child of the tree, go with it) or free the menu: what was going on ends there, nothing freed is
// touched again (AddressSanitizer watches the run).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <functional>

#include "treeview/LTHeaderPopup.h"
#include "treeview/LazyTrees.h"

using enum TLTColumnOption;
using enum TLTHeaderOption;

namespace {

using Kill = std::function<void()>;

// A shown tree of three columns 150 wide in a 300 wide client: the last column lies past the right
// edge, so the header scrolls sideways.
TLazyStringTree* NewShownTree(TLTHeaderOptions extra) {
    auto* tree = new TLazyStringTree;
    tree->SetNodeDataSize(4);
    tree->resize(300, 200);
    for (int i = 0; i < 3; ++i) {
        TLazyTreeColumn* c = tree->Header().Columns().Add();
        c->SetText(QStringLiteral("Col %1").arg(i));
        c->SetWidth(150);
    }
    tree->Header().SetOptions(tree->Header().Options() + hoVisible + extra);
    tree->SetRootNodeCount(5);
    tree->show();
    QApplication::processEvents();
    return tree;
}

// A right click in the header: press and release, the release only while the header is there.
void RightClickHeader(TBaseLazyTree* tree, QPoint at = QPoint(70, 5)) {
    QPointer<QWidget> bar(tree->HeaderBar());
    ASSERT_FALSE(bar.isNull());
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    if (!bar) return;
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
}

QAction* EntryNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text || a->objectName() == text) return a;
    return nullptr;
}

// Chooses the entry in the shown menu as the user does with the keyboard: it becomes the active entry
// and Enter takes it.
void ChooseWithEnter(QMenu* menu, QAction* entry) {
    menu->setActiveAction(entry);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &enter);
}

struct ChooseCase {
    const char* name;
    const char* entry;  // the entry's text, or the fit entry's object name
    bool scrolledRight;  // the view shows the last column's right edge before the choice
    std::function<void(TLazyStringTree&, Kill)> arm;
};

}  // namespace

// An entry of the automatic menu is chosen; a handler it reaches closes the tree's window.
TEST(LazyTreeHeaderMenuFreesTree, ChoosingAnEntryWhoseHandlerFreesTheTreeEndsTheChoice) {
    const ChooseCase cases[] = {
        {"hide entry, OnColumnVisibilityChanged", "Col 1", false,
         [](TLazyStringTree& t, Kill k) { t.OnColumnVisibilityChanged = [k](TBaseLazyTree*, TColumnIndex, bool) { k(); }; }},
        // Hiding the last column shortens the scroll range: the view moves back and tells OnScroll.
        {"hide entry of the column in view, OnScroll", "Col 2", true,
         [](TLazyStringTree& t, Kill k) { t.OnScroll = [k](TBaseLazyTree*, int64_t, int64_t) { k(); }; }},
        {"fit entry, OnColumnResize", TLTHeaderPopupMenu::ResizeToFitItemName, false,
         [](TLazyStringTree& t, Kill k) { t.Header().OnColumnResize = [k](TLTHeader*, TColumnIndex) { k(); }; }},
        {"fit entry, OnBeforeAutoFitColumn", TLTHeaderPopupMenu::ResizeToFitItemName, false,
         [](TLazyStringTree& t, Kill k) {
             t.Header().OnBeforeAutoFitColumn = [k](TLTHeader*, TColumnIndex, TSmartAutoFitType&, bool&) { k(); };
         }},
        {"fit entry, OnAfterAutoFitColumn", TLTHeaderPopupMenu::ResizeToFitItemName, false,
         [](TLazyStringTree& t, Kill k) { t.Header().OnAfterAutoFitColumn = [k](TLTHeader*, TColumnIndex) { k(); }; }},
    };
    for (const ChooseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyStringTree* tree = NewShownTree({hoAutoColumnPopupMenu, hoDblClickResize});
        QPointer<TLazyStringTree> alive(tree);
        tree->OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex col, TVSTTextType, QString& s) {
            s = QStringLiteral("a longer text than the column is wide %1 %2").arg(n->Index).arg(col);
        };
        if (c.scrolledRight) {
            tree->SetOffsetX(-1000);
            ASSERT_LT(tree->OffsetX(), 0);
        }
        RightClickHeader(tree);
        QPointer<QMenu> menu(tree->ColumnPopupMenu());
        ASSERT_FALSE(menu.isNull());
        ASSERT_TRUE(menu->isVisible());
        QAction* entry = EntryNamed(menu, QString::fromLatin1(c.entry));
        ASSERT_NE(entry, nullptr);
        int calls = 0;
        c.arm(*tree, [&] {
            if (calls++ == 0) delete alive.data();
        });
        ChooseWithEnter(menu, entry);
        QApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(alive.isNull());
        EXPECT_TRUE(menu.isNull()) << "the automatic menu outlived its tree";
        delete alive.data();
    }
}

namespace {

struct PopupCase {
    const char* name;
    bool menuIsChildOfTree;
    bool freeTree;  // else the handler frees the menu
    // Sets the handler that frees; the menu is the application's, handed out by OnGetPopupMenu.
    std::function<void(TLazyStringTree&, TLTHeaderPopupMenu&, Kill)> arm;
};

}  // namespace

// The application hands the header its own column menu (OnGetPopupMenu): a handler reached while it
// pops up and builds its entries frees the tree or the menu.
TEST(LazyTreeHeaderMenuFreesTree, AHandlerThatFreesTheTreeOrTheMenuWhileItPopsUpEndsThePopup) {
    const auto entryHandler = [](TLazyStringTree&, TLTHeaderPopupMenu& m, Kill k) {
        m.OnAddHeaderPopupItem = [k](TBaseLazyTree*, TColumnIndex column, TAddPopupItemType&) {
            if (column == 1) k();
        };
    };
    const auto stateHandler = [](TLazyStringTree& t, TLTHeaderPopupMenu&, Kill k) {
        t.OnStateChange = [k](TLazyTreeCore*, TLazyTreeStates enter, TLazyTreeStates) {
            if (enter.Contains(TLazyTreeState::tsPopupMenuShown)) k();
        };
    };
    const auto showHandler = [](TLazyStringTree&, TLTHeaderPopupMenu& m, Kill k) {
        QObject::connect(&m, &QMenu::aboutToShow, &m, [k] { k(); });
    };
    const PopupCase cases[] = {
        {"entry handler frees the tree, whose child the menu is", true, true, entryHandler},
        {"entry handler frees the tree, the menu lives on", false, true, entryHandler},
        {"entry handler frees the menu", false, false, entryHandler},
        {"state handler frees the tree as the menu shows", false, true, stateHandler},
        {"state handler frees the tree, whose child the menu is", true, true, stateHandler},
        {"state handler frees the menu", false, false, stateHandler},
        {"the menu's about-to-show handler frees the tree", false, true, showHandler},
    };
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLazyStringTree* tree = NewShownTree({});
        auto* menu = new TLTHeaderPopupMenu(c.menuIsChildOfTree ? tree : nullptr);
        QPointer<TLazyStringTree> treeAlive(tree);
        QPointer<TLTHeaderPopupMenu> menuAlive(menu);
        tree->OnGetPopupMenu = [menu](TBaseLazyTree*, PLazyNode, TColumnIndex, QPoint, bool&, QMenu*& m) { m = menu; };
        int calls = 0;
        c.arm(*tree, *menu, [&] {
            if (calls++ != 0) return;
            if (c.freeTree)
                delete treeAlive.data();
            else
                delete menuAlive.data();
        });
        RightClickHeader(tree);
        QApplication::processEvents();
        EXPECT_EQ(calls, 1);
        if (c.freeTree) EXPECT_TRUE(treeAlive.isNull());
        if (!c.freeTree) EXPECT_TRUE(menuAlive.isNull());
        if (menuAlive) menuAlive->close();
        delete menuAlive.data();
        delete treeAlive.data();
    }
}

// The application's menu, with its own change handler: choosing an entry, the handler frees the menu
// or the tree.
TEST(LazyTreeHeaderMenuFreesTree, AChangeHandlerThatFreesTheMenuOrTheTreeEndsTheChoice) {
    for (const bool freeTree : {false, true}) {
        SCOPED_TRACE(freeTree ? "frees the tree" : "frees the menu");
        TLazyStringTree* tree = NewShownTree({});
        auto* menu = new TLTHeaderPopupMenu(nullptr);
        QPointer<TLazyStringTree> treeAlive(tree);
        QPointer<TLTHeaderPopupMenu> menuAlive(menu);
        tree->OnGetPopupMenu = [menu](TBaseLazyTree*, PLazyNode, TColumnIndex, QPoint, bool&, QMenu*& m) { m = menu; };
        int calls = 0;
        menu->OnColumnChange = [&](TBaseLazyTree*, TColumnIndex, bool) {
            if (calls++ != 0) return;
            if (freeTree)
                delete treeAlive.data();
            else
                delete menuAlive.data();
        };
        RightClickHeader(tree);
        ASSERT_TRUE(menu->isVisible());
        QAction* entry = EntryNamed(menu, QStringLiteral("Col 1"));
        ASSERT_NE(entry, nullptr);
        ChooseWithEnter(menu, entry);
        QApplication::processEvents();
        EXPECT_EQ(calls, 1);
        if (!freeTree) {
            EXPECT_TRUE(menuAlive.isNull());
            ASSERT_FALSE(treeAlive.isNull());
            EXPECT_FALSE(tree->Header().Columns()[1].Options().Contains(coVisible));
        } else {
            EXPECT_TRUE(treeAlive.isNull());
        }
        if (menuAlive) menuAlive->close();
        delete menuAlive.data();
        delete treeAlive.data();
    }
}
