#pragma once
// The focus steps of Tab around a grid and its cell editors.
#include <QObject>
#include <QWidget>

namespace gridfocus {

// Gives the focus to the window's control after Grid (Backward: before it), passing over the grid's
// own parts and its editors; false when there is none. An editor made on first use stands last in
// the window's chain, where Qt's own step would start: the search starts at the grid.
inline bool FocusPast(QWidget* Grid, bool Backward) {
    QWidget* w = Grid;
    do {
        w = Backward ? w->previousInFocusChain() : w->nextInFocusChain();
    } while (w && w != Grid &&
             (Grid->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(w->window()) ||
              !w->isEnabled() || w->focusProxy()));
    if (!w || w == Grid) return false;
    w->setFocus(Backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

// Puts Filter (the grid) on an editor control and its inner parts in the editor's window (a combo's
// line edit, a picker's fields; not its pop-ups), so that their keys reach the grid first.
inline void WatchEditorKeys(QObject* Filter, QWidget* Editor) {
    Editor->installEventFilter(Filter);
    for (QWidget* w : Editor->findChildren<QWidget*>())
        if (w->window() == Editor->window()) w->installEventFilter(Filter);
}

}  // namespace gridfocus
