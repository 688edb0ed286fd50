// The platform and control classes' part of the matrix set-up: what a control is given as the
// application gives it (tabs and their pictures, a label, a grid whose columns and rows may be
// moved) and the roads a user takes to the handlers no generic event of the harness reaches: a tab
// clicked, a header dragged, a label clicked, the button inside a composed control pressed, a
// calendar opened and closed, the wheel over a grid of a window.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <utility>

#include "controls/ExDateTimePicker.h"
#include "controls/ExGridButtons.h"
#include "controls/ExGridSettings.h"
#include "controls/ExPageControl.h"
#include "controls/SGEdit.h"
#include "controls/sgspin.h"
#include "grid/ExGrid.h"
#include "platform/DateTimePicker.h"
#include "platform/Form.h"
#include "platform/ImageList.h"
#include "platform/SpeedButton.h"
#include "platform/StringGrid.h"
#include "platform/TabControl.h"
#include "tests/matrix/HandlerMatrix.h"

namespace matrix {

// The grid's roads that need drops, drags, flagged rows, ratings, the search bar or the program's
// comparisons (MatrixSetupGridRoads.cpp).
void gridRoads(TExStringGrid* grid, Built& b);
// The small controls' and the drop-downs' panels' roads (MatrixSetupControlRoads.cpp).
void controlRoads(QObject* o, Built& b);
// The roads to the handlers the others leave unfired (MatrixSetupLastRoads.cpp).
void lastRoads(QObject* o, Built& b);

namespace {

// A picture list a control borrows, held by an object the harness can free (the control hears it go).
class HeldImages final : public QObject {
public:
    HeldImages() {
        for (int i = 0; i < 3; ++i) list.Add(plat::TBitmap(16, 16, plat::pf32bit));
    }
    plat::TImageList list{16, 16};
};

// A user's mouse at a point of a widget: each event sent once the one before left the widget standing.
void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    if (!w) return;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                      ? Qt::MouseButtons(type == QEvent::MouseMove ? b : Qt::NoButton)
                                      : Qt::MouseButtons(b);
    QMouseEvent ev(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
    QApplication::sendPostedEvents();
}

void click(QWidget* w, QPoint p) {
    const QPointer<QWidget> keep(w);
    mouse(keep, QEvent::MouseButtonPress, p);
    if (keep) mouse(keep, QEvent::MouseButtonRelease, p);
}

// A click, then a double click, at the middle of the widget.
void clicks(QWidget* w) {
    const QPointer<QWidget> keep(w);
    if (!keep) return;
    const QPoint p = keep->rect().center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease})
        if (keep) mouse(keep, t, p);
}

void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    if (!w) return;
    const QPointer<QWidget> keep(w);
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(w, &press);
    if (!keep) return;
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

void tabControlSetup(plat::TCustomTabControl* t, Built& b) {
    if (auto* pages = dynamic_cast<TExPageControl*>(t)) {
        for (const char* caption : {"One", "Two", "Three"}) {
            auto* sheet = new TExTabSheet(pages);
            sheet->SetCaption(QString::fromLatin1(caption));
            (void)sheet->SetPageControl(pages);  // no handler is set yet: nothing can free the pages
        }
        pages->SetActivePageIndex(0);
    } else {
        for (const char* text : {"One", "Two", "Three"}) t->InsertTab(t->TabCount(), QString::fromLatin1(text), nullptr);
        t->SetTabIndex(0);
    }
    auto* images = new HeldImages;
    t->SetTabImages(&images->list);
    b.borrowed.emplace_back(images);
    road<plat::TCustomTabControl>(b, "click each tab", [](plat::TCustomTabControl* t) {
        const QPointer<plat::TCustomTabControl> keep(t);
        for (int i : {1, 2, 0}) {
            if (!keep || i >= keep->TabCount()) return;
            click(keep, keep->TabRect(i).toQRect().center());
        }
    });
    road<plat::TCustomTabControl>(b, "drawn by its owner", [](plat::TCustomTabControl* t) {
        const QPointer<plat::TCustomTabControl> keep(t);
        t->SetOwnerDraw(true);
        if (keep) keep->repaint();
        if (keep) keep->SetOwnerDraw(false);
    });
}

