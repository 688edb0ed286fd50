// Roads of the tree that only a less common use takes: a right or middle press on the header, a
// header edge dragged and let go or given up with Escape, a node's own hint, the text margin a cell
// handler asks for, Shift+Right from a parent back into the range, a drop target
// switched on, a right-to-left cell's grid line, a text handler of its own, static text measured for
// a column's fit, a font the paint handler changes, and a drag through the platform's own loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>

#include <vector>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"

using enum TLTHeaderOption;
using enum THeaderState;

namespace {

struct RoadTree {
    QWidget form;
    TLazyStringTree* tree = new TLazyStringTree(&form);
    QPoint cursor;
    explicit RoadTree(int columns = 3) {
        form.move(40, 40);
        form.resize(340, 240);
        form.show();
        tree->setGeometry(0, 0, 300 + tree->width() - tree->viewport()->width(), 200);
        for (int i = 0; i < columns; ++i) tree->Header().Columns().Add()->SetWidth(100);
        tree->Header().SetOptions(tree->Header().Options() + hoVisible);
        tree->OnGetText = [](TCustomLazyStringTree*, PLazyNode node, TColumnIndex column, TVSTTextType,
                             QString& text) { text = QStringLiteral("r%1c%2").arg(node->Index).arg(column); };
        tree->SetRootNodeCount(3);
        tree->CursorPosSource = [this] { return cursor; };
        QApplication::setActiveWindow(&form);
        QApplication::processEvents();
    }
    ~RoadTree() { QToolTip::hideText(); }
    TLTHeader& Header() { return tree->Header(); }
    PLazyNode Node(int i) {
        PLazyNode n = tree->GetFirst();
        while (n && i-- > 0) n = tree->GetNextSibling(n);
        return n;
    }
    // A mouse event on the header's strip, in its own coordinates.
    void HeaderMouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                     Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QWidget* bar = tree->HeaderBar();
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, at, bar->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, keys);
        QApplication::sendEvent(bar, &e);
    }
    void Key(int key, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, keys);
        QApplication::sendEvent(tree, &press);
        if (!tree) return;
        QKeyEvent release(QEvent::KeyRelease, key, keys);
        QApplication::sendEvent(tree, &release);
    }
    void Click(QPoint at, Qt::KeyboardModifiers keys) {
        QWidget* vp = tree->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, keys);
        QApplication::sendEvent(vp, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, keys);
        QApplication::sendEvent(vp, &release);
    }
    int RedPixels(plat::TColor red) {
        QImage image(300, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        plat::TCanvas canvas(&image);
        tree->PaintTree(canvas, plat::TRect{0, 0, 300, 100}, QPoint(0, 0),
                        {TLTInternalPaintOption::poBackground, TLTInternalPaintOption::poGridLines});
        canvas.Release();
        const QRgb want = plat::ToQColor(red).rgb();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == want;
        return n;
    }
};

}  // namespace

// A right or a middle press on the header goes to the program at once, with the button, the keys
// and the point in the header's coordinates; left presses wait for the release.
TEST(LazyTreeLesserRoads, ARightOrMiddlePressOnTheHeaderIsTold) {
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(int(button));
        RoadTree t;
        struct Heard {
            Qt::MouseButton button;
            Qt::KeyboardModifiers keys;
            int x, y;
        };
        std::vector<Heard> heard;
        t.Header().OnHeaderMouseDown = [&](TLTHeader* sender, Qt::MouseButton b, Qt::KeyboardModifiers k, int x, int y) {
            EXPECT_EQ(sender, &t.Header());
            heard.push_back({b, k, x, y});
        };
        t.HeaderMouse(QEvent::MouseButtonPress, QPoint(150, 6), button, Qt::ShiftModifier);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].button, button);
        EXPECT_EQ(heard[0].keys, Qt::ShiftModifier);
        EXPECT_EQ(heard[0].x, 150);
        EXPECT_EQ(heard[0].y, 6);
        t.HeaderMouse(QEvent::MouseButtonRelease, QPoint(150, 6), button);
    }
}

