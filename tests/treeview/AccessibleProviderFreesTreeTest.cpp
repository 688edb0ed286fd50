// An accessibility provider is the program's code: asked for a tree's object, it may close the
// window that holds the tree. The query then ends without touching the freed tree.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <memory>

#include "treeview/LTAccessibilityFactory.h"
#include "treeview/LazyTrees.h"

namespace {

class ClosingProvider final : public ILTAccessibleProvider {
public:
    // Frees the tree on the given question (1 = the tree's object, 2 = the item object).
    explicit ClosingProvider(int onQuestion) : onQuestion_(onQuestion) {}
    QAccessibleInterface* CreateIAccessible(TBaseLazyTree* tree) override {
        if (++asked == onQuestion_) delete tree;
        return nullptr;
    }
    int asked = 0;

private:
    int onQuestion_;
};

}  // namespace

TEST(AccessibleProviderFreesTree, AProviderThatFreesTheTreeEndsTheQuery) {
    for (int question : {1, 2}) {
        SCOPED_TRACE(question == 1 ? "freed while the tree's object is asked" : "freed while the item object is asked");
        TLTAccessibilityFactory* factory = TLTAccessibilityFactory::GetAccessibilityFactory();
        auto provider = std::make_shared<ClosingProvider>(question);
        factory->RegisterAccessibleProvider(provider);
        QPointer<TLazyStringTree> tree = new TLazyStringTree();
        // What the tree does when the platform asks it (the platform's query lands here).
        QAccessibleInterface* iface = tree->GetAccessibleObject();
        factory->UnRegisterAccessibleProvider(provider);
        EXPECT_TRUE(tree.isNull());
        EXPECT_EQ(iface, nullptr);
        delete tree.data();
    }
}
