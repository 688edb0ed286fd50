#pragma once
// The tree's part of the matrix set-up: a tree as the application fills it (check boxes, pictures,
// nodes of their own heights, children given only when asked, columns and a header, a column too
// narrow for its texts, hints) and the roads by which a user and the application reach the handlers
// no generic event of the harness does: a check box clicked and Space, an edit committed and one
// cancelled, the mouse over rows and out of the tree, wheel and scroll bar, a drag by the mouse and
// its drop, the clipboard and the exports, a stream saved and loaded, a node moved, an update
// bracket, a column hidden from the header's menu, sorting, printing.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/ImageList.h"
#include "tests/matrix/HandlerMatrix.h"
#include "treeview/LTHeaderPopup.h"
#include "treeview/LazyTrees.ClipBoard.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesHeader.h"
#include "treeview/LazyTreesDragDrop.h"
#include "treeview/LazyTreesStream.h"

namespace matrix {

// A picture list the tree borrows, held by an object the harness can free (the tree hears it go).
class TreeImages final : public QObject {
public:
    TreeImages() {
        for (int i = 0; i < 4; ++i) list.Add(plat::TBitmap(16, 16, plat::pf32bit));
    }
    plat::TImageList list{16, 16};
};

// A user's input at a place of the tree: each event is sent once the one before left the tree standing.
class TreeInput {
public:
    explicit TreeInput(QAbstractScrollArea* t) : tree_(t) {}

    QWidget* viewport() const { return tree_ ? tree_->viewport() : nullptr; }
    bool alive() const { return !tree_.isNull(); }

    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton b = Qt::LeftButton, QWidget* to = nullptr) {
        QWidget* t = to ? to : viewport();
        if (!t) return;
        if (type == QEvent::MouseButtonPress) held_ = b;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(held_);
        QMouseEvent ev(type, p, t->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : b, held, Qt::NoModifier);
        if (type == QEvent::MouseButtonRelease) held_ = Qt::NoButton;
        QApplication::sendEvent(t, &ev);
        QApplication::sendPostedEvents();
    }
    void click(QPoint p, Qt::MouseButton b = Qt::LeftButton, QWidget* to = nullptr) {
        QPointer<QWidget> keep(to);
        mouse(QEvent::MouseButtonPress, p, b, to);
        if (alive() && (!to || keep)) mouse(QEvent::MouseButtonRelease, p, b, to);
    }
    // The mouse comes into the tree (Qt tells the tree, then the viewport under it) or leaves it.
    void enter(QPoint p) {
        for (bool toViewport : {false, true}) {
            QWidget* w = toViewport ? viewport() : tree_.data();
            if (!w) return;
            QEnterEvent ev(p, p, w->mapToGlobal(p));
            QApplication::sendEvent(w, &ev);
        }
    }
    void leave() {
        for (bool toViewport : {true, false}) {
            QWidget* w = toViewport ? viewport() : tree_.data();
            if (!w) return;
            QEvent ev(QEvent::Leave);
            QApplication::sendEvent(w, &ev);
        }
    }
    void wheel(QPoint p, int delta) {
        QWidget* t = viewport();
        if (!t) return;
        QWheelEvent ev(p, t->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(t, &ev);
    }
    // A key goes where the focus is (an editor the tree opened), else to the tree.
    void key(int k, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
        if (!tree_) return;
        QWidget* t = QApplication::focusWidget();
        if (!t || (t != tree_ && !tree_->isAncestorOf(t))) t = tree_.data();
        QPointer<QWidget> keep(t);
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(t, &press);
        if (!keep) return;
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(t, &release);
        QApplication::sendPostedEvents();
    }

private:
    QPointer<QAbstractScrollArea> tree_;
    Qt::MouseButton held_ = Qt::NoButton;
};

// The first point of Node's row whose hit test says Where (a check box, a label), or (-1, -1).
template <typename C>
QPoint treePointOf(C* t, PLazyNode Node, THitPosition Where) {
    const plat::TRect r = t->GetDisplayRect(Node, NoColumn, false);
    if (r.Bottom <= r.Top) return {-1, -1};
    const int y = (r.Top + r.Bottom) / 2;
    for (int x = 0; x < t->viewport()->width(); ++x) {
        THitInfo hit;
        if (!t->GetHitTestInfoAt(x, y, true, hit)) return {-1, -1};
        if (hit.HitNode == Node && hit.HitPositions.Contains(Where)) return {x, y};
    }
    return {-1, -1};
}

// A point on Node's row the user aims at: its label, or the row itself where no text is drawn (a
// tree whose rows have no width of their own): such a tree is used with whole rows selected.
template <typename C>
QPoint treeRowPoint(C* t, PLazyNode Node) {
    const QPoint label = treePointOf(t, Node, THitPosition::hiOnItemLabel);
    if (label.x() >= 0) return label;
    const QPointer<C> keep(t);
    auto& options = t->TreeOptions();
    options.SetSelectionOptions(options.SelectionOptions() + TLTSelectionOption::toFullRowSelect);
    if (!keep) return {-1, -1};
    options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toFullRowDrag);
    if (!keep) return {-1, -1};
    const QPoint right = treePointOf(t, Node, THitPosition::hiOnItemRight);
    return right.x() >= 0 ? right : treePointOf(t, Node, THitPosition::hiOnItem);
}

