// A string tree with three header columns: cells painted per column (a centred text too wide for
// its cell is shortened from the left), Tab between cells, the hit column with auto span, and the
// horizontal range taken from the columns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <memory>

#include "tests/support/EventWait.h"
#include "treeview/LazyTrees.h"

using enum TLTColumnOption;
using enum TLTHeaderOption;
using namespace plat;

namespace {

struct ColumnStringTree {
    TLazyStringTree tree;
    std::map<std::pair<uint32_t, int>, QString> texts;
    ColumnStringTree() {
        tree.show();
        tree.resize(300 + tree.width() - tree.viewport()->width(), 200 + tree.height() - tree.viewport()->height());
        auto& columns = tree.Header().Columns();
        for (int i = 0; i < 3; ++i) columns.Add()->SetWidth(100);
        tree.Header().SetOptions(tree.Header().Options() + hoVisible);
        tree.OnGetText = [this](TCustomLazyStringTree*, PLazyNode node, TColumnIndex column, TVSTTextType,
                                QString& text) {
            const auto it = texts.find({node->Index, column});
            text = it != texts.end() ? it->second : QStringLiteral("r%1c%2").arg(node->Index).arg(column);
        };
        tree.SetRootNodeCount(3);
        QApplication::processEvents();
    }
    TLazyTreeColumns& Columns() { return tree.Header().Columns(); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&tree, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(&tree, &release);
    }
};

}  // namespace

TEST(LazyTreeColumnCells, CentredTextTooWideIsShortenedFromTheLeft) {
    ColumnStringTree t;
    t.Columns()[1].SetAlignment(TAlignment::taCenter);
    t.texts[{0, 1}] = QStringLiteral("a centred text far too wide for its cell");
    t.texts[{1, 1}] = QStringLiteral("ok");
    std::map<std::pair<uint32_t, int>, QString> drawn;
    t.tree.OnDrawText = [&](TCustomLazyStringTree*, TCanvas*, PLazyNode node, TColumnIndex column,
                            const QString& text, const plat::TRect&, bool&) { drawn[{node->Index, column}] = text; };
    const QImage shot = t.tree.viewport()->grab().toImage();
    EXPECT_TRUE(drawn[std::make_pair(0u, 1)].endsWith(QStringLiteral("...")));
    EXPECT_EQ(drawn[std::make_pair(1u, 1)], QStringLiteral("ok"));
    EXPECT_EQ(drawn[std::make_pair(0u, 2)], QStringLiteral("r0c2"));
    // The first ink of the shortened text lies at the cell's left, that of the short one centred.
    auto firstInk = [&](int row) {
        const int y0 = row * int(t.tree.DefaultNodeHeight());
        const QRgb background = shot.pixel(150, y0 + 1);
        for (int x = 101; x < 199; ++x)
            for (int y = y0 + 2; y < y0 + int(t.tree.DefaultNodeHeight()) - 2; ++y)
                if (shot.pixel(x, y) != background) return x;
        return -1;
    };
    EXPECT_LT(firstInk(0), 100 + 12);
    EXPECT_GT(firstInk(1), 100 + 30);
}

TEST(LazyTreeColumnCells, TabWalksTheCellsAskingTheHandler) {
    ColumnStringTree t;
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() +
                                             TLTSelectionOption::toExtendedFocus);
    t.tree.WantTabs = true;
    PLazyNode first = t.tree.GetFirst();
    t.tree.SetFocusedNodeAndColumn(first, 0);
    std::vector<TColumnIndex> asked;
    t.tree.OnFocusChanging = [&](TLazyTreeCore*, PLazyNode, PLazyNode, TColumnIndex, TColumnIndex column,
                                 bool& allowed) {
        asked.push_back(column);
        allowed = column != 1;  // the middle column refuses the focus
    };
    t.Key(Qt::Key_Tab);
    EXPECT_EQ(t.tree.FocusedNode(), first);
    EXPECT_EQ(t.tree.FocusedColumn(), 2);
    t.Key(Qt::Key_Tab);  // end of the row: the next row's first cell
    EXPECT_EQ(t.tree.FocusedNode(), t.tree.GetNext(first));
    EXPECT_EQ(t.tree.FocusedColumn(), 0);
    t.Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(t.tree.FocusedNode(), first);
    EXPECT_EQ(t.tree.FocusedColumn(), 2);
    EXPECT_NE(std::find(asked.begin(), asked.end(), 1), asked.end());
}

