// The filter drop-down lists the header's filter buttons open: drawing, keys, mouse, and closing
// when the user presses anywhere else.
#include "grid/ExGrid.h"
#include "platform/CallOut.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWheelEvent>

// ---------------------------------------------------------------- the form the lists drop down in

// A tool-tip window: left alone by the window manager, placed where it is put, kept on top, and
// activated neither when shown nor when clicked, on any platform.
TNoActiveForm::TNoActiveForm(QWidget* AOwner)
    : QWidget(AOwner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    resize(0, 0);
    hide();
}

bool TNoActiveForm::event(QEvent* event) {
    // Answered as handled: the form is never the active window.
    if (event->type() == QEvent::WindowActivate) return true;
    return QWidget::event(event);
}

// ---------------------------------------------------------------- plain list

TDropList::TDropList(QWidget* AParent) : QWidget(AParent) {
    // The keys reach the list from the grid's window, which keeps the focus.
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events arrive just while a button is held, which is all the drag in
    // mouseMoveEvent needs.
    setMouseTracking(false);
    resize(0, 0);
    hide();
}

// A list freed while still shown is still registered on the application. qApp is null when the
// list outlives the application object.
TDropList::~TDropList() {
    if (qApp) qApp->removeEventFilter(this);
}

// Rows count from FTopIndex: with 16-pixel rows and FTopIndex 3, item 5 starts 32 pixels below the
// top edge. An index above FTopIndex gives a rectangle above the list.
QRect TDropList::ItemRect(int Index) const {
    const int h = fontMetrics().height();
    return QRect(kEdge, kEdge + (Index - FTopIndex) * h, std::max(0, width() - 2 * kEdge), h);
}

// The inverse of ItemRect, -1 where no item stands. The top and bottom edges belong to no item,
// but the side edges count as part of the row.
int TDropList::ItemAt(QPoint Pos) const {
    const int h = fontMetrics().height();
    if (h <= 0 || Pos.x() < 0 || Pos.x() >= width() || Pos.y() < kEdge || Pos.y() >= height() - kEdge) return -1;
    const int i = FTopIndex + (Pos.y() - kEdge) / h;
    return i >= 0 && i < Items.size() ? i : -1;
}

// Whole rows only, and at least 1, so that paging still moves and MakeVisible still works before
// the list has a height.
int TDropList::VisibleItems() const {
    const int h = fontMetrics().height();
    return h > 0 ? std::max(1, (height() - 2 * kEdge) / h) : 1;
}

// Scrolls no further than needed: with 6 rows visible from item 3, item 12 makes the top 12 - 6 +
// 1 = 7. The last clamp leaves no blank rows below the last item while there are enough to fill
// the list.
void TDropList::MakeVisible(int Index) {
    if (Index < 0) return;
    if (Index < FTopIndex) FTopIndex = Index;
    if (Index >= FTopIndex + VisibleItems()) FTopIndex = Index - VisibleItems() + 1;
    FTopIndex = std::clamp(FTopIndex, 0, std::max(0, int(Items.size()) - VisibleItems()));
}

// Clamping lets the key handler pass any target: Up on the first item stays there, and Down from
// -1 selects item 0. No handler is told; that waits for Choose.
void TDropList::SetCurrent(int Index) {
    if (Items.isEmpty()) return;
    ItemIndex = std::clamp(Index, 0, int(Items.size()) - 1);
    MakeVisible(ItemIndex);
    update();
}

TExStringGrid* TDropList::Grid() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* g = dynamic_cast<TExStringGrid*>(w)) return g;
    return nullptr;
}

// The list is marked shown before its form is, so the form's own show brings it up and delivers
// its showEvent. A list in any other parent just shows and hides itself.
void TDropList::setVisible(bool visible) {
    QWidget::setVisible(visible);
    // The form is shown with its list and hidden with it; it never holds an empty frame.
    auto* form = dynamic_cast<TNoActiveForm*>(parentWidget());
    if (!form) return;
    if (visible) {
        form->show();
        form->raise();
    } else if (!form->isHidden()) {
        form->hide();
    }
}

