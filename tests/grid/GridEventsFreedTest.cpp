// A handler reached by a click, a double click or an edit frees its grid with a plain delete as
// its last act: the grid reads nothing of itself afterwards (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "controls/sgdd.h"
#include "grid/ExGridLook.h"
#include "grid/ExGridParts.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

using Kill = std::function<void()>;

// Events sent one by one while the viewport is there.
void mouse(const QPointer<QWidget>& w, QEvent::Type type, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    // A handler run by an earlier event may have deleted the grid and its viewport with it. The
    // guarded pointer is null then, and the rest of the sequence is dropped.
    if (!w) return;
    // The button state after the event: a release leaves nothing held, while a move keeps b held.
    // So a drag passes the left button and a plain hover passes Qt::NoButton.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
    // Qt gives a move event no causing button; what is held travels in the other argument.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : b;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
// If the press already freed the grid, the release finds a null pointer and does nothing, so a
// case need not know which half of the click reaches its handler.
void click(const QPointer<QWidget>& w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, at, b);
    mouse(w, QEvent::MouseButtonRelease, at, b);
}
// The pointer is tested again between the two halves because the press alone can destroy the
// receiver, be it the viewport, an in-place editor or the search edit.
void key(const QPointer<QWidget>& w, int k, const QString& text = {}) {
    if (!w) return;
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    if (!w) return;
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}
// Types "x" into cell (2, 2), which opens its editor, and sends the rest to what has the focus then.
void typeIn(TExStringGrid& g) {
    // The current cell is moved before the key is sent, so a case that watches cell changes would
    // see this move too.
    g.FocusCell(2, 2);
    key(g.viewport(), Qt::Key_X, "x");
}
// Returned guarded, so that key() notices when the press destroys the editor that had the focus.
// Call it anew for each key, since the focus moves when an editor opens or closes.
QPointer<QWidget> focused() { return QApplication::focusWidget(); }

// One row of the table. The test calls arm once on a grid that is shown and focused, then drive
// once. The grid must still exist when arm returns and must be gone when drive returns.
struct FreeCase {
    const char* name;
    // Prepares the cells and options the event needs, then assigns the handler. The handler comes
    // last so that the preparation itself cannot set it off.
    std::function<void(TExStringGrid&, Kill)> arm;
    // Drives the events on the grid (its viewport given as a guarded pointer).
    std::function<void(TExStringGrid&, QPointer<QWidget>)> drive;
};

// In viewport coordinates. It reads the grid, so work it out before sending the event that may
// free the grid.
QPoint centre(TExStringGrid& g, int c, int r) { return g.CellRect(c, r).toQRect().center(); }

