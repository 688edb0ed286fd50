// An edit open in a node while the program changes the tree around it: nodes above deleted,
// hidden, filtered out, collapsed, expanded, moved or made taller, columns to the left hidden or
// widened, the rows scrolled. While the edited node's cell stays shown the editor sits on it and
// the edit goes on; when the node or its column leaves the view the edit ends as it ends when its
// node is deleted (the typed text kept); a change the tree cancels every edit for cancels it. The
// typed text goes into the edited node's cell and nowhere else, also when the keys wait in the
// queue behind the change, and keys typed after an ended edit reach the tree, not another control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"

using enum TLTColumnOption;
using enum TLTHeaderOption;
using enum TLTNodeAttachMode;
using enum TLTPaintOption;

namespace {

// What the change does to the edit.
enum class Then { Follows, Ends, Cancels };

constexpr TColumnIndex kEditColumn = 2;  // with columns: the third, left of it the first two

// The application's editor, for the tree to drive as its own: a line edit over the cell, the
// cell's text selected; Enter ends the edit (the text written to the cell), Esc cancels it, and
// either hands the keys back to the tree.
class AppEditLink final : public ILTEditLink {
public:
    ~AppEditLink() override {
        // The link may go inside the edit's own key event: the edit goes once that is over.
        if (edit_) edit_->deleteLater();
    }
    bool PrepareEdit(TBaseLazyTree* Tree, PLazyNode Node, TColumnIndex Column) override {
        tree_ = dynamic_cast<TCustomLazyStringTree*>(Tree);
        if (!tree_) return false;
        node_ = Node;
        column_ = Column;
        original_ = tree_->Text(Node, Column);
        edit_ = new QLineEdit(original_, Tree->viewport());
        edit_->installEventFilter(new Keys(edit_, tree_));
        return true;
    }
    bool BeginEdit() override {
        if (!edit_) return false;
        edit_->show();
        edit_->selectAll();
        edit_->setFocus();
        return true;
    }
    bool EndEdit() override {
        if (stopping_ || !tree_) return false;
        stopping_ = true;
        if (edit_ && edit_->text() != original_) tree_->SetText(node_, column_, edit_->text());
        return close();
    }
    bool CancelEdit() override {
        if (stopping_) return false;
        stopping_ = true;
        return close();
    }
    plat::TRect GetBounds() override {
        return edit_ ? plat::TRect::fromQRect(edit_->geometry()) : plat::TRect{};
    }
    void SetBounds(plat::TRect R) override {
        if (edit_ && !stopping_) edit_->setGeometry(R.toQRect());
    }
    QWidget* Edit() const { return edit_; }

private:
    class Keys final : public QObject {
    public:
        Keys(QObject* parent, TBaseLazyTree* tree) : QObject(parent), tree_(tree) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::KeyPress || !tree_) return false;
            const int k = static_cast<QKeyEvent*>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                tree_->EndEditNode();
                return true;
            }
            if (k == Qt::Key_Escape) {
                tree_->CancelEditNode();
                return true;
            }
            return false;
        }

    private:
        QPointer<TBaseLazyTree> tree_;
    };
    bool close() {
        if (tree_ && edit_ && edit_->hasFocus()) tree_->setFocus();
        if (edit_) edit_->hide();
        return true;
    }
    QPointer<TCustomLazyStringTree> tree_;
    QPointer<QLineEdit> edit_;
    PLazyNode node_ = nullptr;
    TColumnIndex column_ = NoColumn;
    QString original_;
    bool stopping_ = false;
};

// The tree (top-level rows r0 .. r7):
//   r0 (collapsed: c00 (collapsed: g000), c01), r1 (expanded: c10, c11), r2, r3 (expanded: c30, e, c32), r4,
//   r5 (collapsed: c50, c51), r6 (expanded: 30 children, the rows scroll), r7
// and the edit in e. Every node carries its number; a node a change makes carries 0 (a copy a
// new number), so a text written anywhere is known by its node.
struct Bench {
    QWidget form;
    // A control before the tree and one after it: keys typed after an ended edit reach neither.
    QLineEdit* previous = new QLineEdit(&form);
    QPointer<TLazyStringTree> tree = new TLazyStringTree(&form);
    QLineEdit* next = new QLineEdit(&form);
    std::map<std::string, PLazyNode> node;
    std::vector<std::string> names{"new"};
    std::map<std::pair<int, TColumnIndex>, QString> texts;
    std::vector<std::tuple<std::string, TColumnIndex, QString>> writes;  // of typed texts
    const bool columns;
    const TColumnIndex column;