TEST(LazyTreeColumnCells, HitColumnAndAutoSpan) {
    ColumnStringTree t;
    t.texts[{1, 1}] = QString();  // an empty cell in the second row
    const int rowH = int(t.tree.DefaultNodeHeight());
    THitInfo hit;
    EXPECT_TRUE(t.tree.GetHitTestInfoAt(150, 2, true, hit));
    EXPECT_EQ(hit.HitColumn, 1);
    EXPECT_TRUE(hit.HitPositions.Contains(THitPosition::hiOnItem));
    EXPECT_TRUE(t.tree.GetHitTestInfoAt(150, rowH + 2, true, hit));
    EXPECT_EQ(hit.HitColumn, 1);
    // With auto span the empty cell belongs to the text spilling over from the left.
    t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() + TLTAutoOption::toAutoSpanColumns);
    EXPECT_TRUE(t.tree.GetHitTestInfoAt(150, rowH + 2, true, hit));
    EXPECT_EQ(hit.HitColumn, 0);
    EXPECT_TRUE(hit.HitPositions.Contains(THitPosition::hiOnItemRight));
    // Outside every column.
    t.Columns()[2].SetOptions(t.Columns()[2].Options() - coVisible);
    EXPECT_TRUE(t.tree.GetHitTestInfoAt(250, 2, true, hit));
    EXPECT_EQ(hit.HitColumn, InvalidColumn);
    EXPECT_TRUE(hit.HitPositions.Contains(THitPosition::hiNowhere));
}

// Under auto span an empty cell goes to the text on its left; a row whose cells are all empty (a
// string row without texts, any row of a draw tree that does not answer emptiness) has no text to go
// to: it is still a row, hit in its first column, and a click on it selects it and ticks its box.
TEST(LazyTreeColumnCells, RowOfEmptyCellsIsHitInItsFirstColumnUnderAutoSpan) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TBaseLazyTree>()> make;
    };
    const Case cases[] = {
        {"string row without texts",
         [] {
             auto t = std::make_unique<TLazyStringTree>();
             t->OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& s) {
                 s = n->Index == 1 ? QString() : QStringLiteral("text");
             };
             return std::unique_ptr<TBaseLazyTree>(std::move(t));
         }},
        {"draw tree", [] { return std::unique_ptr<TBaseLazyTree>(std::make_unique<TLazyDrawTree>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TBaseLazyTree> tree = c.make();
        tree->show();
        tree->resize(300 + tree->width() - tree->viewport()->width(), 200 + tree->height() - tree->viewport()->height());
        for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(100);
        tree->Header().SetOptions(tree->Header().Options() + hoVisible);
        auto& options = tree->TreeOptions();
        options.SetAutoOptions(options.AutoOptions() + TLTAutoOption::toAutoSpanColumns);
        options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toCheckSupport);
        tree->SetRootNodeCount(3);
        PLazyNode row = tree->GetNextSibling(tree->GetFirst());
        tree->SetCheckType(row, TCheckType::ctCheckBox);
        QApplication::processEvents();
        const int y = int(tree->DefaultNodeHeight()) + 2;
        for (int x : {30, 150, 250}) {
            THitInfo hit;
            ASSERT_TRUE(tree->GetHitTestInfoAt(x, y, true, hit));
            EXPECT_EQ(hit.HitNode, row) << x;
            EXPECT_EQ(hit.HitColumn, 0) << x;
            EXPECT_TRUE(hit.HitPositions.Contains(THitPosition::hiOnItem)) << x;
            EXPECT_FALSE(hit.HitPositions.Contains(THitPosition::hiNowhere)) << x;
        }
        auto click = [&](QPoint p) {
            QMouseEvent down(QEvent::MouseButtonPress, p, tree->viewport()->mapToGlobal(p), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &down);
            QMouseEvent up(QEvent::MouseButtonRelease, p, tree->viewport()->mapToGlobal(p), Qt::LeftButton,
                           Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &up);
        };
        int box = -1;
        for (int x = 0; x < 100 && box < 0; ++x) {
            THitInfo hit;
            ASSERT_TRUE(tree->GetHitTestInfoAt(x, y, true, hit));
            if (hit.HitPositions.Contains(THitPosition::hiOnItemCheckbox)) box = x;
        }
        ASSERT_GE(box, 0) << "no check box on the row";
        click(QPoint(box, y));
        EXPECT_EQ(row->CheckState, TCheckState::csCheckedNormal);
        tree->TreeOptions().SetSelectionOptions(tree->TreeOptions().SelectionOptions() +
                                                TLTSelectionOption::toFullRowSelect);
        click(QPoint(150, y));
        EXPECT_EQ(tree->FocusedNode(), row);
        EXPECT_TRUE(tree->Selected(row));
    }
}