// A tree's header is a part of its tree: the handlers are set on the header of a tree built as the
// application fills it.
template <>
struct PartOf<TLTHeader> {
    static constexpr bool value = true;
    using Owner = TLazyStringTree;
    static TLTHeader* part(QObject* tree) { return &static_cast<TLazyStringTree*>(tree)->Header(); }
};

// The header's input as a user gives it: events sent to the strip the header is drawn in, each once
// the one before left the tree standing. Points are the strip's own.
template <typename C>
void headerRoads(Built& b) {
    using Call = void (*)(C*);
    auto road = [&b](const char* name, Call call) {
        b.roads.push_back({name, [call](QObject* o) {
                               if (o) call(static_cast<C*>(o));
                           }});
    };
    // The strip, or null once the tree went.
    static auto bar = [](const QPointer<C>& keep) -> QWidget* { return keep ? keep->HeaderBar() : nullptr; };
    // The columns as wide as the strip shows them all (the border roads before may have fitted them
    // to their texts, past the window's edge): the user aims at cells he sees. False once the tree went.
    static auto showAllColumns = [](const QPointer<C>& keep) {
        QWidget* strip = bar(keep);
        if (!strip) return false;
        const int count = keep->Header().Columns().Count();
        const int width = std::max(24, keep->viewport()->width() / std::max(1, count + 1));
        for (int i = 0; i < count && keep; ++i) keep->Header().Columns()[i].SetWidth(width);
        return !keep.isNull() && keep->HeaderBar();
    };
    road("a column's border dragged, double-clicked and the columns fitted", [](C* t) {
        const QPointer<C> keep(t);
        QWidget* strip = bar(keep);
        if (!strip || t->Header().Columns().Count() < 2) return;
        const int y = strip->height() / 2;
        const int border = t->Header().Columns()[0].Left() + t->Header().Columns()[0].Width();
        TreeInput in(t);
        in.mouse(QEvent::MouseButtonPress, QPoint(border, y), Qt::LeftButton, strip);
        for (int dx : {6, 20})
            if (bar(keep)) in.mouse(QEvent::MouseMove, QPoint(border + dx, y), Qt::LeftButton, bar(keep));
        if (bar(keep)) in.mouse(QEvent::MouseButtonRelease, QPoint(border + 20, y), Qt::LeftButton, bar(keep));
        if (!keep) return;
        const int moved = t->Header().Columns()[0].Left() + t->Header().Columns()[0].Width();
        if (bar(keep)) in.mouse(QEvent::MouseButtonPress, QPoint(moved, y), Qt::LeftButton, bar(keep));
        if (bar(keep)) in.mouse(QEvent::MouseButtonRelease, QPoint(moved, y), Qt::LeftButton, bar(keep));
        if (bar(keep)) in.mouse(QEvent::MouseButtonDblClick, QPoint(moved, y), Qt::LeftButton, bar(keep));
        if (bar(keep)) in.mouse(QEvent::MouseButtonRelease, QPoint(moved, y), Qt::LeftButton, bar(keep));
        if (keep) keep->Header().AutoFitColumns(false);
    });
    road("a column dragged onto another, and one dragged out of the window", [](C* t) {
        const QPointer<C> keep(t);
        for (bool out : {false, true}) {
            if (!showAllColumns(keep)) return;
            QWidget* strip = bar(keep);
            if (!strip || keep->Header().Columns().Count() < 3) return;
            const auto& columns = keep->Header().Columns();
            const int y = strip->height() / 2;
            const QPoint from(columns[0].Left() + columns[0].Width() / 2, y);
            const QPoint to = out ? QPoint(-400, 300) : QPoint(columns[2].Left() + columns[2].Width() / 2, y);
            TreeInput in(keep);
            in.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, strip);
            for (QPoint p : {from + QPoint(4, 0), from + QPoint(30, 0), to})
                if (bar(keep)) in.mouse(QEvent::MouseMove, p, Qt::LeftButton, bar(keep));
            if (bar(keep)) in.mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, bar(keep));
        }
    });
    road("the header's height dragged and double-clicked", [](C* t) {
        const QPointer<C> keep(t);
        QWidget* strip = bar(keep);
        if (!strip) return;
        const QPoint edge(5, strip->height() - 1);
        TreeInput in(t);
        in.mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton, strip);
        for (int dy : {3, 12})
            if (bar(keep)) in.mouse(QEvent::MouseMove, edge + QPoint(0, dy), Qt::LeftButton, bar(keep));
        if (bar(keep)) in.mouse(QEvent::MouseButtonRelease, edge + QPoint(0, 12), Qt::LeftButton, bar(keep));
        QWidget* again = bar(keep);
        if (!again) return;
        const QPoint moved(5, again->height() - 1);
        in.mouse(QEvent::MouseButtonPress, moved, Qt::LeftButton, again);
        if (bar(keep)) in.mouse(QEvent::MouseButtonRelease, moved, Qt::LeftButton, bar(keep));
        if (bar(keep)) in.mouse(QEvent::MouseButtonDblClick, moved, Qt::LeftButton, bar(keep));
        if (bar(keep)) in.mouse(QEvent::MouseButtonRelease, moved, Qt::LeftButton, bar(keep));
    });
    road("a header cell clicked by each button and double-clicked", [](C* t) {
        const QPointer<C> keep(t);
        if (!showAllColumns(keep)) return;
        QWidget* strip = bar(keep);
        if (!strip || t->Header().Columns().Count() < 2) return;
        const auto& column = t->Header().Columns()[1];
        const QPoint p(column.Left() + column.Width() / 2, strip->height() / 2);
        TreeInput in(t);
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
            if (bar(keep)) in.mouse(QEvent::MouseButtonPress, p, button, bar(keep));
            if (bar(keep)) in.mouse(QEvent::MouseButtonRelease, p, button, bar(keep));
        }
        if (bar(keep)) in.mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, bar(keep));
        if (bar(keep)) in.mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, bar(keep));
    });
    road("the header drawn by the application", [](C* t) {
        // The drawing handlers come in a pair: the application that draws parts of a cell also
        // says which parts.
        TLTHeader& h = t->Header();
        if (h.OnAdvancedHeaderDraw && !h.OnHeaderDrawQueryElements)
            h.OnHeaderDrawQueryElements = [](TLTHeader*, THeaderPaintInfo&, THeaderPaintElements& e) {
                e = THeaderPaintElements{THeaderPaintElement::hpeBackground, THeaderPaintElement::hpeText};
            };
        if (h.OnHeaderDrawQueryElements && !h.OnAdvancedHeaderDraw)
            h.OnAdvancedHeaderDraw = [](TLTHeader*, THeaderPaintInfo&, THeaderPaintElements) {};
        // The application draws the whole cell of a column of its own drawing.
        if (h.Columns().IsValidColumn(1)) h.Columns()[1].SetStyle(TLazyTreeColumnStyle::vsOwnerDraw);
        if (QWidget* strip = t->HeaderBar()) strip->repaint();
    });
}

