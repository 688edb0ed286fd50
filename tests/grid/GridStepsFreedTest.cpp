// Steps of the grid that reach the program's handlers more than once or go on after one: the moves
// into and out of merged blocks, the wheel a window takes, the filter drop-down, the row keys, the
// combo editor and the footer, the timer's ticks, the edit link, the presses that copy the selection
// (and the release that pastes it) or flag rows, a row dragged with the move's helpers, Tab out of a
// grid flagging rows, the footer strip's paint, the balloon and the rich-text editor's growing row,
// a cell's look as it paints, a moved column's picture and the HTML export. A handler frees the
// grid, or the window that holds it, with a plain delete as its last act: the step ends there and
// touches nothing freed (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridParts.h"
#include "platform/Form.h"
#include "platform/Timer.h"
#include "tests/grid/LinkLineEdit.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <tuple>

namespace {

using Kill = std::function<void()>;
using Surface = QPointer<QWidget>;

class TestLink : public TEditLink {
public:
    using TEditLink::TEditLink;
    QPointer<LinkLineEdit> edit;
    QWidget* GetEditControl() override { return edit; }
    void CreateEditor(QWidget* AParent) override {
        if (!edit || edit->parentWidget() != AParent) edit = new LinkLineEdit(this, AParent);
    }
    QString GetEditorValue() override { return edit ? edit->text() : QString(); }
    void SetEditorValue(const QString& S) override {
        if (edit) edit->setText(S);
    }
};

// Each event goes only to a widget that is still there.
void key(const Surface& w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    if (!w) return;
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
    if (!w) return;
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(w, &release);
}
void mouse(const Surface& w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier,
           Qt::MouseButton button = Qt::LeftButton) {
    if (!w) return;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, mods);
    QApplication::sendEvent(w, &e);
}
void click(const Surface& w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier,
           Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, at, mods, button);
    mouse(w, QEvent::MouseButtonRelease, at, mods, button);
}
// The pointer comes to `at` with no button held.
void hover(const Surface& w, QPoint at) {
    if (!w) return;
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void wheelDown(const Surface& w, QPoint at) {
    if (!w) return;
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}
Surface focused() { return QApplication::focusWidget(); }
QPoint centre(TExStringGrid& g, int c, int r) { return g.CellRect(c, r).toQRect().center(); }

// Tab moves between the cells.
void tabs(TExStringGrid& g) { g.SetOptions(g.Options().include(plat::goTabs)); }

// The filter drop-down of column 1 opened by its header button.
void openFilter(TExStringGrid& g, const Surface& vp) {
    const QRect head = g.CellRect(1, 0).toQRect();
    click(vp, QPoint(head.right() - 9, head.top() + 8));
}
void pickFilterValue(TExStringGrid& g) {
    QPointer<TDropList> list(g.DropList());
    if (!list || !list->isVisible()) return;
    QCoreApplication::processEvents();
    key(Surface(list), Qt::Key_Down);
    key(Surface(list), Qt::Key_Return);
}
void filterReady(TExStringGrid& g) {
    g.SetFilterDropDownAuto(true);
    for (int r = 1; r < g.RowCount(); ++r) g.SetCells(1, r, QStringLiteral("v%1").arg(r % 3));
}

// Column 1 edits through the link.
void linkColumn(TExStringGrid& g, TestLink& link) {
    g.OnGetEditorType = [](QObject*, int ACol, int, TEditorType& E) {
        if (ACol == 1) E = edCustom;
    };
    g.SetEditLink(&link);
    g.SetCells(1, 2, QStringLiteral("old"));
    g.FocusCell(1, 2);
}
bool startLink(TExStringGrid& g, TestLink& link) {
    g.setFocus();
    QCoreApplication::processEvents();
    key(focused(), Qt::Key_F2);
    QCoreApplication::processEvents();
    return link.edit && link.edit->hasFocus();
}
// The focus goes to another control of the window.
void leaveFocus(TExStringGrid& g) {
    QPointer<QWidget> other = new QWidget(g.parentWidget());
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus();
    QCoreApplication::processEvents();
}

struct Case {
    const char* name;
    // Prepares the grid (shown, focused on (1, 1)); false when what the step needs is not there.
    std::function<bool(TExStringGrid&, plat::TForm&, TestLink&)> prepare;
    // Sets the handler that runs `kill`.
    std::function<void(TExStringGrid&, plat::TForm&, Kill)> arm;
    std::function<void(TExStringGrid&, Surface vp)> drive;
    // The handler's run that frees (1: the first the step causes).
    int at = 1;
    // The step cannot outlive its window: Qt's own focus change reads the control taking the
    // focus, which goes with the window.
    bool gridOnly = false;
};

auto selectCell() {
    return [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnSelectCell = [k](QObject*, int, int, bool&) { k(); }; };
}
auto topLeft() {
    return [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnTopLeftChanged = [k](QObject*) { k(); }; };
}
auto keyDrive(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    return [k, mods](TExStringGrid&, Surface vp) { key(vp, k, mods); };
}
// A block of spanx x spany cells from (col, row), the cursor on (fromCol, fromRow).
auto block(int col, int row, int spanx, int spany, int fromCol, int fromRow, bool withTabs = false) {
    return [=](TExStringGrid& g, plat::TForm&, TestLink&) {
        if (withTabs) tabs(g);
        g.MergeCells(col, row, spanx, spany);
        g.FocusCell(fromCol, fromRow);
        return g.Col() == fromCol && g.Row() == fromRow;
    };
}
// A page away from row `from`, in column 1, lands inside a block whose base is the row above.
bool pageIntoBlock(TExStringGrid& g, int from, bool down) {
    g.FocusCell(1, from);
    const int page = g.VisibleRowCount();
    const int target = down ? from + page : from - page;
    if (target - 1 <= g.FixedRows() || target >= g.RowCount()) return false;
    g.MergeCells(1, target - 1, 1, 2);
    return true;
}
bool windowTakesTheWheel(plat::TForm& form) {
    form.OnMouseWheel = [](auto&&...) { return true; };
    return true;
}
// One notch down over the cells.
auto wheelNotch() {
    return [](TExStringGrid& g, Surface vp) { wheelDown(vp, centre(g, 2, 2)); };
}

const Case kCases[] = {
    // ---- moves into merged blocks: the landing, then the snap to the block's base cell
    {"Up into a merged block", block(2, 2, 2, 2, 2, 4), selectCell(), keyDrive(Qt::Key_Up)},
    {"Up into a merged block, the snap frees", block(2, 2, 2, 2, 2, 4), selectCell(), keyDrive(Qt::Key_Up), 2},
    {"Left into a merged block", block(2, 2, 2, 2, 4, 3), selectCell(), keyDrive(Qt::Key_Left)},
    {"Left into a merged block, the column snap frees", block(2, 2, 2, 2, 4, 3), selectCell(),
     keyDrive(Qt::Key_Left), 2},
    {"Tab into a merged block", block(2, 2, 2, 2, 1, 3, true), selectCell(), keyDrive(Qt::Key_Tab)},
    {"Tab into a merged block, the snap frees", block(2, 2, 2, 2, 1, 3, true), selectCell(),
     keyDrive(Qt::Key_Tab), 2},
    {"Home into a merged block", block(1, 2, 2, 2, 3, 3), selectCell(), keyDrive(Qt::Key_Home)},
    {"Home into a merged block, the snap frees", block(1, 2, 2, 2, 3, 3), selectCell(), keyDrive(Qt::Key_Home), 2},
    {"End into a merged block", block(4, 2, 2, 2, 1, 3), selectCell(), keyDrive(Qt::Key_End)},
    {"End into a merged block, the snap frees", block(4, 2, 2, 2, 1, 3), selectCell(), keyDrive(Qt::Key_End), 2},
    {"PageDown into a merged block",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return pageIntoBlock(g, 3, true); }, selectCell(),
     keyDrive(Qt::Key_PageDown)},
    {"PageDown into a merged block, the snap frees",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return pageIntoBlock(g, 3, true); }, selectCell(),
     keyDrive(Qt::Key_PageDown), 2},
    {"PageDown into a merged block, the scroll frees",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return pageIntoBlock(g, 3, true); }, topLeft(),
     keyDrive(Qt::Key_PageDown)},
    {"PageUp into a merged block",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return pageIntoBlock(g, 30, false); }, selectCell(),
     keyDrive(Qt::Key_PageUp)},
    {"PageUp into a merged block, the snap frees",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return pageIntoBlock(g, 30, false); }, selectCell(),
     keyDrive(Qt::Key_PageUp), 2},
    {"PageUp into a merged block, the scroll frees",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return pageIntoBlock(g, 30, false); }, topLeft(),
     keyDrive(Qt::Key_PageUp)},
    {"the wheel into a merged block",
     [](TExStringGrid& g, plat::TForm& f, TestLink& l) {
         g.MouseActions().SetWheelIncrement(2);
         return block(2, 3, 1, 2, 2, 2)(g, f, l);
     },
     selectCell(), wheelNotch()},

    // ---- the wheel a window takes: the grid's own wheel steps run
    {"the window's own wheel handler",
     [](TExStringGrid&, plat::TForm&, TestLink&) { return true; },
     [](TExStringGrid&, plat::TForm& form, Kill k) {
         form.OnMouseWheel = [k](auto&&...) {
             k();
             return true;
         };
     },
     wheelNotch()},
    {"the wheel taken by the window, OnRowChanged",
     [](TExStringGrid&, plat::TForm& form, TestLink&) { return windowTakesTheWheel(form); },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnRowChanged = [k](QObject*, int, int) { k(); }; },
     wheelNotch()},
    {"the wheel taken by the window, scrolling, OnMouseWheelDown",
     [](TExStringGrid& g, plat::TForm& form, TestLink&) {
         g.MouseActions().SetWheelAction(waScroll);
         return windowTakesTheWheel(form);
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) {
         g.OnMouseWheelDown = [k](QObject*, plat::TShiftState, QPoint, bool&) { k(); };
     },
     wheelNotch()},

    // ---- the column filter's drop-down
    {"the filter drop-down's OnFilterSelect",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         filterReady(g);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnFilterSelect = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, Surface vp) {
         openFilter(g, vp);
         pickFilterValue(g);
     }},
    {"the filter drop-down's OnCustomFilter",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         filterReady(g);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnCustomFilter = [k](QObject*, int, bool&) { k(); }; },
     [](TExStringGrid& g, Surface vp) {
         openFilter(g, vp);
         pickFilterValue(g);
     }},
    {"the filter drop-down's OnFilterProgress",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         filterReady(g);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnFilterProgress = [k](QObject*, uint16_t) { k(); }; },
     [](TExStringGrid& g, Surface vp) {
         openFilter(g, vp);
         pickFilterValue(g);
     }},
    {"the filter drop-down's OnFilterDone",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         filterReady(g);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnFilterDone = [k](QObject*) { k(); }; },
     [](TExStringGrid& g, Surface vp) {
         openFilter(g, vp);
         pickFilterValue(g);
     }},
    {"the filter drop-down's OnGetColumnFilter",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         filterReady(g);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnGetColumnFilter = [k](QObject*, int, QStringList&) { k(); }; },
     [](TExStringGrid& g, Surface vp) { openFilter(g, vp); }},

    // ---- a drop-down editor opened on a cell: choosing the item of the cell's text runs the edit's
    // change handler before the editor is shown
    {"F2 on a grid drop-down cell naming an item, the edit's OnChange",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edGridDropDown; };
         for (const char* c : {"Apple", "Pear"}) g.GridDropDown()->Items().Add().SetText({QString::fromLatin1(c)});
         g.SetCells(1, 1, QStringLiteral("Pear"));
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.GridDropDown()->OnChange = [k](QObject*) { k(); }; },
     [](TExStringGrid& g, Surface vp) { key(vp, Qt::Key_F2); }},
    {"F2 on an item grid drop-down cell naming an item, the edit's OnChange",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edExGridDropDown; };
         for (const char* c : {"Apple", "Pear"}) g.ExGridDropDown()->Items().Add().SetText({QString::fromLatin1(c)});
         g.SetCells(1, 1, QStringLiteral("Pear"));
         return g.ExGridDropDown()->UseItems();
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.ExGridDropDown()->OnChange = [k](QObject*) { k(); }; },
     [](TExStringGrid& g, Surface vp) { key(vp, Qt::Key_F2); }},
    // ---- a key the open pop-up's list hands to its edit: its clipboard handler frees the grid
    {"Ctrl+C in the detail editor's open list, the edit's OnClipboardCopy",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edDetailDropDown; };
         for (const char* c : {"Alpha", "Beta"}) g.DetailPickerDropDown()->Items().Add().SetCaption(QString::fromLatin1(c));
         g.SetCells(1, 1, QStringLiteral("Alpha"));
         key(g.viewport(), Qt::Key_F2);
         auto* d = g.DetailPickerDropDown();
         if (!d->isVisible()) return false;
         d->ShowDropDown();
         QApplication::sendPostedEvents();
         return d->DropDownForm() && d->DropDownForm()->isVisible();
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.DetailPickerDropDown()->OnClipboardCopy = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, Surface) {
         // The key goes to the list the pop-up holds.
         QWidget* form = g.DetailPickerDropDown()->DropDownForm();
         Surface list;
         for (QWidget* w : form->findChildren<QWidget*>())
             if (!list && w->focusPolicy() != Qt::NoFocus) list = w;
         key(list, Qt::Key_C, Qt::ControlModifier);
     }},

    // ---- the row keys
    {"Ctrl+Down moving a row, OnRowMoved",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.Navigation().SetCursorMoveRows(true);
         g.FocusCell(1, 3);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnRowMoved = [k](QObject*, int, int) { k(); }; },
     keyDrive(Qt::Key_Down, Qt::ControlModifier)},
    {"Ctrl+Down moving a row, OnSelectCell",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.Navigation().SetCursorMoveRows(true);
         g.FocusCell(1, 3);
         return true;
     },
     selectCell(), keyDrive(Qt::Key_Down, Qt::ControlModifier)},
    {"Ctrl+Down moving a row, the second OnSelectCell",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.Navigation().SetCursorMoveRows(true);
         g.FocusCell(1, 3);
         return true;
     },
     selectCell(), keyDrive(Qt::Key_Down, Qt::ControlModifier), 2},
    {"Ctrl+Up moving a row, OnRowMoved",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.Navigation().SetCursorMoveRows(true);
         g.FocusCell(1, 3);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnRowMoved = [k](QObject*, int, int) { k(); }; },
     keyDrive(Qt::Key_Up, Qt::ControlModifier)},
    {"Ctrl+Up moving a row, the second OnSelectCell",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.Navigation().SetCursorMoveRows(true);
         g.FocusCell(1, 3);
         return true;
     },
     selectCell(), keyDrive(Qt::Key_Up, Qt::ControlModifier), 2},
    {"Ctrl+Down moving selected rows, OnSelectionChanged",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.SetOptions(g.Options().include(plat::goRangeSelect));
         g.Navigation().SetCursorMoveRows(true);
         g.FocusCell(1, 3);
         key(Surface(g.viewport()), Qt::Key_Down, Qt::ShiftModifier);
         return g.Selection().Bottom == 4;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnSelectionChanged = [k](auto&&...) { k(); }; },
     keyDrive(Qt::Key_Down, Qt::ControlModifier)},
    {"Insert, OnAutoInsertRow",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.Navigation().SetAllowInsertRow(true);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnAutoInsertRow = [k](QObject*, int) { k(); }; },
     keyDrive(Qt::Key_Insert)},
    {"Delete, OnAutoDeleteRow",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.Navigation().SetAllowDeleteRow(true);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnAutoDeleteRow = [k](QObject*, int) { k(); }; },
     keyDrive(Qt::Key_Delete)},
    {"Down, OnSelectionChanged",
     [](TExStringGrid&, plat::TForm&, TestLink&) { return true; },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnSelectionChanged = [k](auto&&...) { k(); }; },
     keyDrive(Qt::Key_Down)},
    {"a column border double click sizing the column, OnGetCellColor",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.SetOptions(g.Options().include(plat::goColSizing));
         for (int r = 1; r < 6; ++r) g.SetCells(2, r, QStringLiteral("a longer text %1").arg(r));
         QCoreApplication::processEvents();
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) {
         g.OnGetCellColor = [k](QObject*, int, int, TGridDrawState, QBrush&, QFont&) { k(); };
     },
     [](TExStringGrid& g, Surface vp) {
         const QPoint at(g.CellRect(2, 0).Right - 1, g.CellRect(2, 0).toQRect().center().y());
         click(vp, at);
         mouse(vp, QEvent::MouseButtonDblClick, at);
         mouse(vp, QEvent::MouseButtonRelease, at);
     }},

    // ---- the combo editor and the footer
    {"F2 opening a combo editor, OnGetEditorProp",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.OnGetEditorType = [](QObject*, int, int, TEditorType& E) { E = edComboList; };
         for (const char* s : {"off", "on"}) g.AddComboString(s);
         g.FocusCell(2, 2);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnGetEditorProp = [k](QObject*, int, int, TEditLink*) { k(); }; },
     keyDrive(Qt::Key_F2)},
    {"an edit ended by Enter recalculating the footer, OnFooterCalc",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         for (int r = 1; r < 6; ++r) g.SetCells(2, r, QString::number(r));
         g.FloatingFooter().SetVisible(true);
         g.FloatingFooter().SetColumnCalc(2, acCUSTOM);
         g.FocusCell(2, 2);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnFooterCalc = [k](QObject*, int, int, QString&) { k(); }; },
     [](TExStringGrid& g, Surface vp) {
         key(vp, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
         if (vp && g.EditorMode()) key(focused(), Qt::Key_Return);
     }},

    // ---- the grid timer's tick
    {"the hover tick, OnRowChanged",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.SetHovering(true);
         const QPoint at = g.viewport()->mapToGlobal(centre(g, 3, 4));
         QCursor::setPos(at);
         return QCursor::pos() == at;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnRowChanged = [k](QObject*, int, int) { k(); }; },
     [](TExStringGrid& g, Surface) { g.GridTimerObject()->Fire(); }},
    {"the blink sweep, OnGetDisplText",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.SetEnableBlink(true);
         for (int c = 1; c < 4; ++c) g.SetCells(c, 2, QStringLiteral("<BLINK>x</BLINK>"));
         QCoreApplication::processEvents();
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnGetDisplText = [k](QObject*, int, int, QString&) { k(); }; },
     [](TExStringGrid& g, Surface) { g.GridTimerObject()->Fire(); }},

    // ---- the edit link
    {"the link's start, OnGetEditText",
     [](TExStringGrid& g, plat::TForm&, TestLink& l) {
         linkColumn(g, l);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnGetEditText = [k](QObject*, int, int, QString&) { k(); }; },
     keyDrive(Qt::Key_F2)},
    {"the link's start, OnGetEditorProp",
     [](TExStringGrid& g, plat::TForm&, TestLink& l) {
         linkColumn(g, l);
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnGetEditorProp = [k](QObject*, int, int, TEditLink*) { k(); }; },
     keyDrive(Qt::Key_F2)},
    {"Enter in the link, OnSetEditText",
     [](TExStringGrid& g, plat::TForm&, TestLink& l) {
         linkColumn(g, l);
         return startLink(g, l);
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnSetEditText = [k](auto&&...) { k(); }; },
     [](TExStringGrid&, Surface) { key(focused(), Qt::Key_Return); }},
    {"Enter in the link, OnEditCellDone",
     [](TExStringGrid& g, plat::TForm&, TestLink& l) {
         linkColumn(g, l);
         return startLink(g, l);
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnEditCellDone = [k](auto&&...) { k(); }; },
     [](TExStringGrid&, Surface) {
         key(focused(), Qt::Key_Return);
         QCoreApplication::processEvents();
     }},
    {"Tab in the link, OnSelectCell",
     [](TExStringGrid& g, plat::TForm&, TestLink& l) {
         tabs(g);
         linkColumn(g, l);
         return startLink(g, l);
     },
     selectCell(), [](TExStringGrid&, Surface) { key(focused(), Qt::Key_Tab); }},
    {"Tab in the link, OnEditingDone",
     [](TExStringGrid& g, plat::TForm&, TestLink& l) {
         tabs(g);
         linkColumn(g, l);
         return startLink(g, l);
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnEditingDone = [k](QObject*) { k(); }; },
     [](TExStringGrid&, Surface) { key(focused(), Qt::Key_Tab); }},
    {"the link losing the focus, OnEditingDone",
     [](TExStringGrid& g, plat::TForm&, TestLink& l) {
         linkColumn(g, l);
         return startLink(g, l);
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnEditingDone = [k](QObject*) { k(); }; },
     [](TExStringGrid& g, Surface) { leaveFocus(g); }, 1, true},
    {"the link losing the focus, OnSetEditText",
     [](TExStringGrid& g, plat::TForm&, TestLink& l) {
         linkColumn(g, l);
         return startLink(g, l);
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnSetEditText = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, Surface) { leaveFocus(g); }, 1, true},
};

