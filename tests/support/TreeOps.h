#pragma once
// Byte-coded structural operations (moves and copies of nodes and of their children among them, and
// toggles, full expand and collapse, hiding, filtering and sorting) applied to a lazy tree core and to a naive reference tree (a node with a vector of
// children), compared after every operation, with the invariant checker run; the displayed rows,
// the visible count and the total height are checked against a brute-force walk of the reference.
// A second tree shares the reference: nodes and their children are moved and copied between the
// two, and a move the source's handler refuses, one into a read-only tree and one whose load fails
// half way leave the source whole. On the widgets, check boxes are changed one at a time, for every
// node or the selected ones, and cleared, the reference working the states out and every node's check
// type and state compared (a move or copy carries them); the handlers of the steps (the check
// handlers among them) now and then delete, add, collapse or sort nodes.
// The random-operation test and the fuzz target share it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <type_traits>

#include "platform/Clipboard.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesCore.h"
#include "treeview/LazyTreesDragDrop.h"
#include "treeview/LazyTreesStream.h"

#include <QMimeData>

namespace testing_support {

// The clipboard of a run: the run's own, so each input starts from an empty one.
class TreeOpsClipboard final : public plat::Clipboard {
public:
    bool Set(QMimeData* Data) override {
        // The data object it replaces tells its tree on its end: that may read this clipboard.
        std::unique_ptr<QMimeData> old = std::move(held_);
        held_.reset(Data);
        old.reset();
        return true;
    }
    const QMimeData* Get() override { return held_.get(); }
    void Clear() override { std::unique_ptr<QMimeData> old = std::move(held_); }

private:
    std::unique_ptr<QMimeData> held_;
};

// The widget the model drives: a paste goes to the focused node, which the model sets without the
// focus handlers and scrolling a user's focus brings.
class TreeOpsTree : public TLazyStringTree {
public:
    void PlaceFocus(PLazyNode Node) { FFocusedNode = Node; }
};

// Tree is the node core, or a tree widget (which needs an application): the widget's drags between
// the two trees and its clipboard join the operations.
template <class Tree>
class TreeOpsDriverOf {
    static constexpr bool kWidget = std::is_base_of_v<TBaseLazyTree, Tree>;
    // The widget's operations follow the core's.
    static constexpr uint8_t kOps = kWidget ? 35 : 30;

public:
    // Nodes whose id is a multiple of this answer ivsFiltered when initialised.
    static constexpr uint64_t kFilteredEvery = 5;
    static constexpr size_t kMaxNodes = 300;

    TreeOpsDriverOf() {
        if constexpr (kWidget) plat::setClipboard(&clipboard_);
        for (Tree* t : {&tree_, &other_}) {
            const bool second = t == &other_;
            t->SetNodeDataSize(8);
            t->OnInitNode = [this, second](TLazyTreeCore*, PLazyNode, PLazyNode Node, TLazyNodeInitStates& States) {
                if (IdOf(Node) % kFilteredEvery == 0) States += TLazyNodeInitState::ivsFiltered;
                if (trace_) std::fprintf(stderr, "  init %llu in tree %d\n", (unsigned long long)IdOf(Node), int(second));
                Poke(second);
            };
            // The handlers an operation reaches may change the tree (Poke).
            t->OnNodeMoving = [this, second](TLazyTreeCore* Sender, PLazyNode, PLazyNode, bool& Allowed) {
                if (Sender == refuser_) Allowed = false;
                Poke(second);
            };
            for (TLTChangeEvent* e : {&t->OnNodeMoved, &t->OnNodeCopied, &t->OnExpanded, &t->OnCollapsed, &t->OnFreeNode})
                *e = [this, second](TLazyTreeCore*, PLazyNode) { Poke(second); };
            t->OnChecked = [this, second](TLazyTreeCore*, PLazyNode) {
                BulkCheckStarts(second);
                Poke(second);
            };
            t->OnChecking = [this, second](TLazyTreeCore*, PLazyNode Node, TCheckState& State, bool& Allowed) {
                BulkCheckStarts(second);
                Allowed = checkRule_.Asked(IdOf(Node), State);
                Poke(second);
            };
        }
        root_.height = 0;
        otherRoot_.height = 0;
        if constexpr (kWidget)
            for (Tree* t : {&tree_, &other_}) {
                t->TreeOptions().SetSelectionOptions({TLTSelectionOption::toMultiSelect});
                // The node records are the only format the trees offer.
                t->SetClipboardFormats({QStringLiteral("Lazy Tree Data")});
                // No picture of the dragged nodes: painted for every drag, it takes most of a run.
                t->DragImageKind = TLTDragImageKind::diNoImage;
                // A toggle's animation waits on the clock between its frames and shows nothing here.
                t->TreeOptions().SetAnimationOptions(t->TreeOptions().AnimationOptions() -
                                                     TLTAnimationOption::toAnimatedToggle);
                // Nothing scrolls a node into view, which expands its parents: not the focus the
                // model sets, nor an expanded node's children.
                t->TreeOptions().SetAutoOptions(t->TreeOptions().AutoOptions() +
                                                TLTAutoOption::toDisableAutoscrollOnFocus -
                                                TLTAutoOption::toAutoScrollOnExpand);
            }
    }
    ~TreeOpsDriverOf() {
        if constexpr (kWidget) {
            clipboard_.Clear();
            plat::setClipboard(nullptr);
        }
    }

    Tree& Main() { return tree_; }
    size_t NodeCount() const { return order_.size(); }
    size_t OtherNodeCount() const { return otherOrder_.size(); }
    size_t Steps() const { return steps_; }

    // Runs every operation of the input; the first difference or broken invariant, or empty.
    std::string Run(const uint8_t* data, size_t size, size_t maxSteps = SIZE_MAX) {
        data_ = data;
        end_ = data + size;
        std::string error = Compare();
        while (error.empty() && data_ < end_ && steps_ < maxSteps) {
            error = Step();
            ++steps_;
        }
        while (error.empty() && updates_ > 0) {
            tree_.EndUpdate();
            --updates_;
            error = Compare();
        }
        // TREE_OPS_DUMP=prefix keeps the bytes read up to a difference (in prefix.<steps>): an input for
        // the fuzz target.
        if (!error.empty())
            if (const char* dump = std::getenv("TREE_OPS_DUMP"))
                if (FILE* f = std::fopen((std::string(dump) + "." + std::to_string(steps_)).c_str(), "wb")) {
                    std::fwrite(data, 1, size_t(data_ - data), f);
                    std::fclose(f);
                }
        return error;
    }

    // One operation from the input.
    std::string Step() {
        const uint8_t op = Take();
        // TREE_OPS_TRACE=1 tells each operation as it starts: the one a difference follows.
        if (trace_) std::fprintf(stderr, "step %zu: operation %d\n", steps_, op % kOps);
        // A quarter of the moves, copies, toggles, drags and pastes have a handler change the tree.
        meddle_ = {};
        if (Meddles(op % kOps)) {
            const uint8_t plan = Take();
            meddle_.armed = (plan & 3) == 0;
            meddle_.at = (plan >> 2) % 4;
            meddle_.what = (plan >> 4) % 4;
            meddle_.pick = Take();
        }
        struct Disarm {
            TreeOpsDriverOf* d;
            ~Disarm() {
                d->meddle_.armed = false;
                d->inHand_.clear();
                d->inHandOrdered_ = false;
            }
        } disarm{this};
        try {
            Apply(op % kOps);
        } catch (const ELazyTreeError& e) {
            if (!expectMoveError_) return std::string("unexpected ELazyTreeError: ") + e.what();
            if (e.HelpContext != 2001) return "ELazyTreeError with the wrong help context";
            expectMoveError_ = false;
        } catch (const std::exception& e) {
            return std::string("unexpected exception: ") + e.what();
        }
        if (expectMoveError_) return "moving a node under its own descendant did not raise 2001";
        if (!trouble_.empty()) return std::exchange(trouble_, {});
        std::string error = Compare();
        return error.empty() ? error : "after operation " + std::to_string(op % kOps) + ": " + error;
    }

private:
    struct Ref {
        uint64_t id = 0;
        Ref* parent = nullptr;
        std::vector<std::unique_ptr<Ref>> children;
        bool initialized = false, expanded = false, hasChildren = false, filtered = false, visible = true;
        uint32_t height = 18;
        TCheckType checkType = TCheckType::ctNone;
        TCheckState checkState = TCheckState::csUncheckedNormal;
        bool checking = false;  // a change of its check state runs
    };

    // Whether the node stands in the tree: a walk over the links alone.
    static bool InTree(Tree& T, PLazyNode Node) {
        for (PLazyNode n = T.GetFirstNoInit(); n; n = T.GetNextNoInit(n))
            if (n == Node) return true;
        return false;
    }

    static uint64_t IdOf(PLazyNode n) {
        uint64_t id;
        std::memcpy(&id, n->Data(), sizeof id);
        return id;
    }
    static void SetId(PLazyNode n, uint64_t id) { std::memcpy(n->Data(), &id, sizeof id); }