// The header's column menu as the application gives it: for a tree of its window, popped up and an
// entry chosen. The tree is what the menu borrows.
inline void headerMenuSetup(TLTHeaderPopupMenu* m, Built& b) {
    auto* tree = new TLazyStringTree(m->parentWidget());
    for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetText(QStringLiteral("Column %1").arg(i));
    tree->Header().SetOptions(tree->Header().Options() + TLTHeaderOption::hoVisible);
    tree->setGeometry(10, 10, 300, 200);
    m->SetPopupComponent(tree);
    b.borrowed.emplace_back(tree);
    b.roads.push_back({"popped up for a tree and an entry chosen", [](QObject* o) {
                           const QPointer<TLTHeaderPopupMenu> menu(static_cast<TLTHeaderPopupMenu*>(o));
                           menu->Popup(QPoint(40, 40));
                           if (!menu) return;
                           for (QAction* a : menu->actions())
                               if (a->isCheckable() && a->isEnabled()) {
                                   a->trigger();
                                   break;
                               }
                           if (menu) menu->close();
                       }});
}

// The roads of MatrixSetupTreeRoads.cpp, run after those below.
void treeMoreRoads(Built& b);

template <typename C>
void treeSetup(C* t, Built& b) {
    lazytree::RegisterLibraryFormats();
    auto& options = t->TreeOptions();
    options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toCheckSupport + TLTMiscOption::toEditable +
                           TLTMiscOption::toVariableNodeHeight + TLTMiscOption::toAcceptOLEDrop);
    options.SetPaintOptions(options.PaintOptions() + TLTPaintOption::toHotTrack + TLTPaintOption::toShowButtons +
                            TLTPaintOption::toShowRoot + TLTPaintOption::toShowTreeLines);
    options.SetAutoOptions(options.AutoOptions() + TLTAutoOption::toAutoSpanColumns);
    options.SetSelectionOptions(options.SelectionOptions() + TLTSelectionOption::toMultiSelect);
    t->SetClipboardFormats({QStringLiteral("Lazy Tree Data"), QStringLiteral("Plain text"),
                            QStringLiteral("Unicode text"), QStringLiteral("CSV"), QStringLiteral("HTML Format"),
                            QStringLiteral("Rich Text Format")});
    t->SetShowHint(true);
    t->HintMode = TLTHintMode::hmTooltip;
    auto* images = new TreeImages;
    t->SetImages(&images->list);
    t->SetStateImages(&images->list);
    b.borrowed.emplace_back(images);
    // The header's menu lists the columns; the first column is too narrow for its texts.
    t->Header().SetOptions(t->Header().Options() + TLTHeaderOption::hoAutoColumnPopupMenu +
                           TLTHeaderOption::hoColumnResize + TLTHeaderOption::hoDblClickResize +
                           TLTHeaderOption::hoDrag + TLTHeaderOption::hoHeightResize +
                           TLTHeaderOption::hoHeightDblClickResize + TLTHeaderOption::hoOwnerDraw);
    if (t->Header().Columns().Count() > 0) t->Header().Columns()[0].SetWidth(60);
    if constexpr (std::is_base_of_v<TCustomLazyStringTree, C>) {
        // Long texts, the last column empty (spanned over by the one before it).
        t->OnGetText = [](TCustomLazyStringTree*, PLazyNode n, TColumnIndex col, TVSTTextType, QString& s) {
            s = col == 2 ? QString() : QStringLiteral("Record %1 of the list, column %2").arg(n->Index).arg(col);
        };
    }
    // The application accepts drops and places the dropped nodes after the target.
    t->OnDragOver = [](TBaseLazyTree*, QObject*, plat::TShiftState, TDragState, QPoint, TDropMode, int&,
                       bool& accept) { accept = true; };
    t->OnDragDrop = [](TBaseLazyTree* s, QObject*, const QMimeData* data, const QStringList&, plat::TShiftState,
                       QPoint, int& effect, TDropMode) {
        s->ProcessDrop(data, s->DropTargetNode(), effect, TLTNodeAttachMode::amInsertAfter);
    };
    // More top nodes than the window shows; some have children only when asked for them.
    const uint32_t before = t->RootNodeCount();
    t->SetRootNodeCount(before + 24);
    int i = 0;
    for (PLazyNode n = t->GetFirst(); n; n = t->GetNextSibling(n), ++i) {
        t->SetCheckType(n, TCheckType::ctCheckBox);
        if (i >= int(before) && i % 4 == 0) t->SetHasChildren(n, true);
    }

    headerRoads<C>(b);
    using Call = void (*)(C*);
    auto road = [&b](const char* name, Call call) {
        b.roads.push_back({name, [call](QObject* o) {
                               if (o) call(static_cast<C*>(o));
                           }});
    };
    road("click a check box and press Space", [](C* t) {
        QPointer<C> keep(t);
        TreeInput in(t);
        const QPoint box = treePointOf(t, t->GetFirst(), THitPosition::hiOnItemCheckbox);
        if (box.x() >= 0) in.click(box);
        if (!keep) return;
        t->setFocus();
        if (keep) t->SetFocusedNode(t->GetFirst());
        if (keep) in.key(Qt::Key_Space, QStringLiteral(" "));
    });
    road("edit: Enter commits, Esc cancels", [](C* t) {
        QPointer<C> keep(t);
        TreeInput in(t);
        for (int k : {Qt::Key_Return, Qt::Key_Escape}) {
            if (!keep) return;
            t->setFocus();
            if (!keep || !t->GetFirst()) return;
            t->SetFocusedNode(t->GetFirst());
            if (keep && !t->IsEditing()) t->EditNode(t->FocusedNode(), t->FocusedColumn());
            if (keep) in.key(Qt::Key_X, QStringLiteral("x"));
            if (keep) in.key(k);
        }
    });
    road("the mouse over the rows and out of the tree", [](C* t) {
        QPointer<C> keep(t);
        TreeInput in(t);
        in.enter(QPoint(5, 5));
        // Over the first row, then the second: the hot node changes.
        for (int row = 0; row < 2 && keep; ++row) {
            PLazyNode n = row == 0 ? t->GetFirst() : t->GetNextVisible(t->GetFirst());
            const QPoint p = n ? treeRowPoint(t, n) : QPoint(-1, -1);
            if (!keep || p.x() < 0) break;
            in.mouse(QEvent::MouseMove, p, Qt::NoButton);
        }
        if (keep) in.leave();
    });
    road("a hint over a shortened text, and the node's own hint", [](C* t) {
        QPointer<C> keep(t);
        const QPoint p = treeRowPoint(t, t->GetFirst());
        if (!keep || p.x() < 0) return;
        QHelpEvent ev(QEvent::ToolTip, p, t->viewport()->mapToGlobal(p));
        QApplication::sendEvent(t->viewport(), &ev);
        if (!keep) return;
        // The application's hint of the node, asked when the mouse comes back to it and stays.
        const TLTHintMode mode = t->HintMode;
        t->HintMode = TLTHintMode::hmHint;
        t->HintAnimation = THintAnimationType::hatNone;
        TreeInput(t).leave();
        if (!keep) return;
        const auto cursor = std::exchange(t->CursorPosSource, [p] { return p; });
        QHelpEvent again(QEvent::ToolTip, p, t->viewport()->mapToGlobal(p));
        QApplication::sendEvent(t->viewport(), &again);
        if (!keep) return;
        t->CursorPosSource = cursor;
        t->HintMode = mode;
    });
    road("a hint the application draws itself", [](C* t) {
        QPointer<C> keep(t);
        // The application's hint kind asks it for the hint's size, and a size draws it: a hint of
        // the node under the mouse, clipped or not, shown at once.
        if (!t->OnGetHintKind)
            t->OnGetHintKind = [](TBaseLazyTree*, PLazyNode, TColumnIndex, TLTHintKind& kind) {
                kind = TLTHintKind::vhkOwnerDraw;
            };
        if (!t->OnGetHintSize)
            t->OnGetHintSize = [](TBaseLazyTree*, PLazyNode, TColumnIndex, plat::TRect& r) { r = plat::TRect{0, 0, 60, 16}; };
        const TLTHintMode mode = t->HintMode;
        t->HintMode = TLTHintMode::hmHint;
        t->HintAnimation = THintAnimationType::hatNone;
        // The hint before it was asked at the same place: the mouse leaves the tree and comes back,
        // or the tree would keep the hint it has for the place.
        TreeInput(t).leave();
        if (!keep) return;
        const QPoint p = treeRowPoint(t, t->GetFirst());
        if (!keep || p.x() < 0) return;
        // The mouse stays where the hint was asked while it shows.
        const auto cursor = std::exchange(t->CursorPosSource, [p] { return p; });
        QHelpEvent ev(QEvent::ToolTip, p, t->viewport()->mapToGlobal(p));
        QApplication::sendEvent(t->viewport(), &ev);
        if (!keep) return;
        t->CursorPosSource = cursor;
        t->HintMode = mode;
    });
    road("wheel and scroll bars", [](C* t) {
        QPointer<C> keep(t);
        TreeInput in(t);
        in.wheel(QPoint(20, 20), -120);
        if (keep) in.wheel(QPoint(20, 20), 120);
        if (keep) t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
        if (keep) t->horizontalScrollBar()->setValue(t->horizontalScrollBar()->maximum());
        if (keep) t->verticalScrollBar()->setValue(0);
        if (keep) t->horizontalScrollBar()->setValue(0);
    });
    road("a press where the application decides on dragging", [](C* t) {
        const QPoint p = treeRowPoint(t, t->GetFirst());
        if (p.x() >= 0) TreeInput(t).click(p);
    });
    road("a drag by the mouse dropped on another node", [](C* t) {
        QPointer<C> keep(t);
        t->SetDragMode(TDragMode::dmAutomatic);
        // The platform's drag loop: the drag goes over the tree's second node and drops there.
        t->DragDropLoop = [](TBaseLazyTree* s, int allowed, QMimeData* data) {
            QPointer<TBaseLazyTree> alive(s);
            PLazyNode target = s->GetNextSibling(s->GetFirst());
            const plat::TRect r = target ? s->GetDisplayRect(target, NoColumn, true) : plat::TRect();
            const QPoint p((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
            QWidget* vp = s->viewport();
            const Qt::DropActions actions(allowed & lazytree::DROPEFFECT_MOVE ? Qt::MoveAction : Qt::CopyAction);
            QDragEnterEvent enter(p, actions, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &enter);
            if (!alive) return 0;
            QDragMoveEvent move(p, actions, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
            if (!alive) return 0;
            QDropEvent drop(QPointF(p), actions, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &drop);
            return drop.isAccepted() ? int(drop.dropAction()) : 0;
        };
        const QPoint from = treeRowPoint(t, t->GetFirst());
        if (from.x() < 0) return;
        TreeInput in(t);
        in.mouse(QEvent::MouseButtonPress, from);
        for (int d : {4, 12, 30}) {
            if (!keep) return;
            in.mouse(QEvent::MouseMove, from + QPoint(d, d / 2), Qt::LeftButton);
        }
        if (keep) in.mouse(QEvent::MouseButtonRelease, from + QPoint(30, 15));
        if (keep) t->SetDragMode(TDragMode::dmManual);
    });
    road("the clipboard read by a consumer", [](C* t) {
        QPointer<C> keep(t);
        t->SetSelected(t->GetFirst(), true);
        if (keep) t->CopyToClipboard();
        if (!keep) return;
        if (const QMimeData* m = QApplication::clipboard()->mimeData())
            for (const QString& f : m->formats()) {
                (void)m->data(f);
                if (!keep) return;
            }
        if (keep) t->PasteFromClipboard();
        if (keep) t->CancelCutOrCopy();
    });
    if constexpr (std::is_base_of_v<TCustomLazyStringTree, C>) {
        road("the exports", [](C* t) {
            QPointer<C> keep(t);
            (void)t->ContentToHTML(TVSTTextSourceType::tstAll, QStringLiteral("Records"));
            if (keep) (void)t->ContentToRTF(TVSTTextSourceType::tstAll);
            if (keep) (void)t->ContentToText(TVSTTextSourceType::tstVisible, QStringLiteral(";"));
            if (keep) t->ContentToCustom(TVSTTextSourceType::tstAll);
            QTemporaryDir dir;
            if (keep) (void)t->SaveToCSVFile(dir.filePath(QStringLiteral("t.csv")), true);
            // An assistive reader asks the text of the node's picture.
            if (keep && t->GetFirst()) (void)t->ImageText(t->GetFirst(), TLTImageKind::ikNormal, 0);
        });
    }
    road("a stream saved and loaded", [](C* t) {
        QPointer<C> keep(t);
        // The application keeps data of its own with each node: the load hands it back.
        if (!t->OnSaveNode)
            t->OnSaveNode = [](TLazyTreeCore*, PLazyNode n, TStream& s) {
                const uint32_t own = n->Index;
                s.Write(&own, sizeof own);
            };
        TMemoryStream s;
        t->SaveToStream(s);
        if (!keep) return;
        s.Seek(0);
        t->LoadFromStream(s);
    });
    road("a node moved", [](C* t) {
        PLazyNode first = t->GetFirst();
        PLazyNode last = t->GetLastChild(nullptr);
        if (first && last && first != last) t->MoveTo(first, last, TLTNodeAttachMode::amInsertAfter, false);
    });
    road("an update bracket", [](C* t) {
        QPointer<C> keep(t);
        (void)t->BeginUpdate();  // the road looks at its own watch next
        if (!keep) return;
        if (PLazyNode n = t->GetFirst()) t->SetChildCount(n, n->ChildCount + 1);
        if (keep) t->EndUpdate();
    });
    road("children given when asked, heights measured", [](C* t) {
        QPointer<C> keep(t);
        for (PLazyNode n = t->GetFirst(); keep && n; n = t->GetNextSibling(n))
            if (t->HasChildren(n) && n->ChildCount == 0) {
                t->SetExpanded(n, true);
                break;
            }
        if (keep && t->GetFirst() && !t->ResetNode(t->GetFirst())) return;
        if (keep) (void)t->ReinitNode(nullptr, true);
    });
    road("a column hidden and shown from the header's menu", [](C* t) {
        QPointer<C> keep(t);
        for (int pass = 0; pass < 2 && keep; ++pass) {
            QWidget* bar = t->HeaderBar();
            if (!bar || !t->Header().Columns().IsValidColumn(1)) return;
            TreeInput(t).click(QPoint(90, bar->height() / 2), Qt::RightButton, bar);
            if (!keep) return;
            QPointer<QMenu> menu = t->ColumnPopupMenu();
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (a->data().toInt() == 1) {
                    a->trigger();
                    break;
                }
            if (menu) menu->close();
        }
    });
    road("sorting and a full expand", [](C* t) {
        QPointer<C> keep(t);
        t->SortTree(0, TSortDirection::sdDescending, true);
        if (keep) t->FullExpand(nullptr);
        if (keep) t->FullCollapse(nullptr);
    });
    road("button and line pictures", [](C* t) {
        QPointer<C> keep(t);
        t->SetButtonStyle(TLTButtonStyle::bsTriangle);
        if (keep) t->SetLineStyle(TLTLineStyle::lsCustomStyle);
        if (keep) t->SetButtonFillMode(TLTButtonFillMode::fmWindowColor);
    });
    road("printed", [](C* t) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&out);
        t->Print(&pdf, true);
    });
    road("shown again", [](C* t) {
        QPointer<C> keep(t);
        t->hide();
        if (!keep) return;
        (void)t->ReinitNode(nullptr, true);  // the road looks at its own watch next
        if (keep) t->show();
        if (keep) t->viewport()->repaint();
    });
    road("nodes of a layout the application gives", [](C* t) {
        QPointer<C> keep(t);
        t->SetNodeDataSize(-1);
        if (keep) t->SetRootNodeCount(4);
    });
    treeMoreRoads(b);
}

}  // namespace matrix