// The end of a border drag is told once, whether the mouse lets go or Escape gives it up; the
// column's drag names the column.
TEST(LazyTreeLesserRoads, TheEndOfAHeaderEdgeDragIsToldOnceOnReleaseAndOnEscape) {
    enum End { Release, Escape };
    for (bool height : {false, true})
        for (End end : {Release, Escape}) {
            SCOPED_TRACE(std::string(height ? "the header's height" : "a column's width") +
                         (end == Release ? ", let go" : ", Escape"));
            RoadTree t;
            t.Header().SetOptions(t.Header().Options() + hoHeightResize);
            const int h = t.Header().Height();
            std::vector<TColumnIndex> widthEnds;
            int heightEnds = 0;
            t.Header().OnAfterColumnWidthTracking = [&](TLTHeader*, TColumnIndex c) { widthEnds.push_back(c); };
            t.Header().OnAfterHeaderHeightTracking = [&](TLTHeader*) { ++heightEnds; };
            // The border right of the second column, or the header's bottom edge.
            const QPoint start = height ? QPoint(150, h - 1) : QPoint(200, 5);
            const QPoint step = height ? QPoint(0, 8) : QPoint(8, 0);
            t.HeaderMouse(QEvent::MouseButtonPress, start);
            t.HeaderMouse(QEvent::MouseMove, start + step);
            t.HeaderMouse(QEvent::MouseMove, start + 2 * step);
            ASSERT_TRUE(t.Header().States().Contains(height ? hsHeightTracking : hsColumnWidthTracking));
            if (end == Release)
                t.HeaderMouse(QEvent::MouseButtonRelease, start + 2 * step);
            else
                t.Key(Qt::Key_Escape);
            if (height) {
                EXPECT_EQ(heightEnds, 1);
                EXPECT_TRUE(widthEnds.empty());
            } else {
                EXPECT_EQ(heightEnds, 0);
                EXPECT_EQ(widthEnds, std::vector<TColumnIndex>{1});
            }
            EXPECT_FALSE(t.Header().States().Contains(hsHeightTracking));
            EXPECT_FALSE(t.Header().States().Contains(hsColumnWidthTracking));
        }
}

// Escape that gives up a border drag, or the focus leaving the tree during one, whose end handler
// closes the tree's window: nothing of the freed tree is read after it.
TEST(LazyTreeLesserRoads, AnEdgeDragEndHandlerThatFreesTheTreeEndsTheKeyOrTheFocusLoss) {
    for (bool byFocus : {false, true})
        for (bool height : {false, true}) {
            SCOPED_TRACE(std::string(byFocus ? "focus lost" : "Escape") + (height ? ", height" : ", width"));
            auto* t = new RoadTree;
            t->Header().SetOptions(t->Header().Options() + hoHeightResize);
            QPointer<TLazyStringTree> alive(t->tree);
            int told = 0;
            auto free = [&] {
                ++told;
                delete alive.data();
            };
            t->Header().OnAfterColumnWidthTracking = [&](TLTHeader*, TColumnIndex) { free(); };
            t->Header().OnAfterHeaderHeightTracking = [&](TLTHeader*) { free(); };
            const int h = t->Header().Height();
            const QPoint start = height ? QPoint(150, h - 1) : QPoint(200, 5);
            t->HeaderMouse(QEvent::MouseButtonPress, start);
            t->HeaderMouse(QEvent::MouseMove, start + QPoint(8, 8));
            if (byFocus) {
                QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
                QApplication::sendEvent(t->tree, &out);
                // The focus notices are told once the focus change is over.
                QApplication::processEvents();
            } else {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(t->tree, &press);
            }
            EXPECT_EQ(told, 1);
            EXPECT_TRUE(alive.isNull());
            delete t;
        }
}

