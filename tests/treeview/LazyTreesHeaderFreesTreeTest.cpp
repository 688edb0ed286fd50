// The header's handlers are the program's code: a handler that closes the tree's window (freeing the
// tree, its header and the column menu) or frees the menu ends what the header was doing: building
// the menu's entries, fitting the auto-size column, a click on the header. Nothing freed is touched
// again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <functional>
#include <vector>

#include "treeview/LTHeaderPopup.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesStream.h"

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

struct HeaderMouseStep {
    QEvent::Type type;
    QPoint at;
    Qt::MouseButton button;  // NoButton: a move with no button held
};

struct HeaderMouseFreeCase {
    const char* name;
    TLTHeaderOptions options;  // added to a visible header
    std::vector<HeaderMouseStep> steps;
    std::function<void(TLTHeader&, std::function<void()>)> arm;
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

// The header asks the program whether an edge may be dragged, and tells it of a column or the header
// dragged or resized, from inside a press or a move on the header. A handler that closes the tree's
// window there ends the press or the move: nothing of the freed tree or its header strip is read after.
TEST(LazyTreeHeaderFreesTree, AHandlerThatFreesTheTreeEndsThePressOrTheMoveOnTheHeader) {
    // The three columns are 100 wide: x 99 is the first one's right border; the strip is 20 high,
    // so y 19 is the header's bottom edge.
    const QPoint border(99, 5), bottom(150, 19), middle(50, 5);
    const auto press = [](QPoint at) { return HeaderMouseStep{QEvent::MouseButtonPress, at, Qt::LeftButton}; };
    const auto drag = [](QPoint at) { return HeaderMouseStep{QEvent::MouseMove, at, Qt::LeftButton}; };
    const auto hover = [](QPoint at) { return HeaderMouseStep{QEvent::MouseMove, at, Qt::NoButton}; };
    const auto canHeader = [](TLTHeader& h, std::function<void()> f) {
        h.OnCanSplitterResizeHeader = [f](TLTHeader*, QPoint, bool&) { f(); };
    };
    const auto canColumn = [](TLTHeader& h, std::function<void()> f) {
        h.OnCanSplitterResizeColumn = [f](TLTHeader*, QPoint, TColumnIndex, bool&) { f(); };
    };
    const HeaderMouseFreeCase cases[] = {
        {"a press on the bottom edge asks whether the header may be resized", {hoHeightResize}, {press(bottom)},
         canHeader},
        {"a press on a column border asks whether the column may be resized", {hoColumnResize}, {press(border)},
         canColumn},
        {"the cursor over the bottom edge asks whether the header may be resized", {hoHeightResize},
         {hover(bottom)}, canHeader},
        {"the cursor over a column border asks whether the column may be resized", {hoColumnResize},
         {hover(border)}, canColumn},
        {"a column border dragged: the tracking handler", {hoColumnResize}, {press(border), drag(border + QPoint(30, 0))},
         [](TLTHeader& h, std::function<void()> f) {
             h.OnColumnWidthTracking = [f](TLTHeader*, TColumnIndex, Qt::KeyboardModifiers, QPoint&, QPoint, bool&) {
                 f();
             };
         }},
        {"a column border dragged: the resize notice", {hoColumnResize}, {press(border), drag(border + QPoint(30, 0))},
         [](TLTHeader& h, std::function<void()> f) { h.OnColumnResize = [f](TLTHeader*, TColumnIndex) { f(); }; }},
        {"the bottom edge dragged: the tracking handler", {hoHeightResize}, {press(bottom), drag(bottom + QPoint(0, 8))},
         [](TLTHeader& h, std::function<void()> f) {
             h.OnHeaderHeightTracking = [f](TLTHeader*, QPoint&, Qt::KeyboardModifiers, bool&) { f(); };
         }},
        {"a column dragged by its header cell: the dragging handler", {hoDrag}, {press(middle), drag(middle + QPoint(40, 0))},
         [](TLTHeader& h, std::function<void()> f) {
             h.OnHeaderDragging = [f](TLTHeader*, TColumnIndex, bool&) { f(); };
         }},
    };
    for (const HeaderMouseFreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        QPointer<TLazyStringTree> alive(tree);
        tree->show();
        tree->resize(400, 200);
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(100);
        tree->Header().SetHeight(20);
        tree->Header().SetOptions(tree->Header().Options() + hoVisible + c.options);
        QApplication::processEvents();
        int calls = 0;
        c.arm(tree->Header(), [&] {
            if (calls++ == 0) delete alive.data();
        });
        QPointer<QWidget> bar(tree->HeaderBar());
        ASSERT_TRUE(bar);
        ASSERT_EQ(bar->height(), 20);
        for (const HeaderMouseStep& s : c.steps) {
            if (!bar) break;
            const Qt::MouseButtons buttons = s.button == Qt::NoButton ? Qt::NoButton : Qt::MouseButtons(s.button);
            QMouseEvent e(s.type, s.at, bar->mapToGlobal(s.at), s.type == QEvent::MouseMove ? Qt::NoButton : s.button,
                          buttons, Qt::NoModifier);
            QApplication::sendEvent(bar, &e);
        }
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(alive.isNull());
        delete alive.data();
    }
}

namespace {

struct ColumnsChangeCase {
    const char* name;
    QPoint at;  // the three columns are 100 wide: x 99 and 199 are borders
    Qt::MouseButton button;  // NoButton: the cursor passes over the border
    std::function<void(TLazyTreeColumns&, TColumnIndex asked)> change;  // null: the columns stay
};

}  // namespace

// The header asks the program whether a column border may be dragged, once per border the mouse is
// near. Short of freeing the tree the handler may add, remove or clear columns, or hide or resize
// one, which moves the borders while the order and number stay: the search then ends
// with no border found (nothing read of a column or position that went, no drag begun on a column
// the answer was not about); the next move asks again. With the columns left alone the drag begins.
TEST(LazyTreeHeader, ASplitterQuestionWhoseHandlerChangesTheColumnsEndsTheSearch) {
    const ColumnsChangeCase cases[] = {
        {"a press on a border, the columns left alone", QPoint(99, 5), Qt::LeftButton, nullptr},
        {"the cursor over a border, the asked column removed", QPoint(99, 5), Qt::NoButton,
         [](TLazyTreeColumns& c, TColumnIndex asked) { c.Delete(asked); }},
        {"a press on a border, the asked column removed", QPoint(99, 5), Qt::LeftButton,
         [](TLazyTreeColumns& c, TColumnIndex asked) { c.Delete(asked); }},
        {"the cursor over a border, columns added", QPoint(199, 5), Qt::NoButton,
         [](TLazyTreeColumns& c, TColumnIndex) {
             for (int i = 0; i < 40; ++i) c.Add()->SetWidth(10);
         }},
        {"a press on a border, columns added", QPoint(199, 5), Qt::LeftButton,
         [](TLazyTreeColumns& c, TColumnIndex) {
             for (int i = 0; i < 40; ++i) c.Add()->SetWidth(10);
         }},
        {"the cursor over a border, every column removed", QPoint(199, 5), Qt::NoButton,
         [](TLazyTreeColumns& c, TColumnIndex) { c.Clear(); }},
        {"a press on a border, every column removed", QPoint(199, 5), Qt::LeftButton,
         [](TLazyTreeColumns& c, TColumnIndex) { c.Clear(); }},
        // The order and number stay; the border the press was near moves or goes.
        {"a press on a border, the asked column hidden", QPoint(99, 5), Qt::LeftButton,
         [](TLazyTreeColumns& c, TColumnIndex asked) {
             c[asked].SetOptions(c[asked].Options() - TLTColumnOption::coVisible);
         }},
        {"a press on a border, the asked column narrowed", QPoint(99, 5), Qt::LeftButton,
         [](TLazyTreeColumns& c, TColumnIndex asked) { c[asked].SetWidth(20); }},
        {"a press on a border, a column left of it widened", QPoint(199, 5), Qt::LeftButton,
         [](TLazyTreeColumns& c, TColumnIndex) { c[0].SetWidth(150); }},
    };
    for (const ColumnsChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        tree->show();
        tree->resize(400, 200);
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(100);
        tree->Header().SetHeight(20);
        tree->Header().SetOptions(tree->Header().Options() + hoVisible + hoColumnResize);
        QApplication::processEvents();
        int calls = 0;
        tree->Header().OnCanSplitterResizeColumn = [&](TLTHeader* h, QPoint, TColumnIndex asked, bool& allowed) {
            allowed = true;
            if (calls++ == 0 && c.change) c.change(h->Columns(), asked);
        };
        QPointer<QWidget> bar(tree->HeaderBar());
        ASSERT_TRUE(bar);
        const QEvent::Type type = c.button == Qt::NoButton ? QEvent::MouseMove : QEvent::MouseButtonPress;
        QMouseEvent e(type, c.at, bar->mapToGlobal(c.at), c.button, c.button, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
        EXPECT_EQ(calls, 1);
        if (c.button != Qt::NoButton) {
            EXPECT_EQ(tree->Header().States().Contains(THeaderState::hsColumnWidthTrackPending), c.change == nullptr);
            QMouseEvent up(QEvent::MouseButtonRelease, c.at, bar->mapToGlobal(c.at), c.button, Qt::NoButton,
                           Qt::NoModifier);
            QApplication::sendEvent(bar, &up);
        }
        delete tree;
    }
}

// The same for the header's bottom edge: a handler asked whether it may be dragged that hides the
// header or gives it another height moves the edge away from the press, and no height drag begins.
TEST(LazyTreeHeader, AHeightQuestionWhoseHandlerMovesTheBottomEdgeBeginsNoDrag) {
    const struct {
        const char* name;
        std::function<void(TLTHeader&)> change;  // null: the header stays
    } cases[] = {
        {"the header left alone", nullptr},
        {"the header hidden", [](TLTHeader& h) { h.SetOptions(h.Options() - hoVisible); }},
        {"the header made taller", [](TLTHeader& h) { h.SetHeight(40); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        tree->show();
        tree->resize(400, 200);
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(100);
        tree->Header().SetHeight(20);
        tree->Header().SetOptions(tree->Header().Options() + hoVisible + hoHeightResize);
        QApplication::processEvents();
        int calls = 0;
        tree->Header().OnCanSplitterResizeHeader = [&](TLTHeader* h, QPoint, bool& allowed) {
            allowed = true;
            if (calls++ == 0 && c.change) c.change(*h);
        };
        QPointer<QWidget> bar(tree->HeaderBar());
        ASSERT_TRUE(bar);
        const QPoint at(150, 19);  // the header's bottom edge
        QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(tree->Header().States().Contains(THeaderState::hsHeightTrackPending), c.change == nullptr);
        QMouseEvent up(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(bar, &up);
        delete tree;
    }
}

// The main column moved: the focus follows it, and the focus handlers that hear of it may free the
// tree with its header. The header's change ends there: no repaint asked of the freed tree, no step
// of an assignment run on the freed header.
TEST(LazyTreeHeaderFreesTree, AFocusHandlerThatFreesTheTreeEndsTheMainColumnChange) {
    enum class By { Setter, Assign };
    struct Case {
        const char* name;
        bool changing;  // OnFocusChanging frees it, else OnFocusChanged
        By by;
    };
    const Case cases[] = {
        {"the focus changed, set", false, By::Setter},
        {"the focus changing, set", true, By::Setter},
        {"the focus changed, assigned from another header", false, By::Assign},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TLazyStringTree> tree = new TLazyStringTree;
        tree->resize(400, 200);
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(80);
        tree->Header().SetOptions(tree->Header().Options() + hoVisible);
        tree->SetRootNodeCount(3);
        tree->show();
        QApplication::processEvents();
        tree->SetFocusedNode(tree->GetFirst());
        ASSERT_EQ(tree->FocusedColumn(), 0);
        TLazyStringTree source;
        for (int i = 0; i < 3; ++i) source.Header().Columns().Add()->SetWidth(80);
        source.Header().SetMainColumn(2);
        int heard = 0;
        if (c.changing)
            tree->OnFocusChanging = [&](TLazyTreeCore*, PLazyNode, PLazyNode, TColumnIndex, TColumnIndex, bool&) {
                ++heard;
                delete tree.data();
            };
        else
            tree->OnFocusChanged = [&](TLazyTreeCore*, PLazyNode, TColumnIndex) {
                ++heard;
                delete tree.data();
            };
        if (c.by == By::Setter)
            tree->Header().SetMainColumn(2);
        else
            tree->Header().Assign(source.Header());
        EXPECT_TRUE(tree.isNull());
        EXPECT_EQ(heard, 1);
        delete tree.data();
    }
}

namespace {

struct LoadFreeCase {
    const char* name;
    // Sets on the loading tree the handler that frees it (through kill).
    std::function<void(TLazyStringTree&, std::function<void()>)> arm;
};

}  // namespace

// Loading a header's layout tells the tree of each change: the sort a new direction starts and the
// header font's notice run the program's handlers, which may close the tree's window. The load ends
// there without touching the freed tree or header.
TEST(LazyTreeHeaderFreesTree, AHandlerThatFreesTheTreeEndsTheHeaderLoad) {
    const LoadFreeCase cases[] = {
        {"the sort of the loaded direction compares nodes",
         [](TLazyStringTree& t, std::function<void()> kill) {
             t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + TLTAutoOption::toAutoSort);
             t.OnCompareNodes = [kill](TLazyTreeCore*, PLazyNode, PLazyNode, TColumnIndex, int&) { kill(); };
         }},
        {"the header font's notice",
         [](TLazyStringTree& t, std::function<void()> kill) { t.Header().Font().OnChange = kill; }},
    };
    // A layout of two columns sorted descending by the second, in another font.
    TLazyStringTree source;
    for (int i = 0; i < 2; ++i) source.Header().Columns().Add()->SetText(QString(QChar(u'A' + i)));
    source.Header().SetSortColumn(1);
    source.Header().SetSortDirection(TSortDirection::sdDescending);
    plat::TFont font = source.Header().Font();
    font.SetHeight(font.Height() + 3);
    source.Header().SetFont(font);
    TMemoryStream saved;
    source.Header().SaveToStream(saved);
    for (const LoadFreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* tree = new TLazyStringTree;
        QPointer<TLazyStringTree> alive(tree);
        for (int i = 0; i < 2; ++i) tree->Header().Columns().Add();
        tree->SetRootNodeCount(3);
        tree->show();
        QApplication::processEvents();
        int calls = 0;
        c.arm(*tree, [&] {
            if (calls++ == 0) delete alive.data();
        });
        TMemoryStream s(saved.Data());
        tree->Header().LoadFromStream(s);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(alive.isNull());
        delete alive.data();
    }
}

// Taking another header's layout tells the tree of each change (the sort of a new direction, the
// font's notice); a handler that frees the taking tree, or the tree of the header taken, ends the copy
// without touching either again.
TEST(LazyTreeHeaderFreesTree, AHandlerThatFreesEitherTreeEndsTheHeaderCopy) {
    const struct {
        const char* name;
        bool freeSource;
        std::function<void(TLazyStringTree&, std::function<void()>)> arm;
    } cases[] = {
        {"the sort frees the taking tree", false,
         [](TLazyStringTree& t, std::function<void()> kill) {
             t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + TLTAutoOption::toAutoSort);
             t.OnCompareNodes = [kill](TLazyTreeCore*, PLazyNode, PLazyNode, TColumnIndex, int&) { kill(); };
         }},
        {"the sort frees the source", true,
         [](TLazyStringTree& t, std::function<void()> kill) {
             t.TreeOptions().SetAutoOptions(t.TreeOptions().AutoOptions() + TLTAutoOption::toAutoSort);
             t.OnCompareNodes = [kill](TLazyTreeCore*, PLazyNode, PLazyNode, TColumnIndex, int&) { kill(); };
         }},
        {"the font's notice frees the taking tree", false,
         [](TLazyStringTree& t, std::function<void()> kill) { t.Header().Font().OnChange = kill; }},
        {"the font's notice frees the source", true,
         [](TLazyStringTree& t, std::function<void()> kill) { t.Header().Font().OnChange = kill; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* source = new TLazyStringTree;
        for (int i = 0; i < 2; ++i) source->Header().Columns().Add()->SetText(QString(QChar(u'A' + i)));
        source->Header().SetSortColumn(1);
        source->Header().SetSortDirection(TSortDirection::sdDescending);
        plat::TFont font = source->Header().Font();
        font.SetHeight(font.Height() + 3);
        source->Header().SetFont(font);
        auto* tree = new TLazyStringTree;
        for (int i = 0; i < 2; ++i) tree->Header().Columns().Add();
        tree->SetRootNodeCount(3);
        tree->show();
        QApplication::processEvents();
        QPointer<TLazyStringTree> gone(c.freeSource ? source : tree), kept(c.freeSource ? tree : source);
        int calls = 0;
        c.arm(*tree, [&] {
            if (calls++ == 0) delete gone.data();
        });
        tree->Header().Assign(source->Header());
        // A freed taking tree runs no handler again; one still standing may finish its own sort.
        if (c.freeSource)
            EXPECT_GE(calls, 1);
        else
            EXPECT_EQ(calls, 1);
        EXPECT_TRUE(gone.isNull());
        EXPECT_FALSE(kept.isNull());
        delete gone.data();
        delete kept.data();
    }
}