TEST(LazyTreeColumnCells, RangeFollowsTheColumns) {
    ColumnStringTree t;
    EXPECT_EQ(t.tree.RangeX(), 300);
    t.Columns()[0].SetWidth(250);
    EXPECT_EQ(t.tree.RangeX(), t.Columns().TotalWidth());
    EXPECT_EQ(t.tree.RangeX(), 450);
    // Ctrl+Right scrolls by the average column.
    t.Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(t.tree.OffsetX(), -t.Columns().GetScrollWidth());
}

TEST(LazyTreeColumnCells, ClickOnACellFocusesItsColumnAndReportsIt) {
    ColumnStringTree t;
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() +
                                             TLTSelectionOption::toExtendedFocus);
    std::vector<TColumnIndex> clicks;
    t.tree.OnColumnClick = [&](TBaseLazyTree*, TColumnIndex c, Qt::KeyboardModifiers) { clicks.push_back(c); };
    auto click = [&](QPoint p) {
        QMouseEvent down(QEvent::MouseButtonPress, p, t.tree.viewport()->mapToGlobal(p), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, p, t.tree.viewport()->mapToGlobal(p), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(t.tree.viewport(), &up);
    };
    click(QPoint(212, 5));  // on the text of the third cell
    EXPECT_EQ(t.tree.FocusedNode(), t.tree.GetFirst());
    EXPECT_EQ(t.tree.FocusedColumn(), 2);
    EXPECT_EQ(t.Columns().ClickIndex(), 2);
    // A column that refuses the focus keeps it where it was.
    t.Columns()[1].SetOptions(t.Columns()[1].Options() - coAllowFocus);
    click(QPoint(112, 5));
    EXPECT_EQ(t.tree.FocusedColumn(), 2);
    EXPECT_EQ(clicks, (std::vector<TColumnIndex>{2, 1}));
}

TEST(LazyTreeColumnCells, ColumnColoursAndTheFixedColumnThatDoesNotScroll) {
    ColumnStringTree t;
    t.Columns().Add()->SetWidth(100);
    const plat::TColor colours[] = {plat::clRed, plat::clLime, plat::clBlue, plat::clYellow};
    for (int i = 0; i < 4; ++i) t.Columns()[i].SetColor(colours[i]);
    t.Columns()[0].SetOptions(t.Columns()[0].Options() + coFixed);
    t.tree.SetOffsetX(-50);
    ASSERT_EQ(t.tree.OffsetX(), -50);
    const QImage shot = t.tree.viewport()->grab().toImage();
    const int y = 3 * int(t.tree.DefaultNodeHeight()) - 2;  // the last row, below its text
    auto at = [&](int x) { return plat::FromQRgb(shot.pixel(x, y)); };
    EXPECT_EQ(at(2), plat::ColorToRGB(plat::clRed));
    EXPECT_EQ(at(98), plat::ColorToRGB(plat::clRed));     // fixed: not scrolled away
    EXPECT_EQ(at(140), plat::ColorToRGB(plat::clLime));   // tree x 190
    EXPECT_EQ(at(160), plat::ColorToRGB(plat::clBlue));   // tree x 210
    EXPECT_EQ(at(299), plat::ColorToRGB(plat::clYellow)); // tree x 349
}