// The last row shown in the footer strip, its rows all painted before the handler is set.
bool footerStrip(TExStringGrid& g, TFooterStyle style) {
    for (int c = 1; c < 4; ++c) g.SetCells(c, g.RowCount() - 1, QStringLiteral("sum %1").arg(c));
    g.FloatingFooter().SetFooterStyle(style);
    g.FloatingFooter().SetColumn(2);
    g.FloatingFooter().SetVisible(true);
    QCoreApplication::processEvents();
    return g.FooterPanel() && g.FooterPanel()->isVisible();
}
// The strip alone paints again.
void repaintFooter(TExStringGrid& g, Surface) {
    if (TFooterPanel* p = g.FooterPanel()) p->Invalidate();
    QCoreApplication::processEvents();
}
// Rows flagged one by one, row 3 among them, the cells a drag source: a press on a flagged row
// leaves the flag to the release.
bool flaggedRowsOfADragSource(TExStringGrid& g) {
    g.MouseActions().SetDisjunctRowSelect(true);
    g.DragDropSettings().SetOleDropSource(true);
    g.FocusCell(1, 3);
    g.SetRowSelect(3, true);
    return g.Row() == 3 && g.IsSelected(1, 3);
}
auto rowDisjunctSelect() {
    return [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnRowDisjunctSelect = [k](QObject*, int, bool, bool&) { k(); }; };
}
// Rows flagged one by one, the cursor on (1, 2).
bool flaggingRows(TExStringGrid& g) {
    g.MouseActions().SetDisjunctRowSelect(true);
    g.FocusCell(1, 2);
    return g.Row() == 2;
}
// Rows move by their fixed cells, the grid's own helpers following the pointer (its default).
bool enhancedRowMove(TExStringGrid& g) {
    g.SetOptions(g.Options().include(plat::goRowMoving));
    return g.EnhRowColMove();
}
// Row 3 dragged by its fixed cell down to row 5, then released.
void dragRow(TExStringGrid& g, Surface vp) {
    const QPoint from = centre(g, 0, 3), to = centre(g, 0, 5);
    mouse(vp, QEvent::MouseButtonPress, from);
    mouse(vp, QEvent::MouseMove, (from + to) / 2);
    mouse(vp, QEvent::MouseMove, to);
    mouse(vp, QEvent::MouseButtonRelease, to);
}

