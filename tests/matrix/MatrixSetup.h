/*
 * Fills a control with test content and records in Built what can be done to it later. setupBuilt
 * picks the steps at compile time, from the members or base classes of the type, and stores calls
 * for later use: named roads that act on the control, and freeInHand, which takes away rows or
 * nodes a handler may be working on. For the grid, exGridSetup adds the roads, and they send their
 * input through GridInput. Cell editors come from a grid instead: InOwner's make calls openInGrid,
 * which builds the grid, opens the editor and adds freeControl. Handlers may destroy objects at
 * nearly any step, so QPointers are tested again between calls.
 */
#pragma once
// What a built control of the matrix is given before the drive: rows and cells for a grid, nodes and
// columns for a tree, and the components it borrows (an undo component, menus), each found by the
// members the class has, so one setup serves every class.
#include <QMenu>
#include <QString>
#include <QStringList>

#include <type_traits>

#include "platform/StringGrid.h"
#include "tests/matrix/HandlerMatrix.h"

#ifdef MATRIX_TREE
#include "tests/matrix/MatrixSetupTree.h"
#endif

#ifdef MATRIX_DROPDOWN
#include "tests/matrix/MatrixSetupDropDown.h"
#endif

#ifdef MATRIX_EXGRID
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>

#include <stdexcept>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMouseEvent>

#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "grid/ExGridEditBtns.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridPickers.h"
#include "tests/matrix/MatrixSetupDropDown.h"
#endif

namespace matrix {

#ifdef MATRIX_EXGRID
// A user's input at a place of the grid: each event sent once the one before left the grid standing.
class GridInput {
public:
    explicit GridInput(QWidget* g) : grid_(g) {}

    // A QAbstractScrollArea gets its mouse input on its viewport, so events go there and points
    // count from the viewport's corner. Once the grid is destroyed both casts see null and the
    // result is null, which mouse() takes as the sign to send nothing.
    QWidget* target() const {
        if (auto* a = qobject_cast<QAbstractScrollArea*>(grid_.data())) return a->viewport();
        return grid_.data();
    }
    // Sends one event and remembers the pressed button for the moves that follow. The target is
    // looked up on each call, so a sequence such as a drag quietly stops when a handler destroys
    // the grid halfway.
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        QWidget* t = target();
        if (!t) return;
        // Qt reports the buttons still down after the event: a press includes its own button, a
        // release no longer does, and a move reports what is held. In a left drag that gives Left
        // at the press, Left at both moves and none at the release. A move sent without a press,
        // as for hovering, reports none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                          ? Qt::MouseButtons(type == QEvent::MouseMove ? held_ : Qt::NoButton)
                                          : Qt::MouseButtons(b);
        if (type == QEvent::MouseButtonPress) held_ = b;
        if (type == QEvent::MouseButtonRelease) held_ = Qt::NoButton;
        QMouseEvent ev(type, p, t->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : b, held, Qt::NoModifier);
        QApplication::sendEvent(t, &ev);
        // Work the handlers posted is delivered before the next input, so the following event
        // meets the state a user would meet.
        QApplication::sendPostedEvents();
    }
    void click(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, p, b);
        mouse(QEvent::MouseButtonRelease, p, b);
    }
    // The halfway move makes the grid see a drag under way before the pointer reaches its goal.
    // From x 100 to x 120 the moves come at 110 and 120, then the release at 120.
    void drag(QPoint from, QPoint to) {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, (from + to) / 2);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
    }
    // A key goes where the focus is (an editor the grid opened), else to the grid.
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        if (!grid_) return;
        QWidget* t = QApplication::focusWidget();
        // Focus elsewhere in the application is ignored, so the key can't land in an unrelated
        // widget. isAncestorOf counts children within the same window, so a focused widget in a
        // separate pop-up window also counts as outside, and the key goes to the grid.
        if (!t || (t != grid_ && !grid_->isAncestorOf(t))) t = grid_.data();
        // The press can destroy its receiver, for instance an editor that closes on Return. The
        // release goes to the same widget as the press, even if the focus has moved, and is
        // dropped when that widget is gone.
        QPointer<QWidget> keep(t);
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(t, &press);
        if (!keep) return;
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(t, &release);
        QApplication::sendPostedEvents();
    }