// Closes without calling OnSelect, so the program hears of no choice.
void TDropList::Cancel() {
    if (TExStringGrid* g = Grid()) g->SetFilterCol(-1);
    hide();
}

// Hiding comes first, so the handler runs with the list closed and its application filter removed.
// The call is the last step because the handler may free the list. ItemIndex may be -1 when
// nothing was selected.
void TDropList::Choose() {
    hide();
    if (!plat::callOut(this, OnSelect, this, ItemIndex)) return;
}

void TDropList::PaintItem(QPainter& P, int Index, const QRect& R) {
    const bool current = Index == ItemIndex;
    if (current) P.fillRect(R, palette().color(QPalette::Highlight));
    P.setPen(palette().color(current ? QPalette::HighlightedText : QPalette::WindowText));
    P.drawText(R.adjusted(TextIndent(), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               Items[Index]);
}

void TDropList::paintEvent(QPaintEvent*) {
    plat::guarded([this] {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setClipRect(rect().adjusted(kEdge, kEdge, -kEdge, -kEdge));
        for (int i = FTopIndex; i < Items.size(); ++i) {
            const QRect r = ItemRect(i);
            // A row partly below the bottom is still drawn and cut by the clip; the first one
            // wholly below ends the loop.
            if (r.top() >= height()) break;
            PaintItem(p, i, r);
        }
        // The frame lies in the edge that the clip shuts out.
        p.setClipping(false);
        p.setPen(palette().color(QPalette::Shadow));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    });
}

void TDropList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Set for a press on the edge too; the release then chooses whichever item is current.
    FPressed = true;
    const int i = ItemAt(event->position().toPoint());
    if (i >= 0) SetCurrent(i);
}

void TDropList::mouseMoveEvent(QMouseEvent* event) {
    if (!FPressed) return;
    const int i = ItemAt(event->position().toPoint());
    if (i >= 0 && i != ItemIndex) SetCurrent(i);
}

void TDropList::mouseReleaseEvent(QMouseEvent* event) {
    // A release whose press the list did not get, such as that of the click that opened it,
    // chooses nothing.
    if (event->button() != Qt::LeftButton || !FPressed) return;
    // Cleared before Choose, after which the list may be gone.
    FPressed = false;
    plat::guarded([this] { Choose(); });
}

void TDropList::keyPressEvent(QKeyEvent* event) {
    plat::guarded([&] {
        switch (event->key()) {
        case Qt::Key_Up: SetCurrent(ItemIndex - 1); break;
        case Qt::Key_Down: SetCurrent(ItemIndex + 1); break;
        case Qt::Key_PageUp: SetCurrent(ItemIndex - VisibleItems()); break;
        case Qt::Key_PageDown: SetCurrent(ItemIndex + VisibleItems()); break;
        case Qt::Key_Home: SetCurrent(0); break;
        case Qt::Key_End: SetCurrent(int(Items.size()) - 1); break;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // The choice's handler may free the list.
            const plat::TWatch self(this);
            Choose();
            if (!self.alive()) return;
            break;
        }
        case Qt::Key_Escape: Cancel(); break;
        default: event->ignore(); return;
        }
        event->accept();
    });
}

void TDropList::wheelEvent(QWheelEvent* event) {
    // One wheel notch is 120 units: a delta of 240 moves the top from item 5 to item 3. The
    // current item stays as it is, even when scrolled out of view.
    const int steps = event->angleDelta().y() / 120;
    FTopIndex = std::clamp(FTopIndex - steps, 0, std::max(0, int(Items.size()) - VisibleItems()));
    update();
    event->accept();
}

void TDropList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FPressed = false;
    // Starting from the top, MakeVisible scrolls just far enough to show the current item; an
    // ItemIndex of -1 leaves the list at its start.
    FTopIndex = 0;
    MakeVisible(ItemIndex);
    // On the whole application, since the keys and outside presses to catch go to other widgets.
    // hideEvent takes it off again.
    qApp->installEventFilter(this);
}

void TDropList::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

