// The clipboard steps call the program's handlers (the formats it adds, the node records it saves
// while the data is handed over): a handler that closes the window holding the tree ends the step,
// and nothing of the freed tree is touched again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <functional>

#include "treeview/LazyTrees.ClipBoard.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesStream.h"

TEST(ClipboardFreedTree, AHandlerThatFreesTheTreeEndsTheClipboardStep) {
    struct Case {
        const char* name;
        std::function<void(TLazyStringTree*)> arm;  // makes a handler free the tree
        std::function<void(TLazyStringTree*)> step;
    };
    const Case cases[] = {
        {"copy: the formats handler frees it",
         [](TLazyStringTree* t) {
             t->OnGetUserClipboardFormats = [t](TBaseLazyTree*, TFormatEtcArray&) { delete t; };
         },
         [](TLazyStringTree* t) { t->CopyToClipboard(); }},
        {"cut: the formats handler frees it",
         [](TLazyStringTree* t) {
             t->OnGetUserClipboardFormats = [t](TBaseLazyTree*, TFormatEtcArray&) { delete t; };
         },
         [](TLazyStringTree* t) { t->CutToClipboard(); }},
        {"flush: the save handler frees it while the records are handed over",
         [](TLazyStringTree* t) {
             t->OnSaveNode = [t](TLazyTreeCore*, PLazyNode, TStream&) { delete t; };
         },
         [](TLazyStringTree* t) {
             t->CopyToClipboard();
             t->FlushClipboard();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TLazyStringTree> tree = new TLazyStringTree();
        tree->SetNodeDataSize(int(sizeof(int)));
        tree->SetClipboardFormats({QStringLiteral("Lazy Tree Data")});
        PLazyNode n = tree->AddChild(nullptr);
        tree->AddToSelection(n);
        TLazyStringTree* raw = tree.data();
        c.arm(raw);
        c.step(raw);
        EXPECT_TRUE(tree.isNull());
        delete tree.data();
        QApplication::clipboard()->clear();
    }
}