    // With appEditor the application gives the editor.
    explicit Bench(bool withColumns, bool appEditor = false)
        : columns(withColumns), column(withColumns ? kEditColumn : NoColumn) {
        form.resize(420, 340);
        previous->setGeometry(0, 0, 100, 24);
        tree->setGeometry(0, 30, 320, 260);
        next->setGeometry(0, 300, 100, 24);
        tree->SetNodeDataSize(sizeof(int));
        tree->TreeOptions().SetMiscOptions(tree->TreeOptions().MiscOptions() + TLTMiscOption::toEditable);
        if (columns) {
            for (int i = 0; i < 3; ++i) tree->Header().Columns().Add()->SetWidth(90);
            tree->Header().SetOptions(tree->Header().Options() + hoVisible);
        }
        tree->OnGetText = [this](TCustomLazyStringTree*, PLazyNode n, TColumnIndex c, TVSTTextType, QString& text) {
            const int id = Id(n);
            const auto it = texts.find({id, c});
            text = it != texts.end() ? it->second : QStringLiteral("%1/%2").arg(QString::fromStdString(names[id])).arg(c);
        };
        tree->OnNewText = [this](TCustomLazyStringTree*, PLazyNode n, TColumnIndex c, const QString& text) {
            texts[{Id(n), c}] = text;
            // The typed letters are in no node's own text (a copy writes its texts too).
            if (text.contains(QRegularExpression(QStringLiteral("[xyz]")))) writes.emplace_back(names[Id(n)], c, text);
        };
        tree->OnNodeCopied = [this](TLazyTreeCore*, PLazyNode n) { Name(n, "copied " + names[Id(n)]); };
        if (appEditor)
            tree->OnCreateEditor = [](TBaseLazyTree*, PLazyNode, TColumnIndex, PLTEditLink& link) {
                link = std::make_shared<AppEditLink>();
            };
        auto add = [this](PLazyNode parent, const std::string& name) {
            PLazyNode n = tree->AddChild(parent);
            Name(n, name);
            return n;
        };
        for (int i = 0; i < 8; ++i) add(nullptr, "r" + std::to_string(i));
        for (const char* c : {"c00", "c01"}) add(node["r0"], c);
        add(node["c00"], "g000");
        for (const char* c : {"c10", "c11"}) add(node["r1"], c);
        for (const char* c : {"c30", "e", "c32"}) add(node["r3"], c);
        for (const char* c : {"c50", "c51"}) add(node["r5"], c);
        for (int i = 0; i < 30; ++i) add(node["r6"], "c6_" + std::to_string(i));
        for (const char* r : {"r1", "r3", "r6"}) tree->SetExpanded(node[r], true);
        form.show();
        form.activateWindow();
        EXPECT_TRUE(testing_support::waitForWindowActive(&form));
        tree->setFocus();
        // e stands in the middle of the client area.
        tree->SetOffsetY(0);
        settle();
    }
    ~Bench() {
        if (!tree) return;
        tree->OnNewText = nullptr;
        tree->OnNodeCopied = nullptr;
        tree->OnCreateEditor = nullptr;
    }
    int Id(PLazyNode n) {
        const int id = *tree->GetNodeData<int>(n);
        return id >= 0 && id < int(names.size()) ? id : 0;
    }
    // Node names from z to a: sorting changes the order.
    void Compare() {
        tree->OnCompareNodes = [this](TLazyTreeCore*, PLazyNode a, PLazyNode b, TColumnIndex, int& result) {
            result = -names[Id(a)].compare(names[Id(b)]);
        };
    }
    void Name(PLazyNode n, const std::string& name) {
        *tree->GetNodeData<int>(n) = int(names.size());
        names.push_back(name);
        node[name] = n;
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    QWidget* editor() const {
        if (!tree->IsEditing() || !tree->EditLink()) return nullptr;
        if (auto* own = dynamic_cast<TStringEditLink*>(tree->EditLink().get())) return own->Edit();
        if (auto* app = dynamic_cast<AppEditLink*>(tree->EditLink().get())) return app->Edit();
        return nullptr;
    }
    void type(const QString& keys) {
        testing_support::postTyping(&form, testing_support::charKeys(keys));
        settle();
    }
};

struct Change {
    const char* name;
    std::function<void(Bench&)> setup;  // before the edit opens
    std::function<void(Bench&)> apply;  // while it is open
    Then then;
    bool columnsOnly = false;
};

const std::vector<Change>& changes() {
    auto n = [](Bench& b, const char* name) { return b.node.at(name); };
    static const std::vector<Change> list = {
        // Rows above it.
        {"a node above deleted", {}, [=](Bench& b) { b.tree->DeleteNode(n(b, "r0")); }, Then::Follows},
        {"an expanded node above deleted", {}, [=](Bench& b) { b.tree->DeleteNode(n(b, "r1")); }, Then::Follows},
        {"the sibling above deleted", {}, [=](Bench& b) { b.tree->DeleteNode(n(b, "c30")); }, Then::Follows},
        {"the children of a node above deleted", {}, [=](Bench& b) { b.tree->DeleteChildren(n(b, "r1")); },
         Then::Follows},
        {"selected nodes above deleted",
         [=](Bench& b) {
             TCustomLazyTreeOptions& o = b.tree->TreeOptions();
             o.SetSelectionOptions(o.SelectionOptions() + TLTSelectionOption::toMultiSelect);
             b.tree->AddToSelection(n(b, "r0"));
             b.tree->AddToSelection(n(b, "c10"));
         },
         [](Bench& b) { b.tree->DeleteSelectedNodes(); }, Then::Follows},
        {"a node above hidden", {}, [=](Bench& b) { b.tree->SetVisible(n(b, "r1"), false); }, Then::Follows},
        {"a hidden node above shown", [=](Bench& b) { b.tree->SetVisible(n(b, "r2"), false); },
         [=](Bench& b) { b.tree->SetVisible(n(b, "r2"), true); }, Then::Follows},
        {"a node above filtered out", {}, [=](Bench& b) { b.tree->SetFiltered(n(b, "r2"), true); }, Then::Follows},
        {"an expanded node above filtered out", {}, [=](Bench& b) { b.tree->SetFiltered(n(b, "r1"), true); },
         Then::Follows},
        {"filtered nodes above shown by the option", [=](Bench& b) { b.tree->SetFiltered(n(b, "r2"), true); },
         [](Bench& b) {
             TCustomLazyTreeOptions& o = b.tree->TreeOptions();
             o.SetPaintOptions(o.PaintOptions() + toShowFilteredNodes);
         },
         Then::Follows},
        {"a node above collapsed", {}, [=](Bench& b) { b.tree->SetExpanded(n(b, "r1"), false); }, Then::Follows},
        {"a node above expanded", {}, [=](Bench& b) { b.tree->SetExpanded(n(b, "r0"), true); }, Then::Follows},
        {"a node above fully expanded", {}, [=](Bench& b) { b.tree->FullExpand(n(b, "r0")); }, Then::Follows},
        {"a node above fully collapsed", {}, [=](Bench& b) { b.tree->FullCollapse(n(b, "r1")); }, Then::Follows},
        {"a node above made taller", {}, [=](Bench& b) { b.tree->SetNodeHeight(n(b, "r0"), 45); }, Then::Follows},
        {"every row made taller", {}, [](Bench& b) { b.tree->SetDefaultNodeHeight(30); }, Then::Follows},
        {"a node moved from below to above", {},
         [=](Bench& b) { b.tree->MoveTo(n(b, "r4"), n(b, "r0"), amInsertBefore, false); }, Then::Follows},
        {"a node moved from above to below", {},
         [=](Bench& b) { b.tree->MoveTo(n(b, "r1"), n(b, "r7"), amInsertAfter, false); }, Then::Follows},
        {"a node copied to above", {},
         [=](Bench& b) { b.tree->CopyTo(n(b, "r5"), n(b, "r0"), amInsertBefore, false); }, Then::Follows},
        {"the child count of a node above raised", {}, [=](Bench& b) { b.tree->SetChildCount(n(b, "r1"), 5); },
         Then::Follows},
        {"the top-level count lowered below it", {}, [](Bench& b) { b.tree->SetRootNodeCount(5); }, Then::Follows},
        {"a node above reinitialised", {}, [=](Bench& b) { EXPECT_TRUE(b.tree->ReinitNode(n(b, "r1"), true)); }, Then::Follows},
        {"changes above in one update", {},
         [=](Bench& b) {
             EXPECT_TRUE(b.tree->BeginUpdate());
             b.tree->DeleteNode(n(b, "r0"));
             b.tree->SetVisible(n(b, "r2"), false);
             b.tree->SetExpanded(n(b, "r1"), false);
             b.tree->EndUpdate();
         },
         Then::Follows},
        {"the indent widened", {}, [](Bench& b) { b.tree->SetIndent(40); }, Then::Follows},
        // Its own node.
        {"its node made taller", {}, [=](Bench& b) { b.tree->SetNodeHeight(n(b, "e"), 40); }, Then::Follows},
        {"its node moved to the top", {},
         [=](Bench& b) { b.tree->MoveTo(n(b, "e"), n(b, "r0"), amInsertBefore, false); }, Then::Follows},
        {"its parent moved below", {},
         [=](Bench& b) { b.tree->MoveTo(n(b, "r3"), n(b, "r7"), amInsertAfter, false); }, Then::Follows},
        {"its node deleted", {}, [=](Bench& b) { b.tree->DeleteNode(n(b, "e")); }, Then::Ends},
        {"its parent deleted", {}, [=](Bench& b) { b.tree->DeleteNode(n(b, "r3")); }, Then::Ends},
        {"its node hidden", {}, [=](Bench& b) { b.tree->SetVisible(n(b, "e"), false); }, Then::Ends},
        {"its parent hidden", {}, [=](Bench& b) { b.tree->SetVisible(n(b, "r3"), false); }, Then::Ends},
        {"its node filtered out", {}, [=](Bench& b) { b.tree->SetFiltered(n(b, "e"), true); }, Then::Ends},
        {"its parent filtered out", {}, [=](Bench& b) { b.tree->SetFiltered(n(b, "r3"), true); }, Then::Follows},
        {"its parent collapsed", {}, [=](Bench& b) { b.tree->SetExpanded(n(b, "r3"), false); }, Then::Ends},
        {"the whole tree collapsed", {}, [](Bench& b) { b.tree->FullCollapse(); }, Then::Ends},
        {"its node hidden and shown again in one update", {},
         [=](Bench& b) {
             EXPECT_TRUE(b.tree->BeginUpdate());
             b.tree->SetVisible(n(b, "e"), false);
             b.tree->SetVisible(n(b, "e"), true);
             b.tree->EndUpdate();
         },
         Then::Follows},
        // The tree's own rules: a new child and a reset cancel the edit, a sort ends it.
        {"a child added above", {}, [=](Bench& b) { b.tree->AddChild(n(b, "r0")); }, Then::Cancels},
        {"a node inserted above", {}, [=](Bench& b) { b.tree->InsertNode(n(b, "r0"), amInsertBefore); },
         Then::Cancels},
        {"a node above reset", {}, [=](Bench& b) { (void)b.tree->ResetNode(n(b, "r1")); }, Then::Cancels},
        {"the tree cleared", {}, [](Bench& b) { b.tree->Clear(); }, Then::Cancels},
        {"the tree sorted", {},
         [](Bench& b) {
             b.Compare();
             b.tree->SortTree(NoColumn, TSortDirection::sdAscending);
         },
         Then::Ends},
        {"a node above expanded and sorted by the automatic sort", [](Bench& b) { b.Compare(); },
         [=](Bench& b) { b.tree->SetExpanded(n(b, "r0"), true); }, Then::Ends},
        // Scrolling.
        {"the rows scrolled by the program", {}, [](Bench& b) { b.tree->SetOffsetY(-50); }, Then::Follows},
        {"a node far below scrolled into view", {},
         [=](Bench& b) { b.tree->ScrollIntoView(n(b, "r7"), false, false); }, Then::Follows},
        {"its parent made the top row", {}, [=](Bench& b) { b.tree->SetTopNode(n(b, "r3")); }, Then::Follows},
        // Columns.
        {"a column left of it hidden", {},
         [](Bench& b) {
             TLazyTreeColumn& c = b.tree->Header().Columns()[1];
             c.SetOptions(c.Options() - coVisible);
         },
         Then::Follows, true},
        {"a hidden column left of it shown",
         [](Bench& b) {
             TLazyTreeColumn& c = b.tree->Header().Columns()[1];
             c.SetOptions(c.Options() - coVisible);
         },
         [](Bench& b) {
             TLazyTreeColumn& c = b.tree->Header().Columns()[1];
             c.SetOptions(c.Options() + coVisible);
         },
         Then::Follows, true},
        {"a column left of it widened", {}, [](Bench& b) { b.tree->Header().Columns()[0].SetWidth(130); },
         Then::Follows, true},
        {"its column hidden", {},
         [](Bench& b) {
             TLazyTreeColumn& c = b.tree->Header().Columns()[kEditColumn];
             c.SetOptions(c.Options() - coVisible);
         },
         Then::Ends, true},
        {"the header hidden", {},
         [](Bench& b) { b.tree->Header().SetOptions(b.tree->Header().Options() - hoVisible); }, Then::Follows, true},
        {"the header made taller", {}, [](Bench& b) { b.tree->Header().SetHeight(40); }, Then::Follows, true},
        {"the columns scrolled sideways", [](Bench& b) { b.tree->Header().Columns()[0].SetWidth(300); },
         [](Bench& b) { b.tree->SetOffsetX(-60); }, Then::Follows, true},
        {"its column moved left", {},
         [](Bench& b) { b.tree->Header().Columns()[kEditColumn].SetPosition(0); }, Then::Cancels, true},
        {"a column left of it deleted", {}, [](Bench& b) { b.tree->Header().Columns().Delete(1); }, Then::Cancels,
         true},
        {"the main column changed", {}, [](Bench& b) { b.tree->Header().SetMainColumn(1); }, Then::Cancels, true},
    };
    return list;
}

const char* describe(Then t) {
    return t == Then::Follows ? "goes on" : t == Then::Ends ? "ends" : "is cancelled";
}

// Where the editor stands against its node's cell: on the cell's row and column, at the text's place.
void expectOnItsCell(Bench& b, PLazyNode e) {
    QWidget* ed = b.editor();
    ASSERT_NE(ed, nullptr) << "the editor is gone";
    EXPECT_TRUE(ed->isVisible()) << "the editor is hidden";
    EXPECT_EQ(b.tree->FocusedNode(), e);
    const QRect at = ed->geometry();
    const plat::TRect text = b.tree->GetDisplayRect(e, b.column, true, true, false);
    EXPECT_EQ(at.top(), text.Top) << "the editor is not on its node's row";
    EXPECT_EQ(at.left(), std::max(text.Left, 0)) << "the editor is not at its cell's text";
    const int middle = at.center().y();
    if (middle >= 0 && middle < b.tree->viewport()->height()) {
        EXPECT_EQ(b.tree->GetNodeAt(0, middle), e) << "another row lies under the editor";
        if (b.columns)
            EXPECT_EQ(b.tree->Header().Columns().ColumnFromPosition(QPoint(at.left() + 1, 0)), b.column)
                << "another column lies under the editor";
    }
}

// Opens the edit of e, types "xy", makes the change (at once, or queued with "z" and Enter waiting
// behind it), then types "z" and Enter; answers what was written.
void drive(const Change& c, bool columns, bool appEditor, bool keysWaiting) {
    SCOPED_TRACE(testing::Message() << c.name << (columns ? ", with columns" : ", no columns")
                                    << (appEditor ? ", the application's editor" : "")
                                    << (keysWaiting ? ", keys waiting" : ""));
    Bench b(columns, appEditor);
    if (c.setup) c.setup(b);
    Bench::settle();
    ASSERT_TRUE(b.tree->EditNode(b.node.at("e"), b.column));
    b.type("xy");
    ASSERT_NE(b.editor(), nullptr);
    const std::vector<testing_support::TypedKey> after = {testing_support::charKey(u'z'),
                                                          testing_support::namedKey(Qt::Key_Return)};
    if (keysWaiting) {
        QMetaObject::invokeMethod(b.tree.data(), [&] { c.apply(b); }, Qt::QueuedConnection);
        testing_support::postTyping(&b.form, after);
        Bench::settle();
    } else {
        c.apply(b);
        Bench::settle();
        if (c.then == Then::Follows) {
            ASSERT_TRUE(b.tree->IsEditing()) << "the edit did not go on";
            expectOnItsCell(b, b.node.at("e"));
        } else {
            EXPECT_FALSE(b.tree->IsEditing()) << "the edit went on";
            QWidget* ed = b.editor();
            EXPECT_TRUE(!ed || !ed->isVisible()) << "the editor stays shown";
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(focus == b.tree || b.tree->isAncestorOf(focus))
                << "the focus went to " << (focus ? focus->metaObject()->className() : "nothing");
        }
        testing_support::postTyping(&b.form, after);
        Bench::settle();
    }
    EXPECT_FALSE(b.tree->IsEditing());
    for (QLineEdit* other : {b.previous, b.next})
        EXPECT_TRUE(other->text().isEmpty()) << "typed into another control: " << other->text().toStdString();
    std::vector<std::tuple<std::string, TColumnIndex, QString>> want;
    if (c.then == Then::Follows) want.emplace_back("e", b.column, "xyz");
    if (c.then == Then::Ends) want.emplace_back("e", b.column, "xy");
    EXPECT_EQ(b.writes, want) << "the edit " << describe(c.then);
}

}  // namespace