// A column and a row dragged by their fixed cells to another place.
void gridSetup(plat::TStringGrid* g, Built& b) {
    g->SetOptions(g->Options().include(plat::goColMoving).include(plat::goRowMoving));
    road<plat::TStringGrid>(b, "drag a column and a row by their headers", [](plat::TStringGrid* g) {
        const QPointer<plat::TStringGrid> keep(g);
        auto drag = [&keep](QPoint from, QPoint to) {
            mouse(keep ? keep->viewport() : nullptr, QEvent::MouseButtonPress, from);
            for (QPoint p : {(from + to) / 2, to})
                if (keep) mouse(keep->viewport(), QEvent::MouseMove, p);
            if (keep) mouse(keep->viewport(), QEvent::MouseButtonRelease, to);
        };
        if (g->ColCount() > 3 && g->FixedRows() > 0)
            drag(g->CellRect(1, 0).toQRect().center(), g->CellRect(3, 0).toQRect().center());
        if (keep && keep->RowCount() > 4 && keep->FixedCols() > 0)
            drag(keep->CellRect(0, 2).toQRect().center(), keep->CellRect(0, 4).toQRect().center());
    });
    road<plat::TStringGrid>(b, "more rows than the window shows, paged through by keys", [](plat::TStringGrid* g) {
        const QPointer<plat::TStringGrid> keep(g);
        g->SetRowCount(g->RowCount() + 40);
        if (!keep) return;
        g->setFocus();
        for (auto [k, m] : {std::pair{Qt::Key_PageDown, Qt::NoModifier}, {Qt::Key_End, Qt::ControlModifier},
                            {Qt::Key_Home, Qt::ControlModifier}})
            if (keep) key(keep, k, m);
    });
}

}  // namespace