// Returns true when the event is swallowed. The caller must have checked that watched is a widget.
// Keys already addressed to the list pass through, or the copy sent below would be routed again
// without end. A list inside the grid's own window reroutes nothing.
bool TDropList::routedKey(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride) return false;
    auto* target = static_cast<QWidget*>(watched);
    const TExStringGrid* g = Grid();
    if (target == this || !g || window() == g->window() || target->window() != g->window()) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Shortcuts with Ctrl or Alt stay the window's, as they would beside a focused list.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (t == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as a plain key press instead of firing a
        // window shortcut bound to it.
        event->accept();
        return true;
    }
    if (t == QEvent::KeyPress) {
        QKeyEvent copy(t, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), ushort(key->count()));
        // Enter may free the list in here, so nothing of it is touched afterwards.
        QCoreApplication::sendEvent(this, &copy);
    }
    // Releases are swallowed as well, and so are presses the list ignored: the grid's window sees
    // none of them.
    return true;
}

bool TDropList::eventFilter(QObject* watched, QEvent* event) {
    if (!isVisible() || !watched->isWidgetType()) return false;
    if (routedKey(watched, event)) return true;
    // The second press of a double click arrives as MouseButtonDblClick, not as a press.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto* me = static_cast<const QMouseEvent*>(event);
        const QPoint local = mapFromGlobal(me->globalPosition().toPoint());
        // The press itself is not swallowed: it closes the list and still reaches the widget under
        // the mouse.
        if (!rect().contains(local)) plat::guarded([this] { Cancel(); });
    } else if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide) {
        // The grid's window gave up the activation (another application, a dialog) or the grid went
        // out of sight: the list's own window would otherwise float on above the rest.
        const TExStringGrid* g = Grid();
        const auto* w = static_cast<const QWidget*>(watched);
        // A Hide counts for the grid or any widget around it, a deactivation just for the grid's
        // window.
        const bool gone = event->type() == QEvent::Hide ? g && (w == g || w->isAncestorOf(g))
                                                        : g && w == g->window();
        if (gone && window() != g->window()) plat::guarded([this] { Cancel(); });
    }
    return false;
}

// ---------------------------------------------------------------- check list

QRect TDropCheckList::CheckRect(int Index) const {
    // At most 13 pixels and centred in the row: a 16-pixel row puts the box 1 pixel down, a
    // 10-pixel row shrinks it to 10.
    const QRect r = ItemRect(Index);
    const int s = std::min(13, r.height());
    return QRect(r.left() + 2, r.top() + (r.height() - s) / 2, s, s);
}

void TDropCheckList::Toggle(int Index) {
    // Space passes ItemIndex, which is -1 while no item is current.
    if (Index < 0 || Index >= Items.size()) return;
    while (Checked.size() < Items.size()) Checked << false;
    Checked[Index] = !Checked[Index];
    update();
    // The list stays open, and the handler gets -1 in place of an index, so it has to read Checked
    // for the new state. It comes last, as the handler may free the list.
    if (!plat::callOut(this, OnSelect, this, -1)) return;
}

void TDropCheckList::PaintItem(QPainter& P, int Index, const QRect& R) {
    TDropList::PaintItem(P, Index, R);
    QStyleOptionButton o;
    o.initFrom(this);
    o.rect = CheckRect(Index);
    // Added to the state initFrom took from the widget, such as enabled.
    o.state |= IsChecked(Index) ? QStyle::State_On : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &P, this);
}

// FPressed stays false here, so the inherited drag does not move the selection.
void TDropCheckList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const int i = ItemAt(at);
    if (i < 0) return;
    SetCurrent(i);
    // The box toggles; the text only selects, as in any check list.
    if (at.x() < ItemRect(i).left() + TextIndent()) plat::guarded([&] { Toggle(i); });
}

// A click makes no final choice, so the list stays open for more boxes.
void TDropCheckList::mouseReleaseEvent(QMouseEvent*) {}

void TDropCheckList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        plat::guarded([this] { Toggle(ItemIndex); });
        event->accept();
        return;
    }
    // Enter has no choice to make in a check list.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    TDropList::keyPressEvent(event);
}