// Every change x without and with columns x the tree's own editor and the application's.
TEST(LazyTreeEditFollows, TheEditorSitsOnItsCellOrEndsAndTheTextLandsInItsNodeOnly) {
    for (const Change& c : changes())
        for (bool columns : {false, true})
            for (bool appEditor : {false, true})
                if (columns || !c.columnsOnly) drive(c, columns, appEditor, false);
}

TEST(LazyTreeEditFollows, KeysWaitingBehindTheChangeReachTheirNode) {
    for (const Change& c : changes())
        for (bool columns : {false, true})
            if (columns || !c.columnsOnly) drive(c, columns, false, true);
}

// The edit of a node inside collapsed parents expands them one after the other, the inner first
// (here the edit's own scroll does, the focus moving without one): the edit opens on the node all
// the same, its editor on the node's cell.
TEST(LazyTreeEditFollows, AnEditOpenedInsideCollapsedParentsOpensOnItsCell) {
    for (bool columns : {false, true}) {
        SCOPED_TRACE(columns ? "with columns" : "no columns");
        Bench b(columns);
        TCustomLazyTreeOptions& o = b.tree->TreeOptions();
        o.SetAutoOptions(o.AutoOptions() + TLTAutoOption::toDisableAutoscrollOnFocus);
        PLazyNode g = b.node.at("g000");
        ASSERT_FALSE(b.tree->FullyVisible(g));
        ASSERT_TRUE(b.tree->EditNode(g, b.column));
        expectOnItsCell(b, g);
        b.type("xy");
        b.tree->EndEditNode();
        EXPECT_EQ(b.writes, (std::vector<std::tuple<std::string, TColumnIndex, QString>>{{"g000", b.column, "xy"}}));
    }
}