    uint8_t Take() { return data_ < end_ ? *data_++ : 0; }

    // A node picked by the next byte: one of the nodes, or the root (nil).
    Ref* Pick() {
        const size_t k = Take() % (order_.size() + 1);
        return k == order_.size() ? &root_ : order_[k];
    }
    PLazyNode Real(Ref* r) { return r == &root_ ? nullptr : real_.at(r->id); }
    // The same in either tree; a tree's root is its root node.
    Ref* PickIn(bool Second) {
        if (!Second) return Pick();
        const size_t k = Take() % (otherOrder_.size() + 1);
        return k == otherOrder_.size() ? &otherRoot_ : otherOrder_[k];
    }
    Tree& TreeOf(bool Second) { return Second ? other_ : tree_; }
    PLazyNode NodeIn(bool Second, Ref* r) {
        if (IsRoot(r)) return TreeOf(Second).RootNode();
        return (Second ? otherReal_ : real_).at(r->id);
    }

    std::unique_ptr<Ref> NewRef() {
        auto r = std::make_unique<Ref>();
        r->id = nextId_++;
        r->height = defaultHeight_;
        return r;
    }

    bool IsRoot(const Ref* r) const { return r == &root_ || r == &otherRoot_; }

    void Init(Ref* r) {
        if (IsRoot(r) || r->initialized) return;
        r->initialized = true;
        if (r->id % kFilteredEvery == 0) r->filtered = true;
    }

    std::unique_ptr<Ref> Detach(Ref* r) {
        Ref* p = r->parent;
        auto it = std::find_if(p->children.begin(), p->children.end(), [&](auto& c) { return c.get() == r; });
        std::unique_ptr<Ref> owned = std::move(*it);
        p->children.erase(it);
        if (p->children.empty()) {
            p->hasChildren = false;
            if (!IsRoot(p)) p->expanded = false;
        }
        return owned;
    }

    // A copy of a node and every node below it: the same states and heights, new numbers (the ones
    // the copy's load gave, by the number of the node copied).
    std::unique_ptr<Ref> Clone(const Ref* r, Ref* parent, const std::unordered_map<uint64_t, uint64_t>& ids,
                               std::string& error) {
        auto c = std::make_unique<Ref>();
        c->parent = parent;
        const auto it = ids.find(r->id);
        if (it == ids.end()) error = "node " + std::to_string(r->id) + " was not copied";
        c->id = it == ids.end() ? 0 : it->second;
        c->initialized = r->initialized;
        c->expanded = r->expanded;
        c->hasChildren = r->hasChildren;
        c->filtered = r->filtered;
        c->visible = r->visible;
        c->height = r->height;
        // A copy carries the check box as it was: nothing is recounted at the target.
        c->checkType = r->checkType;
        c->checkState = r->checkState;
        for (const auto& k : r->children) c->children.push_back(Clone(k.get(), c.get(), ids, error));
        return c;
    }
    static size_t SubtreeSize(const Ref* r) {
        size_t n = 1;
        for (const auto& c : r->children) n += SubtreeSize(c.get());
        return n;
    }
    void InitSubtree(Ref* r) {
        Init(r);
        for (auto& c : r->children) InitSubtree(c.get());
    }

    // Places nodes, in order, relative to dest.
    void Attach(std::vector<std::unique_ptr<Ref>> nodes, Ref* dest, TLTNodeAttachMode mode) {
        Ref* parent =
            mode == TLTNodeAttachMode::amInsertBefore || mode == TLTNodeAttachMode::amInsertAfter ? dest->parent : dest;
        size_t at = 0;
        switch (mode) {
            case TLTNodeAttachMode::amAddChildFirst:
                at = 0;
                break;
            case TLTNodeAttachMode::amAddChildLast:
                at = parent->children.size();
                break;
            default: {
                auto it = std::find_if(parent->children.begin(), parent->children.end(),
                                       [&](auto& c) { return c.get() == dest; });
                at = size_t(it - parent->children.begin()) + (mode == TLTNodeAttachMode::amInsertAfter ? 1 : 0);
            }
        }
        if (nodes.empty()) return;
        for (auto& n : nodes) n->parent = parent;
        parent->children.insert(parent->children.begin() + long(at), std::make_move_iterator(nodes.begin()),
                                std::make_move_iterator(nodes.end()));
        parent->hasChildren = true;
    }

    void ClearChildren(Ref* r, bool resetHasChildren) {
        if (r->children.empty()) {
            if (resetHasChildren) r->hasChildren = false;
            return;
        }
        r->children.clear();
        if (resetHasChildren) r->hasChildren = false;
        if (!IsRoot(r)) r->expanded = false;
    }

    // Visible with every ancestor expanded and visible.
    bool FullyShown(const Ref* r) const {
        if (!r->visible) return false;
        for (const Ref* p = r->parent; p && !IsRoot(p); p = p->parent)
            if (!p->expanded || !p->visible) return false;
        return true;
    }

    static bool Inside(Ref* node, Ref* top) {
        for (Ref* p = node->parent; p; p = p->parent)
            if (p == top) return true;
        return false;
    }