void controlsSetup(QObject* o, Built& b) {
    if (auto* t = dynamic_cast<plat::TCustomTabControl*>(o)) tabControlSetup(t, b);
    // The grids of the library above the platform's have roads of their own (MatrixSetup.h).
    if (auto* g = dynamic_cast<plat::TStringGrid*>(o); g && !dynamic_cast<TExStringGrid*>(o)) gridSetup(g, b);
    if (auto* g = dynamic_cast<TExStringGrid*>(o)) gridRoads(g, b);
    controlRoads(o, b);
    lastRoads(o, b);
    if (auto* p = dynamic_cast<ctl::TExDateTimePicker*>(o)) {
        p->SetLabelCaption(QStringLiteral("Label"));
        road<ctl::TExDateTimePicker>(b, "click and double-click the label",
                                     [](ctl::TExDateTimePicker* p) { clicks(p->PickerLabel()); });
    }
    // A pair of spin buttons in the tab order: a press on a button takes the focus.
    if (auto* s = dynamic_cast<ctl::TSgSpinButton*>(o)) {
        s->SetTabStop(true);
        road<ctl::TSgSpinButton>(b, "press the up button, then the focus leaves", [](ctl::TSgSpinButton* s) {
            const QPointer<ctl::TSgSpinButton> keep(s);
            s->clearFocus();
            if (keep) click(keep->UpButton(), keep->UpButton()->rect().center());
            if (keep) keep->clearFocus();
        });
    }
    if (dynamic_cast<ctl::TSgEditButton*>(o))
        road<ctl::TSgEditButton>(b, "click the button it holds",
                                 [](ctl::TSgEditButton* e) { click(e->Button(), e->Button()->rect().center()); });
    // A unit edit whose button (or F4) opens the menu of its units: the second is chosen.
    if (auto* u = dynamic_cast<ctl::TSgUnitEditBtn*>(o)) {
        u->SetUnits({QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("m")});
        u->SetUnitID(QStringLiteral("mm"));
        road<ctl::TSgUnitEditBtn>(b, "another unit chosen from the menu F4 opens", [](ctl::TSgUnitEditBtn* u) {
            const QPointer<ctl::TSgUnitEditBtn> keep(u);
            u->setFocus();
            if (!keep) return;
            (void)chooseInMenu(2, [&] { key(keep, Qt::Key_F4); });
        });
    }
    // A speed button takes a double click as a second press unless the application lets it take
    // double clicks.
    // So does the grid's button and check box.
    if (dynamic_cast<TExGridButton*>(o) || dynamic_cast<TExCheckBox*>(o))
        road<plat::TControl>(b, "taking double clicks, double-clicked", [](plat::TControl* c) {
            c->SetControlStyle(c->ControlStyle().include(plat::csDoubleClicks));
            clicks(c);
        });
    if (dynamic_cast<plat::TSpeedButton*>(o))
        road<plat::TSpeedButton>(b, "taking double clicks, double-clicked", [](plat::TSpeedButton* s) {
            s->SetControlStyle(s->ControlStyle().include(plat::csDoubleClicks));
            clicks(s);
        });
    if (dynamic_cast<plat::TCalendarPopup*>(o))
        road<plat::TCalendarPopup>(b, "opened and closed by Esc, by a click outside, by a day picked",
                                   [](plat::TCalendarPopup* c) {
                                       const QPointer<plat::TCalendarPopup> keep(c);
                                       c->show();
                                       if (keep) key(keep, Qt::Key_Escape);
                                       if (keep) keep->show();
                                       if (keep) click(keep, QPoint(-10, -10));
                                       if (keep) keep->show();
                                       if (keep) click(keep, keep->DayRect(keep->Date()).center());
                                   });
    // An undo component given a grid of the window (which it borrows) and a change to undo and redo.
    if (auto* u = dynamic_cast<TExGridUndoRedo*>(o)) {
        auto* g = new TExStringGrid(qobject_cast<QWidget*>(u->parent()));
        g->SetColCount(3);
        g->SetRowCount(4);
        u->SetGrid(g);
        b.borrowed.emplace_back(g);
        road<TExGridUndoRedo>(b, "a cell change undone and redone", [](TExGridUndoRedo* u) {
            const QPointer<TExGridUndoRedo> keep(u);
            if (!u->Grid()) return;
            u->Grid()->SetCells(1, 1, QStringLiteral("new"));
            u->RegisterChange(1, 1, QStringLiteral("old"), QStringLiteral("new"));
            u->Undo();
            if (keep) keep->Redo();
        });
    }
    // A page with a close button on a page control of the window beside a second page: the user
    // goes to the other page and back, into a field of the page and out, and closes the page.
    if (auto* sheet = dynamic_cast<TExTabSheet*>(o); sheet && !sheet->PageControl()) {
        auto* pages = new TExPageControl(qobject_cast<QWidget*>(sheet->parent()));
        pages->setGeometry(10, 10, 320, 220);
        sheet->SetCaption(QStringLiteral("One"));
        sheet->SetShowClose(true);
        // No handler is set yet: nothing can free the pages.
        (void)sheet->SetPageControl(pages);
        auto* other = new TExTabSheet(pages);
        other->SetCaption(QStringLiteral("Two"));
        (void)other->SetPageControl(pages);
        (new QLineEdit(sheet))->setGeometry(4, 4, 80, 20);
        pages->SetActivePageIndex(0);
        b.borrowed.emplace_back(pages);
        road<TExTabSheet>(b, "another page chosen and this one again, a field entered and left, the page closed",
                          [](TExTabSheet* sheet) {
                              const QPointer<TExTabSheet> keep(sheet);
                              const QPointer<TExPageControl> pages(sheet->PageControl());
                              if (!pages) return;
                              pages->SetActivePageIndex(1);
                              if (pages) pages->SetActivePageIndex(0);
                              if (!keep) return;
                              if (auto* field = keep->findChild<QLineEdit*>()) field->setFocus(Qt::TabFocusReason);
                              QApplication::sendPostedEvents();
                              if (pages) pages->setFocus(Qt::TabFocusReason);
                              QApplication::sendPostedEvents();
                              if (!keep || !pages || pages->ActivePageIndex() < 0) return;
                              click(pages, pages->CloseRect(pages->ActivePageIndex()).toQRect().center());
                          });
    }
    // The grid's mouse settings changed as an application changes them: each change that asks or
    // tells the owner.
    if (dynamic_cast<TMouseActions*>(o))
        road<TMouseActions>(b, "the disjunct, hot-mail, double-click and wheel settings changed", [](TMouseActions* m) {
            const QPointer<TMouseActions> keep(m);
            m->SetDisjunctRowSelect(true);
            if (keep) keep->SetHotmailRowSelect(true);
            if (keep) keep->SetEditOnDblClickOnly(true);
            if (keep) keep->SetWheelAction(keep->WheelAction() == waScroll ? waMoveSelection : waScroll);
        });
    // The window is asked about a wheel notch over a grid it holds.
    if (auto* f = dynamic_cast<plat::TForm*>(o)) {
        auto* g = new TExStringGrid(f);
        g->setGeometry(4, 4, 200, 120);
        g->SetRowCount(30);
        road<plat::TForm>(b, "the wheel over a grid of the window", [](plat::TForm* f) {
            const QPointer<plat::TForm> keep(f);
            f->show();
            auto* g = keep ? f->findChild<TExStringGrid*>() : nullptr;
            if (!g) return;
            const QPointer<QWidget> vp(g->viewport());
            for (int delta : {-120, 120}) {
                if (!vp) return;
                const QPoint p = vp->rect().center();
                QWheelEvent ev(p, vp->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
                QApplication::sendEvent(vp, &ev);
                QApplication::sendPostedEvents();
            }
        });
    }
}

}  // namespace matrix