// Placing the editor on its moved cell measures the cell's text (a column's other than the main
// one, which no cache keeps): the measure handler may free the tree, and the placing then touches
// nothing of it.
TEST(LazyTreeEditFollows, AMeasureHandlerMayFreeTheTreeWhileTheEditorFollows) {
    {
        Bench b(true);
        PLazyNode e = b.node.at("e");
        ASSERT_TRUE(b.tree->EditNode(e, b.column));
        b.type("xy");
        b.tree->OnMeasureTextWidth = [&](TCustomLazyStringTree*, TCanvas*, PLazyNode n, TColumnIndex, const QString&,
                                         int&) {
            if (n == e && b.tree) delete b.tree.data();
        };
        b.tree->SetExpanded(b.node.at("r1"), false);
        EXPECT_TRUE(b.tree.isNull());
        Bench::settle();
    }
}

// The new-text handler of an edit ended by Enter hides or filters out the edited node: the edit is
// ending already, and it ends once, told by the edited notice.
TEST(LazyTreeEditFollows, ANewTextHandlerHidingItsNodeLeavesTheEndingEditToEnd) {
    const std::pair<const char*, std::function<void(Bench&, PLazyNode)>> hides[] = {
        {"hidden", [](Bench& b, PLazyNode n) { b.tree->SetVisible(n, false); }},
        {"filtered out", [](Bench& b, PLazyNode n) { b.tree->SetFiltered(n, true); }},
        {"its parent collapsed", [](Bench& b, PLazyNode n) { b.tree->SetExpanded(n->Parent, false); }},
    };
    for (const auto& [name, hideNode] : hides) {
        SCOPED_TRACE(name);
        const auto& hide = hideNode;
        Bench b(false);
        PLazyNode e = b.node.at("e");
        QStringList told;
        b.tree->OnNewText = [&](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, const QString& text) {
            told << "new text " + text;
            hide(b, n);
        };
        b.tree->OnEdited = [&](TBaseLazyTree*, PLazyNode n, TColumnIndex) { told << (n == e ? "edited e" : "edited"); };
        b.tree->OnEditCancelled = [&](TBaseLazyTree*, TColumnIndex) { told << "cancelled"; };
        ASSERT_TRUE(b.tree->EditNode(e, NoColumn));
        b.type("xy");
        testing_support::postTyping(&b.form, {testing_support::namedKey(Qt::Key_Return)});
        Bench::settle();
        EXPECT_FALSE(b.tree->IsEditing());
        EXPECT_EQ(b.tree->EditLink(), nullptr);
        EXPECT_EQ(told.join(", ").toStdString(), "new text xy, edited e");
        b.tree->OnEdited = nullptr;
        b.tree->OnEditCancelled = nullptr;
    }
}