TEST(LazyTreeColumnCells, OnlyEditableColumnsAreEdited) {
    ColumnStringTree t;
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + TLTMiscOption::toEditable);
    PLazyNode first = t.tree.GetFirst();
    t.Columns()[1].SetOptions(t.Columns()[1].Options() - coEditable);
    EXPECT_TRUE(t.tree.CanEdit(first, 0));
    EXPECT_FALSE(t.tree.CanEdit(first, 1));
    t.tree.OnEditing = [](TBaseLazyTree*, PLazyNode, TColumnIndex, bool& allowed) { allowed = true; };
    EXPECT_TRUE(t.tree.CanEdit(first, 1));  // the handler may allow it
    t.tree.OnEditing = nullptr;
    // With grid extensions the editor of a left-aligned cell reaches to the cell's right edge.
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + TLTMiscOption::toGridExtensions);
    t.tree.SetFocusedNodeAndColumn(first, 2);
    ASSERT_TRUE(t.tree.EditNode(first, 2));
    QApplication::processEvents();
    const plat::TRect bounds = t.tree.GetDisplayRect(first, 2, true);
    EXPECT_GE(bounds.Left, 200);
    EXPECT_LT(bounds.Left, 230);
    t.tree.CancelEditNode();
}

TEST(ColumnTreePicture, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save a picture of a tree with columns";
    ColumnStringTree t;
    t.tree.setWindowTitle(QStringLiteral("Columns"));
    const char* captions[] = {"Device", "Value", "Unit"};
    for (int i = 0; i < 3; ++i) t.Columns()[i].SetText(QString::fromLatin1(captions[i]));
    t.Columns()[1].SetAlignment(TAlignment::taCenter);
    t.Columns()[1].SetCaptionAlignment(TAlignment::taCenter);
    t.texts[{0, 1}] = QStringLiteral("a centred text far too wide for its cell");
    t.tree.Header().SetSortColumn(1);
    t.tree.TreeOptions().SetPaintOptions(t.tree.TreeOptions().PaintOptions() + TLTPaintOption::toShowVertGridLines +
                                         TLTPaintOption::toShowHorzGridLines);
    t.tree.resize(360, 160);
    t.tree.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&t.tree));
    QApplication::processEvents();
    t.tree.HeaderBar()->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/column-header.png"));
    t.tree.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/column-tree.png"));
}

TEST(LazyTreeColumnCells, MovingAColumnRepaintsTheRows) {
    ColumnStringTree t;
    std::vector<std::pair<TColumnIndex, int>> drawn;
    t.tree.OnDrawText = [&](TCustomLazyStringTree*, TCanvas*, PLazyNode node, TColumnIndex column, const QString&,
                            const plat::TRect& r, bool&) {
        if (node->Index == 0) drawn.emplace_back(column, r.Left);
    };
    QApplication::processEvents();
    drawn.clear();
    t.Columns()[2].SetPosition(0);
    QApplication::processEvents();  // only the repaint the move asked for paints the rows
    ASSERT_FALSE(drawn.empty());
    const auto unit = std::find_if(drawn.begin(), drawn.end(), [](auto& d) { return d.first == 2; });
    ASSERT_NE(unit, drawn.end());
    EXPECT_LT(unit->second, 100);  // the moved column's text now starts in the first cell
}