// The handlers take auto&&... so one form fits every signature, and they leave the arguments
// untouched. Each holds its own copy of the Kill, and k() is the last thing it does: the closure
// may go away together with the grid that stores it. The text in front names the case in failure
// messages and, stripped to letters and digits, in the test name.
const FreeCase kCases[] = {
    {"OnCanClickCell", [](TExStringGrid& g, Kill k) { g.OnCanClickCell = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3)); }},
    {"OnRightClickCell", [](TExStringGrid& g, Kill k) { g.OnRightClickCell = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3), Qt::RightButton); }},
    {"OnCheckBoxClick by click",
     [](TExStringGrid& g, Kill k) {
         // The column must have its boxes before the click, or the press would land on an ordinary
         // cell.
         g.AddCheckBoxColumn(2, false, true);
         g.OnCheckBoxClick = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3)); }},
    {"OnCheckBoxMouseUp",
     [](TExStringGrid& g, Kill k) {
         g.AddCheckBoxColumn(2, false, true);
         g.OnCheckBoxMouseUp = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3)); }},
    {"OnRadioButtonClick by click",
     [](TExStringGrid& g, Kill k) {
         g.AddRadioButtonColumn(2);
         g.OnRadioButtonClick = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3)); }},
    {"OnButtonClick",
     [](TExStringGrid& g, Kill k) {
         // The button covers only part of the cell, so the click below asks the grid for the
         // button's rectangle and does not aim at the middle of the cell.
         g.AddButton(2, 3, 40, 18, "Go", haLeft, vaTop);
         g.OnButtonClick = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, g.CellButtonRect(2, 3).toQRect().center()); }},
    {"OnColumnSize by a border double click",
     [](TExStringGrid& g, Kill k) { g.OnColumnSize = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         // One pixel inside the right edge of header cell 2, to hit the column border and not the
         // caption. With a Right of 150 the press lands at x = 149.
         const QPoint at(g.CellRect(2, 0).Right - 1, g.CellRect(2, 0).toQRect().center().y());
         click(vp, at);
         // Qt delivers a double click as press, release, double click, release. The first pair
         // comes from click(), and the last release is skipped if the double click freed the grid.
         mouse(vp, QEvent::MouseButtonDblClick, at);
         mouse(vp, QEvent::MouseButtonRelease, at);
     }},
    {"OnEndColumnSize by a border double click",
     [](TExStringGrid& g, Kill k) { g.OnEndColumnSize = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         const QPoint at(g.CellRect(2, 0).Right - 1, g.CellRect(2, 0).toQRect().center().y());
         click(vp, at);
         mouse(vp, QEvent::MouseButtonDblClick, at);
         mouse(vp, QEvent::MouseButtonRelease, at);
     }},
    {"OnRowChanging by click", [](TExStringGrid& g, Kill k) { g.OnRowChanging = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 1, 3)); }},
    {"OnCellChanging by click", [](TExStringGrid& g, Kill k) { g.OnCellChanging = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3)); }},
    {"OnColChanging by click", [](TExStringGrid& g, Kill k) { g.OnColChanging = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 3, 1)); }},
    {"OnRowChanging by Down", [](TExStringGrid& g, Kill k) { g.OnRowChanging = [k](auto&&...) { k(); }; },
     [](TExStringGrid&, QPointer<QWidget> vp) { key(vp, Qt::Key_Down); }},
    {"OnSelectionChanged by click",
     [](TExStringGrid& g, Kill k) { g.OnSelectionChanged = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3)); }},
    {"OnCellValidate by click away",
     [](TExStringGrid& g, Kill k) { g.OnCellValidate = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         // Measured before the editor opens, so the closing click needs nothing more from the
         // grid.
         const QPoint away = centre(g, 3, 3);
         typeIn(g);
         click(vp, away);
     }},
    {"OnCellValidate by Enter",
     [](TExStringGrid& g, Kill k) { g.OnCellValidate = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget>) {
         typeIn(g);
         // Sent to the widget with the focus, which is the editor once typing has opened it, and
         // not to the viewport.
         key(focused(), Qt::Key_Return);
     }},
    {"OnCellValidate by Down",
     [](TExStringGrid& g, Kill k) { g.OnCellValidate = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget>) {
         typeIn(g);
         key(focused(), Qt::Key_Down);
     }},
    {"OnEditingDone by Enter",
     [](TExStringGrid& g, Kill k) { g.OnEditingDone = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget>) {
         typeIn(g);
         key(focused(), Qt::Key_Return);
     }},
    {"OnCellsChanged by Enter",
     [](TExStringGrid& g, Kill k) { g.OnCellsChanged = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget>) {
         typeIn(g);
         key(focused(), Qt::Key_Return);
     }},
    {"OnGetEditorType by F2", [](TExStringGrid& g, Kill k) { g.OnGetEditorType = [k](auto&&...) { k(); }; },
     [](TExStringGrid&, QPointer<QWidget> vp) { key(vp, Qt::Key_F2); }},
    {"OnAnchorEnter",
     [](TExStringGrid& g, Kill k) {
         g.SetCells(2, 3, QStringLiteral("<a href=\"pump.htm\">pump</a>"));
         g.OnAnchorEnter = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         const QRect r = g.CellRect(2, 3).toQRect();
         // Eight pixels from the left edge lies on the link text, which starts at the left of the
         // cell; the centre of the cell could miss so short a word.
         mouse(vp, QEvent::MouseMove, QPoint(r.left() + 8, r.center().y()), Qt::NoButton);
     }},
    {"OnAnchorExit",
     [](TExStringGrid& g, Kill k) {
         g.SetCells(2, 3, QStringLiteral("<a href=\"pump.htm\">pump</a>"));
         g.OnAnchorExit = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         const QRect r = g.CellRect(2, 3).toQRect();
         // Both points are taken before the first move. The handler is reached only when the
         // pointer leaves the link, so the first move has to enter it.
         const QPoint away = centre(g, 4, 5);
         mouse(vp, QEvent::MouseMove, QPoint(r.left() + 8, r.center().y()), Qt::NoButton);
         mouse(vp, QEvent::MouseMove, away, Qt::NoButton);
     }},
    {"OnColumnSizing by a border drag",
     [](TExStringGrid& g, Kill k) { g.OnColumnSizing = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         const QPoint at(g.CellRect(2, 0).Right - 1, g.CellRect(2, 0).toQRect().center().y());
         // The drag is played in full: hover over the border, press, move 20 pixels with the
         // button held, release. When the handler frees the grid during the move, the release is
         // not sent.
         mouse(vp, QEvent::MouseMove, at, Qt::NoButton);
         mouse(vp, QEvent::MouseButtonPress, at);
         mouse(vp, QEvent::MouseMove, at + QPoint(20, 0));
         mouse(vp, QEvent::MouseButtonRelease, at + QPoint(20, 0));
     }},
    {"OnClickCell by a right click that selects",
     [](TExStringGrid& g, Kill k) {
         g.MouseActions().SetSelectOnRightClick(true);
         g.OnClickCell = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3), Qt::RightButton); }},
    {"OnSelectCell by a right click that selects",
     [](TExStringGrid& g, Kill k) {
         g.MouseActions().SetSelectOnRightClick(true);
         g.OnSelectCell = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3), Qt::RightButton); }},
    {"OnCanSort by a header click",
     [](TExStringGrid& g, Kill k) {
         g.SortSettings().SetShow(true);
         g.OnCanSort = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 0)); }},
    {"OnEditCellDone",
     [](TExStringGrid& g, Kill k) { g.OnEditCellDone = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget>) {
         typeIn(g);
         key(focused(), Qt::Key_Return);
         // Runs what was posted while the key was handled, so a handler reached through the event
         // loop still counts as part of this case.
         QCoreApplication::processEvents();
     }},
    {"OnEditCellDone with EditOnDblClickOnly",
     [](TExStringGrid& g, Kill k) {
         g.MouseActions().SetEditOnDblClickOnly(true);
         g.OnEditCellDone = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         g.FocusCell(2, 2);
         // F2 goes to the viewport to open the editor, because with this option set the case does
         // not rely on typing to open it. The next two keys go to whatever has the focus by then.
         key(vp, Qt::Key_F2);
         key(focused(), Qt::Key_X, "x");
         key(focused(), Qt::Key_Return);
         QCoreApplication::processEvents();
     }},
    {"OnContractNode by a glyph click",
     [](TExStringGrid& g, Kill k) {
         g.AddNode(1, 3);
         g.OnContractNode = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         const plat::TRect c = g.CellRect(0, 1);
         // Ten pixels into column 0 of row 1, the row the node was added to, at half its height:
         // the place of the glyph.
         click(vp, QPoint(c.Left + 10, (c.Top + c.Bottom) / 2));
     }},
    {"OnBeforeContractNode by a glyph click",
     [](TExStringGrid& g, Kill k) {
         g.AddNode(1, 3);
         g.OnBeforeContractNode = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         const plat::TRect c = g.CellRect(0, 1);
         click(vp, QPoint(c.Left + 10, (c.Top + c.Bottom) / 2));
     }},
    {"OnSelectionChanged by Down",
     [](TExStringGrid& g, Kill k) { g.OnSelectionChanged = [k](auto&&...) { k(); }; },
     [](TExStringGrid&, QPointer<QWidget> vp) { key(vp, Qt::Key_Down); }},
    {"OnSelectCell by a wheel notch",
     [](TExStringGrid& g, Kill k) {
         // Far more rows than a grid 280 pixels high can show, so there is somewhere to go; the
         // six rows of the common setup may all fit.
         g.SetRowCount(60);
         g.OnSelectCell = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         const QPoint at = centre(g, 2, 2);
         // Qt counts wheel angles in eighths of a degree: -120 is 15 degrees, one notch of a
         // common mouse, turned towards the user.
         QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
         QApplication::sendEvent(vp, &e);
     }},
    {"OnTopLeftChanged by PgDn",
     [](TExStringGrid& g, Kill k) {
         g.SetRowCount(60);
         g.OnTopLeftChanged = [k](auto&&...) { k(); };
     },
     [](TExStringGrid&, QPointer<QWidget> vp) { key(vp, Qt::Key_PageDown); }},
    {"OnClick by a header click",
     [](TExStringGrid& g, Kill k) { g.OnClick = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 0)); }},
    {"OnExit by the focus leaving",
     [](TExStringGrid& g, Kill k) { g.OnExit = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget>) {
         // A sibling of the grid, owned by the form, so it outlives the grid and is deleted with
         // the form. It must be shown explicitly, as the form is already visible and a hidden
         // widget cannot take the focus.
         auto* other = new QWidget(g.parentWidget());
         other->setFocusPolicy(Qt::StrongFocus);
         other->show();
         other->setFocus();
         QCoreApplication::processEvents();
     }},
    {"OnExit while editing, by the focus leaving",
     [](TExStringGrid& g, Kill k) { g.OnExit = [k](auto&&...) { k(); }; },
     [](TExStringGrid& g, QPointer<QWidget>) {
         auto* other = new QWidget(g.parentWidget());
         other->setFocusPolicy(Qt::StrongFocus);
         other->show();
         // The editor takes the focus first, so the focus leaves the grid from the editor and not
         // from the viewport as in the case before.
         typeIn(g);
         other->setFocus();
         QCoreApplication::processEvents();
     }},
    {"OnSearchFooterAction by typing in the search bar",
     [](TExStringGrid& g, Kill k) {
         g.SearchFooter().SetVisible(true);
         g.OnSearchFooterAction = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget>) {
         QPointer<QWidget> edit = g.SearchPanel()->EditControl();
         key(edit, Qt::Key_C, "c");
     }},
    {"OnSearchFooterAction by find next",
     [](TExStringGrid& g, Kill k) {
         g.SearchFooter().SetVisible(true);
         // The text is put in before the handler is assigned, so a search it starts cannot free
         // the grid while it is still being prepared.
         g.SearchPanel()->EditControl()->setText("c");
         g.OnSearchFooterAction = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget>) {
         QPointer<QWidget> edit = g.SearchPanel()->EditControl();
         key(edit, Qt::Key_Return);
     }},
    {"OnSelectCell by a search-bar find",
     [](TExStringGrid& g, Kill k) {
         // Gives the typed "z" a match in a cell other than the current one, (1, 1), so that the
         // find has to select.
         g.SetCells(3, 4, "zz");
         g.SearchFooter().SetVisible(true);
         g.OnSelectCell = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget>) {
         QPointer<QWidget> edit = g.SearchPanel()->EditControl();
         key(edit, Qt::Key_Z, "z");
     }},
    {"OnRatingChange by a press on the stars",
     [](TExStringGrid& g, Kill k) {
         g.AddRating(2, 2, 5, plat::clYellow, plat::clGray);
         g.OnRatingChange = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         const plat::TRect r = g.CellRect(2, 2);
         // A press without a release: the stars are expected to answer to the press, 20 pixels in
         // from the left edge of the cell.
         mouse(vp, QEvent::MouseButtonPress, QPoint(r.Left + 20, (r.Top + r.Bottom) / 2));
     }},
    {"OnRowDisjunctSelect by a click on a row",
     [](TExStringGrid& g, Kill k) {
         g.MouseActions().SetDisjunctRowSelect(true);
         g.OnRowDisjunctSelect = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3)); }},
    {"OnRowDisjunctSelected by a click on a row",
     [](TExStringGrid& g, Kill k) {
         g.MouseActions().SetDisjunctRowSelect(true);
         g.OnRowDisjunctSelected = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3)); }},
    {"OnRowDisjunctSelect by the program flagging rows",
     [](TExStringGrid& g, Kill k) {
         g.MouseActions().SetDisjunctRowSelect(true);
         g.OnRowDisjunctSelect = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget>) { g.SelectRows(1, 3); }},
    {"OnRowDisjunctSelected by the program letting flagged rows go",
     [](TExStringGrid& g, Kill k) {
         g.MouseActions().SetDisjunctRowSelect(true);
         // Rows 2 and 3 are flagged while no handler is set, so the later call over rows 1 to 4
         // has flags to clear and the flagging goes unheard.
         g.SetRowSelect(2, true);
         g.SetRowSelect(3, true);
         g.OnRowDisjunctSelected = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget>) { g.UnSelectRows(1, 4); }},
    {"OnOleDropCol by a column dropped on the header",
     [](TExStringGrid& g, Kill k) {
         g.DragDropSettings().SetOleDropTarget(true);
         g.DragDropSettings().SetOleColumnReorder(true);
         g.OnOleDropCol = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) {
         QMimeData m;
         // The payload names column 1 as the one dragged, and the drop point is the header of
         // column 3, so the drop asks for a real move.
         m.setData(sgdd::MimeGridColumn, sgdd::WriteGridColumn(1));
         const QPoint at = centre(g, 3, 0);
         // Qt's order for a drag is enter, move, drop. The mime data lives on this stack frame and
         // so outlasts all three, even when the grid does not.
         QDragEnterEvent enter(at, Qt::MoveAction, &m, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(vp, &enter);
         if (!vp) return;
         QDragMoveEvent move(at, Qt::MoveAction, &m, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(vp, &move);
         if (!vp) return;
         QDropEvent drop(QPointF(at), Qt::MoveAction, &m, Qt::NoButton, Qt::NoModifier);
         QApplication::sendEvent(vp, &drop);
     }},
    {"OnCanEditCell while a check box is painted",
     [](TExStringGrid& g, Kill k) {
         g.AddCheckBox(2, 2, false, false);
         g.OnCanEditCell = [k](auto&&...) { k(); };
     },
     [](TExStringGrid&, QPointer<QWidget> vp) {
         // repaint() paints before it returns, so the handler runs inside the paint event during
         // drive; update() would only queue the painting.
         if (vp) vp->repaint();
     }},
    {"OnCanEditCell by a click on the current cell's check box",
     [](TExStringGrid& g, Kill k) {
         g.AddCheckBoxColumn(2, false, false);
         // Made current before the handler is assigned, so the click meets a cell that is already
         // current and the move there asks nothing.
         g.FocusCell(2, 3);
         g.OnCanEditCell = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3)); }},
    // Asked again by the click on the box, after the press asked it.
    {"OnCanEditCell asked again by a click on the current cell's check box",
     [](TExStringGrid& g, Kill k) {
         g.AddCheckBoxColumn(2, false, false);
         g.FocusCell(2, 3);
         // The count is shared because a std::function may be copied, and copies must not count
         // apart. The first question makes it 1 and returns normally; the second makes it 2 and
         // frees the grid.
         g.OnCanEditCell = [k, asked = std::make_shared<int>(0)](auto&&...) {
             if (++*asked == 2) k();
         };
     },
     [](TExStringGrid& g, QPointer<QWidget> vp) { click(vp, centre(g, 2, 3)); }},
    {"OnCellsChanged by a cut of the selection",
     [](TExStringGrid& g, Kill k) {
         g.SetCells(1, 1, "a");
         g.SetCells(2, 2, "b");
         g.OnCellsChanged = [k](auto&&...) { k(); };
     },
     [](TExStringGrid& g, QPointer<QWidget>) {
         // The selection covers both filled cells, (1, 1) and (2, 2), so the cut has text to
         // remove and the change is reported.
         g.SetSelection({1, 1, 2, 2});
         g.CutSelectionToClipboard();
     }},
    {"OnCellsChanged by the Delete key",
     [](TExStringGrid& g, Kill k) {
         g.Navigation().SetAllowDeleteRow(true);
         g.OnCellsChanged = [k](auto&&...) { k(); };
     },
     [](TExStringGrid&, QPointer<QWidget> vp) { key(vp, Qt::Key_Delete); }},
};

