// The clipboard steps call the program's handlers (the formats it adds, the node records it saves
// while the data is handed over): a handler that closes the window holding the tree ends the step,
// and nothing of the freed tree is touched again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <functional>
#include <iterator>
#include <vector>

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
    // A reader asks for the copied nodes as text: the render handler, asked first, frees the tree.
    const auto renderFrees = [](TLazyStringTree* t) {
        lazytree::RegisterLibraryFormats();
        t->SetClipboardFormats({QStringLiteral("Unicode Text"), QStringLiteral("HTML Format")});
        t->OnRenderOLEData = [t](TBaseLazyTree*, const TFormatEtc&, QByteArray&, bool, bool&) { delete t; };
    };
    const auto read = [](const char* mime) {
        return [mime](TLazyStringTree* t) {
            TLTDataObject object(t, false);
            EXPECT_TRUE(object.data(QString::fromLatin1(mime)).isEmpty()) << "a freed tree renders nothing";
        };
    };
    const Case rendered[] = {
        {"text read: the render handler frees it", renderFrees, read("text/plain")},
        {"HTML read: the render handler frees it", renderFrees, read("text/html")},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(rendered), std::end(rendered));
    for (const Case& c : all) {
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