// The hit test asks the program about the node under the point (empty cells, images, its text) and
// hands that node on: a handler may not delete it meanwhile.
TEST(LazyTreeColumnCells, HitTestHandlersCannotDeleteTheHitNode) {
    enum class Handler { CellIsEmpty, ImageIndex, Text };
    for (const Handler handler : {Handler::CellIsEmpty, Handler::ImageIndex, Handler::Text}) {
        SCOPED_TRACE(int(handler));
        ColumnStringTree t;
        TImageList images(16, 16);
        images.Add(TBitmap(16, 16, pf32bit));
        t.tree.SetImages(&images);
        t.tree.TreeOptions().SetAutoOptions(t.tree.TreeOptions().AutoOptions() + TLTAutoOption::toAutoSpanColumns);
        bool armed = false;
        auto deleteHit = [&](PLazyNode n) {
            if (!armed) return;
            armed = false;
            t.tree.DeleteNode(n);
        };
        const auto getText = t.tree.OnGetText;
        switch (handler) {
            case Handler::CellIsEmpty:
                t.texts[{0, 1}] = QString();  // only an empty text asks the handler
                t.tree.OnGetCellIsEmpty = [&](TBaseLazyTree*, PLazyNode n, TColumnIndex, bool&) { deleteHit(n); };
                break;
            case Handler::ImageIndex:
                t.tree.OnGetImageIndex = [&](TBaseLazyTree*, PLazyNode n, TLTImageKind, TColumnIndex, bool&, int& i) {
                    i = 0;
                    deleteHit(n);
                };
                break;
            case Handler::Text:
                t.tree.OnGetText = [&, getText](TCustomLazyStringTree* s, PLazyNode n, TColumnIndex c,
                                                TVSTTextType type, QString& text) {
                    getText(s, n, c, type, text);
                    deleteHit(n);
                };
                break;
        }
        THitInfo hit;
        armed = true;
        EXPECT_THROW((void)t.tree.GetHitTestInfoAt(150, 2, true, hit), ELazyTreeAssertion);
        EXPECT_FALSE(armed);
        EXPECT_EQ(t.tree.RootNodeCount(), 3u);
        // The hit test still answers afterwards.
        EXPECT_TRUE(t.tree.GetHitTestInfoAt(150, 2, true, hit));
        EXPECT_EQ(hit.HitNode, t.tree.GetFirst());
        EXPECT_TRUE(hit.HitPositions.Contains(THitPosition::hiOnItem));
    }
}

// A node focused by a key or by code in a tree with columns takes a focused column: the main column,
// or when selecting finds the focused column hidden, a visible one. The focused column stayed -1 (no
// column), so F2 edited "column -1" of a tree with columns and stored the text there.
TEST(LazyTreeColumnCells, AFocusedNodeHasAFocusedColumn) {
    ColumnStringTree t;
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + TLTMiscOption::toEditable);
    t.tree.setFocus();
    ASSERT_EQ(t.tree.FocusedColumn(), NoColumn);
    t.Key(Qt::Key_Down);
    ASSERT_EQ(t.tree.FocusedNode(), t.tree.GetFirst());
    EXPECT_EQ(t.tree.FocusedColumn(), 0);
    std::vector<TColumnIndex> stored;
    t.tree.OnNewText = [&](TCustomLazyStringTree*, PLazyNode, TColumnIndex c, const QString&) { stored.push_back(c); };
    t.Key(Qt::Key_F2);
    ASSERT_TRUE(t.tree.IsEditing());
    auto* editor = static_cast<TStringEditLink*>(t.tree.EditLink().get())->Edit();
    QTest::keyClicks(editor, "Z");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(stored, std::vector<TColumnIndex>{0});
    t.tree.OnNewText = nullptr;
    // Selecting a node moves a focused column that was hidden to the main column, or to the first
    // visible column that may take the focus when the main one is hidden too.
    t.tree.SetFocusedColumn(2);
    t.Columns()[2].SetOptions(t.Columns()[2].Options() - coVisible);
    t.tree.ClearSelection();
    t.tree.SetSelected(t.tree.GetFirst(), true);
    EXPECT_EQ(t.tree.FocusedColumn(), 0);
    t.Columns()[2].SetOptions(t.Columns()[2].Options() + coVisible);
    t.tree.SetFocusedColumn(1);
    t.Columns()[1].SetOptions(t.Columns()[1].Options() - coVisible);
    t.Columns()[0].SetOptions(t.Columns()[0].Options() - coVisible);
    t.tree.ClearSelection();
    t.tree.SetSelected(t.tree.GetLast(), true);
    EXPECT_EQ(t.tree.FocusedColumn(), 2);
    // Another main column is the one a focused node takes.
    ColumnStringTree u;
    u.tree.TreeOptions().SetSelectionOptions(u.tree.TreeOptions().SelectionOptions() +
                                             TLTSelectionOption::toExtendedFocus);
    u.tree.Header().SetMainColumn(1);
    ASSERT_EQ(u.tree.FocusedColumn(), NoColumn);
    u.tree.SetFocusedNode(u.tree.GetLast());
    EXPECT_EQ(u.tree.FocusedColumn(), 1);
}