// A node's own hint, and the tooltip over a clipped text, come from the hint handler, asked with the
// node and the column under the mouse.
TEST(LazyTreeLesserRoads, ANodesHintOrTooltipIsTheHandlersText) {
    for (TLTHintMode mode : {TLTHintMode::hmHint, TLTHintMode::hmTooltip}) {
        SCOPED_TRACE(int(mode));
        RoadTree t;
        // Wider than its column: the tooltip shows only over clipped text.
        t.tree->OnGetText = [](TCustomLazyStringTree*, PLazyNode node, TColumnIndex column, TVSTTextType,
                               QString& text) {
            text = QStringLiteral("a text far wider than its column r%1c%2").arg(node->Index).arg(column);
        };
        t.tree->SetShowHint(true);
        t.tree->HintMode = mode;
        t.tree->HintAnimation = THintAnimationType::hatNone;
        t.tree->SetHint(QStringLiteral("the tree's own"));
        std::vector<std::pair<PLazyNode, TColumnIndex>> asked;
        t.tree->OnGetHint = [&](TCustomLazyStringTree*, PLazyNode node, TColumnIndex column, TLTTooltipLineBreakStyle&,
                                QString& text) {
            asked.emplace_back(node, column);
            EXPECT_EQ(text, QStringLiteral("the tree's own"));
            text = QStringLiteral("node %1, column %2").arg(node->Index).arg(column);
        };
        const plat::TRect r = t.tree->GetDisplayRect(t.Node(1), 1, true);
        const QPoint at(r.Left + 2, (r.Top + r.Bottom) / 2);
        t.cursor = at;
        QHelpEvent e(QEvent::ToolTip, at, t.tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(t.tree->viewport(), &e);
        ASSERT_FALSE(asked.empty());
        for (const auto& [node, column] : asked) {
            EXPECT_EQ(node, t.Node(1));
            EXPECT_EQ(column, 1);
        }
        TLazyTreeHintWindow* w = t.tree->HintWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->HintData().HintText, QStringLiteral("node 1, column 1"));
    }
}

// The text's place with the cell's content margin asks the cell handler for that margin alone (no
// painting), and the margin it sets moves the text's rectangle; the tooltip over a cell asks the same.
TEST(LazyTreeLesserRoads, TheContentMarginOfACellComesFromTheCellHandler) {
    RoadTree t;
    PLazyNode node = t.Node(0);
    const plat::TRect plain = t.tree->GetDisplayRect(node, 1, true, true, true);
    std::vector<TLTCellPaintMode> modes;
    t.tree->OnBeforeCellPaint = [&](TBaseLazyTree*, plat::TCanvas*, PLazyNode n, TColumnIndex c, TLTCellPaintMode mode,
                                    const plat::TRect& cell, plat::TRect& content) {
        modes.push_back(mode);
        if (mode != TLTCellPaintMode::cpmGetContentMargin) return;
        EXPECT_EQ(n, node);
        EXPECT_EQ(c, 1);
        EXPECT_EQ(content, cell);
        content.Left += 7;
        content.Top += 3;
    };
    const plat::TRect margined = t.tree->GetDisplayRect(node, 1, true, true, true);
    ASSERT_EQ(modes, std::vector<TLTCellPaintMode>{TLTCellPaintMode::cpmGetContentMargin});
    EXPECT_EQ(margined.Left, plain.Left + 7);
    EXPECT_EQ(margined.Top, plain.Top + 3);
    // Without the margin asked for, the handler is not asked.
    modes.clear();
    EXPECT_EQ(t.tree->GetDisplayRect(node, 1, true, true, false), plain);
    EXPECT_TRUE(modes.empty());
    // A tooltip over the cell measures the text where the margin puts it.
    t.tree->SetShowHint(true);
    t.tree->HintMode = TLTHintMode::hmTooltip;
    t.tree->HintAnimation = THintAnimationType::hatNone;
    t.cursor = QPoint(margined.Left + 2, (margined.Top + margined.Bottom) / 2);
    TLTHintInfo info;
    info.CursorPos = t.cursor;
    (void)t.tree->CMHintShow(info);
    EXPECT_NE(std::find(modes.begin(), modes.end(), TLTCellPaintMode::cpmGetContentMargin), modes.end());
}