    void Apply(uint8_t op) {
        using enum TLTNodeAttachMode;
        const bool full = order_.size() + otherOrder_.size() >= kMaxNodes;
        switch (op) {
            case 0: {  // AddChild
                Ref* p = Pick();
                if (full) return Apply(8);
                auto r = NewRef();
                const uint64_t id = r->id;
                tree_.AddChild(Real(p), reinterpret_cast<void*>(id));
                Init(p);
                std::vector<std::unique_ptr<Ref>> one;
                one.push_back(std::move(r));
                Attach(std::move(one), p, amAddChildLast);
                return;
            }
            case 1: {  // InsertNode
                Ref* d = Pick();
                auto mode = static_cast<TLTNodeAttachMode>(1 + Take() % 4);
                if (full) return Apply(8);
                auto r = NewRef();
                tree_.InsertNode(Real(d), mode, reinterpret_cast<void*>(r->id));
                if (d == &root_)
                    mode = mode == amInsertBefore ? amAddChildFirst : mode == amInsertAfter ? amAddChildLast : mode;
                if (mode == amAddChildFirst || mode == amAddChildLast) Init(d);
                std::vector<std::unique_ptr<Ref>> one;
                one.push_back(std::move(r));
                Attach(std::move(one), d, mode);
                return;
            }
            case 2: {  // DeleteNode
                Ref* n = Pick();
                tree_.DeleteNode(Real(n));
                if (n != &root_) Detach(n);
                return;
            }
            case 3: {  // DeleteChildren
                Ref* n = Pick();
                const bool reset = Take() & 1;
                tree_.DeleteChildren(n == &root_ ? tree_.RootNode() : Real(n), reset);
                ClearChildren(n, reset);
                return;
            }
            case 4: {  // SetChildCount
                Ref* n = Pick();
                const uint32_t k = Take() % 5;
                if (full && k > n->children.size()) return Apply(8);
                const size_t old = n->children.size();
                tree_.SetChildCount(Real(n), k);
                if (k == 0) {
                    ClearChildren(n, false);
                } else if (k > old) {
                    std::vector<std::unique_ptr<Ref>> added;
                    for (size_t i = old; i < k; ++i) added.push_back(NewRef());
                    std::vector<uint64_t> ids;
                    for (auto& a : added) ids.push_back(a->id);
                    Attach(std::move(added), n, amAddChildLast);
                    PLazyNode parent = n == &root_ ? tree_.RootNode() : Real(n);
                    PLazyNode c = parent->LastChild;
                    for (size_t i = ids.size(); i-- > 0 && c; c = c->PrevSibling) {
                        if (IdOf(c) != 0) throw std::logic_error("new children are not the last ones");
                        SetId(c, ids[i]);
                    }
                } else {
                    while (n->children.size() > k) Detach(n->children.back().get());
                }
                return;
            }
            case 5:
            case 6: {  // MoveTo
                Ref* s = Pick();
                Ref* t = Pick();
                auto mode = static_cast<TLTNodeAttachMode>(Take() % 5);
                const bool childrenOnly = op == 6;
                inHand_ = {s, t};
                if (s == &root_) return;
                const bool insert = mode == amInsertBefore || mode == amInsertAfter;
                const bool proceeds = (t != s || (insert && childrenOnly)) && mode != amNoWhere;
                if (proceeds) {
                    Init(t);  // the target is initialised before anything is checked
                    expectMoveError_ = t != s && Inside(t, s);
                }
                tree_.MoveTo(Real(s), t == &root_ ? nullptr : Real(t), mode, childrenOnly);
                if (!proceeds || expectMoveError_) return;
                if (t == &root_) mode = amAddChildFirst;
                std::vector<std::unique_ptr<Ref>> moving;
                if (!childrenOnly) {
                    moving.push_back(Detach(s));
                } else {
                    while (!s->children.empty()) moving.push_back(Detach(s->children.front().get()));
                }
                Attach(std::move(moving), t, mode);
                return;
            }
            case 7:  // Clear
                tree_.Clear();
                root_.children.clear();
                return;
            case 8: {  // NodeHeight
                Ref* n = Pick();
                const uint32_t h = Take();
                if (n == &root_) return;
                tree_.SetNodeHeight(Real(n), h);
                n->height = h;
                return;
            }
            case 9: {  // a leaf marked expanded
                Ref* n = Pick();
                if (n == &root_ || !n->children.empty()) return;
                Real(n)->States += TLazyNodeState::vsExpanded;
                n->expanded = true;
                return;
            }
            case 10: {  // ValidateNode
                Ref* n = Pick();
                const bool recursive = Take() & 1;
                tree_.ValidateNode(Real(n), recursive);
                Init(n);
                if (recursive) {
                    std::vector<Ref*> todo{n};
                    while (!todo.empty()) {
                        Ref* r = todo.back();
                        todo.pop_back();
                        Init(r);
                        for (auto& c : r->children) todo.push_back(c.get());
                    }
                }
                return;
            }
            case 11:  // update brackets
                if (updates_ < 3 && (Take() & 1)) {
                    if (tree_.BeginUpdate()) ++updates_;
                } else if (updates_ > 0) {
                    tree_.EndUpdate();
                    --updates_;
                }
                return;
            case 12: {  // ResetNode
                Ref* n = Pick();
                if (!tree_.ResetNode(Real(n))) return;
                if (n == &root_) {
                    root_.children.clear();
                } else {
                    n->children.clear();
                    n->initialized = n->expanded = n->hasChildren = false;
                }
                return;
            }
            case 13: {  // DefaultNodeHeight
                const uint32_t h = Take() % 64;
                tree_.SetDefaultNodeHeight(h);
                defaultHeight_ = h == 0 ? 18 : h;
                return;
            }
            case 15: {  // ToggleNode
                Ref* n = Pick();
                inHand_ = {n};
                if (n == &root_) return;
                if (trace_)
                    std::fprintf(stderr, "  toggle %llu: %zu children, expanded %d, has children %d\n",
                                 (unsigned long long)n->id, n->children.size(), int(n->expanded), int(n->hasChildren));
                tree_.ToggleNode(Real(n));
                if (n->expanded) {
                    n->expanded = false;
                } else {
                    Init(n);
                    if (!n->children.empty()) n->expanded = true;
                }
                return;
            }
            case 16: {  // FullExpand
                Ref* n = Pick();
                if (order_.empty()) return;
                tree_.FullExpand(Real(n));
                std::vector<Ref*> todo;
                if (n == &root_)
                    for (auto it = root_.children.rbegin(); it != root_.children.rend(); ++it) todo.push_back(it->get());
                else
                    todo.push_back(n);
                while (!todo.empty()) {
                    Ref* r = todo.back();
                    todo.pop_back();
                    Init(r);
                    if (!r->expanded && !r->children.empty()) r->expanded = true;
                    for (auto it = r->children.rbegin(); it != r->children.rend(); ++it) todo.push_back(it->get());
                }
                // The walk's last step reaches the node after the subtree, which it initialises.
                for (Ref* a = n; a != &root_; a = a->parent) {
                    auto& siblings = a->parent->children;
                    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == a; });
                    if (++it != siblings.end()) {
                        Init(it->get());
                        break;
                    }
                }
                return;
            }
            case 17: {  // FullCollapse: shown expanded nodes below; the node itself whatever it shows
                Ref* n = Pick();
                if (order_.empty()) return;
                tree_.FullCollapse(Real(n));
                std::vector<Ref*> collapse;
                std::vector<Ref*> todo;
                for (auto& c : n->children) todo.push_back(c.get());
                while (!todo.empty()) {
                    Ref* r = todo.back();
                    todo.pop_back();
                    if (r->expanded && r->hasChildren && FullyShown(r)) collapse.push_back(r);
                    for (auto& c : r->children) todo.push_back(c.get());
                }
                for (Ref* r : collapse) r->expanded = false;
                if (n != &root_ && n->expanded && n->hasChildren) n->expanded = false;
                return;
            }
            case 18: {  // IsVisible
                Ref* n = Pick();
                if (n == &root_) return;
                tree_.SetVisible(Real(n), !n->visible);
                n->visible = !n->visible;
                return;
            }
            case 19: {  // IsFiltered
                Ref* n = Pick();
                const bool value = Take() & 1;
                if (n == &root_) return;
                tree_.SetFiltered(Real(n), value);
                Init(n);
                n->filtered = value;
                return;
            }
            case 20:
            case 21: {  // Sort one level, or the tree, by a key of the id, either way
                Ref* n = Pick();
                const uint8_t how = Take();
                const auto direction = (how & 1) ? TSortDirection::sdDescending : TSortDirection::sdAscending;
                const uint64_t modulus = 2 + (how >> 1) % 5;
                auto key = [modulus](uint64_t id) { return int(id % modulus); };
                tree_.OnCompareNodes = [&](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
                    result = key(IdOf(a)) - key(IdOf(b));
                };
                try {
                    if (op == 20)
                        tree_.Sort(Real(n), NoColumn, direction, false);
                    else
                        tree_.SortTree(NoColumn, direction, false);
                } catch (...) {
                    tree_.OnCompareNodes = nullptr;
                    throw;
                }
                tree_.OnCompareNodes = nullptr;
                auto sortRef = [&](Ref* r) {
                    std::stable_sort(r->children.begin(), r->children.end(), [&](auto& a, auto& b) {
                        return direction == TSortDirection::sdAscending ? key(a->id) < key(b->id)
                                                                        : key(a->id) > key(b->id);
                    });
                };
                if (op == 20) {
                    if (n == &root_ || n->hasChildren) sortRef(n);
                    return;
                }
                if (order_.size() < 2) return;
                // Under toAutoSort only expanded levels are sorted.
                const bool autoSort = tree_.TreeOptions().AutoOptions().Contains(TLTAutoOption::toAutoSort);
                std::vector<Ref*> todo{&root_};
                while (!todo.empty()) {
                    Ref* r = todo.back();
                    todo.pop_back();
                    sortRef(r);
                    for (auto& c : r->children)
                        if (c->initialized && (!autoSort || c->expanded) && c->hasChildren) todo.push_back(c.get());
                }
                return;
            }
            case 22:
            case 23: {  // CopyTo: the node, or its children, copied to a place relative to another
                Ref* s = Pick();
                Ref* t = Pick();
                auto mode = static_cast<TLTNodeAttachMode>(Take() % 5);
                const bool childrenOnly = op == 23;
                inHand_ = {s, t};
                const size_t copies = s == &root_ ? 0 : SubtreeSize(s) - (childrenOnly ? 1 : 0);
                if (order_.size() + otherOrder_.size() + copies > kMaxNodes) return Apply(8);
                // The node's number goes with its record; the copy's load gives it a new one.
                std::unordered_map<uint64_t, uint64_t> ids;
                tree_.OnSaveNode = [this](TLazyTreeCore*, PLazyNode n, TStream& stream) {
                    const uint64_t id = IdOf(n);
                    stream.Write(&id, sizeof id);
                    Poke(false);
                };
                tree_.OnLoadNode = [&](TLazyTreeCore*, PLazyNode n, TStream& stream) {
                    uint64_t id = 0;
                    stream.ReadBuffer(&id, sizeof id);
                    Poke(false);
                    ids[id] = nextId_;
                    SetId(n, nextId_++);
                };
                try {
                    tree_.CopyTo(Real(s), t == &root_ ? nullptr : Real(t), mode, childrenOnly);
                } catch (...) {
                    tree_.OnSaveNode = tree_.OnLoadNode = nullptr;
                    throw;
                }
                tree_.OnSaveNode = tree_.OnLoadNode = nullptr;
                if (s == &root_ || mode == amNoWhere) return;
                if (t == &root_) mode = amAddChildFirst;
                // Writing initialises every node it writes first.
                std::vector<Ref*> tops;
                if (childrenOnly)
                    for (auto& c : s->children) tops.push_back(c.get());
                else
                    tops.push_back(s);
                for (Ref* top : tops) InitSubtree(top);
                std::string error;
                std::vector<std::unique_ptr<Ref>> made;
                for (Ref* top : tops) made.push_back(Clone(top, nullptr, ids, error));
                if (!error.empty()) throw std::logic_error(error);
                if (made.empty()) return;
                Attach(std::move(made), t, mode);
                return;
            }
            case 24: {  // a node added to the second tree
                Ref* p = PickIn(true);
                if (full) return;
                auto r = NewRef();
                r->height = 18;
                other_.AddChild(IsRoot(p) ? nullptr : NodeIn(true, p), reinterpret_cast<void*>(r->id));
                Init(p);
                std::vector<std::unique_ptr<Ref>> one;
                one.push_back(std::move(r));
                Attach(std::move(one), p, amAddChildLast);
                return;
            }
            case 25:
            case 26:
            case 27:
            case 28:
            case 29:
                return Between(op);
            case 30:
                if constexpr (kWidget) {
                    Drop();
                    Unfocus();
                }
                return;
            case 31:
                if constexpr (kWidget) {
                    Paste();
                    Unfocus();
                }
                return;
            case 32:
                if constexpr (kWidget) Check();
                return;
            case 33:
            case 34:
                if constexpr (kWidget) {
                    BulkCheck(op == 34);
                    // Selecting the nodes may have focused one.
                    Unfocus();
                }
                return;
            case 14: {  // filtered nodes shown or not
                TLTPaintOptions paint = tree_.TreeOptions().PaintOptions();
                if (paint.Contains(TLTPaintOption::toShowFilteredNodes))
                    paint -= TLTPaintOption::toShowFilteredNodes;
                else
                    paint += TLTPaintOption::toShowFilteredNodes;
                tree_.TreeOptions().SetPaintOptions(paint);
                return;
            }
        }
    }

    // A node, or its children, moved (25) or copied (26) from one tree to a place in the other; a
    // move the source tree's handler refuses (27), one into a read-only tree (28), and one whose
    // load into the other tree fails at a record (29): the source stays whole. The records carry
    // the nodes' numbers; a copy's load gives new ones.
    void Between(uint8_t op) {
        using enum TLTNodeAttachMode;
        const bool fromSecond = Take() & 1;
        Ref* s = PickIn(fromSecond);
        Ref* t = PickIn(!fromSecond);
        inHand_ = {s, t};
        auto mode = static_cast<TLTNodeAttachMode>(Take() % 5);
        const bool childrenOnly = Take() & 1;
        const uint8_t failing = Take();
        const int failAt = failing % 4;
        if (trace_)
            std::fprintf(stderr, "  from tree %d: %llu to %llu (under %llu, %zu children), mode %d, children only %d\n", int(fromSecond), (unsigned long long)(IsRoot(s) ? 0 : s->id),
                         (unsigned long long)(IsRoot(t) ? 0 : t->id), (unsigned long long)(IsRoot(t) ? 0 : t->parent->id), t->children.size(), int(mode), int(childrenOnly));

        Tree& from = TreeOf(fromSecond);
        Tree& to = TreeOf(!fromSecond);
        if (IsRoot(s) || mode == amNoWhere) return;
        // The failing load is that of a move, or of a copy.
        const bool copy = op == 26 || (op == 29 && (failing & 4));
        const size_t copies = SubtreeSize(s) - (childrenOnly ? 1 : 0);
        if (copy && order_.size() + otherOrder_.size() + copies > kMaxNodes) return;
        if (op == 28) to.TreeOptions().SetMiscOptions(to.TreeOptions().MiscOptions() + TLTMiscOption::toReadOnly);
        std::unordered_map<uint64_t, uint64_t> ids;
        int loaded = 0;
        from.OnSaveNode = [this, fromSecond](TLazyTreeCore*, PLazyNode n, TStream& stream) {
            const uint64_t id = IdOf(n);
            stream.Write(&id, sizeof id);
            Poke(fromSecond);
        };
        to.OnLoadNode = [&](TLazyTreeCore*, PLazyNode n, TStream& stream) {
            uint64_t id = 0;
            stream.ReadBuffer(&id, sizeof id);
            Poke(!fromSecond);
            if (op == 29 && loaded++ == failAt) throw std::runtime_error("the load failed");
            if (copy) {
                ids[id] = nextId_;
                id = nextId_++;
            }
            SetId(n, id);
        };
        if (op == 27)
            refuser_ = &from;
        bool failed = false;
        try {
            if (copy)
                from.CopyTo(NodeIn(fromSecond, s), NodeIn(!fromSecond, t), mode, childrenOnly);
            else
                from.MoveTo(NodeIn(fromSecond, s), NodeIn(!fromSecond, t), mode, childrenOnly);
        } catch (const std::runtime_error&) {
            failed = true;
        }
        from.OnSaveNode = nullptr;
        to.OnLoadNode = nullptr;
        refuser_ = nullptr;
        if (op == 28) to.TreeOptions().SetMiscOptions(to.TreeOptions().MiscOptions() - TLTMiscOption::toReadOnly);
        if (IsRoot(t)) mode = mode == amInsertBefore ? amAddChildFirst : mode == amInsertAfter ? amAddChildLast : mode;
        std::vector<Ref*> tops;
        if (childrenOnly)
            for (auto& c : s->children) tops.push_back(c.get());
        else
            tops.push_back(s);
        if (copy) {
            for (Ref* top : tops) InitSubtree(top);
            if (op == 29) {
                const bool fails = size_t(failAt) < copies;
                if (failed != fails) trouble_ = failed ? "a copy's load past the last record raised" : "the copy's load that failed raised nothing";
                // A failed copy leaves the target as it was: no record of it stays.
                if (failed) return;
            }
            std::string error;
            std::vector<std::unique_ptr<Ref>> made;
            for (Ref* top : tops) made.push_back(Clone(top, nullptr, ids, error));
            if (!error.empty()) throw std::logic_error(error);
            if (!made.empty()) Attach(std::move(made), t, mode);
            return;
        }
        // A move initialises the target first, then asks the source's handler.
        Init(t);
        if (op == 27 || op == 28) return;
        // The nodes with children are initialised and every node is written before any is taken.
        for (Ref* top : tops) InitSubtree(top);
        if (op == 29 && failed) {
            // The source stays whole; the records read before the failing one stand in the target.
            if (size_t(failAt) >= copies) trouble_ = "a failing load past the last record raised";
            return;
        }
        if (op == 29 && size_t(failAt) < copies) trouble_ = "the load that failed raised nothing";
        std::vector<std::unique_ptr<Ref>> moving;
        if (!childrenOnly) {
            moving.push_back(Detach(s));
        } else {
            // The children go as a deletion of them that keeps the node's children flag.
            const bool had = s->hasChildren;
            while (!s->children.empty()) moving.push_back(Detach(s->children.front().get()));
            s->hasChildren = had;
        }
        Attach(std::move(moving), t, mode);
    }

    // Selects up to Count nodes picked in a tree (the focus on none, so no other joins a drag): the
    // ones a drag or the clipboard takes, in tree order, none below another.
    // The handlers the selecting reaches (a node initialised) keep away from the picked nodes and,
    // as the nodes go in tree order, from the levels above them.
    std::vector<Ref*> SelectSome(bool Second, int Count) {
        std::vector<Ref*> picked;
        for (int i = 0; i < Count; ++i) {
            Ref* r = PickIn(Second);
            if (!IsRoot(r) && std::find(picked.begin(), picked.end(), r) == picked.end()) picked.push_back(r);
        }
        inHand_ = picked;
        inHandOrdered_ = true;
        Tree& tree = TreeOf(Second);
        tree.PlaceFocus(nullptr);
        tree.ClearSelection();
        for (Ref* r : picked) tree.AddToSelection(NodeIn(Second, r));
        // In the tree's order as it is now.
        std::vector<Ref*> order;
        std::vector<Ref*> todo{Second ? &otherRoot_ : &root_};
        while (!todo.empty()) {
            Ref* r = todo.back();
            todo.pop_back();
            if (!IsRoot(r)) order.push_back(r);
            for (auto it = r->children.rbegin(); it != r->children.rend(); ++it) todo.push_back(it->get());
        }
        std::vector<Ref*> taken;
        for (Ref* r : order)
            if (std::find(picked.begin(), picked.end(), r) != picked.end()) {
                bool below = false;
                for (Ref* q : picked) below = below || Inside(r, q);
                if (!below) taken.push_back(r);
            }
        return taken;
    }

    // The node records the source writes and the target reads carry the nodes' numbers; a copy's
    // load gives new ones. The load fails at record FailAt when asked to.
    void Transfer(Tree& from, Tree& to, bool copy, int failAt, std::unordered_map<uint64_t, uint64_t>& ids) {
        const bool fromSecond = &from == &other_, toSecond = &to == &other_;
        from.OnSaveNode = [this, fromSecond](TLazyTreeCore*, PLazyNode n, TStream& stream) {
            const uint64_t id = IdOf(n);
            stream.Write(&id, sizeof id);
            Poke(fromSecond);
        };
        // Counted outside: the tree calls a copy of the handler.
        loads_ = 0;
        to.OnLoadNode = [this, copy, failAt, &ids, toSecond](TLazyTreeCore*, PLazyNode n, TStream& stream) {
            int& loaded = loads_;
            uint64_t id = 0;
            stream.ReadBuffer(&id, sizeof id);
            Poke(toSecond);
            if (trace_) std::fprintf(stderr, "  load %d: %llu\n", loaded, (unsigned long long)id);
            if (loaded++ == failAt) throw std::runtime_error("the load failed");
            if (copy) {
                ids[id] = nextId_;
                id = nextId_++;
            }
            SetId(n, id);
        };
    }

    // What the nodes' arrival does to the reference: copies placed at the target, or the nodes moved
    // there one by one (as the source's moves make them); FailAt counts the records read.
    void Arrive(const std::vector<Ref*>& nodes, bool SameTree, Ref* t, TLTNodeAttachMode mode, bool copy,
                bool refused, int failAt, const std::unordered_map<uint64_t, uint64_t>& ids) {
        using enum TLTNodeAttachMode;
        if (IsRoot(t)) mode = mode == amInsertBefore ? amAddChildFirst : mode == amInsertAfter ? amAddChildLast : mode;
        if (copy) {
            size_t records = 0;
            for (Ref* r : nodes) {
                InitSubtree(r);
                records += SubtreeSize(r);
            }
            if (trace_) std::fprintf(stderr, "  %zu records\n", records);
            // A failed copy leaves the target as it was.
            if (failAt >= 0 && size_t(failAt) < records) return;
            std::string error;
            std::vector<std::unique_ptr<Ref>> made;
            for (Ref* r : nodes) made.push_back(Clone(r, nullptr, ids, error));
            if (!error.empty()) throw std::logic_error(error);
            Attach(std::move(made), t, mode);
            return;
        }
        const bool forward = mode == amInsertBefore || mode == amAddChildLast;
        size_t loaded = 0;
        for (size_t k = 0; k < nodes.size(); ++k) {
            Ref* r = nodes[forward ? k : nodes.size() - 1 - k];
            // A node does not go into itself.
            if (SameTree && (r == t || Inside(t, r))) continue;
            Init(t);
            if (refused) continue;
            if (!SameTree) {
                InitSubtree(r);
                loaded += SubtreeSize(r);
                // The failing move's records are taken out again, and the moves after it are not made.
                if (failAt >= 0 && size_t(failAt) < loaded) return;
            }
            std::vector<std::unique_ptr<Ref>> one;
            one.push_back(Detach(r));
            Attach(std::move(one), t, mode);
        }
    }

    void Tell(const char* what, bool fromSecond, bool toSecond, const std::vector<Ref*>& nodes, Ref* t,
              TLTNodeAttachMode mode, int effect, int trouble, int failAt) {
        std::string list;
        for (Ref* r : nodes) list += " " + std::to_string(r->id);
        std::fprintf(stderr, "  %s from tree %d to %d:%s onto %llu, mode %d, effect %d, trouble %d, fail at %d\n", what,
                     int(fromSecond), int(toSecond), list.c_str(), (unsigned long long)(IsRoot(t) ? 0 : t->id),
                     int(mode), effect, trouble, failAt);
    }

    static constexpr TLTNodeAttachMode kDropModes[] = {TLTNodeAttachMode::amInsertBefore, TLTNodeAttachMode::amInsertAfter,
                                                       TLTNodeAttachMode::amAddChildFirst, TLTNodeAttachMode::amAddChildLast};

    // Nodes of one tree dragged and dropped on a node of the other, or of the same, tree: the drag
    // runs from the source widget, the drop goes through the target's drag manager, its drag-over
    // handler (which may refuse) and its drop handler, which hands the data to ProcessDrop. Copied,
    // moved, or both offered (which copies); refused by the source's moving handler, dropped on a
    // read-only tree, or with a load that fails at a record: both trees stay whole.
    void Drop() {
        using namespace lazytree;
        const uint8_t how = Take();
        const uint8_t fault = Take();
        const bool fromSecond = how & 1;
        const bool toSecond = (how & 2) ? fromSecond : !fromSecond;
        const TLTNodeAttachMode mode = kDropModes[(how >> 2) & 3];
        static constexpr int kEffects[] = {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_COPY | DROPEFFECT_MOVE};
        const int effect = kEffects[((how >> 4) & 3) % 3];
        const int trouble = fault % 6;  // 1 the drag-over refuses, 2 the moving handler, 3 read-only, 4 the load
        const int failAt = trouble == 4 ? (fault >> 3) % 6 : -1;
        const std::vector<Ref*> nodes = SelectSome(fromSecond, 1 + Take() % 3);
        Ref* t = PickIn(toSecond);
        inHand_ = nodes;
        inHand_.push_back(t);
        if (nodes.empty()) return;
        const bool copy = effect != DROPEFFECT_MOVE;
        if (copy && order_.size() + otherOrder_.size() + [&] {
                size_t n = 0;
                for (Ref* r : nodes) n += SubtreeSize(r);
                return n;
            }() > kMaxNodes)
            return;
        if (trace_) Tell("drag", fromSecond, toSecond, nodes, t, mode, effect, trouble, failAt);
        Tree& from = TreeOf(fromSecond);
        Tree& to = TreeOf(toSecond);
        PLazyNode target = IsRoot(t) ? nullptr : NodeIn(toSecond, t);
        std::unordered_map<uint64_t, uint64_t> ids;
        Transfer(from, to, copy, failAt, ids);
        if (trouble == 2)
            refuser_ = &from;
        if (trouble == 3) to.TreeOptions().SetMiscOptions(to.TreeOptions().MiscOptions() + TLTMiscOption::toReadOnly);
        to.OnDragOver = [&](TBaseLazyTree*, QObject*, plat::TShiftState, TDragState, QPoint, TDropMode, int& e,
                            bool& accept) {
            e = effect;
            accept = trouble != 1;
        };
        bool dropped = false;
        to.OnDragDrop = [&](TBaseLazyTree* tree, QObject*, const QMimeData* data, const QStringList&, plat::TShiftState,
                            QPoint, int& e, TDropMode) { dropped = tree->ProcessDrop(data, target, e, mode); };
        from.DragDropLoop = [&](TBaseLazyTree* source, int, QMimeData* data) {
            ILTDragManager* manager = to.DragManager();
            // Far outside the target: no row is hit, and nothing scrolls.
            const QPoint far(-30000, -30000);
            int e = effect;
            manager->DragEnter(data, source, {}, far, e);
            e = effect;
            manager->Drop(data, {}, far, e);
            return e;
        };
        std::string raised;
        try {
            from.BeginDrag(true);
        } catch (const std::exception& e) {
            raised = e.what();
        }
        from.DragDropLoop = nullptr;
        to.OnDragOver = nullptr;
        to.OnDragDrop = nullptr;
        from.OnSaveNode = nullptr;
        to.OnLoadNode = nullptr;
        refuser_ = nullptr;
        if (trouble == 3) to.TreeOptions().SetMiscOptions(to.TreeOptions().MiscOptions() - TLTMiscOption::toReadOnly);
        if (!raised.empty()) {
            trouble_ = "the drag raised: " + raised;
            return;
        }
        if (trace_) std::fprintf(stderr, "  dropped %d, effect %d\n", int(dropped), from.LastDragEffect());
        if (from.Dragging()) trouble_ = "the drag did not end";
        if (trouble == 1 || trouble == 3) {
            if (dropped) trouble_ = "a drop refused or on a read-only tree reported nodes";
            return;
        }
        Arrive(nodes, fromSecond == toSecond, t, mode, copy, trouble == 2, failAt, ids);
    }

    // The selected nodes of one tree copied or cut to the clipboard, pasted at the focused node of
    // the other tree or of the same one, by the paste mode; a cut moves them. Refused by the
    // source's moving handler, pasted into a read-only tree, or with a load that fails at a record:
    // both trees stay whole. The clipboard is emptied after, which ends a pending cut or copy: no
    // node stays marked.
    void Paste() {
        const uint8_t how = Take();
        const uint8_t fault = Take();
        const bool fromSecond = how & 1;
        const bool toSecond = (how & 2) ? fromSecond : !fromSecond;
        const TLTNodeAttachMode mode = kDropModes[(how >> 2) & 3];
        const bool cut = how & 16;
        const int trouble = fault % 5;  // 2 the moving handler refuses, 3 read-only, 4 the load fails
        const int failAt = trouble == 4 ? (fault >> 3) % 6 : -1;
        const std::vector<Ref*> nodes = SelectSome(fromSecond, 1 + Take() % 3);
        Ref* t = PickIn(toSecond);
        inHand_ = nodes;
        inHand_.push_back(t);
        if (nodes.empty()) return;
        size_t records = 0;
        for (Ref* r : nodes) records += SubtreeSize(r);
        if (!cut && order_.size() + otherOrder_.size() + records > kMaxNodes) return;
        if (trace_) Tell(cut ? "cut" : "copy", fromSecond, toSecond, nodes, t, mode, 0, trouble, failAt);
        Tree& from = TreeOf(fromSecond);
        Tree& to = TreeOf(toSecond);
        std::unordered_map<uint64_t, uint64_t> ids;
        Transfer(from, to, !cut, failAt, ids);
        if (trouble == 2)
            refuser_ = &from;
        if (cut)
            from.CutToClipboard();
        else
            from.CopyToClipboard();
        if (trouble == 3) to.TreeOptions().SetMiscOptions(to.TreeOptions().MiscOptions() + TLTMiscOption::toReadOnly);
        to.PlaceFocus(IsRoot(t) ? nullptr : NodeIn(toSecond, t));
        to.DefaultPasteMode = mode;
        bool pasted = false, failed = false;
        std::string raised;
        try {
            pasted = to.PasteFromClipboard();
        } catch (const std::runtime_error& e) {
            failed = true;
        } catch (const std::exception& e) {
            raised = e.what();
        }
        from.OnSaveNode = nullptr;
        to.OnLoadNode = nullptr;
        refuser_ = nullptr;
        if (trouble == 3) to.TreeOptions().SetMiscOptions(to.TreeOptions().MiscOptions() - TLTMiscOption::toReadOnly);
        clipboard_.Clear();
        if (!raised.empty()) {
            trouble_ = "the paste raised: " + raised;
            return;
        }
        if (trouble == 3) {
            if (pasted) trouble_ = "a paste into a read-only tree reported nodes";
            return;
        }
        // A cut moved within its tree reads no record; elsewhere the load fails where asked.
        const bool fails = failAt >= 0 && size_t(failAt) < records && !(cut && fromSecond == toSecond);
        if (failed != fails)
            trouble_ = failed ? "a paste's load raised past the last record" : "the failing load of a paste raised nothing";
        Arrive(nodes, fromSecond == toSecond, t, mode, !cut, trouble == 2, failAt, ids);
    }

    // A node's check box changed as a click would, its handlers told: check boxes, radio buttons,
    // or tri-state boxes on the node, its parents and its children, whose change goes up and down.
    // The reference works each change out itself (RefSetCheckType, RefSetCheckState): the handlers'
    // changes keep away from the node and what its change visits, and a deletion is refused while a
    // check runs, so the outcome is the same whenever a handler steps in.
    void Check() {
        using enum TCheckState;
        Ref* n = Pick();
        const uint8_t how = Take();
        inHand_ = {n};
        if (IsRoot(n)) return;
        PLazyNode node = Real(n);
        static constexpr TCheckType kTypes[] = {TCheckType::ctTriStateCheckBox, TCheckType::ctCheckBox,
                                                TCheckType::ctRadioButton, TCheckType::ctTriStateCheckBox};
        const TCheckType type = kTypes[how & 3];
        static constexpr TCheckState kStates[] = {csUncheckedNormal, csCheckedNormal, csMixedNormal};
        const TCheckState state = kStates[(how >> 2) % 3];
        const CheckRuleScope rule(checkRule_, Take());
        if (trace_)
            std::fprintf(stderr, "  check %llu: type %d, state %d, %s\n", (unsigned long long)n->id, int(type),
                         int(state), checkRule_.Describe().c_str());
        // Setting a type may change the state already, through the check handlers.
        tree_.SetCheckType(node, type);
        RefSetCheckType(n, type);
        if ((how & 3) == 0) {
            std::vector<Ref*> chain;
            for (Ref* p = n->parent; !IsRoot(p); p = p->parent) chain.push_back(p);
            for (auto& c : n->children) chain.push_back(c.get());
            for (Ref* r : chain)
                if (real_.count(r->id)) {
                    // The handlers keep away from the nodes in hand; a node deleted by anything else
                    // (a fault injected under the test) is not handed to the tree again.
                    if (!InTree(tree_, real_.at(r->id))) return;
                    tree_.SetCheckType(real_.at(r->id), type);
                    RefSetCheckType(r, type);
                }
        }
        if (!trouble_.empty() || !InTree(tree_, node)) return;
        // The node in hand was neither deleted nor moved by the handlers: it may be changed still.
        tree_.SetCheckState(node, state);
        RefSetCheckState(n, state);
    }

    // Every node of a tree (or the selected ones) set to one state, skipping disabled states or
    // not (33), or every state cleared (34). The nodes a walk visits are those the tree has when its
    // first change begins: the init handlers its walk reaches may have re-sorted levels or added
    // nodes before, the check handlers change neither what is visited nor the outcome.
    void BulkCheck(bool clear) {
        using enum TCheckState;
        const uint8_t how = Take();
        const bool second = how & 1;
        const bool selectedOnly = !clear && (how & 2);
        const bool excludeDisabled = how & 4;
        static constexpr TCheckState kStates[] = {csUncheckedNormal, csCheckedNormal,    csMixedNormal,
                                                  csCheckedDisabled, csUncheckedDisabled, csCheckedNormal};
        const TCheckState state = kStates[(how >> 3) % 6];
        const CheckRuleScope rule(checkRule_, Take());
        Tree& tree = TreeOf(second);
        std::vector<Ref*> selected;
        if (selectedOnly) {
            // The selection the walk takes: a few nodes picked, as the tree took them.
            SelectSome(second, 1 + Take() % 4);
            // A node a handler added while they were selected is not among them (nor yet in the map).
            const auto& real = second ? otherReal_ : real_;
            for (Ref* r : InTreeOrder(second))
                if (auto it = real.find(r->id);
                    it != real.end() && it->second->States.Contains(TLazyNodeState::vsSelected))
                    selected.push_back(r);
        }
        inHand_.clear();
        inHandOrdered_ = false;
        if (trace_)
            std::fprintf(stderr, "  %s in tree %d: state %d, selected only %d, disabled excluded %d, %s\n",
                         clear ? "clear checked" : "check all", int(second), int(state), int(selectedOnly),
                         int(excludeDisabled), checkRule_.Describe().c_str());
        if (clear) {
            // Taken without initialising, before any handler runs.
            const std::vector<Ref*> nodes = InTreeOrder(second);
            tree.ClearChecked();
            for (Ref* r : nodes)
                if (r->checkState != csUncheckedNormal) RefSetCheckState(r, csUncheckedNormal);
            return;
        }
        bulkCheck_ = true;
        bulkOrder_.reset();
        struct Done {
            TreeOpsDriverOf* d;
            ~Done() {
                d->bulkCheck_ = false;
                d->bulkOrder_.reset();
            }
        } done{this};
        tree.SetCheckStateForAll(state, selectedOnly, excludeDisabled);
        // No check handler ran: nothing changed, and the tree's order is as the walk left it.
        std::vector<Ref*> nodes = bulkOrder_ ? *bulkOrder_ : InTreeOrder(second);
        if (selectedOnly)
            std::erase_if(nodes, [&](Ref* r) { return std::find(selected.begin(), selected.end(), r) == selected.end(); });
        // The walk initialises each node it visits.
        for (Ref* r : nodes) Init(r);
        for (Ref* r : nodes)
            if (!excludeDisabled || !StateDisabled(r->checkState)) RefSetCheckState(r, state);
    }

    // A check handler of the tree a bulk check runs on is called: the first one comes once the walk
    // took its nodes.
    void BulkCheckStarts(bool Second) {
        if (bulkCheck_ && !bulkOrder_) bulkOrder_ = InTreeOrder(Second);
    }

    std::vector<Ref*> InTreeOrder(bool Second) {
        std::vector<Ref*> order;
        std::vector<Ref*> todo{Second ? &otherRoot_ : &root_};
        while (!todo.empty()) {
            Ref* r = todo.back();
            todo.pop_back();
            if (!IsRoot(r)) order.push_back(r);
            for (auto it = r->children.rbegin(); it != r->children.rend(); ++it) todo.push_back(it->get());
        }
        return order;
    }

    // The check logic on the reference, as the tree's description has it: tri-state tracking on, no
    // node disabled, no read-only tree. The checking handler follows the operation's rule: it may
    // refuse a node's change, or change the state asked for one (checkRule_), on the tree and here.
    static bool TakesPart(const Ref* r) {
        return r->checkType == TCheckType::ctTriStateCheckBox || r->checkType == TCheckType::ctCheckBox;
    }
    static bool StateDisabled(TCheckState s) {
        using enum TCheckState;
        return s == csUncheckedDisabled || s == csCheckedDisabled || s == csMixedDisabled;
    }
    static bool StateChecked(TCheckState s) {
        using enum TCheckState;
        return s == csCheckedNormal || s == csCheckedPressed || s == csCheckedDisabled;
    }

    void RefSetCheckType(Ref* r, TCheckType type) {
        using enum TCheckState;
        if (r->checkType == type) return;
        r->checkType = type;
        if (type != TCheckType::ctTriStateCheckBox && (r->checkState == csMixedNormal || r->checkState == csMixedPressed))
            r->checkState = csUncheckedNormal;
        Ref* p = r->parent;
        if (!TakesPart(r) || IsRoot(p)) return;
        Init(p);
        if (p->checkType != TCheckType::ctTriStateCheckBox) return;
        if (p->checkState == csUncheckedNormal || p->checkState == csUncheckedDisabled)
            RefSetCheckState(r, csUncheckedNormal);
        else if (p->checkState == csCheckedNormal || p->checkState == csCheckedDisabled)
            RefSetCheckState(r, csCheckedNormal);
    }

    void RefSetCheckState(Ref* r, TCheckState state) {
        if (r->checkState != state && checkRule_.Asked(r->id, state)) RefChangeCheckState(r, state);
    }

    void RefChangeCheckState(Ref* r, TCheckState state) {
        using enum TCheckState;
        if (r->checking) return;
        if (r->initialized && r->checkState == state) return;
        Init(r);
        r->checking = true;
        if (r->checkType == TCheckType::ctTriStateCheckBox && (state == csUncheckedNormal || state == csCheckedNormal) &&
            !r->children.empty()) {
            std::vector<Ref*> kids;
            for (auto& c : r->children) kids.push_back(c.get());
            for (Ref* c : kids)
                if (TakesPart(c) && !StateDisabled(c->checkState)) RefSetCheckState(c, state);
            int unchecked = 0, checked = 0, mixed = 0;
            for (auto& c : r->children) {
                if (!TakesPart(c.get())) continue;
                const TCheckState s = c->checkState;
                if (state == csUncheckedNormal) {
                    unchecked += s == csUncheckedNormal || s == csUncheckedDisabled;
                    checked += s == csCheckedNormal || s == csCheckedDisabled;
                } else {
                    unchecked += s == csUncheckedNormal;
                    checked += s == csCheckedNormal;
                }
                mixed += s == csMixedNormal;
            }
            if (mixed > 0 || (checked > 0 && unchecked > 0))
                state = csMixedNormal;
            else if (checked > 0)
                state = csCheckedNormal;
        }
        if (r->checkType == TCheckType::ctRadioButton && state == csCheckedNormal)
            for (auto& s : r->parent->children)
                if (s->checkType == TCheckType::ctRadioButton) s->checkState = csUncheckedNormal;
        r->checkState = state;
        Ref* p = r->parent;
        if (!IsRoot(p)) {
            Init(p);
            if (!p->checking && TakesPart(r) && p->checkType == TCheckType::ctTriStateCheckBox) {
                // The parent from all its children, the node with its new state.
                int count = 0, checked = 0;
                bool mixed = false;
                for (auto& c : p->children) {
                    if (!TakesPart(c.get())) continue;
                    ++count;
                    checked += StateChecked(c->checkState);
                    mixed = mixed || c->checkState == csMixedNormal;
                }
                TCheckState parentState = checked > 0 || mixed
                                              ? (checked == count ? csCheckedNormal : csMixedNormal)
                                              : csUncheckedNormal;
                // A parent whose change is refused stays as it is; the node keeps its new state.
                if (checkRule_.Asked(p->id, parentState)) RefChangeCheckState(p, parentState);
            }
        }
        r->checking = false;
    }

    // The operations whose handlers change the tree now and then: on the widgets, whose reference
    // follows the nodes a tree initialises on its way (a handler's change makes the operation's walks
    // pass other nodes).
    static bool Meddles(uint8_t op) {
        return kWidget && (op == 5 || op == 6 || op == 15 || op == 22 || op == 23 || (op >= 25 && op <= 34));
    }

    // Called from every handler of a tree: once in an armed operation, at its plan's call, the
    // handler deletes a node, adds a child to one, collapses one, or sorts a level, away from the
    // nodes the operation holds (they, their parents, their siblings, what lies above and below
    // them; a level sorted holds none of them, though their ancestors may be among its nodes). The
    // tree may refuse (it raises, or, read-only, does nothing): the handler sees what happened, and
    // the reference follows it.
    void Poke(bool Second) {
        if (!meddle_.armed || meddle_.calls++ != meddle_.at) return;
        meddle_.armed = false;
        const std::vector<Ref*>& order = Second ? otherOrder_ : order_;
        if (order.empty()) return;
        auto apart = [&](Ref* x) {
            for (Ref* h : inHand_) {
                if (IsRoot(h)) continue;
                if (x == h || Inside(x, h) || Inside(h, x) || x->parent == h->parent) return false;
            }
            return true;
        };
        // A level sorted is x's and its siblings': not one an operation puts nodes in or takes
        // them from (a root in hand is the top level's parent). Where the nodes in hand go in tree
        // order (a drag, the clipboard), not one above them either.
        auto sortable = [&](Ref* x) {
            if (std::find(inHand_.begin(), inHand_.end(), x->parent) != inHand_.end()) return false;
            if (inHandOrdered_)
                for (Ref* h : inHand_)
                    if (!IsRoot(h) && Inside(h, x->parent)) return false;
            return true;
        };
        Ref* x = nullptr;
        for (size_t i = 0; i < order.size() && !x; ++i) {
            Ref* r = order[(meddle_.pick + i) % order.size()];
            if (apart(r) && (meddle_.what != 2 || (r->expanded && !r->children.empty())) &&
                (meddle_.what != 3 || sortable(r)))
                x = r;
        }
        if (!x) return;
        Tree& tree = TreeOf(Second);
        PLazyNode node = NodeIn(Second, x);
        const uint32_t before = tree.TotalCount();
        // The sort's key: the id modulo 2 to 5, either way.
        const auto direction = (meddle_.pick & 1) ? TSortDirection::sdDescending : TSortDirection::sdAscending;
        const uint64_t modulus = 2 + (meddle_.pick >> 1) % 4;
        auto key = [modulus](uint64_t id) { return int(id % modulus); };
        std::vector<uint64_t> level;  // the sorted level as the tree has it after
        std::string refused;
        // Told before the change: a deletion frees the node.
        if (trace_)
            std::fprintf(stderr, "  (node initialised %d, in the reference %d, under %llu, %zu in hand, first %llu, inside %d)\n", int(node->States.Contains(TLazyNodeState::vsInitialized)), int(x->initialized), (unsigned long long)x->parent->id, inHand_.size(), inHand_.empty() ? 0ull : (unsigned long long)inHand_[0]->id, inHand_.empty() ? -1 : int(Inside(x, inHand_[0])));
        try {
            if (meddle_.what == 0) {
                tree.DeleteNode(node);
            } else if (meddle_.what == 1) {
                if (order_.size() + otherOrder_.size() >= kMaxNodes) return;
                tree.AddChild(node, reinterpret_cast<void*>(nextId_));
            } else if (meddle_.what == 2) {
                tree.ToggleNode(node);
            } else {
                // The handler's own comparison, gone again once the sort is over.
                auto compare = std::exchange(tree.OnCompareNodes, [&](TLazyTreeCore*, PLazyNode a, PLazyNode b,
                                                                      TColumnIndex, int& result) {
                    result = key(IdOf(a)) - key(IdOf(b));
                });
                struct Restore {
                    Tree& tree;
                    decltype(compare)& compare;
                    ~Restore() { tree.OnCompareNodes = std::move(compare); }
                } restore{tree, compare};
                PLazyNode parent = node->Parent;
                tree.Sort(parent, NoColumn, direction, false);
                for (PLazyNode c = parent->FirstChild; c; c = c->NextSibling) level.push_back(IdOf(c));
            }
        } catch (const ELazyTreeError& e) {
            refused = e.what();
        } catch (const ELazyTreeAssertion& e) {
            // A deletion or move while the tree holds nodes in hand, as the tree refuses it.
            refused = e.what();
        }
        if (trace_)
            std::fprintf(stderr, "  handler %s %llu%s%s\n",
                         meddle_.what == 0   ? "deletes"
                         : meddle_.what == 1 ? "adds below"
                         : meddle_.what == 2 ? "collapses"
                                             : "sorts the level of",
                         (unsigned long long)x->id, refused.empty() ? "" : ", refused: ", refused.c_str());
        const uint32_t after = tree.TotalCount();
        if (meddle_.what == 0) {
            // A refused deletion may have initialised nodes on its way.
            if (after == before) return FollowInit(Second);
            if (after + SubtreeSize(x) != before) {
                trouble_ = "a handler's deletion took " + std::to_string(before - after) + " nodes";
                return;
            }
            std::unique_ptr<Ref> gone = Detach(x);
            auto& list = Second ? otherOrder_ : order_;
            list.erase(std::remove_if(list.begin(), list.end(), [&](Ref* r) { return r == x || Inside(r, x); }), list.end());
        } else if (meddle_.what == 1) {
            // A refused addition may have initialised nodes on its way.
            if (after == before) return FollowInit(Second);
            if (after != before + 1) {
                trouble_ = "a handler's addition made " + std::to_string(after - before) + " nodes";
                return;
            }
            auto r = NewRef();
            if (Second) r->height = 18;
            Init(x);
            std::vector<std::unique_ptr<Ref>> one;
            one.push_back(std::move(r));
            Attach(std::move(one), x, TLTNodeAttachMode::amAddChildLast);
        } else if (meddle_.what == 2) {
            x->expanded = node->States.Contains(TLazyNodeState::vsExpanded);
        } else {
            if (!refused.empty()) return FollowInit(Second);
            // A stable sort by the key: the level reads so in the tree after the sort.
            auto& siblings = x->parent->children;
            std::stable_sort(siblings.begin(), siblings.end(), [&](auto& a, auto& b) {
                return direction == TSortDirection::sdAscending ? key(a->id) < key(b->id) : key(a->id) > key(b->id);
            });
            std::vector<uint64_t> expected;
            for (auto& c : siblings) expected.push_back(c->id);
            if (expected != level) trouble_ = "a handler's sort of the level of " + std::to_string(x->id) + " differs";
        }
    }

    // The nodes a handler's refused change initialised on its way (the operation's own changes are
    // still to come in the reference: where the two differ in shape, the comparison tells).
    void FollowInit(bool Second) {
        struct Pair {
            Ref* ref;
            PLazyNode node;
        };
        std::vector<Pair> todo{{Second ? &otherRoot_ : &root_, TreeOf(Second).RootNode()}};
        while (!todo.empty()) {
            auto [ref, real] = todo.back();
            todo.pop_back();
            if (real->States.Contains(TLazyNodeState::vsInitialized)) Init(ref);
            if (real->ChildCount != ref->children.size()) continue;  // the comparison tells
            PLazyNode c = real->FirstChild;
            for (size_t i = 0; i < ref->children.size() && c; ++i, c = c->NextSibling)
                todo.push_back({ref->children[i].get(), c});
        }
    }

    // A drop or a paste focuses what arrived; a focused node is scrolled into view by later
    // operations, which expands its parents: the model starts each operation without a focus.
    void Unfocus() {
        tree_.PlaceFocus(nullptr);
        other_.PlaceFocus(nullptr);
    }

    // Walks both trees in step; refreshes the node order and the id map on the way.
    std::string Compare() {
        if (std::string e = CompareTree(tree_, root_, order_, real_); !e.empty()) return e;
        if (std::string e = CompareTree(other_, otherRoot_, otherOrder_, otherReal_); !e.empty()) return "second tree: " + e;
        return {};
    }
    std::string CompareTree(TLazyTreeCore& tree_, Ref& root_, std::vector<Ref*>& order_,
                            std::unordered_map<uint64_t, PLazyNode>& real_) {
        if (std::string e = CheckTreeInvariants(tree_); !e.empty()) return "invariant: " + e;
        order_.clear();
        real_.clear();
        struct Pair {
            Ref* ref;
            PLazyNode node;
        };
        std::vector<Pair> todo{{&root_, tree_.RootNode()}};
        while (!todo.empty()) {
            auto [r, n] = todo.back();
            todo.pop_back();
            if (r != &root_) {
                if (IdOf(n) != r->id)
                    return "node " + std::to_string(IdOf(n)) + " where " + std::to_string(r->id) + " was expected";
                using enum TLazyNodeState;
                // The widget initialises nodes it walks past for its focus, selection, drag and
                // drop target, as a lazy tree may at any time: the reference follows it there.
                if constexpr (kWidget)
                    if (n->States.Contains(vsInitialized) && !r->initialized) Init(r);
                if (n->States.Contains(vsInitialized) != r->initialized)
                    return "initialised differs at " + std::to_string(r->id) + (r->initialized ? " (not in the tree)" : " (in the tree only)");
                if (n->States.Contains(vsExpanded) != r->expanded)
                    return "expanded differs at " + std::to_string(r->id) + (r->expanded ? " (not in the tree)" : " (in the tree only)") +
                           ", " + std::to_string(r->children.size()) + " children, has children " +
                           std::to_string(r->hasChildren) + ", initialised " + std::to_string(r->initialized) +
                           ", under " + std::to_string(r->parent->id);
                if (n->States.Contains(vsHasChildren) != r->hasChildren)
                    return "has-children differs at " + std::to_string(r->id);
                if (n->States.Contains(vsFiltered) != r->filtered)
                    return "filtered differs at " + std::to_string(r->id);
                if (n->NodeHeight != r->height) return "height differs at " + std::to_string(r->id);
                if (n->States.Contains(vsVisible) != r->visible) return "visible differs at " + std::to_string(r->id);
                // No cut or copy is pending between the operations.
                if (n->States.Contains(vsCutOrCopy)) return "node " + std::to_string(r->id) + " still marked cut or copied";
                if (n->States.Contains(vsChecking)) return "node " + std::to_string(r->id) + " still marked as being checked";
                if (n->CheckType != r->checkType) return "check type differs at " + std::to_string(r->id);
                if (n->CheckState != r->checkState)
                    return "check state differs at " + std::to_string(r->id) + ": " + std::to_string(int(n->CheckState)) +
                           " where " + std::to_string(int(r->checkState)) + " was expected";
                order_.push_back(r);
                real_[r->id] = n;
            }
            if (n->ChildCount != r->children.size())
                return "child count " + std::to_string(n->ChildCount) + " where " + std::to_string(r->children.size()) +
                       " was expected at " + std::to_string(r->id);
            PLazyNode c = n->LastChild;
            for (size_t i = r->children.size(); i-- > 0; c = c->PrevSibling) todo.push_back({r->children[i].get(), c});
        }
        return CompareDisplay(tree_, root_);
    }

    // The displayed rows by brute force over the reference: their order, number and heights.
    std::string CompareDisplay(TLazyTreeCore& tree_, Ref& root_) {
        const bool showFiltered = tree_.TreeOptions().PaintOptions().Contains(TLTPaintOption::toShowFilteredNodes);
        std::vector<uint64_t> shown;
        uint64_t height = tree_.RootNode()->NodeHeight;
        std::vector<Ref*> todo;
        for (auto it = root_.children.rbegin(); it != root_.children.rend(); ++it) todo.push_back(it->get());
        while (!todo.empty()) {
            Ref* r = todo.back();
            todo.pop_back();
            if (!r->visible) continue;
            if (!r->filtered || showFiltered) {
                shown.push_back(r->id);
                height += r->height;
            }
            if (r->expanded)
                for (auto it = r->children.rbegin(); it != r->children.rend(); ++it) todo.push_back(it->get());
        }
        std::vector<uint64_t> walked;
        for (PLazyNode n : tree_.VisibleNoInitNodes()) walked.push_back(IdOf(n));
        if (walked != shown) return "displayed rows differ";
        if (tree_.VisibleCount() != shown.size()) return "visible count differs";
        if (tree_.RootNode()->TotalHeight != uint32_t(height)) return "total height differs";
        return {};
    }

    TreeOpsClipboard clipboard_;  // before the trees: it outlives their data objects
    // The handlers' plan for the operation running, and the nodes it holds; before the trees, whose
    // ends call the handlers.
    struct Meddle {
        bool armed = false;
        int at = 0, calls = 0;
        uint8_t what = 0, pick = 0;
    } meddle_;
    std::vector<Ref*> inHand_;
    bool inHandOrdered_ = false;  // the nodes in hand go in tree order
    // A bulk check runs; the nodes in the tree's order as its first change found them.
    // What the checking handler does in a check operation: nothing, refuses the change of every
    // node whose id falls in a residue class, or asks another state for them.
    struct CheckRule {
        enum Kind : uint8_t { None, Refuse, Change } kind = None;
        uint8_t every = 1, at = 0;
        TCheckState to = TCheckState::csUncheckedNormal;
        static CheckRule From(uint8_t b) {
            static constexpr TCheckState kTo[] = {TCheckState::csUncheckedNormal, TCheckState::csCheckedNormal,
                                                  TCheckState::csMixedNormal, TCheckState::csCheckedDisabled};
            CheckRule r;
            r.kind = b % 4 == 1 ? Refuse : b % 4 == 2 ? Change : None;
            r.every = uint8_t(2 + (b >> 2) % 4);
            r.at = uint8_t((b >> 4) % r.every);
            r.to = kTo[(b >> 6) % 4];
            return r;
        }
        bool Applies(uint64_t id) const { return kind != None && id % every == at; }
        // Whether the change is allowed, with the state it is to get.
        bool Asked(uint64_t id, TCheckState& state) const {
            if (!Applies(id)) return true;
            if (kind == Change) state = to;
            return kind != Refuse;
        }
        std::string Describe() const {
            if (kind == None) return "no check rule";
            return std::string(kind == Refuse ? "refused" : "changed to " + std::to_string(int(to))) + " where id % " +
                   std::to_string(every) + " is " + std::to_string(at);
        }
    };
    // The rule holds for one check operation.
    struct CheckRuleScope {
        CheckRule& rule;
        CheckRuleScope(CheckRule& Rule, uint8_t b) : rule(Rule) { rule = CheckRule::From(b); }
        ~CheckRuleScope() { rule = {}; }
    };
    CheckRule checkRule_;
    bool bulkCheck_ = false;
    std::optional<std::vector<Ref*>> bulkOrder_;
    TLazyTreeCore* refuser_ = nullptr;  // the tree whose moving handler refuses
    Tree tree_;
    Ref root_;
    std::vector<Ref*> order_;
    std::unordered_map<uint64_t, PLazyNode> real_;
    // The second tree, which nodes are moved and copied to and from.
    Tree other_;
    Ref otherRoot_;
    std::vector<Ref*> otherOrder_;
    std::unordered_map<uint64_t, PLazyNode> otherReal_;
    std::string trouble_;  // what went otherwise than the reference says in the step
    uint64_t nextId_ = 1;
    uint32_t defaultHeight_ = 18;
    int updates_ = 0;
    size_t steps_ = 0;
    int loads_ = 0;  // the records a transfer read
    bool trace_ = std::getenv("TREE_OPS_TRACE") != nullptr;
    bool expectMoveError_ = false;
    const uint8_t* data_ = nullptr;
    const uint8_t* end_ = nullptr;
};

using TreeOpsDriver = TreeOpsDriverOf<TLazyTreeCore>;

}  // namespace testing_support
