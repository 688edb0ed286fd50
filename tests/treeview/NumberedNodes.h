// Trees whose nodes carry a number, saved with their records, so that a test names nodes by number
// and reads a whole tree back as a short text ("1 2(3 4) 5": tree order, children in brackets).
#pragma once

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesStream.h"

#include <QString>
#include <QStringList>

namespace numbered_nodes {

// Gives every node an int and saves it with the node's records (clipboard, streams, drag and drop).
template <class Tree>
void keepNumbers(Tree& tree) {
    tree.SetNodeDataSize(int(sizeof(int)));
    tree.SetClipboardFormats({QStringLiteral("Lazy Tree Data")});
    tree.OnSaveNode = [](TLazyTreeCore* t, PLazyNode n, TStream& s) {
        const int v = *t->GetNodeData<int>(n);
        s.Write(&v, sizeof v);
    };
    tree.OnLoadNode = [](TLazyTreeCore* t, PLazyNode n, TStream& s) {
        s.ReadBuffer(t->GetNodeData<int>(n), sizeof(int));
    };
}

template <class Tree>
PLazyNode find(Tree& tree, int v) {
    for (PLazyNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n))
        if (*tree.template GetNodeData<int>(n) == v) return n;
    return nullptr;
}

template <class Tree>
QString shape(Tree& tree, PLazyNode parent = nullptr) {
    QStringList parts;
    for (PLazyNode c = tree.GetFirstChildNoInit(parent ? parent : tree.RootNode()); c; c = c->NextSibling) {
        QString s = QString::number(*tree.template GetNodeData<int>(c));
        if (c->FirstChild) s += u'(' + shape(tree, c) + u')';
        parts << s;
    }
    return parts.join(u' ');
}

}  // namespace numbered_nodes
