// The header's handlers are the program's code: a handler that closes the tree's window (freeing the
// tree, its header and the column menu) or frees the menu ends what the header was doing: building
// the menu's entries, fitting the auto-size column, a click on the header. Nothing freed is touched
// again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <functional>

#include "treeview/LTHeaderPopup.h"
#include "treeview/LazyTrees.h"

using enum TLTHeaderOption;

namespace {

struct MenuFreeCase {
    const char* name;
    bool menuIsChildOfTree;  // the automatic menu is; a menu the program placed may not be
    bool freeTree;           // else the handler frees the menu
};

}  // namespace

TEST(LazyTreeHeaderFreesTree, AnEntryHandlerThatFreesTheTreeOrTheMenuEndsTheBuilding) {
    const MenuFreeCase cases[] = {
        {"the handler closes the tree, whose child the menu is", true, true},
        {"the handler closes the tree, the menu lives on", false, true},
        {"the handler frees the menu", false, false},
    };
    for (const MenuFreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        tree->resize(400, 200);
        for (int i = 0; i < 4; ++i) tree->Header().Columns().Add()->SetText(QString(QChar(u'A' + i)));
        auto* menu = new TLTHeaderPopupMenu(c.menuIsChildOfTree ? tree : nullptr);
        menu->SetPopupComponent(tree);
        QPointer<TLazyStringTree> treeAlive(tree);
        QPointer<TLTHeaderPopupMenu> menuAlive(menu);
        int asked = 0;
        menu->OnAddHeaderPopupItem = [&](TBaseLazyTree*, TColumnIndex, TAddPopupItemType&) {
            ++asked;
            if (asked != 2) return;
            if (c.freeTree)
                delete treeAlive.data();
            else
                delete menuAlive.data();
        };
        menu->BuildEntries();
        // Nothing is asked about the columns of a tree that is gone, or for a menu that is gone.
        EXPECT_EQ(asked, 2);
        delete menuAlive.data();
        delete treeAlive.data();
    }
}

namespace {

struct ResizeCase {
    const char* name;
    bool autoResize;
    bool springs;  // two columns that stretch with the window
    int by;        // 0: the user resizes the window, 1: a width write
};

}  // namespace

TEST(LazyTreeHeaderFreesTree, AResizeHandlerThatFreesTheTreeEndsTheChange) {
    const ResizeCase cases[] = {
        {"window resized, the auto-size column fills it", true, false, 0},
        {"width write with the auto-size column", true, false, 1},
        {"window resized, the spring columns stretch", false, true, 0},
        {"window narrowed, the spring columns shrink", false, true, 2},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        QPointer<TLazyStringTree> alive(tree);
        tree->resize(400, 200);
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(60);
        auto options = tree->Header().Options() + hoVisible;
        if (c.autoResize) options += hoAutoResize;
        if (c.springs) {
            options += hoAutoSpring;
            for (int i : {0, 2}) {
                TLazyTreeColumn& column = tree->Header().Columns()[i];
                column.SetOptions(column.Options() + TLTColumnOption::coAutoSpring);
            }
        }
        tree->Header().SetOptions(options);
        tree->show();
        QApplication::processEvents();
        int calls = 0;
        tree->Header().OnColumnResize = [&](TLTHeader*, TColumnIndex) {
            ++calls;
            delete alive.data();
        };
        if (c.by == 0 || c.by == 2) {
            tree->resize(c.by == 0 ? 500 : 300, 200);
            QApplication::processEvents();
        } else {
            tree->Header().Columns()[0].SetWidth(90);
        }
        EXPECT_TRUE(alive.isNull());
        EXPECT_GE(calls, 1);
        delete alive.data();
    }
}

namespace {

struct HeaderFreeCase {
    const char* name;
    Qt::MouseButton button;
    bool doubleClick;
    std::function<void(TLTHeader&, std::function<void()>)> arm;  // sets the handler that frees
};

void Send(QWidget* bar, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, bar->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(bar, &e);
}

}  // namespace

TEST(LazyTreeHeaderFreesTree, AHeaderHandlerThatFreesTheTreeEndsTheClick) {
    const HeaderFreeCase cases[] = {
        {"left click, OnHeaderClick", Qt::LeftButton, false,
         [](TLTHeader& h, std::function<void()> f) { h.OnHeaderClick = [f](TLTHeader*, const TLTHeaderHitInfo&) { f(); }; }},
        {"right click, OnHeaderClick", Qt::RightButton, false,
         [](TLTHeader& h, std::function<void()> f) { h.OnHeaderClick = [f](TLTHeader*, const TLTHeaderHitInfo&) { f(); }; }},
        {"middle click, OnHeaderClick", Qt::MiddleButton, false,
         [](TLTHeader& h, std::function<void()> f) { h.OnHeaderClick = [f](TLTHeader*, const TLTHeaderHitInfo&) { f(); }; }},
        {"double click, OnHeaderDblClick", Qt::LeftButton, true,
         [](TLTHeader& h, std::function<void()> f) { h.OnHeaderDblClick = [f](TLTHeader*, const TLTHeaderHitInfo&) { f(); }; }},
    };
    for (const HeaderFreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        QPointer<TLazyStringTree> alive(tree);
        tree->show();
        tree->resize(400, 200);
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(100);
        tree->Header().SetOptions(tree->Header().Options() + hoVisible + hoAutoColumnPopupMenu);
        QApplication::processEvents();
        int calls = 0;
        c.arm(tree->Header(), [&] {
            ++calls;
            delete alive.data();
        });
        QPointer<QWidget> bar(tree->HeaderBar());
        const QPoint at(150, 5);
        Send(bar, QEvent::MouseButtonPress, at, c.button);
        if (bar) Send(bar, c.doubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonRelease, at, c.button);
        if (bar && c.doubleClick) Send(bar, QEvent::MouseButtonRelease, at, c.button);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(alive.isNull());
        delete alive.data();
    }
}