const Case kPressCases[] = {
    // ---- the selection's resize handle: the press copies the selection first
    {"the selection's resize handle pressed, the copy's OnFileProgress",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.Navigation().SetAllowFmtClipboard(true);
         g.SetSelectionRectangle(true);
         g.SetSelectionResizer(true);
         g.SetSelection({1, 1, 2, 12});
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnFileProgress = [k](QObject*, int16_t) { k(); }; },
     [](TExStringGrid& g, Surface vp) {
         const plat::TRect last = g.CellRect(2, 12);
         const QPoint handle(last.Right - 2, last.Bottom - 2);
         hover(vp, handle);
         mouse(vp, QEvent::MouseButtonPress, handle);
     }},
    // ... and the release pastes it into the grown selection, whose cells' handlers may free the grid
    {"the selection's resize handle dragged and released, the paste's OnClipboardAfterPasteCell",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.SetSelectionRectangle(true);
         g.SetSelectionResizer(true);
         g.SetCells(1, 1, "1");
         g.SetCells(1, 2, "2");
         g.SetSelection({1, 1, 1, 2});
         return true;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnClipboardAfterPasteCell = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, Surface vp) {
         const plat::TRect last = g.CellRect(1, 2);
         const QPoint handle(last.Right - 2, last.Bottom - 2), target = centre(g, 1, 4);
         hover(vp, handle);
         mouse(vp, QEvent::MouseButtonPress, handle);
         mouse(vp, QEvent::MouseMove, target);
         mouse(vp, QEvent::MouseButtonRelease, target);
     }},

    // ---- flagged rows: a Ctrl release on a flagged row of a drag source, a right press
    {"a Ctrl click on a flagged row of a drag source, OnRowDisjunctSelect",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return flaggedRowsOfADragSource(g); }, rowDisjunctSelect(),
     [](TExStringGrid& g, Surface vp) { click(vp, centre(g, 1, 3), Qt::ControlModifier); }},
    {"a Ctrl click on a flagged row of a drag source, OnRowDisjunctSelected",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return flaggedRowsOfADragSource(g); },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnRowDisjunctSelected = [k](QObject*, int) { k(); }; },
     [](TExStringGrid& g, Surface vp) { click(vp, centre(g, 1, 3), Qt::ControlModifier); }},
    {"a right click flagging a row, OnRowDisjunctSelect",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.MouseActions().SetDisjunctRowSelect(true);
         g.MouseActions().SetSelectOnRightClick(true);
         return true;
     },
     rowDisjunctSelect(),
     [](TExStringGrid& g, Surface vp) { click(vp, centre(g, 2, 4), Qt::NoModifier, Qt::RightButton); }},
    {"a Ctrl right click flagging a row, OnRowDisjunctSelect",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.MouseActions().SetDisjunctRowSelect(true);
         g.MouseActions().SetSelectOnRightClick(true);
         return true;
     },
     rowDisjunctSelect(),
     [](TExStringGrid& g, Surface vp) { click(vp, centre(g, 2, 4), Qt::ControlModifier, Qt::RightButton); }},

    // ---- a Shift press spanning flagged rows: the base grid's press asks the program first
    {"a Shift press flagging rows, OnMouseDown",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return flaggingRows(g); },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnMouseDown = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, Surface vp) { click(vp, centre(g, 2, 4), Qt::ShiftModifier); }},
    {"a Shift press flagging rows, OnSelectCell",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return flaggingRows(g); }, selectCell(),
     [](TExStringGrid& g, Surface vp) { click(vp, centre(g, 2, 4), Qt::ShiftModifier); }},

    // ---- a row dragged by its fixed cell: the move's helpers show and go with the release
    {"a row move showing its helpers, OnStartBlockFocus",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return enhancedRowMove(g); },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.FOnStartBlockFocus = [k](QObject*) { k(); }; }, dragRow},
    {"a row move's release hiding its helpers, OnEndBlockFocus",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return enhancedRowMove(g); },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.FOnEndBlockFocus = [k](QObject*) { k(); }; }, dragRow},

    // ---- Tab leaves the grid for the window's next control: the exit flags the selected rows
    {"Tab out of a grid flagging rows, OnRowDisjunctSelect",
     [](TExStringGrid& g, plat::TForm& form, TestLink&) {
         auto* next = new QLineEdit(&form);
         next->setGeometry(0, 282, 100, 16);
         next->show();
         // Down flags the row it reaches; the program takes the flag off again.
         if (!flaggingRows(g)) return false;
         key(Surface(g.viewport()), Qt::Key_Down);
         if (g.Row() != 3 || !g.GetRowSelect(3)) return false;
         g.SetRowSelect(3, false);
         return !g.GetRowSelect(3);
     },
     rowDisjunctSelect(), keyDrive(Qt::Key_Tab)},

    // ---- the footer strip paints the last row's cells, or the previewed cell, as the grid does
    {"the footer strip's last row, OnDrawCell",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return footerStrip(g, fsFixedLastRow); },
     [](TExStringGrid& g, plat::TForm&, Kill k) {
         const int last = g.RowCount() - 1;
         g.OnDrawCell = [k, last](QObject*, int, int ARow, const auto&, auto) {
             if (ARow == last) k();
         };
     },
     repaintFooter},
    {"the footer strip's previewed cell, OnDrawCell",
     [](TExStringGrid& g, plat::TForm&, TestLink&) { return footerStrip(g, fsColumnPreview); },
     [](TExStringGrid& g, plat::TForm&, Kill k) {
         g.OnDrawCell = [k](QObject*, int ACol, int, const auto&, auto) {
             if (ACol == 2) k();
         };
     },
     repaintFooter},

    // ---- the balloon asks the cell's balloon handler before it shows
    {"the balloon popping up, OnCellBalloon",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.Balloon().SetEnable(true);
         g.AddBalloon(3, 4, QStringLiteral("Pump"), QStringLiteral("Running"), 1);
         return g.BalloonWindow() != nullptr;
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnCellBalloon = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, Surface) { g.BalloonWindow()->Popup(centre(g, 3, 4)); }},

    // ---- the rich-text editor asks for a taller row as a typed line break grows its text
    {"Shift+Enter growing the rich-text editor's row, OnEndRowSize",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.OnGetEditorType = [](QObject*, int ACol, int, TEditorType& E) {
             if (ACol == 1) E = edRichEdit;
         };
         g.SizeWhileTyping().SetHeight(true);
         g.FocusCell(1, 2);
         key(Surface(g.viewport()), Qt::Key_F2);
         QCoreApplication::processEvents();
         return g.InplaceRichEdit() && g.InplaceRichEdit()->hasFocus();
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) { g.OnEndRowSize = [k](QObject*, int) { k(); }; },
     [](TExStringGrid&, Surface) { key(focused(), Qt::Key_Return, Qt::ShiftModifier); }},
};

