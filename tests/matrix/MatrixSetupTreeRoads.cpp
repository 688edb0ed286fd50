// More of the tree's roads (the set-up in MatrixSetupTree.h): a row's height dragged at its border and
// double-clicked, letters typed to find a row, help asked on a row, an editor the application gives
// (the base and draw trees have none of their own), and the clipboard with a format of the
// application's own. Each works on every tree class through the base tree's public calls.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>

#include <memory>

#include "tests/matrix/MatrixSetupTree.h"
#include "treeview/LazyTrees.ClipBoard.h"
#include "treeview/LazyTrees.h"

namespace matrix {
namespace {

// The application's editor of a cell, for a tree without one of its own: a line edit over the cell;
// Enter ends the edit, Esc cancels it, as the tree's own editor does.
class AppEditLink final : public ILTEditLink {
public:
    ~AppEditLink() override {
        // The link may go inside the edit's own key event: the edit goes once that is over.
        if (edit_) edit_->deleteLater();
    }
    bool PrepareEdit(TBaseLazyTree* Tree, PLazyNode, TColumnIndex) override {
        tree_ = Tree;
        edit_ = new QLineEdit(Tree->viewport());
        edit_->setText(QStringLiteral("value"));
        edit_->installEventFilter(new Keys(edit_, tree_));
        return true;
    }
    bool BeginEdit() override {
        if (!edit_) return false;
        edit_->show();
        edit_->setFocus();
        return true;
    }
    bool EndEdit() override { return close(); }
    bool CancelEdit() override { return close(); }
    plat::TRect GetBounds() override {
        if (!edit_) return {};
        const QRect r = edit_->geometry();
        return plat::TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    }
    void SetBounds(plat::TRect R) override {
        if (edit_) edit_->setGeometry(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    }

private:
    class Keys final : public QObject {
    public:
        Keys(QObject* parent, TBaseLazyTree* tree) : QObject(parent), tree_(tree) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::KeyPress || !tree_) return false;
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                (void)tree_->EndEditNode();
                return true;
            }
            if (k == Qt::Key_Escape) {
                (void)tree_->CancelEditNode();
                return true;
            }
            return false;
        }

    private:
        QPointer<TBaseLazyTree> tree_;
    };
    bool close() {
        if (edit_) edit_->hide();
        if (tree_) tree_->setFocus();
        return true;
    }
    QPointer<TBaseLazyTree> tree_;
    QPointer<QLineEdit> edit_;
};

// A point on Node's lower row border in a column (the one the hit test gives there: under auto span
// an empty cell is hit in a column left of it), and that column; (-1, -1) when there is none.
QPoint lowerBorderOf(TBaseLazyTree* t, PLazyNode Node, TColumnIndex& Column) {
    const plat::TRect r = t->GetDisplayRect(Node, NoColumn, false);
    if (r.Bottom <= r.Top) return {-1, -1};
    for (int y = r.Bottom - 1; y >= r.Bottom - 3; --y)
        for (int x = 2; x < t->viewport()->width(); x += 4) {
            THitInfo hit;
            if (!t->GetHitTestInfoAt(x, y, true, hit)) return {-1, -1};
            if (hit.HitNode == Node && t->Header().Columns().IsValidColumn(hit.HitColumn) &&
                hit.HitPositions.Contains(THitPosition::hiLowerSplitter)) {
                Column = hit.HitColumn;
                return {x, y};
            }
        }
    return {-1, -1};
}

using Call = void (*)(TBaseLazyTree*);

void addRoad(Built& b, const char* name, Call call) {
    b.roads.push_back({name, [call](QObject* o) {
                           if (auto* t = dynamic_cast<TBaseLazyTree*>(o)) call(t);
                       }});
}

}  // namespace