class GridEventsFreed : public testing::TestWithParam<FreeCase> {};

// Builds a small editable grid, arms one case, drives it, and then checks that the handler ran
// exactly once and that the grid is gone.
TEST_P(GridEventsFreed, AHandlerThatFreesTheGridEndsTheEventQuietly) {
    const FreeCase& c = GetParam();
    QWidget form;
    form.resize(420, 300);
    // Owned by the form. Deleting it early is allowed in Qt, as a child takes itself off its
    // parent's list; if no handler runs, the form deletes it.
    auto* raw = new TExStringGrid(&form);
    QPointer<TExStringGrid> g(raw);
    raw->setGeometry(0, 0, 400, 280);
    raw->SetColCount(5);
    raw->SetRowCount(6);
    plat::TGridOptions o = raw->Options();
    o.include(plat::goEditing);
    o.include(plat::goColSizing);
    raw->SetOptions(o);
    // The cases count on this start: a click at (1, 3) changes only the row, one at (3, 1) only
    // the column, and one at (2, 3) both.
    raw->FocusCell(1, 1);
    form.show();
    ASSERT_TRUE(testing_support::waitForWindowExposed(&form));
    // Keyboard focus needs an active window; without it focusWidget() can be null and the keys
    // meant for an editor would go nowhere.
    QApplication::setActiveWindow(&form);
    raw->viewport()->setFocus();
    QCoreApplication::processEvents();
    int runs = 0;
    // The guard keeps a second call from deleting twice, yet still counts it, so a grid that calls
    // its handler again after being freed fails the check on runs. The captures are by reference
    // and stay valid because drive ends before this frame does.
    c.arm(*raw, [&] {
        if (runs++ == 0) delete raw;
    });
    // From here on raw may dangle; the checks below use only the counter and the guarded pointer.
    c.drive(*raw, QPointer<QWidget>(raw->viewport()));
    EXPECT_EQ(runs, 1) << c.name << ": the handler did not run";
    EXPECT_TRUE(g.isNull()) << c.name;
    // Delivers events still queued from the drive while the form is alive, so late work that
    // touches the freed grid shows up within this test.
    QCoreApplication::processEvents();
}

// GoogleTest allows only letters, digits and underscores in these names, so "OnRowChanging by
// Down" becomes "OnRowChangingbyDown". Case names must still differ after that. The cast is needed
// because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Handlers, GridEventsFreed, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FreeCase>& i) {
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
                             return n;
                         });

}  // namespace
