#pragma once
// What a built control of the matrix is given before the drive: rows and cells for a grid, nodes and
// columns for a tree, and the components it borrows (an undo component, menus), each found by the
// members the class has, so one setup serves every class.
#include <QMenu>
#include <QString>

#include <type_traits>

#include "tests/matrix/HandlerMatrix.h"

#ifdef MATRIX_TREE
#include "tests/matrix/MatrixSetupTree.h"
#endif

#ifdef MATRIX_DROPDOWN
#include "tests/matrix/MatrixSetupDropDown.h"
#endif

namespace matrix {

template <typename C>
void setupBuilt(C* c, Built& b) {
    if constexpr (requires { c->SetColCount(5); c->SetRowCount(8); c->SetCells(1, 1, QString()); c->FixedRows(); }) {
        c->SetColCount(5);
        c->SetRowCount(8);
        for (int r = 0; r < 8; ++r)
            for (int col = 0; col < 5; ++col) c->SetCells(col, r, QStringLiteral("%1,%2").arg(col).arg(r));
        b.freeInHand = [](QObject* o, const HandlerArgs&) {
            auto* g = static_cast<C*>(o);
            // The rows and columns in hand go: only the fixed ones and one more stay.
            g->SetRowCount(g->FixedRows() + 1);
            g->SetColCount(g->FixedCols() + 1);
        };
    }
    if constexpr (requires { c->SetUndoRedo(nullptr); c->UndoRedo(); }) {
        using Undo = std::remove_pointer_t<decltype(c->UndoRedo())>;
        auto* u = new Undo;
        c->SetUndoRedo(u);
        b.borrowed.emplace_back(u);
    }
    if constexpr (requires { c->SetDropDownMenu(static_cast<QMenu*>(nullptr)); }) {
        auto* m = new QMenu;
        m->addAction(QStringLiteral("One"));
        c->SetDropDownMenu(m);
        b.borrowed.emplace_back(m);
    }
    if constexpr (requires { c->SetPopupMenu(static_cast<QMenu*>(nullptr)); }) {
        auto* m = new QMenu;
        m->addAction(QStringLiteral("One"));
        c->SetPopupMenu(m);
        b.borrowed.emplace_back(m);
    }
#ifdef MATRIX_TREE
    if constexpr (std::is_base_of_v<TLazyTreeCore, C>) {
        if constexpr (std::is_base_of_v<TBaseLazyTree, C>) {
            for (int i = 0; i < 3; ++i) c->Header().Columns().Add()->SetText(QStringLiteral("Column %1").arg(i));
            c->Header().SetOptions(c->Header().Options() + TLTHeaderOption::hoVisible);
        }
        c->SetRootNodeCount(6);
        for (PLazyNode n = c->GetFirst(); n; n = c->GetNextSibling(n)) c->SetChildCount(n, 2);
        c->SetFocusedNode(c->GetFirst());
        b.freeInHand = [](QObject* o, const HandlerArgs& args) {
            auto* t = static_cast<C*>(o);
            if (args.nodes.empty()) {
                if (PLazyNode f = t->FocusedNode()) t->DeleteNode(f);
                return;
            }
            // The node in hand, then its parent when it has one.
            auto* n = static_cast<PLazyNode>(args.nodes.front());
            if (!n) return;
            PLazyNode parent = n->Parent;
            const QPointer<QObject> tree(o);
            t->DeleteNode(n);
            if (tree && parent && parent != t->RootNode()) t->DeleteNode(parent);
        };
        if constexpr (std::is_base_of_v<TBaseLazyTree, C>) treeSetup(c, b);
    }
#endif
#ifdef MATRIX_DROPDOWN
    dropDownSetup(c, b);
#endif
}

}  // namespace matrix