// The cells painted again at once: each cell's look asks the program's handlers.
void repaintCells(TExStringGrid&, Surface vp) {
    if (vp) vp->repaint();
}
bool plainGrid(TExStringGrid&, plat::TForm&, TestLink&) { return true; }
template <auto Event>
auto frees() {
    return [](TExStringGrid& g, plat::TForm&, Kill k) { g.*Event = [k](auto&&...) { k(); }; };
}
// A header dragged from column 2 towards column 4, the moved cells' picture following the pointer.
void dragHeader(TExStringGrid& g, Surface vp) {
    const QPoint from = centre(g, 2, 0), to = centre(g, 4, 0);
    mouse(vp, QEvent::MouseButtonPress, from);
    for (const QPoint at : {(from + to) / 2, to}) {
        if (!vp) return;
        QMouseEvent e(QEvent::MouseMove, at, vp->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    mouse(vp, QEvent::MouseButtonRelease, to);
}

const Case kPaintCases[] = {
    // ---- a cell's look, asked for its frame and then for its content (the second asking frees),
    // and the content's own fixed-cell question after the look's
    {"a cell's content, OnIsFixedCell", plainGrid, frees<&TExStringGrid::OnIsFixedCell>(), repaintCells, 3},
    {"a cell's content, its own OnIsFixedCell", plainGrid, frees<&TExStringGrid::OnIsFixedCell>(), repaintCells, 4},
    {"a cell's content, OnGetCellColor", plainGrid, frees<&TExStringGrid::OnGetCellColor>(), repaintCells, 2},
    {"a cell's content, OnGetCellGradient", plainGrid, frees<&TExStringGrid::OnGetCellGradient>(), repaintCells, 2},
    {"a cell's content, OnGetWordWrap", plainGrid, frees<&TExStringGrid::OnGetWordWrap>(), repaintCells, 2},
    {"a cell's content, OnGetAlignment", plainGrid, frees<&TExStringGrid::OnGetAlignment>(), repaintCells, 2},
    // ---- the buttons a cell shows at all times
    {"a cell's content with drop-down buttons shown, OnHasComboBox",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.ControlLook().SetDropDownAlwaysVisible(true);
         return true;
     },
     frees<&TExStringGrid::OnHasComboBox>(), repaintCells},
    {"a cell's content with spin buttons shown, OnHasSpinEdit",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.ControlLook().SetSpinButtonsAlwaysVisible(true);
         return true;
     },
     frees<&TExStringGrid::OnHasSpinEdit>(), repaintCells},

    // ---- the picture of a moved column is painted from the cells, asking their look
    {"a column move picturing its cells, OnGetCellColor",
     [](TExStringGrid& g, plat::TForm&, TestLink&) {
         g.SetOptions(g.Options().include(plat::goColMoving));
         return g.DragDropSettings().ShowCells();
     },
     [](TExStringGrid& g, plat::TForm&, Kill k) {
         g.OnGetCellColor = [&g, k](auto&&...) {
             if (g.GridState() == plat::gsColMoving) k();
         };
     },
     dragHeader},

    // ---- the HTML export takes each cell's alignment as the paint does
    {"the HTML export, OnGetAlignment", plainGrid, frees<&TExStringGrid::OnGetAlignment>(),
     [](TExStringGrid& g, Surface) { (void)g.SaveToHTMLString(QString()); }},
};