private:
    QPointer<QWidget> grid_;
    // Lives as long as the GridInput, so a press and the moves that belong to it must go through
    // the same object; a new one starts with no button held.
    Qt::MouseButton held_ = Qt::NoButton;
};

// A grid as the application fills it: cells with a check box, radio buttons, a button, a link and a
// node, editing and moving on; and the application's calls that reach the handlers no user event does
// (sorting, filtering, grouping, the clipboard, files, printing, rows and columns moved or hidden).
template <typename C>
void exGridSetup(C* g, Built& b) {
    // The options are added to those the grid already has. The roads below that edit, size and
    // move rows and columns depend on them.
    g->SetOptions(g->Options()
                      .include(plat::goEditing)
                      .include(plat::goRowMoving)
                      .include(plat::goColMoving)
                      .include(plat::goRowSizing)
                      .include(plat::goColSizing));
    // The places given here are repeated in the roads that click them: check box at column 1, row
    // 1, radio buttons at 2, 2, button at 3, 4, link at 2, 3 and node in row 5. Move one and its
    // road clicks an ordinary cell without any error.
    g->AddCheckBox(1, 1, false, false);
    g->AddRadio(2, 2, 0, 0, {QStringLiteral("a"), QStringLiteral("b")});
    g->AddButton(3, 4, 20, 16, QStringLiteral("B"), haLeft, vaTop);
    g->SetURLShow(true);
    g->SetCells(2, 3, QStringLiteral("<a href=\"http://x\">link</a>"));
    g->SetCells(4, 3, QStringLiteral("http://example.org"));
    g->AddNode(5, 2);
    g->SortSettings().SetShow(true);

    // Each call takes the grid afresh and stops once the grid is gone: only the grid's own steps may
    // be caught using a freed grid.
    using Call = void (*)(C*);
    // The reference to b is used just while the roads are being added. The stored function keeps a
    // plain function pointer, so the lambdas given to road must capture nothing, and nothing in
    // them can outlive this call. A null object makes the road do nothing.
    auto road = [&b](const char* name, Call call) {
        b.roads.push_back({name, [call](QObject* o) {
                               if (o) call(static_cast<C*>(o));
                           }});
    };
    // The user's roads to the cells the setup gave parts: each input is sent to the grid afresh.
    auto at = [](C* g, int col, int row, int dx, int dy) {
        const plat::TRect r = g->CellRect(col, row);
        return QPoint(dx >= 0 ? r.Left + dx : r.Right + dx, dy >= 0 ? r.Top + dy : r.Bottom + dy);
    };
    (void)at;
    road("click the check box", [](C* g) {
        const plat::TRect r = g->CellRect(1, 1);
        GridInput(g).click(r.toQRect().center());
    });
    road("click the radio button", [](C* g) {
        const plat::TRect r = g->CellRect(2, 2);
        GridInput(g).click(QPoint(r.Left + 7, (r.Top + r.Bottom) / 2));
    });
    road("click the cell button", [](C* g) {
        const plat::TRect r = g->CellRect(3, 4);
        GridInput in(g);
        // The button was added 20 wide and 16 high at the left and top of the cell, so an offset
        // of 8, 6 lies within it, while the centre of a wide cell could miss it.
        in.click(QPoint(r.Left + 8, r.Top + 6));
    });
    road("hover and click the link", [](C* g) {
        const plat::TRect r = g->CellRect(2, 3);
        GridInput in(g);
        const QPoint p(r.Left + 8, (r.Top + r.Bottom) / 2);
        // The pointer comes over the link before the click and afterwards goes 30 pixels past the
        // cell's right and bottom edges, so both entering and leaving are exercised.
        in.mouse(QEvent::MouseMove, p);
        in.click(p);
        in.mouse(QEvent::MouseMove, QPoint(r.Right + 30, r.Bottom + 30));
    });
    road("click the node", [](C* g) {
        const plat::TRect r = g->CellRect(0, 5);
        GridInput(g).click(QPoint(r.Left + 6, (r.Top + r.Bottom) / 2));
    });
    road("click a column header", [](C* g) {
        const plat::TRect r = g->CellRect(2, 0);
        GridInput(g).click(r.toQRect().center());
    });
    road("size a column and a row", [](C* g) {
        QPointer<C> keep(g);
        const plat::TRect c = g->CellRect(1, 0);
        GridInput in(g);
        // The drag starts one pixel inside the header's right border, where sizing is grabbed, and
        // ends 20 past it, a change of 21 pixels. The row is then dragged by 13 in the same way,
        // and its rectangle is measured only after the grid is known to have survived.
        in.drag(QPoint(c.Right - 1, (c.Top + c.Bottom) / 2), QPoint(c.Right + 20, (c.Top + c.Bottom) / 2));
        if (!keep) return;
        const plat::TRect r = g->CellRect(0, 2);
        in.drag(QPoint((r.Left + r.Right) / 2, r.Bottom - 1), QPoint((r.Left + r.Right) / 2, r.Bottom + 12));
    });
    road("move a column and a row", [](C* g) {
        QPointer<C> keep(g);
        // Both rectangles are measured before the drag, since the move changes what lies where.
        // The drag runs from centre to centre, away from the borders used for sizing.
        const plat::TRect c = g->CellRect(1, 0), c2 = g->CellRect(3, 0);
        GridInput in(g);
        in.drag(c.toQRect().center(), c2.toQRect().center());
        if (!keep) return;
        const plat::TRect r = g->CellRect(0, 2), r2 = g->CellRect(0, 4);
        in.drag(r.toQRect().center(), r2.toQRect().center());
    });
    road("type into a cell and leave it", [](C* g) {
        QPointer<C> keep(g);
        GridInput in(g);
        in.click(g->CellRect(1, 3).toQRect().center());
        if (keep) in.key(Qt::Key_F2);
        if (keep) in.key(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        if (keep) in.key(Qt::Key_Return);
        if (keep) in.key(Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
        if (keep) in.key(Qt::Key_Down);
        if (keep) in.key(Qt::Key_Escape);
    });
    road("clipboard and row keys", [](C* g) {
        QPointer<C> keep(g);
        GridInput in(g);
        g->Navigation().SetAllowClipboardShortCuts(true);
        g->setFocus();
        // Only the first entry names std::pair: the list's element type is deduced from it and the
        // braces after it are converted. The keys run in this order, so copy and cut come before
        // paste.
        for (auto [k, m] : {std::pair{Qt::Key_C, Qt::ControlModifier}, {Qt::Key_X, Qt::ControlModifier},
                            {Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::NoModifier},
                            {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_A, Qt::ControlModifier}}) {
            if (!keep) return;
            in.key(k, m);
        }
        if (!keep) return;
        // The insert and delete keys may have changed the number of rows, so the last row is
        // worked out afresh. Down is then pressed with no row below.
        g->SetRow(g->RowCount() - 1);
        if (keep) in.key(Qt::Key_Down);
    });
    road("sort", [](C* g) { g->SortByColumn(1); });
    road("sort descending", [](C* g) { g->Sort(2, sdDescending); });
    road("copy", [](C* g) { g->CopyToClipBoard(); });
    road("cut", [](C* g) { g->CutToClipboard(); });
    road("paste", [](C* g) { g->PasteFromClipboard(); });
    road("filter", [](C* g) {
        // The entry is completed before the filter is switched on. setupBuilt fills column 1 with
        // texts from 1,0 to 1,7, which begin with 1 like the condition.
        TFilterData& f = g->Filter().Add();
        f.Column = 1;
        f.Condition = QStringLiteral("1*");
        QPointer<C> keep(g);
        g->SetFilterActive(true);
        if (keep) g->SetFilterActive(false);
    });
    road("group", [](C* g) {
        QPointer<C> keep(g);
        g->Group(3);
        if (keep) g->UnGroup();
    });
    road("column sum", [](C* g) { g->ColumnSum(1, 1, g->RowCount() - 1); });
    road("custom aggregates of a column and of its groups", [](C* g) {
        QPointer<C> keep(g);
        (void)g->ColumnCustomCalc(1, 1, g->RowCount() - 1);
        // The first calculation covers the column from row 1 to the last row; grouping must come
        // before GroupCustomCalc so that there are groups to calculate.
        if (keep) g->Group(3);
        if (keep) g->GroupCustomCalc(1);
        if (keep) g->UnGroup();
    });
    road("footer", [](C* g) {
        QPointer<C> keep(g);
        g->SetFixedFooters(1);
        if (keep) g->FloatingFooter().SetVisible(true);
        if (keep) (void)g->CalcFooter(1);
    });
    road("search footer", [](C* g) { g->SearchFooter().SetVisible(true); });
    road("find", [](C* g) { g->FindFirst(QStringLiteral("1"), {}); });
    road("rows", [](C* g) {
        QPointer<C> keep(g);
        g->InsertRows(2, 1);
        if (keep) g->RemoveRows(2, 1);
        if (keep) g->MoveRow(2, 3);
        if (keep) g->MoveColumn(1, 2);
        if (keep) g->SwapRows(1, 2);
    });
    road("hide", [](C* g) {
        QPointer<C> keep(g);
        g->HideColumn(2);
        if (keep) g->HideRow(3);
        if (keep) g->UnHideColumn(2);
        if (keep) g->UnHideRow(3);
    });
    road("size", [](C* g) {
        QPointer<C> keep(g);
        g->AutoSizeColumns(false, 4);
        if (keep) g->AutoSizeRows(false, 2);
    });
    road("nodes", [](C* g) {
        QPointer<C> keep(g);
        g->ContractAll();
        if (keep) g->ExpandAll();
    });
    road("edit", [](C* g) {
        QPointer<C> keep(g);
        g->setFocus();
        if (keep) g->ShowInplaceEdit();
    });
    road("editors of other kinds on a cell", [](C* g) {
        QPointer<C> keep(g);
        GridInput in(g);
        // Items for the combo editors' lists.
        g->ClearComboString();
        for (const char* item : {"11", "12", "13"}) g->AddComboString(QString::fromLatin1(item));
        // Each kind goes through the same keys: F2 to open, Alt+Down for a list, Down to move in
        // it, Return to accept and Escape to leave what is still open. Keys go to the focused
        // editor when there is one. The normal editor is set again at the end, so the last kind
        // doesn't stay on the grid.
        for (TEditorType kind : {edComboList, edComboEdit, edDateEdit, edSpinEdit, edEditBtn}) {
            if (!keep) return;
            g->SetDefaultEditor(kind);
            in.click(g->CellRect(2, 4).toQRect().center());
            if (keep) in.key(Qt::Key_F2);
            if (keep) in.key(Qt::Key_Down, Qt::AltModifier);
            if (keep) in.key(Qt::Key_Down);
            if (keep) in.key(Qt::Key_Return);
            if (keep) in.key(Qt::Key_Escape);
        }
        if (keep) g->SetDefaultEditor(edNormal);
    });
    road("rows added and inserted by keys", [](C* g) {
        QPointer<C> keep(g);
        g->Navigation().SetAllowInsertRow(true);
        g->Navigation().SetAppendOnArrowDown(true);
        g->setFocus();
        // Down adds a row only from the last one, so the focus is put there first; with 8 rows
        // that is row 7.
        g->FocusCell(1, g->RowCount() - 1);
        GridInput in(g);
        if (keep) in.key(Qt::Key_Down);
        if (keep) in.key(Qt::Key_Insert);
    });
    road("balloon and scroll hint", [](C* g) {
        QPointer<C> keep(g);
        g->Balloon().SetEnable(true);
        if (!keep) return;
        g->SetScrollHints(shBoth);
        GridInput in(g);
        const QPoint p = g->CellRect(2, 2).toQRect().center();
        in.mouse(QEvent::MouseMove, p);
        // Qt sends a tool tip event after the pointer has rested for a while. Sending it directly
        // avoids the wait, and the target is looked up again because the move before it may have
        // destroyed the grid.
        if (QWidget* t = keep ? in.target() : nullptr) {
            QHelpEvent ev(QEvent::ToolTip, p, t->mapToGlobal(p));
            QApplication::sendEvent(t, &ev);
        }
        if (!keep) return;
        QScrollBar* bar = g->verticalScrollBar();
        // With the slider marked as down, QAbstractSlider treats a new value as a drag: it emits
        // sliderPressed, then sliderMoved along with valueChanged, and sliderReleased at the end.
        // If the bar is already at its maximum, setValue emits nothing.
        bar->setSliderDown(true);
        if (keep) bar->setValue(bar->maximum());
        if (keep) bar->setSliderDown(false);
    });
    road("print", [](C* g) {
        // The pages are drawn into memory, with no printer involved. The canvas is declared after
        // the image it paints on and so is destroyed before it.
        QImage img(400, 560, QImage::Format_RGB32);
        plat::TCanvas cv(&img);
        g->PrintPreview(cv, plat::TRect(0, 0, 400, 560));
    });
    road("files", [](C* g) {
        // The directory and its files are removed when the road ends. Each load reads what the
        // save just before it wrote, so the pairs must stay in order; HTML and XML are only
        // written.
        QTemporaryDir dir;
        QPointer<C> keep(g);
        const QString text = dir.filePath(QStringLiteral("g.txt")), csv = dir.filePath(QStringLiteral("g.csv")),
                      bin = dir.filePath(QStringLiteral("g.bin"));
        g->SaveToFile(text, true);
        if (keep) g->LoadFromFile(text);
        if (keep) g->SaveToCSV(csv, true);
        if (keep) g->LoadFromCSV(csv, 0);
        if (keep) g->SaveToBinFile(bin);
        if (keep) g->LoadFromBinFile(bin);
        if (keep) g->SaveToHTML(dir.filePath(QStringLiteral("g.html")), false, true);
        if (keep) g->SaveToXML(dir.filePath(QStringLiteral("g.xml")), QStringLiteral("list"), QStringLiteral("record"), nullptr, true);
    });
}
#endif

#ifdef MATRIX_EXGRID
// A cell editor as the grid makes it: an edited grid on the window, shown, its cells of the editor's
// kind, the editor opened on a cell by F2. The application holds the grid: freeing the control frees
// the grid, and the rows in hand are the grid's.
template <typename C, typename Editor>
C* openInGrid(QWidget* window, Built& b, TEditorType kind, Editor editor) {
    auto* g = new TExStringGrid(window);
    g->setGeometry(10, 10, 320, 220);
    g->SetColCount(4);
    g->SetRowCount(6);
    g->SetDefaultColWidth(90);
    g->SetOptions(g->Options().include(plat::goEditing));
    // Each text is ten times the row plus the column, so the cell opened below, column 1 of row 2,
    // holds 21. Row 0 and column 0 stay unfilled.
    for (int r = 1; r < 6; ++r)
        for (int c = 1; c < 4; ++c) g->SetCells(c, r, QString::number(r * 10 + c));
    // The kind is captured by value because the grid calls this handler long after openInGrid has
    // returned. Column 0 keeps the editor type the grid proposes.
    g->OnGetEditorType = [kind](QObject*, int ACol, int, TEditorType& E) {
        if (ACol >= 1) E = kind;
    };
    // The grid hands its drop-down editors the pop-up's bars, each with a button.
    g->ControlLook().DropDownHeader().SetVisible(true);
    g->ControlLook().DropDownHeader().Buttons().Add().SetCaption(QStringLiteral("H"));
    g->ControlLook().DropDownFooter().SetVisible(true);
    g->ControlLook().DropDownFooter().Buttons().Add().SetCaption(QStringLiteral("F"));
    // A widget gets the keyboard focus only in an active window, so the window is shown, activated
    // and its events handled before setFocus and F2.
    window->show();
    QApplication::setActiveWindow(window);
    QApplication::processEvents();
    QPointer<TExStringGrid> grid(g);
    g->FocusCell(1, 2);
    g->setFocus();
    GridInput(g).key(Qt::Key_F2);
    // The accessor is asked only after F2, and not at all if a handler destroyed the grid. A
    // missing editor throws, so the setup can't go on with a null control.
    C* e = grid ? editor(g) : nullptr;
    if (!e) throw std::runtime_error("the grid did not open its editor");
    b.placed = true;
    if constexpr (std::is_base_of_v<dropdowns::TExCustomDropDown, C>)
        b.roads.push_back({"the editor opened again, cut and paste from its context menu", [grid](QObject* o) {
                               // The drive has ended the edit: the user opens it again on a cell.
                               // The editor is watched: a handler run by the focus or the key may free it.
                               const QPointer<C> e(static_cast<C*>(o));
                               if (!e || !grid) return;
                               // FixedRows() is the index of the first row below the fixed ones.
                               // It stays valid after freeInHand, which leaves FixedRows() + 1
                               // rows: with one fixed row, rows 0 and 1 remain and row 1 is
                               // focused.
                               grid->FocusCell(1, grid->FixedRows());
                               if (grid) grid->setFocus();
                               if (grid) GridInput(grid).key(Qt::Key_F2);
                               QApplication::sendPostedEvents();
                               if (grid && e && e->isVisible()) contextMenuCutAndPaste(e.data());
                           }});
    if constexpr (std::is_base_of_v<dropdowns::TExCustomDropDown, C>)
        b.roads.push_back({"the editor opened again, its pop-up's bar buttons clicked", [grid](QObject* o) {
                               const QPointer<C> e(static_cast<C*>(o));
                               if (!e || !grid) return;
                               grid->FocusCell(1, grid->FixedRows());
                               if (grid) grid->setFocus();
                               if (grid) GridInput(grid).key(Qt::Key_F2);
                               QApplication::sendPostedEvents();
                               if (!grid || !e || !e->isVisible()) return;
                               e->ShowDropDown();
                               QApplication::sendPostedEvents();
                               if (!e || !e->DropDownForm()) return;
                               // The buttons are gathered before the first click, because a click
                               // may close the pop-up and destroy them. Watched pointers turn null
                               // in that case instead of dangling.
                               QList<QPointer<QWidget>> buttons;
                               // The bar's buttons declare no meta-object of their own: told apart by their type.
                               for (QWidget* w : e->DropDownForm()->template findChildren<QWidget*>())
                                   if (dynamic_cast<dropdowns::TExButton*>(w)) buttons << w;
                               for (const QPointer<QWidget>& button : buttons) {
                                   if (!e) return;
                                   DropDownInput::clicks(button);
                               }
                           }});
    // An edit with a button: the editor opened again and its button clicked (a unit edit's opens the
    // menu of units, the second is chosen).
    if constexpr (std::is_base_of_v<ctl::TSgEditBtn, C>)
        b.roads.push_back({"the editor opened again, its button clicked", [grid](QObject* o) {
                               const QPointer<C> e(static_cast<C*>(o));
                               if (!e || !grid) return;
                               if constexpr (std::is_base_of_v<ctl::TSgUnitEditBtn, C>)
                                   e->SetUnits({QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("m")});
                               grid->FocusCell(1, grid->FixedRows());
                               if (grid) grid->setFocus();
                               if (grid) GridInput(grid).key(Qt::Key_F2);
                               QApplication::sendPostedEvents();
                               if (!grid || !e || !e->isVisible() || !e->Button()) return;
                               // The button is watched because its click is sent later, from
                               // inside chooseInMenu. Index 1 counts from zero, so among the units
                               // set above it means cm.
                               const QPointer<QWidget> button(e->Button()->Button());
                               (void)chooseInMenu(1, [&] {
                                   if (button) GridInput(button).click(button->rect().center());
                               });
                           }});
    // The QPointer is copied into the function, so a second call, or one after the window has
    // destroyed its child grid, deletes null and does nothing.
    b.freeControl = [grid] { delete grid.data(); };
    b.freeInHand = [grid](QObject*, const HandlerArgs&) {
        if (grid) grid->SetRowCount(grid->FixedRows() + 1);
    };
    return e;
}

// Specialises InOwner for one editor class, so that it is made by openInGrid. The accessor is a
// member name, which can't be passed as an argument, so the macro wraps it in a lambda. A
// specialisation must be declared before InOwner is first used with that class.
#define MATRIX_IN_GRID(C, Kind, Accessor)                                                          \
    template <>                                                                                    \
    struct InOwner<C> {                                                                            \
        static constexpr bool value = true;                                                        \
        static C* make(QWidget* window, Built& b) {                                                \
            return openInGrid<C>(window, b, Kind, [](TExStringGrid* g) { return g->Accessor(); }); \
        }                                                                                          \
    };
// The three entries of a line must belong together: the accessor has to return the editor that the
// kind opens, as a pointer convertible to the class named first.
MATRIX_IN_GRID(TGridSpin, edSpinEdit, SpinEdit)
MATRIX_IN_GRID(TGridCombo, edComboList, EditCombo)
MATRIX_IN_GRID(TGridEditBtn, edEditBtn, EditBtn)
MATRIX_IN_GRID(TGridUnitEditBtn, edUnitEditBtn, UnitEditBtn)
MATRIX_IN_GRID(TGridDatePicker, edDateEdit, DatePicker)
MATRIX_IN_GRID(TGridDateTimePicker, edDateTimeEdit, DateTimePicker)
MATRIX_IN_GRID(TGridTrackbarDropDown, edTrackbarDropDown, TrackbarDropDown)
MATRIX_IN_GRID(TGridMemoDropDown, edMemoDropDown, MemoDropDown)
MATRIX_IN_GRID(TGridCalculatorDropDown, edCalculatorDropDown, CalculatorDropDown)
MATRIX_IN_GRID(TGridTimepickerDropDown, edTimePickerDropDown, TimePickerDropDown)
MATRIX_IN_GRID(TGridDetailPickerDropDown, edDetailDropDown, DetailPickerDropDown)
MATRIX_IN_GRID(TGridGridDropDown, edGridDropDown, GridDropDown)
MATRIX_IN_GRID(TGridExGridDropDown, edExGridDropDown, ExGridDropDown)
MATRIX_IN_GRID(TGridColorDropDown, edColorPickerDropDown, ColorPickerDropDown)
MATRIX_IN_GRID(TGridImageDropDown, edImagePickerDropDown, ImagePickerDropDown)
#undef MATRIX_IN_GRID
#endif

template <typename C>
void setupBuilt(C* c, Built& b) {
    // The requires expression is checked by the compiler and never run: a class lacking one of
    // these members skips the block. Cells are numbered column first, so column 2 of row 3 reads
    // 2,3.
    if constexpr (requires { c->SetColCount(5); c->SetRowCount(8); c->SetCells(1, 1, QString()); c->FixedRows(); }) {
        c->SetColCount(5);
        c->SetRowCount(8);
        for (int r = 0; r < 8; ++r)
            for (int col = 0; col < 5; ++col) c->SetCells(col, r, QStringLiteral("%1,%2").arg(col).arg(r));
        b.freeInHand = [](QObject* o, const HandlerArgs&) {
            auto* g = static_cast<C*>(o);
            // The rows and columns in hand go: only the fixed ones and one more stay.
            g->SetRowCount(g->FixedRows() + 1);
            g->SetColCount(g->FixedCols() + 1);
        };
    }
    // A grid the user may edit: the editor's text and mask handlers fire as it opens and takes a key.
    if constexpr (requires { c->SetOptions(c->Options().include(plat::goEditing)); })
        c->SetOptions(c->Options().include(plat::goEditing));
    // Items to choose: an empty combo box opens no list.
    if constexpr (requires { c->SetItems(QStringList()); })
        c->SetItems({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    if constexpr (requires { c->SetUndoRedo(nullptr); c->UndoRedo(); }) {
        using Undo = std::remove_pointer_t<decltype(c->UndoRedo())>;
        // The type is taken from what the getter points to, so each class gets the undo component
        // it expects without being named here.
        auto* u = new Undo;
        c->SetUndoRedo(u);
        b.borrowed.emplace_back(u);
    }
    // The cast makes the test precise: a bare nullptr would also fit a setter that takes a pointer
    // to something else. A class that has a pop-up menu setter as well gets a second menu of its
    // own.
    if constexpr (requires { c->SetDropDownMenu(static_cast<QMenu*>(nullptr)); }) {
        auto* m = new QMenu;
        m->addAction(QStringLiteral("One"));
        c->SetDropDownMenu(m);
        b.borrowed.emplace_back(m);
    }
    if constexpr (requires { c->SetPopupMenu(static_cast<QMenu*>(nullptr)); }) {
        auto* m = new QMenu;
        m->addAction(QStringLiteral("One"));
        c->SetPopupMenu(m);
        b.borrowed.emplace_back(m);
    }
#ifdef MATRIX_EXGRID
    // Must follow the sizing and filling above: the parts go into cells as far as column 4 and row
    // 5, and their texts would otherwise be overwritten.
    if constexpr (std::is_base_of_v<TExStringGrid, C>) exGridSetup(c, b);
#endif
#ifdef MATRIX_TREE
    if constexpr (std::is_base_of_v<TLazyTreeCore, C>) {
        if constexpr (std::is_base_of_v<TBaseLazyTree, C>) {
            for (int i = 0; i < 3; ++i) c->Header().Columns().Add()->SetText(QStringLiteral("Column %1").arg(i));
            c->Header().SetOptions(c->Header().Options() + TLTHeaderOption::hoVisible);
        }
        c->SetRootNodeCount(6);
        // Six top nodes with two children each make 18 nodes. The walk goes from sibling to
        // sibling, so the children added on the way are not visited.
        for (PLazyNode n = c->GetFirst(); n; n = c->GetNextSibling(n)) c->SetChildCount(n, 2);
        // Gives freeInHand a node to delete when a handler's arguments carry none.
        c->SetFocusedNode(c->GetFirst());
        b.freeInHand = [](QObject* o, const HandlerArgs& args) {
            auto* t = static_cast<C*>(o);
            if (args.nodes.empty()) {
                if (PLazyNode f = t->FocusedNode()) t->DeleteNode(f);
                return;
            }
            // The node in hand, then its parent when it has one.
            auto* n = static_cast<PLazyNode>(args.nodes.front());
            if (!n) return;
            // The parent is read first because the node can't be touched after DeleteNode. The
            // tree is watched as well, since handlers run by the deletion may destroy it. A parent
            // equal to RootNode() is left alone, so for a top node just that node goes.
            PLazyNode parent = n->Parent;
            const QPointer<QObject> tree(o);
            t->DeleteNode(n);
            if (tree && parent && parent != t->RootNode()) t->DeleteNode(parent);
        };
        if constexpr (std::is_base_of_v<TBaseLazyTree, C>) treeSetup(c, b);
    }
    if constexpr (std::is_base_of_v<TLTHeaderPopupMenu, C>) headerMenuSetup(c, b);
#endif
#ifdef MATRIX_DROPDOWN
    // Called without a test of the type, so with MATRIX_DROPDOWN defined dropDownSetup has to
    // compile for each class given to setupBuilt.
    dropDownSetup(c, b);
#endif
    if constexpr (std::is_base_of_v<QObject, C>) controlsSetup(c, b);
}

}  // namespace matrix
