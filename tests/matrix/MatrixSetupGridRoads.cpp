// The string grid's roads of the matrix that need more than a click or a key of the common drive:
// drops from other programs and a drag out of the selection, rows flagged by Ctrl and Shift clicks,
// a rating clicked, the search bar typed into and stepped through, sorting by the program's own
// comparisons. Each road takes the grid afresh and stops once it is gone: only the grid's own
// steps may be caught using a freed grid.
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "controls/ExGridButtons.h"
#include "controls/sgdd.h"
#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"
#include "grid/ExGridLook.h"
#include "grid/ExGridParts.h"
#include "tests/matrix/HandlerMatrix.h"

namespace matrix {

namespace {

using Grid = QPointer<TExStringGrid>;

QWidget* cells(const Grid& g) {
    return g ? g->viewport() : nullptr;
}

QPoint centre(const Grid& g, int col, int row) {
    return g->CellRect(col, row).toQRect().center();
}

// A press or release on the cells with the keys held, as a user's.
void mouse(const Grid& g, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods = {},
           Qt::MouseButtons held = Qt::NoButton) {
    QWidget* t = cells(g);
    if (!t) return;
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    if (type == QEvent::MouseButtonPress) held = Qt::LeftButton;
    QMouseEvent ev(type, p, t->mapToGlobal(p), b, held, mods);
    QApplication::sendEvent(t, &ev);
    QApplication::sendPostedEvents();
}

void click(const Grid& g, QPoint p, Qt::KeyboardModifiers mods = {}) {
    mouse(g, QEvent::MouseButtonPress, p, mods);
    mouse(g, QEvent::MouseButtonRelease, p, mods);
}

void key(QWidget* w, int k, Qt::KeyboardModifiers mods = {}, const QString& text = QString()) {
    const QPointer<QWidget> keep(w);
    if (!keep) return;
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(keep, &press);
    if (!keep) return;
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    QApplication::sendEvent(keep, &release);
    QApplication::sendPostedEvents();
}

// A drag that enters the cells at `at`, moves over them and drops there; the grid's answer to the
// drop, or no action once the cells are gone.
Qt::DropAction dropOn(const Grid& g, const QMimeData& data, QPoint at, Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction) {
    const QPointer<QWidget> t(cells(g));
    if (!t) return Qt::IgnoreAction;
    QDragEnterEvent enter(at, allowed, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t, &enter);
    if (!t) return Qt::IgnoreAction;
    QDragMoveEvent move(at + QPoint(1, 1), allowed, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t, &move);
    if (!t) return Qt::IgnoreAction;
    QDropEvent drop(QPointF(at + QPoint(1, 1)), allowed, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

void dragLeaves(const Grid& g) {
    if (QWidget* t = cells(g)) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(t, &leave);
    }
}

void road(Built& b, const char* name, void (*call)(const Grid&)) {
    b.roads.push_back({name, [call](QObject* o) {
                           const Grid g(dynamic_cast<TExStringGrid*>(o));
                           if (g) call(g);
                       }});
}

}  // namespace

void gridRoads(TExStringGrid* grid, Built& b) {
    // The pop-up's grid chooses whole rows and has no fixed column; a program that shows it on its
    // own may let its cells be edited and its rows be moved by their first cell.
    if (dynamic_cast<TExColGrid*>(grid))
        road(b, "cells edited and a row moved once whole-row choosing is off", [](const Grid& g) {
            plat::TGridOptions o = g->Options();
            o.exclude(plat::goRowSelect).include(plat::goEditing).include(plat::goRowMoving);
            g->SetOptions(o);
            if (g) g->SetFixedCols(1);
            if (!g || g->RowCount() < 5 || g->ColCount() < 3) return;
            click(g, centre(g, 2, 2));
            for (auto [k, t] : {std::pair{Qt::Key_F2, ""}, {Qt::Key_X, "x"}, {Qt::Key_Return, "\r"}})
                if (g) key(QApplication::focusWidget() ? QApplication::focusWidget() : g.data(), k, {}, QString::fromLatin1(t));
            if (!g) return;
            const QPoint from = centre(g, 0, 2), to = centre(g, 0, 4);
            mouse(g, QEvent::MouseButtonPress, from);
            mouse(g, QEvent::MouseMove, (from + to) / 2, {}, Qt::LeftButton);
            mouse(g, QEvent::MouseMove, to, {}, Qt::LeftButton);
            mouse(g, QEvent::MouseButtonRelease, to);
        });

    road(b, "text, an address, a file and a column dropped on the cells", [](const Grid& g) {
        g->DragDropSettings().SetOleDropTarget(true);
        if (!g) return;
        g->DragDropSettings().SetOleColumnReorder(true);
        QMimeData text;
        text.setData(sgdd::MimeUnicodeText, QByteArrayLiteral("a\tb\r\nc\td"));
        dropOn(g, text, centre(g, 2, 3));
        if (!g) return;
        QMimeData address;
        address.setUrls({QUrl(QStringLiteral("http://example.org/x"))});
        dropOn(g, address, centre(g, 1, 2));
        if (!g) return;
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("rows.csv"));
        QFile f(name);
        if (f.open(QIODevice::WriteOnly)) f.write("1;2\n3;4\n");
        f.close();
        QMimeData file;
        file.setUrls({QUrl::fromLocalFile(name)});
        dropOn(g, file, centre(g, 1, 1));
        if (!g || g->ColCount() < 3) return;
        QMimeData column;
        column.setData(sgdd::MimeGridColumn, sgdd::WriteGridColumn(1));
        dropOn(g, column, centre(g, 2, 0));
        if (!g) return;
        // A drag that stays near the bottom edge scrolls the cells on its timer, then leaves.
        g->SetRowCount(g->RowCount() + 30);
        if (!g) return;
        QDragEnterEvent enter(QPoint(g->viewport()->width() / 2, g->viewport()->height() - 10),
                              Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(g->viewport(), &enter);
        if (g && g->DragScrollTimer()) g->DragScrollTimer()->Fire();
        dragLeaves(g);
    });

    road(b, "the selection and a column dragged out and dropped back on the cells", [](const Grid& g) {
        auto& dd = g->DragDropSettings();
        dd.SetOleDropTarget(true);
        if (!g) return;
        dd.SetOleDropSource(true);
        dd.SetOleInsertRows(true);
        dd.SetOleRemoveRows(true);
        dd.SetOleColumnDragDrop(true);
        dd.SetShowCells(false);
        // The loop a drag runs: over the grid's own cells and dropped there, as a user would.
        g->SetOleDragLoop([g](TSGDropSource& source, std::unique_ptr<QMimeData> data, Qt::DropActions allowed,
                              const TDragFeedback& feedback) {
            if (!g || g->RowCount() < 3) return Qt::IgnoreAction;
            const QPoint at = centre(g, g->ColCount() > 2 ? 2 : 1, 2);
            const QPointer<QWidget> t(g->viewport());
            QDragEnterEvent enter(at, allowed, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(t, &enter);
            if (!t) return Qt::IgnoreAction;
            feedback(enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction);
            source.QueryContinueDrag(false, plat::TShiftState{plat::ssLeft});
            if (!t) return Qt::IgnoreAction;
            QDropEvent drop(QPointF(at), allowed, data.get(), Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(t, &drop);
            return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
        });
        if (!g || g->RowCount() < 6 || g->ColCount() < 3) return;
        g->SetSelection({1, 4, 2, 5});
        if (!g) return;
        // A press on the selection, then the pointer moves off with the button held.
        const QPoint from = centre(g, 1, 4);
        mouse(g, QEvent::MouseButtonPress, from);
        mouse(g, QEvent::MouseMove, from + QPoint(0, 8), {}, Qt::LeftButton);
        mouse(g, QEvent::MouseButtonRelease, from + QPoint(0, 8));
        if (!g) return;
        // A column header dragged the same way.
        const QPoint head = centre(g, 2, 0);
        mouse(g, QEvent::MouseButtonPress, head);
        mouse(g, QEvent::MouseMove, head + QPoint(10, 0), {}, Qt::LeftButton);
        mouse(g, QEvent::MouseButtonRelease, head + QPoint(10, 0));
    });

    road(b, "rows flagged by Ctrl and Shift clicks, then all let go", [](const Grid& g) {
        g->MouseActions().SetDisjunctRowSelect(true);
        if (!g || g->RowCount() < 5) return;
        const int col = g->FixedCols() < g->ColCount() - 1 ? g->FixedCols() + 1 : g->FixedCols();
        for (auto [row, mods] : {std::pair{2, Qt::ControlModifier}, {4, Qt::ControlModifier},
                                 {2, Qt::ControlModifier}, {3, Qt::ShiftModifier}, {1, Qt::NoModifier}}) {
            if (!g || row >= g->RowCount()) return;
            click(g, centre(g, col, row), mods);
        }
        if (!g) return;
        g->SelectRows(g->FixedRows(), 2);
        if (g) g->UnSelectRows(g->FixedRows(), 2);
        if (g) g->ClearRowSelect();
    });

    road(b, "a rating clicked along its stars", [](const Grid& g) {
        if (g->RowCount() < 4 || g->ColCount() < 3) return;
        g->AddRating(2, 3, 5, plat::clYellow, plat::clGray);
        if (!g) return;
        g->SetColWidths(2, 100);
        for (int dx : {20, 46, 4}) {
            if (!g) return;
            const plat::TRect r = g->CellRect(2, 3);
            click(g, QPoint(r.Left + dx, (r.Top + r.Bottom) / 2));
        }
    });

    road(b, "the search bar typed into, stepped through and closed", [](const Grid& g) {
        g->SearchFooter().SetVisible(true);
        if (!g || !g->SearchPanel()) return;
        const QPointer<QWidget> edit(g->SearchPanel()->EditControl());
        edit->setFocus();
        key(edit, Qt::Key_1, {}, QStringLiteral("1"));
        key(edit, Qt::Key_Return);
        key(edit, Qt::Key_Return, Qt::ShiftModifier);
        if (!g || !g->SearchPanel()) return;
        for (QWidget* part : {static_cast<QWidget*>(g->SearchPanel()->ForwardButton()),
                           static_cast<QWidget*>(g->SearchPanel()->BackwardButton()),
                           static_cast<QWidget*>(g->SearchPanel()->HiliteButton()),
                           static_cast<QWidget*>(g->SearchPanel()->MatchCase()),
                           static_cast<QWidget*>(g->SearchPanel()->ExitButton())}) {
            const QPointer<QWidget> button(part);
            if (!g || !button) return;
            const QPoint p = button->rect().center();
            QMouseEvent press(QEvent::MouseButtonPress, p, button->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, {});
            QApplication::sendEvent(button, &press);
            if (!button) continue;
            QMouseEvent release(QEvent::MouseButtonRelease, p, button->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, {});
            QApplication::sendEvent(button, &release);
            QApplication::sendPostedEvents();
        }
    });

    road(b, "sorted by the program's own comparisons", [](const Grid& g) {
        // The program names the columns it compares itself; the handler set before keeps running.
        const auto before = g->OnGetFormat;
        g->OnGetFormat = [before](QObject* s, int32_t c, TSortStyle& style, QString& prefix, QString& suffix) {
            style = c % 2 ? ssCustom : ssRaw;
            if (before) before(s, c, style, prefix, suffix);
        };
        if (g->ColCount() < 3) return;
        g->SortByColumn(1);
        if (g) g->SortByColumn(2);
        if (g) g->Sort(1, sdDescending);
    });
}

}  // namespace matrix