// What the handler frees: the grid, or the window holding it.
enum Victim { vGrid, vWindow };

class GridStepsFreed : public testing::TestWithParam<std::tuple<Case, Victim>> {};

struct ManualTimers {
    ManualTimers() { plat::TTimer::SetManual(true); }
    ~ManualTimers() { plat::TTimer::SetManual(false); }
};

}  // namespace

TEST_P(GridStepsFreed, TheStepEndsWithWhatItsHandlerFreed) {
    const Case& c = std::get<0>(GetParam());
    const Victim victim = std::get<1>(GetParam());
    if (victim == vWindow && c.gridOnly) GTEST_SKIP() << "Qt's focus change reads the control taking the focus";
    ManualTimers manual;
    TestLink link;  // outlives the grid, as a program's link on its form would
    auto* form = new plat::TForm;
    QPointer<plat::TForm> window(form);
    form->resize(420, 300);
    auto* raw = new TExStringGrid(form);
    QPointer<TExStringGrid> g(raw);
    raw->setGeometry(0, 0, 400, 280);
    raw->SetColCount(6);
    raw->SetRowCount(40);
    raw->SetOptions(raw->Options().include(plat::goEditing));
    raw->Loaded();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(form));
    raw->FocusCell(1, 1);
    raw->viewport()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(c.prepare(*raw, *form, link)) << c.name << ": the step could not be set up";
    ASSERT_TRUE(g) << c.name;
    int runs = 0;
    c.arm(*raw, *form, [&, at = c.at] {
        if (++runs != at) return;
        if (victim == vGrid)
            delete raw;
        else
            delete form;
    });
    c.drive(*raw, Surface(raw->viewport()));
    EXPECT_EQ(runs, c.at) << c.name << ": the handler did not run as often, or ran on after the free";
    EXPECT_TRUE(g.isNull()) << c.name;
    if (victim == vWindow) EXPECT_TRUE(window.isNull()) << c.name;
    delete window.data();
    QCoreApplication::processEvents();
}