// Shift+Right on an expanded parent whose range began below it steps back into its children: the
// parent leaves the selection, the range from the anchor stays.
TEST(LazyTreeLesserRoads, ShiftRightFromAParentAboveTheAnchorTakesItOutOfTheRange) {
    RoadTree t(0);
    t.tree->TreeOptions().SetSelectionOptions(t.tree->TreeOptions().SelectionOptions() + TLTSelectionOption::toMultiSelect);
    PLazyNode parent = t.Node(0);
    t.tree->SetChildCount(parent, 2);
    t.tree->SetExpanded(parent, true);
    PLazyNode first = t.tree->GetFirstChild(parent);
    PLazyNode second = t.tree->GetNextSibling(first);
    t.tree->setFocus();
    t.tree->SetFocusedNode(second);
    t.tree->SetSelected(second, true);
    t.Key(Qt::Key_Up, Qt::ShiftModifier);
    t.Key(Qt::Key_Up, Qt::ShiftModifier);
    ASSERT_EQ(t.tree->FocusedNode(), parent);
    ASSERT_TRUE(t.tree->Selected(parent));
    t.Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(t.tree->FocusedNode(), first);
    EXPECT_FALSE(t.tree->Selected(parent));
    EXPECT_TRUE(t.tree->Selected(first));
    EXPECT_TRUE(t.tree->Selected(second));
}

// Taking drops is switched off and on again on a shown tree: its window takes drags again.
TEST(LazyTreeLesserRoads, DropsSwitchedBackOnReachTheWindowAgain) {
    RoadTree t;
    auto misc = t.tree->TreeOptions().MiscOptions();
    ASSERT_TRUE(misc.Contains(TLTMiscOption::toAcceptOLEDrop));
    ASSERT_TRUE(t.tree->viewport()->acceptDrops());
    t.tree->TreeOptions().SetMiscOptions(misc - TLTMiscOption::toAcceptOLEDrop);
    EXPECT_FALSE(t.tree->viewport()->acceptDrops());
    t.tree->TreeOptions().SetMiscOptions(misc);
    EXPECT_TRUE(t.tree->viewport()->acceptDrops());
}

// Right to left, an empty cell joins its neighbour: no grid line between them. A cell without text
// is empty unless the program's handler says otherwise.
TEST(LazyTreeLesserRoads, RightToLeftAnEmptyCellDrawsNoVerticalGridLine) {
    RoadTree t;
    const plat::TColor red = plat::TColor(0x0000FF);
    t.tree->Colors().SetGridLineColor(red);
    t.tree->TreeOptions().SetPaintOptions(t.tree->TreeOptions().PaintOptions() + TLTPaintOption::toShowVertGridLines -
                                          TLTPaintOption::toShowHorzGridLines);
    for (int i = 0; i < 3; ++i) t.Header().Columns()[i].SetBiDiMode(TColumnBiDiMode::bdRightToLeft);
    bool noText = false;
    t.tree->OnGetText = [&](TCustomLazyStringTree*, PLazyNode node, TColumnIndex column, TVSTTextType, QString& text) {
        text = noText && column == 1 ? QString() : QStringLiteral("r%1c%2").arg(node->Index).arg(column);
    };
    std::vector<std::pair<PLazyNode, TColumnIndex>> asked;
    bool answer = true;
    t.tree->OnGetCellIsEmpty = [&](TBaseLazyTree*, PLazyNode node, TColumnIndex column, bool& empty) {
        asked.emplace_back(node, column);
        empty = answer;
    };
    const int full = t.RedPixels(red);
    ASSERT_GT(full, 0);
    EXPECT_TRUE(asked.empty()) << "a cell with text was asked whether it is empty";
    noText = true;
    const int joined = t.RedPixels(red);
    ASSERT_FALSE(asked.empty()) << "the right-to-left cells asked nothing";
    for (const auto& [node, column] : asked) EXPECT_EQ(column, 1);
    // The middle column's dotted line (every other pixel) is gone in each of the three rows.
    EXPECT_GE(full - joined, 3 * (int(t.tree->DefaultNodeHeight()) / 2 - 1));
    answer = false;
    EXPECT_EQ(t.RedPixels(red), full) << "the handler's answer that the cell is not empty was not heard";
}

