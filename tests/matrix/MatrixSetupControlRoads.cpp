// The roads of the matrix to the handlers of the small controls and the drop-downs' panels that the
// common drive does not reach: a button's drop-down part and a held-down button double-clicked, the
// colour cube's cells and the spectrum picked, a keypad's keys pressed, an item selector's items
// added and laid out again. Each road takes the control afresh and stops once it is gone.
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include "controls/BaseGrid.h"
#include "controls/ExGridButtons.h"
#include "dropdowns/ExCalculatorDropdown.h"
#include "dropdowns/ExColorPickerDropDown.h"
#include "dropdowns/ExItemSelector.h"
#include "grid/ExGrid.h"
#include "tests/matrix/HandlerMatrix.h"
#include "tests/matrix/MatrixMouse.h"

namespace matrix {

namespace {

// The pointer moves to the point, presses and lets go there.
void click(QWidget* target, QPoint p) {
    const QPointer<QWidget> w(target);
    for (QEvent::Type t : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) sendMouse(w, t, p);
}

// A click, then a double click at the point.
void doubleClick(QWidget* target, QPoint p) {
    const QPointer<QWidget> w(target);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease})
        sendMouse(w, t, p);
}

template <typename C>
void road(Built& b, const char* name, void (*call)(C*)) {
    b.roads.push_back({name, [call](QObject* o) {
                           if (auto* c = dynamic_cast<C*>(o)) call(c);
                       }});
}

}  // namespace

void controlRoads(QObject* o, Built& b) {
    // The base grid standing alone counts no row as a normal one (its descendants keep the count
    // below their footer rows): the program counts them, and the cells' shown texts are asked.
    if (dynamic_cast<TBaseGrid*>(o) && !dynamic_cast<TExStringGrid*>(o))
        road<TBaseGrid>(b, "its rows counted as normal, painted and read", [](TBaseGrid* g) {
            const QPointer<TBaseGrid> keep(g);
            g->SetNormalRowCount(g->RowCount());
            g->repaint();
            if (keep && keep->RowCount() > 1 && keep->ColCount() > 1) (void)keep->GetCellEx(1, 1);
        });
    if (dynamic_cast<TExGridButton*>(o)) {
        road<TExGridButton>(b, "its drop-down part clicked", [](TExGridButton* g) {
            g->SetDropDownButton(true);
            click(g, QPoint(g->width() - 3, g->height() / 2));
        });
        // A button of a group stays down; a double click on it is the one it answers.
        road<TExGridButton>(b, "held down in a group, double-clicked", [](TExGridButton* g) {
            const QPointer<TExGridButton> keep(g);
            g->SetDropDownButton(false);
            g->SetGroupIndex(1);
            g->SetAllowAllUp(true);
            g->SetDown(true);
            g->SetControlStyle(g->ControlStyle().include(plat::csDoubleClicks));
            if (keep) doubleClick(keep, keep->rect().center());
        });
    }
    // The fading button's header clashes with the grid button's: it is told apart by its class name.
    if (o->inherits("TFadeButton"))
        road<plat::TControl>(b, "taking double clicks, double-clicked", [](plat::TControl* f) {
            f->SetControlStyle(f->ControlStyle().include(plat::csDoubleClicks));
            doubleClick(f, f->rect().center());
        });
    if (dynamic_cast<dropdowns::TExColorCubePanel*>(o))
        road<dropdowns::TExColorCubePanel>(b, "cells of the cube clicked", [](dropdowns::TExColorCubePanel* p) {
            const QPointer<dropdowns::TExColorCubePanel> keep(p);
            p->PrepareShow();
            for (int i : {1, 64, dropdowns::TExColorCubePanel::CellCount}) {
                if (!keep) return;
                click(keep, QPoint(keep->Cell(i).X, keep->Cell(i).Y));
            }
        });
    if (dynamic_cast<dropdowns::TExColorSpectrumPanel*>(o))
        road<dropdowns::TExColorSpectrumPanel>(b, "colours of the spectrum picked", [](dropdowns::TExColorSpectrumPanel* p) {
            const QPointer<dropdowns::TExColorSpectrumPanel> keep(p);
            p->PrepareShow();
            for (QPoint at : {QPoint(10, 60), QPoint(90, 20)}) {
                if (!keep) return;
                click(keep->SpectrumImage(), at);
            }
        });
    // A keypad standing alone is filled by the program; its keys are then pressed.
    if (dynamic_cast<dropdowns::TCustomButtonPanel*>(o))
        road<dropdowns::TCustomButtonPanel>(b, "its keys made and pressed", [](dropdowns::TCustomButtonPanel* p) {
            const QPointer<dropdowns::TCustomButtonPanel> keep(p);
            p->resize(220, 180);
            p->CreateCalculatorButtons();
            if (keep) keep->ArrangeButtons();
            for (int i : {0, 5}) {
                if (!keep || i >= keep->Buttons().Count()) return;
                click(keep, keep->Buttons().Items(i).Rect().toQRect().center());
            }
        });
    if (dynamic_cast<dropdowns::TExCustomItemSelector*>(o))
        road<dropdowns::TExCustomItemSelector>(b, "an item added and the items laid out again",
                                               [](dropdowns::TExCustomItemSelector* s) {
                                                   const QPointer<dropdowns::TExCustomItemSelector> keep(s);
                                                   // The new item's layout may reach the handler under test.
                                                   dropdowns::TSelectorItem& item = s->Items().Add();
                                                   if (keep) item.SetCaption(QStringLiteral("Cherry"));
                                                   if (keep) (void)keep->UpdateSelectorPanel();
                                                   if (keep) keep->resize(keep->width() + 30, keep->height() + 20);
                                               });
}

}  // namespace matrix