static std::string caseName(const testing::TestParamInfo<std::tuple<Case, Victim>>& i) {
    std::string n;
    for (const char* p = std::get<0>(i.param).name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
    return n + (std::get<1>(i.param) == vGrid ? "_FreesTheGrid" : "_FreesTheWindow");
}

INSTANTIATE_TEST_SUITE_P(Steps, GridStepsFreed, testing::Combine(testing::ValuesIn(kCases), testing::Values(vGrid, vWindow)),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Presses, GridStepsFreed,
                         testing::Combine(testing::ValuesIn(kPressCases), testing::Values(vGrid, vWindow)), caseName);
INSTANTIATE_TEST_SUITE_P(Paints, GridStepsFreed,
                         testing::Combine(testing::ValuesIn(kPaintCases), testing::Values(vGrid, vWindow)), caseName);

namespace {

// A press or a click that asks the fixed-cell question of the cells it lands on, at every step
// from the press to the release's bookkeeping.
struct FixedAskingPress {
    const char* name;
    std::function<void(TExStringGrid&)> prepare;
    std::function<void(TExStringGrid&, Surface vp)> drive;
};

const FixedAskingPress kFixedAskingPresses[] = {
    {"a click listing a disjunct cell",
     [](TExStringGrid& g) { g.MouseActions().SetDisjunctCellSelect(true); },
     [](TExStringGrid& g, Surface vp) { click(vp, centre(g, 2, 4)); }},
    {"a Ctrl click listing a disjunct cell",
     [](TExStringGrid& g) { g.MouseActions().SetDisjunctCellSelect(true); },
     [](TExStringGrid& g, Surface vp) { click(vp, centre(g, 2, 4), Qt::ControlModifier); }},
    {"a right click selecting its cell, a link edited from the right button",
     [](TExStringGrid& g) {
         g.MouseActions().SetSelectOnRightClick(true);
         g.SetURLShow(true);
         g.SetURLEdit(true);
         g.SetCells(2, 4, QStringLiteral("http://example.org"));
     },
     [](TExStringGrid& g, Surface vp) { click(vp, centre(g, 2, 4), Qt::NoModifier, Qt::RightButton); }},
    {"a press on the selection of a drag source, the release making its cell current",
     [](TExStringGrid& g) {
         g.DragDropSettings().SetOleDropSource(true);
         g.SetSelection({1, 2, 3, 5});
     },
     [](TExStringGrid& g, Surface vp) { click(vp, centre(g, 2, 4)); }},
    {"a double click on the current cell",
     [](TExStringGrid& g) { g.FocusCell(2, 4); },
     [](TExStringGrid& g, Surface vp) {
         const QPoint at = centre(g, 2, 4);
         click(vp, at);
         mouse(vp, QEvent::MouseButtonDblClick, at);
         mouse(vp, QEvent::MouseButtonRelease, at);
     }},
};

}  // namespace

// The fixed-cell question is the program's handler, asked of the pressed cell again and again on
// the way from the press to the release. Freed at any of the asks, the grid (or its window) is left
// alone from there: no later step reads it, and the handler is not asked again.
TEST(GridStepsFreedByTheFixedCellQuestion, APressEndsAtTheAskThatFreedTheGrid) {
    ManualTimers manual;
    for (const FixedAskingPress& c : kFixedAskingPresses) {
        for (const Victim victim : {vGrid, vWindow}) {
            // freeAt 0 frees nothing and counts the asks.
            int asks = 0;
            for (int freeAt = 0; freeAt <= asks; ++freeAt) {
                auto* form = new plat::TForm;
                QPointer<plat::TForm> window(form);
                form->resize(420, 300);
                auto* raw = new TExStringGrid(form);
                QPointer<TExStringGrid> g(raw);
                raw->setGeometry(0, 0, 400, 280);
                raw->SetColCount(6);
                raw->SetRowCount(40);
                raw->SetOptions(raw->Options().include(plat::goEditing));
                raw->Loaded();
                form->show();
                form->activateWindow();
                ASSERT_TRUE(testing_support::waitForWindowActive(form));
                raw->FocusCell(1, 1);
                raw->viewport()->setFocus();
                QCoreApplication::processEvents();
                c.prepare(*raw);
                QCoreApplication::processEvents();
                int asked = 0;
                raw->OnIsFixedCell = [&](QObject*, int, int, bool&) {
                    if (++asked != freeAt) return;
                    if (victim == vGrid)
                        delete raw;
                    else
                        delete form;
                };
                c.drive(*raw, Surface(raw->viewport()));
                if (freeAt == 0) {
                    asks = asked;
                    ASSERT_GE(asks, 1) << c.name << ": the press asked nothing";
                    EXPECT_FALSE(g.isNull()) << c.name;
                } else {
                    EXPECT_TRUE(g.isNull()) << c.name << ", freed at ask " << freeAt;
                    EXPECT_EQ(asked, freeAt) << c.name << ": asked on after the free at ask " << freeAt;
                }
                delete window.data();
                QCoreApplication::processEvents();
            }
        }
    }
}