// A text handler of its own (cell and static text at once) gives the cell's text.
TEST(LazyTreeLesserRoads, TheCellTextHandlerGivesTheText) {
    RoadTree t;
    std::vector<std::pair<PLazyNode, TColumnIndex>> asked;
    t.tree->OnGetCellText = [&](TCustomLazyStringTree*, TVSTGetCellTextEventArgs& e) {
        asked.emplace_back(e.Node, e.Column);
        e.CellText = QStringLiteral("cell %1.%2").arg(e.Node->Index).arg(e.Column);
    };
    EXPECT_EQ(t.tree->Text(t.Node(2), 1), QStringLiteral("cell 2.1"));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), std::make_pair(t.Node(2), TColumnIndex(1)));
}

// A column fitted to its widest cell counts the static text, measured in the font the paint-text
// handler gives it.
TEST(LazyTreeLesserRoads, AColumnsFitCountsStaticTextInItsHandlersFont) {
    RoadTree t(1);
    t.tree->SetRootNodeCount(1);
    t.tree->StringTreeOptions().SetStringOptions(t.tree->StringTreeOptions().StringOptions() +
                                                 TLTStringOption::toShowStaticText);
    t.tree->OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType type, QString& text) {
        text = type == TVSTTextType::ttStatic ? QStringLiteral("static words") : QStringLiteral("cell");
    };
    int size = 0;
    int staticAsked = 0;
    t.tree->OnPaintText = [&](TCustomLazyStringTree*, plat::TCanvas* canvas, PLazyNode, TColumnIndex, TVSTTextType type) {
        if (type != TVSTTextType::ttStatic) return;
        ++staticAsked;
        if (size) canvas->Font().SetSize(size);
    };
    const int plain = t.tree->GetMaxColumnWidth(0);
    EXPECT_GT(staticAsked, 0);
    size = 30;
    const int large = t.tree->GetMaxColumnWidth(0);
    EXPECT_GT(large, plain + 20) << "the static text was not measured in the handler's font";
}

// A static-text handler that closes the tree's window while a column is fitted: the fit ends there.
TEST(LazyTreeLesserRoads, AStaticTextHandlerThatFreesTheTreeEndsTheColumnsFit) {
    auto* t = new RoadTree(1);
    t->tree->SetRootNodeCount(2);
    t->tree->StringTreeOptions().SetStringOptions(t->tree->StringTreeOptions().StringOptions() +
                                                  TLTStringOption::toShowStaticText);
    QPointer<TLazyStringTree> alive(t->tree);
    int staticAsked = 0;
    t->tree->OnGetText = [&](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType type, QString& text) {
        text = type == TVSTTextType::ttStatic ? QStringLiteral("static") : QStringLiteral("cell");
        if (type == TVSTTextType::ttStatic && ++staticAsked == 1) delete alive.data();
    };
    EXPECT_EQ(t->tree->GetMaxColumnWidth(0), 0);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(staticAsked, 1);
    delete t;
}

