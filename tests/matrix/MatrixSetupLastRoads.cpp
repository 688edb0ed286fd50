// The last roads of the matrix, to handlers the other roads leave unfired: a grid button of a group
// double-clicked once its click put it down, a drag held near the edge of a grid's cells so that
// they scroll, another unit chosen in a grid cell's unit editor, a box of a colour selector picked, and a drop-down's pop-up window activated and left. Each road
// takes the control afresh and stops once it is gone.
#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include "controls/ExGridButtons.h"
#include "controls/sgdd.h"
#include "dropdowns/DovUzerAdevForm.h"
#include "dropdowns/ExColorPickerDropDown.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditBtns.h"
#include "tests/matrix/HandlerMatrix.h"
#include "tests/matrix/MatrixMouse.h"

namespace matrix {

namespace {

// A double click as Qt delivers it: press, release, the double click's press, release.
void doubleClick(QWidget* target, QPoint p) {
    const QPointer<QWidget> w(target);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease})
        sendMouse(w, t, p);
}

void key(QWidget* target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPointer<QWidget> w(target);
    if (!w) return;
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
    if (!w) return;
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(w, &release);
    QApplication::sendPostedEvents();
}

template <typename C>
void road(Built& b, const char* name, void (*call)(C*)) {
    b.roads.push_back({name, [call](QObject* o) {
                           if (auto* c = dynamic_cast<C*>(o)) call(c);
                       }});
}

}  // namespace

void lastRoads(QObject* o, Built& b) {
    // A button of a group that may be all up: its click puts it down, and the press of the double
    // click that follows finds it down, which is when a double click is the button's.
    if (dynamic_cast<TExGridButton*>(o))
        road<TExGridButton>(b, "a group's button clicked down and double-clicked", [](TExGridButton* g) {
            const QPointer<TExGridButton> keep(g);
            g->SetDropDownButton(false);
            g->SetGroupIndex(2);
            g->SetAllowAllUp(true);
            if (keep) keep->SetDown(false);
            if (keep) doubleClick(keep, keep->rect().center());
        });

    if (dynamic_cast<TExStringGrid*>(o)) {
        // A drag from another program that the grid takes, held near the bottom edge of the cells and
        // then near the right one: the cells scroll on the grid's timer while it stays there.
        road<TExStringGrid>(b, "a drag held near the bottom and the right edge of the cells", [](TExStringGrid* g) {
            const QPointer<TExStringGrid> keep(g);
            g->DragScrollOptions().SetActive(true);
            g->DragDropSettings().SetOleDropTarget(true);
            if (!keep) return;
            g->SetRowCount(g->RowCount() + 40);
            if (keep) keep->SetColCount(keep->ColCount() + 10);
            if (!keep) return;
            QMimeData text;
            text.setData(sgdd::MimeUnicodeText, QByteArrayLiteral("x"));
            const QPointer<QWidget> cells(g->viewport());
            const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
            for (QPoint at : {QPoint(cells->width() / 2, cells->height() - 10), QPoint(cells->width() - 10, cells->height() / 2)}) {
                if (!cells) return;
                QDragEnterEvent enter(at, allowed, &text, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(cells, &enter);
                if (!cells) return;
                QDragMoveEvent move(at + QPoint(1, 1), allowed, &text, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(cells, &move);
                // The first delay, then a repeat.
                for (int tick = 0; tick < 2; ++tick)
                    if (keep && keep->DragScrollTimer()) keep->DragScrollTimer()->Fire();
                if (!cells) return;
                QDragLeaveEvent leave;
                QApplication::sendEvent(cells, &leave);
            }
        });

        // The program gives a column a unit editor and its units; the user opens it on a cell and
        // chooses another unit from the menu F4 opens there.
        road<TExStringGrid>(b, "another unit chosen in a cell's unit editor", [](TExStringGrid* g) {
            const QPointer<TExStringGrid> keep(g);
            if (g->ColCount() < 2 || g->RowCount() <= g->FixedRows()) return;
            // The handler set before keeps running: the program's own rule comes after it.
            const auto before = g->OnGetEditorType;
            g->OnGetEditorType = [before](QObject* s, int c, int r, TEditorType& e) {
                if (before) before(s, c, r, e);
                if (c == 1) e = edUnitEditBtn;
            };
            g->SetOptions(g->Options().include(plat::goEditing));
            const QPointer<TGridUnitEditBtn> editor(g->UnitEditBtn());
            editor->SetUnits({QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("m")});
            g->SetCells(1, g->FixedRows(), QStringLiteral("5mm"));
            if (!keep) return;
            g->FocusCell(1, g->FixedRows());
            if (keep) keep->setFocus();
            if (keep) key(keep, Qt::Key_F2);
            if (!keep || !editor || !editor->isVisible()) return;
            (void)chooseInMenu(2, [&] { key(editor, Qt::Key_F4); });
        });
    }

    // A selector the program fills with the standard palette: boxes clicked, then chosen by keys.
    if (dynamic_cast<dropdowns::TCustomColorSelector*>(o))
        road<dropdowns::TCustomColorSelector>(b, "filled with the palette, boxes clicked and stepped through by keys",
                                              [](dropdowns::TCustomColorSelector* s) {
                                                  const QPointer<dropdowns::TCustomColorSelector> keep(s);
                                                  (void)s->FillDefaultPalette();
                                                  if (keep) (void)keep->ArrangeItems();
                                                  for (int i : {0, 11}) {
                                                      if (!keep || i >= keep->Items().Count()) return;
                                                      const plat::TRect r = keep->Items().Items(i).Rect();
                                                      const QPoint at((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
                                                      const QPointer<QWidget> w(keep.data());
                                                      for (QEvent::Type t : {QEvent::MouseMove, QEvent::MouseButtonPress,
                                                                             QEvent::MouseButtonRelease})
                                                          sendMouse(w, t, at);
                                                  }
                                                  if (keep) keep->HandleKeyDown(plat::VK_RIGHT, false, true);
                                                  if (keep) keep->HandleKeyDown(plat::VK_DOWN, false, true);
                                              });

    // A pop-up window is activated when it opens, as the edit opening it asks; a click on it where
    // no control of its own takes the focus (the calculator's keys take none) gives it the focus,
    // and it loses it to the window it belongs to, as a click there takes the activation back.
    if (dynamic_cast<dropdowns::TDropDownForm*>(o))
        road<dropdowns::TDropDownForm>(b, "shown and activated, clicked, then the window it belongs to activated again",
                                       [](dropdowns::TDropDownForm* f) {
                                           const QPointer<QWidget> keep(f);
                                           const QPointer<QWidget> owner(f->parentWidget() ? f->parentWidget()->window() : nullptr);
                                           f->show();
                                           if (keep) keep->activateWindow();
                                           QApplication::processEvents();
                                           if (!keep) return;
                                           // As the window system delivers a click: Qt gives the focus by it.
                                           const QPoint at = keep->rect().center();
                                           QTest::mousePress(keep, Qt::LeftButton, {}, at);
                                           if (keep) QTest::mouseRelease(keep, Qt::LeftButton, {}, at);
                                           QApplication::processEvents();
                                           if (owner) owner->activateWindow();
                                           QApplication::processEvents();
                                           if (keep) keep->hide();
                                       });
}

}  // namespace matrix