// Adding a node cancels the edit first; the cancelled handler deletes the node the new one was to
// go under or beside: nothing is added, and the deleted node is not touched again.
TEST(LazyTreeEditFollows, ACancelledHandlerThatDeletesWhereTheNewNodeGoesAddsNothing) {
    const std::pair<const char*, std::function<PLazyNode(Bench&, PLazyNode)>> adds[] = {
        {"a child added", [](Bench& b, PLazyNode at) { return b.tree->AddChild(at); }},
        {"a node inserted before", [](Bench& b, PLazyNode at) { return b.tree->InsertNode(at, amInsertBefore); }},
        {"a node inserted after", [](Bench& b, PLazyNode at) { return b.tree->InsertNode(at, amInsertAfter); }},
        {"a first child inserted", [](Bench& b, PLazyNode at) { return b.tree->InsertNode(at, amAddChildFirst); }},
        {"a last child inserted", [](Bench& b, PLazyNode at) { return b.tree->InsertNode(at, amAddChildLast); }},
    };
    for (const auto& [name, add] : adds) {
        SCOPED_TRACE(name);
        Bench b(false);
        PLazyNode r0 = b.node.at("r0");
        ASSERT_TRUE(b.tree->EditNode(b.node.at("e"), NoColumn));
        int cancelled = 0;
        b.tree->OnEditCancelled = [&](TBaseLazyTree* tree, TColumnIndex) {
            ++cancelled;
            tree->DeleteNode(r0);
        };
        EXPECT_EQ(add(b, r0), nullptr);
        b.tree->OnEditCancelled = nullptr;
        EXPECT_EQ(cancelled, 1);
        EXPECT_FALSE(b.tree->IsEditing());
        EXPECT_EQ(b.tree->RootNodeCount(), 7u);
        EXPECT_EQ(b.tree->GetFirst(), b.node.at("r1"));
        EXPECT_EQ(CheckTreeInvariants(*b.tree), "");
    }
}
