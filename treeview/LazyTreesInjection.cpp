// What the tree lends the injecting road of the test build (platform/CallOutInjection.h): its
// consistency check, the image lists it borrows, its row and column steps, and a node in hand.
// A Release build (no CONF_CALLOUT_INJECTION) compiles nothing here, not even the headers.
#if CONF_CALLOUT_INJECTION
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"
namespace {

// Runs a deletion, move or sort as a handler would. Where the tree refuses it (it walks over its
// nodes there), the refusal is thrown before anything changed and comes back to the handler: the
// tree's own answer to a program that may not do that here, so the action does not apply.
template <typename Step>
bool Refusable(Step&& step) {
    try {
        step();
    } catch (const ELazyTreeAssertion&) {
        return false;
    }
    return true;
}

// A node named in hand, followed by a node watch so that a node the handler freed first is not
// freed again.
class THeldNode final : public plat::injection::THeld {
public:
    explicit THeldNode(TLazyNode* Node) : node_(Node), tree_(TreeFromNode(Node)) {
        if (tree_) {
            alive_ = tree_->LifeToken();
            watch_.emplace(*tree_, node_);
        }
    }
    ~THeldNode() override {
        if (alive_.expired() && watch_) watch_->TreeGone();
    }
    bool Free() override {
        if (!tree_ || alive_.expired() || !node_ || node_ == tree_->RootNode()) return false;
        return Refusable([&] { tree_->DeleteNode(node_); });
    }

private:
    PLazyNode node_;
    TLazyTreeCore* tree_;
    std::weak_ptr<const void> alive_;
    std::optional<TNodeWatch> watch_;
};

}  // namespace

std::unique_ptr<plat::injection::THeld> injectionHeld(TLazyNode* Node) {
    if (!Node || !TreeFromNode(Node)) return nullptr;
    return std::make_unique<THeldNode>(Node);
}

void TBaseLazyTree::RegisterInjection() {
    plat::injection::TControlHooks hooks;
    hooks.Token = LifeToken();
    hooks.Check = [this] { return CheckTreeInvariants(*this); };
    hooks.Borrowed = [this] {
        std::vector<plat::injection::TBorrowed> out;
        for (const plat::TImageList* list : {Images(), StateImages(), CustomCheckImages()})
            if (list) out.push_back({list, [list] { delete list; }});
        return out;
    };
    hooks.RemoveFirst = [this] {
        // Finding the row initialises it, whose handlers may free the tree: nothing is removed then.
        const plat::TWatch self(this);
        PLazyNode node = GetFirstVisible();
        if (!self.alive()) return false;
        return node && Refusable([&] { DeleteNode(node); });
    };
    hooks.HideFirstColumn = [this] {
        TLazyTreeColumns& columns = Header().Columns();
        const TColumnIndex first = columns.GetFirstVisibleColumn();
        TLazyTreeColumn* column = columns.Items(first);
        if (!column) return false;
        column->SetOptions(column->Options() - TLTColumnOption::coVisible);
        return true;
    };
    hooks.Sort = [this] {
        if (IsEmpty()) return false;
        const TColumnIndex column = SortColumn() >= 0 ? SortColumn() : MainColumn();
        return Refusable([&] {
            SortTree(column, SortDirection() == TSortDirection::sdAscending ? TSortDirection::sdDescending
                                                                             : TSortDirection::sdAscending);
        });
    };
    plat::injection::Register(this, std::move(hooks));
}

void TBaseLazyTree::UnregisterInjection() {
    plat::injection::TControlHooks hooks;
    hooks.Going = [] { return true; };
    plat::injection::Register(this, std::move(hooks));
}
#endif