// Home and End go to the first and last visible column that takes the focus; with grid extensions
// the plain keys stay on the row and move only the column (Ctrl moves the node too), without them
// they move the node. Home and End always moved the node and never the column.
TEST(LazyTreeColumnCells, HomeAndEndMoveTheFocusedColumnInAGrid) {
    struct Case {
        const char* name;
        bool grid;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int node;  // index of the focused node afterwards
        TColumnIndex column;
    };
    const Case cases[] = {
        {"grid, Home", true, Qt::Key_Home, Qt::NoModifier, 1, 0},
        {"grid, End", true, Qt::Key_End, Qt::NoModifier, 1, 2},
        {"grid, Ctrl+End", true, Qt::Key_End, Qt::ControlModifier, 2, 2},
        {"grid, Ctrl+Home", true, Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {"no grid, End", false, Qt::Key_End, Qt::NoModifier, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnStringTree t;
        auto options = t.tree.TreeOptions().SelectionOptions() + TLTSelectionOption::toExtendedFocus;
        t.tree.TreeOptions().SetSelectionOptions(options);
        if (c.grid)
            t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + TLTMiscOption::toGridExtensions);
        PLazyNode middle = t.tree.GetFirst()->NextSibling;
        t.tree.SetFocusedNodeAndColumn(middle, 1);
        ASSERT_EQ(t.tree.FocusedColumn(), 1);
        t.Key(c.key, c.mods);
        ASSERT_NE(t.tree.FocusedNode(), nullptr);
        EXPECT_EQ(int(t.tree.FocusedNode()->Index), c.node);
        EXPECT_EQ(t.tree.FocusedColumn(), c.column);
    }
    // A column the focus handler refuses is passed over.
    ColumnStringTree t;
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() +
                                             TLTSelectionOption::toExtendedFocus);
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + TLTMiscOption::toGridExtensions);
    t.tree.SetFocusedNodeAndColumn(t.tree.GetFirst(), 0);
    t.tree.OnFocusChanging = [](TLazyTreeCore*, PLazyNode, PLazyNode, TColumnIndex, TColumnIndex c, bool& allowed) {
        if (c == 2) allowed = false;
    };
    t.Key(Qt::Key_End);
    EXPECT_EQ(t.tree.FocusedNode(), t.tree.GetFirst());
    EXPECT_EQ(t.tree.FocusedColumn(), 1);
    t.tree.OnFocusChanging = nullptr;
}

// With grid extensions the whole cell is the node's: a click anywhere in the focused cell of a
// selected node prepares editing, as one on its text does. Only a click on the text did.
TEST(LazyTreeColumnCells, AClickInTheFocusedCellOfAGridPreparesEditing) {
    ColumnStringTree t;
    t.tree.TreeOptions().SetSelectionOptions(t.tree.TreeOptions().SelectionOptions() +
                                             TLTSelectionOption::toExtendedFocus);
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + TLTMiscOption::toGridExtensions +
                                        TLTMiscOption::toEditable + TLTMiscOption::toEditOnClick);
    t.tree.activateWindow();
    t.tree.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(t.tree.hasFocus());
    PLazyNode first = t.tree.GetFirst();
    t.tree.SetFocusedNodeAndColumn(first, 1);
    t.tree.SetSelected(first, true);
    const plat::TRect text = t.tree.GetDisplayRect(first, 1, true);
    const QPoint beside(190, (text.Top + text.Bottom) / 2);
    ASSERT_GT(beside.x(), text.Right);
    QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, Qt::NoModifier, beside);
    EXPECT_TRUE(t.tree.TreeStates().Contains(TLazyTreeState::tsEditPending));
    t.tree.CancelEditNode();
}