// A paint-text handler that enlarges the font: the cell's text is measured again in it, so a text that
// no longer fits is cut with an ellipsis.
TEST(LazyTreeLesserRoads, AFontChangedByThePaintHandlerIsMeasuredForTheEllipsis) {
    RoadTree t(1);
    t.Header().Columns()[0].SetWidth(80);
    t.tree->SetRootNodeCount(1);
    t.tree->OnGetText = [](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType, QString& text) {
        text = QStringLiteral("wide");
    };
    int size = 0;
    t.tree->OnPaintText = [&](TCustomLazyStringTree*, plat::TCanvas* canvas, PLazyNode, TColumnIndex, TVSTTextType) {
        if (size) canvas->Font().SetSize(size);
    };
    QStringList drawn;
    t.tree->OnDrawText = [&](TCustomLazyStringTree*, plat::TCanvas*, PLazyNode, TColumnIndex, const QString& text,
                             const plat::TRect&, bool&) { drawn.append(text); };
    (void)t.tree->viewport()->grab();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_EQ(drawn.last(), QStringLiteral("wide"));
    drawn.clear();
    size = 40;
    t.tree->viewport()->update();
    (void)t.tree->viewport()->grab();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_NE(drawn.last(), QStringLiteral("wide")) << "the larger text was drawn whole past its column";
}

// Without a loop of the program's own, a drag goes through the platform's: the drag ends, the tree
// leaves its dragging state and, nothing dropped, keeps every node.
TEST(LazyTreeLesserRoads, ADragThroughThePlatformsLoopEndsAndKeepsTheNodes) {
    RoadTree t;
    t.tree->SetDragMode(TDragMode::dmAutomatic);
        t.tree->AddToSelection(t.Node(0));
    int ends = 0;
    t.tree->OnEndDrag = [&](TBaseLazyTree*, QObject*, int, int) { ++ends; };
    t.tree->SetLastClickPos(QPoint(40, 5));
    t.tree->BeginDrag(true);
    EXPECT_FALSE(t.tree->TreeStates().Contains(tsOLEDragging));
    EXPECT_EQ(t.tree->RootNodeCount(), 3u);
    EXPECT_EQ(ends, 1);
}

// A focused column moved while a drag hovers over a node: the drop target stays the node.
TEST(LazyTreeLesserRoads, TheFocusedColumnMovedDuringADragKeepsTheDropTarget) {
    RoadTree t;
    t.tree->OnDragOver = [](TBaseLazyTree*, QObject*, plat::TShiftState, TDragState, QPoint, TDropMode, int&,
                            bool& accept) { accept = true; };
    t.tree->TreeOptions().SetSelectionOptions(t.tree->TreeOptions().SelectionOptions() +
                                              TLTSelectionOption::toExtendedFocus);
    t.tree->SetFocusedNode(t.Node(0));
    std::vector<TColumnIndex> focusTold;
    t.tree->OnFocusChanged = [&](TLazyTreeCore*, PLazyNode, TColumnIndex c) { focusTold.push_back(c); };
    bool moved = false;
    t.tree->DragDropLoop = [&](TBaseLazyTree*, int allowed, QMimeData* data) {
        QWidget* vp = t.tree->viewport();
        const plat::TRect r = t.tree->GetDisplayRect(t.Node(1), 0, true);
        const QPoint at(r.Left + 3, (r.Top + r.Bottom) / 2);
        QDragEnterEvent enter(at, Qt::DropActions(allowed), data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        QDragMoveEvent move(at, Qt::DropActions(allowed), data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        EXPECT_EQ(t.tree->DropTargetNode(), t.Node(1));
        t.tree->SetFocusedColumn(2);
        moved = true;
        EXPECT_EQ(t.tree->DropTargetNode(), t.Node(1));
        QDragLeaveEvent leave;
        QApplication::sendEvent(vp, &leave);
        return 0;
    };
    t.tree->AddToSelection(t.Node(0));
    t.tree->SetLastClickPos(QPoint(40, 5));
    t.tree->BeginDrag(true);
    ASSERT_TRUE(moved);
    EXPECT_EQ(t.tree->FocusedColumn(), 2);
    EXPECT_EQ(focusTold, std::vector<TColumnIndex>{2});
}