void treeMoreRoads(Built& b) {
    addRoad(b, "a row's height dragged at its border and double-clicked", [](TBaseLazyTree* t) {
        const QPointer<TBaseLazyTree> keep(t);
        // The application lets the rows be sized at the border of a fixed column.
        auto& options = t->TreeOptions();
        options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toNodeHeightResize +
                               TLTMiscOption::toNodeHeightDblClickResize);
        if (!keep || !t->GetFirst()) return;
        TColumnIndex hitColumn = NoColumn;
        const QPoint border = lowerBorderOf(t, t->GetFirst(), hitColumn);
        if (!keep || border.x() < 0) return;
        auto& column = t->Header().Columns()[hitColumn];
        column.SetOptions(column.Options() + TLTColumnOption::coFixed);
        if (!keep) return;
        TreeInput in(t);
        // Over the border (the cursor asks), pressed, dragged down and let go.
        in.mouse(QEvent::MouseMove, border, Qt::NoButton);
        if (keep) in.mouse(QEvent::MouseButtonPress, border);
        for (int dy : {3, 10})
            if (keep) in.mouse(QEvent::MouseMove, border + QPoint(0, dy), Qt::LeftButton);
        if (keep) in.mouse(QEvent::MouseButtonRelease, border + QPoint(0, 10));
        if (!keep || !t->GetFirst()) return;
        // A double click on the moved border gives the row its default height back.
        const QPoint moved = lowerBorderOf(t, t->GetFirst(), hitColumn);
        if (!keep || moved.x() < 0) return;
        in.mouse(QEvent::MouseButtonPress, moved);
        if (keep) in.mouse(QEvent::MouseButtonRelease, moved);
        if (keep) in.mouse(QEvent::MouseButtonDblClick, moved);
        if (keep) in.mouse(QEvent::MouseButtonRelease, moved);
    });
    addRoad(b, "letters typed to find a row", [](TBaseLazyTree* t) {
        const QPointer<TBaseLazyTree> keep(t);
        t->SetIncrementalSearch(TLTIncrementalSearch::isAll);
        t->setFocus();
        TreeInput in(t);
        for (const char* letter : {"r", "e"})
            if (keep) in.key(Qt::Key_A + (letter[0] - 'a'), QString::fromLatin1(letter));
        if (keep) in.key(Qt::Key_Backspace, QStringLiteral("\b"));
        if (keep) t->SetIncrementalSearch(TLTIncrementalSearch::isNone);
    });
    addRoad(b, "help asked on a row", [](TBaseLazyTree* t) {
        const QPointer<TBaseLazyTree> keep(t);
        if (!t->GetFirst()) return;
        t->setFocus();
        if (keep) t->SetFocusedNode(t->GetFirst());
        if (keep) TreeInput(t).key(Qt::Key_F1);
    });
    addRoad(b, "edited in the application's editor: Enter commits, Esc cancels", [](TBaseLazyTree* t) {
        // A string tree edits in its own editor (the edit road drives it); the others in the
        // application's.
        if (dynamic_cast<TCustomLazyStringTree*>(t)) return;
        const QPointer<TBaseLazyTree> keep(t);
        if (!t->OnCreateEditor)
            t->OnCreateEditor = [](TBaseLazyTree*, PLazyNode, TColumnIndex, PLTEditLink& link) {
                link = std::make_shared<AppEditLink>();
            };
        TreeInput in(t);
        for (int k : {Qt::Key_Return, Qt::Key_Escape}) {
            if (!keep || !t->GetFirst()) return;
            t->setFocus();
            if (!keep) return;
            t->SetFocusedNode(t->GetFirst());
            if (keep && !t->IsEditing()) t->EditNode(t->GetFirst(), t->FocusedColumn());
            if (keep) in.key(Qt::Key_X, QStringLiteral("x"));
            if (keep) in.key(k);
        }
    });
    addRoad(b, "the clipboard with a format of the application's own", [](TBaseLazyTree* t) {
        const QPointer<TBaseLazyTree> keep(t);
        static const QString own = QStringLiteral("application/x-matrix-records");
        if (!t->OnGetUserClipboardFormats)
            t->OnGetUserClipboardFormats = [](TBaseLazyTree*, TFormatEtcArray& formats) {
                formats.push_back(TFormatEtc{RegisterClipboardFormat(QStringLiteral("Matrix Records")), own});
            };
        if (!t->GetFirst()) return;
        t->SetSelected(t->GetFirst(), true);
        if (keep) t->CopyToClipboard();
        if (!keep) return;
        if (const QMimeData* m = QApplication::clipboard()->mimeData()) (void)m->data(own);
        if (keep) t->CancelCutOrCopy();
    });
}

}  // namespace matrix