// A double click on a column's right border fits the column to its texts; a handler reached on the
// way closes the tree's window.
TEST(LazyTreeHeaderFreesTree, AHandlerThatFreesTheTreeEndsTheFitOfADoubleClickedBorder) {
    const HeaderFreeCase cases[] = {
        {"OnColumnResize", Qt::LeftButton, true,
         [](TLTHeader& h, std::function<void()> f) { h.OnColumnResize = [f](TLTHeader*, TColumnIndex) { f(); }; }},
        {"OnColumnWidthDblClickResize", Qt::LeftButton, true,
         [](TLTHeader& h, std::function<void()> f) {
             h.OnColumnWidthDblClickResize = [f](TLTHeader*, TColumnIndex, Qt::KeyboardModifiers, QPoint, bool&) { f(); };
         }},
        {"OnAfterAutoFitColumn", Qt::LeftButton, true,
         [](TLTHeader& h, std::function<void()> f) { h.OnAfterAutoFitColumn = [f](TLTHeader*, TColumnIndex) { f(); }; }},
        {"OnAfterAutoFitColumns", Qt::LeftButton, true,
         [](TLTHeader& h, std::function<void()> f) { h.OnAfterAutoFitColumns = [f](TLTHeader*) { f(); }; }},
    };
    for (const HeaderFreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        QPointer<TLazyStringTree> alive(tree);
        tree->SetNodeDataSize(4);
        tree->show();
        tree->resize(400, 200);
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(100);
        tree->Header().SetOptions(tree->Header().Options() + hoVisible + hoDblClickResize);
        tree->OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString& s) {
            s = QStringLiteral("a text wider than a hundred pixels of column");
        };
        tree->SetRootNodeCount(3);
        QApplication::processEvents();
        int calls = 0;
        c.arm(tree->Header(), [&] {
            if (calls++ == 0) delete alive.data();
        });
        QPointer<QWidget> bar(tree->HeaderBar());
        const QPoint at(99, 5);  // on the first column's right border
        Send(bar, QEvent::MouseButtonPress, at, c.button);
        if (bar) Send(bar, QEvent::MouseButtonRelease, at, c.button);
        if (bar) Send(bar, QEvent::MouseButtonDblClick, at, c.button);
        if (bar) Send(bar, QEvent::MouseButtonRelease, at, c.button);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(alive.isNull());
        delete alive.data();
    }
}

namespace {

struct WidthsCase {
    const char* name;
    bool autoResize;  // the last column fills what the others leave
    std::function<void(TLazyStringTree&)> run;
};

}  // namespace

// The tree scaled sets every column's width: each width, and the auto-size column's fit after it,
// tells the resize handler, which may close the tree's window. The scaling ends there; nothing of
// the tree, its header or its columns is touched again.
TEST(LazyTreeHeaderFreesTree, AResizeHandlerThatFreesTheTreeEndsTheScaling) {
    const WidthsCase cases[] = {
        {"the tree scaled", false, [](TLazyStringTree& t) { t.ChangeScale(2, 1); }},
        {"the tree scaled, the auto-size column fitted", true, [](TLazyStringTree& t) { t.ChangeScale(2, 1); }},
    };
    for (const WidthsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        QPointer<TLazyStringTree> alive(tree);
        tree->resize(400, 200);
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(60);
        auto options = tree->Header().Options() + hoVisible;
        if (c.autoResize) {
            options += hoAutoResize;
            tree->Header().SetAutoSizeIndex(2);
        }
        tree->Header().SetOptions(options);
        tree->TreeOptions().SetAutoOptions(tree->TreeOptions().AutoOptions() + TLTAutoOption::toAutoChangeScale);
        tree->show();
        QApplication::processEvents();
        int calls = 0;
        tree->Header().OnColumnResize = [&](TLTHeader*, TColumnIndex) {
            if (calls++ == 0) delete alive.data();
        };
        c.run(*tree);
        EXPECT_TRUE(alive.isNull());
        EXPECT_EQ(calls, 1);
        delete alive.data();
    }
}
