// Clipboard formats and copy, cut and paste of nodes through the offscreen platform's in-process
// clipboard: the registry and the allowed formats, cut marks, moves within a tree, copies between
// trees, paste modes, flushing, and the payloads a forged or damaged clipboard may carry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QtEndian>
#include <functional>
#include <utility>
#include <vector>

#include "tests/treeview/NumberedNodes.h"
#include "platform/Clipboard.h"
#include "treeview/LazyTrees.ClipBoard.h"
#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCheck.h"
#include "treeview/LazyTreesStream.h"

using enum TLazyTreeState;
using enum TLTNodeAttachMode;

namespace {

// A string tree whose nodes carry a number, saved with the records: nodes are named by it.
struct NumberTree {
    TLazyStringTree tree;
    int next = 1;
    NumberTree() {
        numbered_nodes::keepNumbers(tree);
    }
    PLazyNode Add(PLazyNode parent) {
        PLazyNode n = tree.AddChild(parent);
        *tree.GetNodeData<int>(n) = next++;
        return n;
    }
    PLazyNode Find(int v) { return numbered_nodes::find(tree, v); }
    // "1 2(3 4) 5": numbers in tree order, children in brackets.
    QString Shape(PLazyNode parent = nullptr) { return numbered_nodes::shape(tree, parent); }
    void Select(std::initializer_list<int> values) {
        tree.ClearSelection();
        for (int v : values) tree.AddToSelection(Find(v));
    }
};

}  // namespace

TEST(LazyTreeClipboardFormats, RegistryOrderAndWhatATreeMayOffer) {
    lazytree::RegisterLibraryFormats();
    QStringList names;
    for (const auto& e : TClipboardFormatList::Entries()) names << e.Description;
    EXPECT_EQ(names, (QStringList{"Lazy Tree Data", "HTML Format", "Rich Text Format Without Objects",
                                  "Rich Text Format", "CSV", "Unicode text", "Plain text"}));
    TLazyDrawTree draw;
    EXPECT_EQ(draw.ClipboardFormats().Add(QStringLiteral("Rich Text Format")), -1);
    EXPECT_EQ(draw.ClipboardFormats().Count(), 0);
    EXPECT_EQ(draw.ClipboardFormats().Add(QStringLiteral("lazy tree DATA")), 0);
    EXPECT_EQ(draw.ClipboardFormats().Add(QStringLiteral("Lazy Tree Data")), 0);  // no duplicate
    EXPECT_EQ(draw.ClipboardFormats().Count(), 1);
    TLazyStringTree strings;
    EXPECT_EQ(strings.ClipboardFormats().Add(QStringLiteral("Rich Text Format")), 0);
    EXPECT_EQ(strings.ClipboardFormats().Add(QStringLiteral("No such format")), -1);
    // A new tree offers nothing registered; its reference still names it.
    TLazyStringTree fresh;
    TLTDataObject object(&fresh, false);
    EXPECT_TRUE(object.formats().isEmpty());
    EXPECT_EQ(lazytree::TreeFromReference(object.data(QLatin1String(lazytree::MimeTreeReference))), &fresh);
}

// What a data object offers and how it hands each format out: the allowed formats in priority
// order, an application's own format after them and rendered by its handler, and data set into the
// object handed out in place of a rendering.
TEST(LazyTreeClipboardFormats, TheDataObjectOffersInPriorityOrderAndHandsOutWhatWasSetInto) {
    lazytree::RegisterLibraryFormats();
    NumberTree t;
    t.Add(nullptr);
    t.Select({1});
    // Named in another order and letter case: the offer follows the priorities.
    t.tree.SetClipboardFormats({QStringLiteral("plain text"), QStringLiteral("CSV"), QStringLiteral("Unicode Text"),
                                QStringLiteral("Rich Text Format"), QStringLiteral("Lazy Tree Data"),
                                QStringLiteral("HTML Format"), QStringLiteral("Rich Text Format Without Objects")});
    const uint16_t own = RegisterClipboardFormat(QStringLiteral("Application Records"));
    t.tree.OnGetUserClipboardFormats = [&](TBaseLazyTree*, TFormatEtcArray& formats) {
        formats.push_back({own, QStringLiteral("application/x-records")});
    };
    int renderings = 0;
    t.tree.OnRenderOLEData = [&](TBaseLazyTree*, const TFormatEtc& format, QByteArray& medium, bool, bool& result) {
        if (format.cfFormat != own) return;
        ++renderings;
        medium = "records";
        result = true;
    };
    int texts = 0;
    t.tree.OnGetText = [&](TCustomLazyStringTree*, PLazyNode, TColumnIndex, TVSTTextType type, QString& text) {
        if (type != TVSTTextType::ttNormal) return;
        ++texts;
        text = QStringLiteral("one");
    };
    TLTDataObject object(&t.tree, false);
    std::vector<QString> offered;
    for (const TFormatEtc& f : object.FormatEtcArray()) {
        QString name;
        TClipboardFormatList::FindFormat(f.cfFormat, name);
        offered.push_back(f.cfFormat == own ? QStringLiteral("own") : name);
    }
    EXPECT_EQ(offered, (std::vector<QString>{"Lazy Tree Data", "HTML Format", "Rich Text Format Without Objects",
                                             "Rich Text Format", "CSV", "Unicode text", "Plain text", "own"}));
    EXPECT_TRUE(object.hasFormat(QStringLiteral("application/x-records")));
    EXPECT_EQ(object.data(QStringLiteral("application/x-records")), QByteArray("records"));
    EXPECT_EQ(renderings, 1);
    EXPECT_EQ(object.data(QStringLiteral("text/plain")), QByteArray("one\r\n"));
    EXPECT_EQ(texts, 1);
    // Set into the object, a format is handed out as it was set, not rendered again.
    object.setData(QStringLiteral("text/plain"), "stored");
    object.setData(QStringLiteral("application/x-records"), "set");
    EXPECT_EQ(object.data(QStringLiteral("text/plain")), QByteArray("stored"));
    EXPECT_EQ(object.data(QStringLiteral("application/x-records")), QByteArray("set"));
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(renderings, 1);
    // Offered once each, the formats set into it included.
    const QStringList mimes = object.formats();
    EXPECT_EQ(mimes.count(QStringLiteral("text/plain")), 1);
    EXPECT_EQ(mimes.count(QStringLiteral("application/x-records")), 1);
}

TEST(LazyTreeClipboard, NothingSelectedOrReadOnlyLeavesEverythingAlone) {
    NumberTree t;
    t.Add(nullptr);
    QApplication::clipboard()->setText(QStringLiteral("keep"));
    t.tree.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("keep"));
    t.Select({1});
    t.tree.TreeOptions().SetMiscOptions(t.tree.TreeOptions().MiscOptions() + TLTMiscOption::toReadOnly);
    t.tree.CutToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("keep"));
    EXPECT_FALSE(t.tree.TreeStates().Contains(tsCutPending));
    EXPECT_FALSE(t.tree.PasteFromClipboard());
    EXPECT_EQ(t.Shape(), QStringLiteral("1"));
}

// Selected nodes deleted inside an open update leave marked entries in the selection until its end
// (their blocks free for new nodes): a copy or cut there takes only the selected nodes still there,
// and none at all when every selected node went.
TEST(LazyTreeClipboard, CopyOrCutInsideAnUpdateTakesOnlyTheSelectedNodesStillThere) {
    struct Case {
        const char* proves;
        bool cut;
        std::vector<int> deleted;
        const char* pasted;  // into another tree afterwards; nullptr: nothing was offered
    };
    const Case cases[] = {
        {"a copy after one selected node went", false, {1}, "2 3"},
        {"a cut after one selected node went", true, {2}, "1 3"},
        {"a copy after every selected node went", false, {1, 2, 3}, nullptr},
        {"a cut after every selected node went", true, {3, 1, 2}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proves);
        NumberTree a, b;
        for (int i = 0; i < 4; ++i) a.Add(nullptr);
        a.tree.TreeOptions().SetSelectionOptions({TLTSelectionOption::toMultiSelect});
        a.Select({1, 2, 3});
        QApplication::clipboard()->setText(QStringLiteral("keep"));
        ASSERT_TRUE(a.tree.BeginUpdate());
        for (int v : c.deleted) a.tree.DeleteNode(a.Find(v));
        // A node made now may take a freed block.
        a.Add(nullptr);
        if (c.cut)
            a.tree.CutToClipboard();
        else
            a.tree.CopyToClipboard();
        a.tree.EndUpdate();
        EXPECT_EQ(CheckTreeInvariants(a.tree), "");
        if (!c.pasted) {
            EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("keep"));
            EXPECT_FALSE(a.tree.TreeStates().Contains(tsCutPending));
            EXPECT_FALSE(a.tree.TreeStates().Contains(tsCopyPending));
            EXPECT_EQ(a.tree.CutCopyCount(), 0u);
            continue;
        }
        EXPECT_EQ(a.tree.CutCopyCount(), 3u - uint32_t(c.deleted.size()));
        EXPECT_TRUE(b.tree.PasteFromClipboard());
        EXPECT_EQ(b.Shape().toStdString(), c.pasted);
        QApplication::clipboard()->clear();
    }
}

TEST(LazyTreeClipboard, CutSiblingsPastedInTheSameTreeMove) {
    NumberTree t;
    for (int i = 0; i < 5; ++i) t.Add(nullptr);
    t.Select({2, 3, 4});
    t.tree.CutToClipboard();
    EXPECT_EQ(t.tree.CutCopyCount(), 3u);
    EXPECT_TRUE(t.tree.TreeStates().Contains(tsCutPending));
    const size_t nodes = t.tree.AllocatedNodeCount();
    t.tree.SetFocusedNode(t.Find(5));
    t.tree.DefaultPasteMode = amAddChildLast;
    EXPECT_TRUE(t.tree.PasteFromClipboard());
    EXPECT_EQ(t.Shape(), QStringLiteral("1 5(2 3 4)"));
    EXPECT_EQ(t.tree.AllocatedNodeCount(), nodes);  // moved, not copied
    EXPECT_FALSE(t.tree.TreeStates().Contains(tsCutPending));
    EXPECT_EQ(t.tree.GetSortedCutCopySet(false).size(), 0u);
}

// Cut siblings pasted move one by one, into another tree or under another node: the siblings left
// behind were renumbered after each one that went (quadratic in the count cut). The work, the final
// reading of every index included, grows with the siblings and the nodes cut.
TEST(LazyTreeClipboard, ManyCutSiblingsPastedCostLinearIndexWork) {
    constexpr int kCount = 2000;
    for (const bool otherTree : {true, false}) {
        SCOPED_TRACE(otherTree ? "into another tree" : "under another node");
        NumberTree a, b;
        NumberTree& target = otherTree ? b : a;
        PLazyNode parent = a.Add(nullptr);
        PLazyNode elsewhere = target.Add(nullptr);
        std::vector<PLazyNode> kids;
        for (int i = 0; i < kCount; ++i) kids.push_back(a.Add(parent));
        a.tree.ClearSelection();
        // Each step is checked before the next: a handler that deleted the kids leaves none to hand on.
        for (int i = 0; i + 1 < kCount; ++i) {
            a.tree.AddToSelection(kids[size_t(i)]);
            ASSERT_EQ(a.tree.SelectedCount(), uint32_t(i + 1));
        }
        a.tree.CutToClipboard();
        target.tree.SetFocusedNode(elsewhere);
        target.tree.DefaultPasteMode = amAddChildLast;
        const uint64_t before = lazytree::tSiblingIndexSteps;
        EXPECT_TRUE(target.tree.PasteFromClipboard());
        EXPECT_EQ(parent->ChildCount, 1u);
        EXPECT_EQ(kids.back()->Index, 0u);
        ASSERT_EQ(elsewhere->ChildCount, uint32_t(kCount - 1));
        // The cut nodes keep their order and numbers (the first cut one is 2 in another tree, 3 here).
        const int first = otherTree ? 2 : 3;
        int misplaced = 0;
        uint32_t i = 0;
        for (PLazyNode n = elsewhere->FirstChild; n; n = n->NextSibling, ++i)
            if (n->Index != i || *target.tree.GetNodeData<int>(n) != first + int(i)) ++misplaced;
        EXPECT_EQ(misplaced, 0);
        EXPECT_LE(lazytree::tSiblingIndexSteps - before, uint64_t(8 * kCount));
        EXPECT_EQ(CheckTreeInvariants(a.tree), "");
        EXPECT_EQ(CheckTreeInvariants(b.tree), "");
    }
}

TEST(LazyTreeClipboard, CopiesBetweenTreesInEveryMode) {
    struct Case {
        const char* name;
        TLTNodeAttachMode mode;
        bool focusOnTarget;
        QString expected;
    };
    // Source: 1 2(3 4) 5 with 2, 4 (inside 2) and 5 selected: 2's subtree is written once.
    const Case cases[] = {
        {"insert after the focused node", amInsertAfter, true, "100 2(3 4) 5 101"},
        {"add as last children", amAddChildLast, true, "100(2(3 4) 5) 101"},
        {"insert before at the root", amInsertBefore, false, "2(3 4) 5 100 101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberTree a, b;
        a.Add(nullptr);
        PLazyNode two = a.Add(nullptr);
        a.Add(two);
        a.Add(two);
        a.Add(nullptr);
        a.Select({2, 4, 5});
        a.tree.CopyToClipboard();
        b.next = 100;
        b.Add(nullptr);
        b.Add(nullptr);
        b.tree.SetFocusedNode(c.focusOnTarget ? b.Find(100) : nullptr);
        b.tree.DefaultPasteMode = c.mode;
        QStringList events;
        b.tree.OnNodeCopying = [&](TLazyTreeCore*, PLazyNode n, PLazyNode, bool&) {
            events << QStringLiteral("copying %1").arg(*b.tree.GetNodeData<int>(n));
        };
        b.tree.OnNodeCopied = [&](TLazyTreeCore*, PLazyNode n) {
            if (n) events << QStringLiteral("copied %1").arg(*b.tree.GetNodeData<int>(n));
        };
        EXPECT_TRUE(b.tree.PasteFromClipboard());
        EXPECT_EQ(b.Shape(), c.expected);
        EXPECT_EQ(events, (QStringList{"copying 2", "copied 2", "copying 5", "copied 5"}));
        // The source keeps its marks: a second paste is a second copy.
        EXPECT_EQ(a.tree.CutCopyCount(), 3u);
        EXPECT_TRUE(b.tree.PasteFromClipboard());
        EXPECT_EQ(b.tree.AllocatedNodeCount(), 2u + 2 * 4);
        EXPECT_EQ(a.Shape(), QStringLiteral("1 2(3 4) 5"));
    }
}

TEST(LazyTreeClipboard, RefusedCopyRemovesExactlyThatNode) {
    NumberTree a, b;
    for (int i = 0; i < 3; ++i) a.Add(nullptr);
    a.Select({1, 2, 3});
    a.tree.CopyToClipboard();
    b.tree.OnNodeCopying = [&](TLazyTreeCore*, PLazyNode n, PLazyNode, bool& allowed) {
        allowed = *b.tree.GetNodeData<int>(n) != 2;
    };
    EXPECT_TRUE(b.tree.PasteFromClipboard());
    EXPECT_EQ(b.Shape(), QStringLiteral("1 3"));
}

// A copying or copied handler may delete with a plain delete what the paste holds: the pasted node,
// the node the next record goes beside or under, or the whole tree. The paste never links a record to
// a freed node and goes on with what is left: after the node the handler deleted, the next record
// goes where that one went; with the target gone there is nowhere left to paste.
TEST(LazyTreeClipboard, CopyHandlersDeletingWhereThePasteGoesLeaveItGoingOnWithWhatIsLeft) {
    struct Case {
        const char* name;
        TLTNodeAttachMode mode;
        bool inCopying;  // else in OnNodeCopied
        std::function<void(TLazyTreeCore&, PLazyNode node, PLazyNode target)> change;
        QString expected;
    };
    const Case cases[] = {
        {"copied deletes the pasted node the next goes after", amInsertAfter, false,
         [](TLazyTreeCore& t, PLazyNode n, PLazyNode) { t.DeleteNode(n); }, "1 2 3 9"},
        {"copied deletes the pasted first child the next goes after", amAddChildFirst, false,
         [](TLazyTreeCore& t, PLazyNode n, PLazyNode) { t.DeleteNode(n); }, "1(2 3) 9"},
        {"copying deletes the node it is asked about", amInsertAfter, true,
         [](TLazyTreeCore& t, PLazyNode n, PLazyNode) { t.DeleteNode(n); }, "1 2 3 9"},
        {"copying deletes the target", amAddChildLast, true,
         [](TLazyTreeCore& t, PLazyNode, PLazyNode target) { t.DeleteNode(target); }, "9"},
        {"copied clears the tree", amAddChildFirst, false,
         [](TLazyTreeCore& t, PLazyNode, PLazyNode) { t.Clear(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberTree a, b;
        for (int i = 0; i < 3; ++i) a.Add(nullptr);
        a.Select({1, 2, 3});
        a.tree.CopyToClipboard();
        b.Add(nullptr);
        b.next = 9;
        b.Add(nullptr);
        b.tree.SetFocusedNode(b.Find(1));
        b.tree.DefaultPasteMode = c.mode;
        bool done = false;
        auto act = [&](PLazyNode n, PLazyNode target) {
            if (!std::exchange(done, true)) c.change(b.tree, n, target);
        };
        if (c.inCopying)
            b.tree.OnNodeCopying = [&](TLazyTreeCore*, PLazyNode n, PLazyNode target, bool&) { act(n, target); };
        else
            b.tree.OnNodeCopied = [&](TLazyTreeCore*, PLazyNode n) { act(n, nullptr); };
        EXPECT_NO_THROW(b.tree.PasteFromClipboard());
        EXPECT_TRUE(done);
        EXPECT_EQ(b.Shape(), c.expected);
        EXPECT_EQ(CheckTreeInvariants(b.tree), "");
    }
}

TEST(LazyTreeClipboard, MoveIntoOwnDescendantIsSkipped) {
    NumberTree t;
    PLazyNode one = t.Add(nullptr);
    PLazyNode two = t.Add(one);
    t.Add(nullptr);
    t.Select({1, 3});
    t.tree.CutToClipboard();
    t.tree.SetFocusedNode(two);
    t.tree.DefaultPasteMode = amAddChildLast;
    EXPECT_TRUE(t.tree.PasteFromClipboard());
    EXPECT_EQ(t.Shape(), QStringLiteral("1(2(3))"));
    EXPECT_FALSE(one->States.Contains(TLazyNodeState::vsCutOrCopy));
}

TEST(LazyTreeClipboard, FlushedClipboardKeepsTheDataButNotTheTree) {
    NumberTree a, b;
    a.Add(nullptr);
    a.Select({1});
    a.tree.CutToClipboard();
    a.tree.FlushClipboard();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QLatin1String(lazytree::MimeTreeData)));
    EXPECT_TRUE(data->data(QLatin1String(lazytree::MimeTreeReference)).isEmpty());
    EXPECT_EQ(a.tree.CutCopyCount(), 0u);
    EXPECT_FALSE(a.tree.TreeStates().Contains(tsCutPending));
    EXPECT_TRUE(b.tree.PasteFromClipboard());
    EXPECT_EQ(b.Shape(), QStringLiteral("1"));
    EXPECT_EQ(a.Shape(), QStringLiteral("1"));  // copied, the source keeps its node
}

// A save or text handler reached while a flush renders the tree's data may put something else on the
// clipboard (or empty it), which frees the data object being read: the flush stops reading it, leaves
// what the handler put there, and the copy or cut is over, its nodes where they were.
TEST(LazyTreeClipboard, AFlushWhoseHandlerChangesTheClipboardLeavesWhatTheHandlerPutThere) {
    enum class Act { PutText, Clear, PutTextAndThrow };
    struct Case {
        const char* proves;
        bool cut;
        bool inTextHandler;
        Act act;
    };
    const Case cases[] = {
        {"the text handler of a copy puts other text there", false, true, Act::PutText},
        {"the save handler of a cut puts other text there", true, false, Act::PutText},
        {"the save handler of a copy empties the clipboard", false, false, Act::Clear},
        {"the save handler of a cut puts other text there and throws", true, false, Act::PutTextAndThrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proves);
        NumberTree t;
        t.tree.SetClipboardFormats({QStringLiteral("Lazy Tree Data"), QStringLiteral("Plain text")});
        t.tree.TreeOptions().SetSelectionOptions({TLTSelectionOption::toMultiSelect});
        t.Add(nullptr);
        t.Add(nullptr);
        t.Select({1, 2});
        if (c.cut)
            t.tree.CutToClipboard();
        else
            t.tree.CopyToClipboard();
        bool acted = false;
        auto act = [&] {
            if (acted) return;
            acted = true;
            if (c.act == Act::Clear)
                QApplication::clipboard()->clear();
            else
                QApplication::clipboard()->setText(QStringLiteral("put by the handler"));
            if (c.act == Act::PutTextAndThrow) throw std::runtime_error("the save failed");
        };
        t.tree.OnGetText = [&](TCustomLazyStringTree* tree, PLazyNode n, TColumnIndex, TVSTTextType, QString& s) {
            s = QString::number(*tree->GetNodeData<int>(n));
            if (c.inTextHandler) act();
        };
        const auto save = t.tree.OnSaveNode;
        t.tree.OnSaveNode = [&](TLazyTreeCore* tree, PLazyNode n, TStream& s) {
            save(tree, n, s);
            if (!c.inTextHandler) act();
        };
        t.tree.FlushClipboard();
        EXPECT_TRUE(acted);
        EXPECT_EQ(QApplication::clipboard()->text(), c.act == Act::Clear ? QString() : QStringLiteral("put by the handler"));
        const QMimeData* now = QApplication::clipboard()->mimeData();
        EXPECT_TRUE(!now || !now->hasFormat(QLatin1String(lazytree::MimeTreeData)));
        EXPECT_FALSE(t.tree.TreeStates().Contains(tsCutPending));
        EXPECT_FALSE(t.tree.TreeStates().Contains(tsCopyPending));
        EXPECT_FALSE(t.tree.TreeStates().Contains(tsClipboardFlushing));
        EXPECT_EQ(t.tree.CutCopyCount(), 0u);
        EXPECT_EQ(t.Shape(), QStringLiteral("1 2"));
        QApplication::clipboard()->clear();
    }
}

TEST(LazyTreeClipboard, ForgedAndDamagedPayloadsInsertNothingWrong) {
    NumberTree a, b;
    a.Add(nullptr);
    a.Add(nullptr);
    a.Select({1, 2});
    a.tree.CutToClipboard();
    const QMimeData* real = QApplication::clipboard()->mimeData();
    const QByteArray records = real->data(QLatin1String(lazytree::MimeTreeData));
    QByteArray reference = real->data(QLatin1String(lazytree::MimeTreeReference));
    ASSERT_EQ(reference.size(), 16);
    // Our process id with a wrong token names no tree: the cut arrives as a copy.
    reference[12] = char(reference[12] ^ 0x5A);
    auto* forged = new QMimeData();
    forged->setData(QLatin1String(lazytree::MimeTreeData), records);
    forged->setData(QLatin1String(lazytree::MimeTreeReference), reference);
    QApplication::clipboard()->setMimeData(forged);
    EXPECT_TRUE(b.tree.PasteFromClipboard());
    EXPECT_EQ(b.Shape(), QStringLiteral("1 2"));
    EXPECT_EQ(a.Shape(), QStringLiteral("1 2"));
    // A size beyond what arrived, or a negative one, reads nothing.
    for (int32_t n : {int32_t(records.size()), -1}) {
        QByteArray damaged = records;
        qToLittleEndian<int32_t>(n, damaged.data());
        auto* data = new QMimeData();
        data->setData(QLatin1String(lazytree::MimeTreeData), damaged);
        QApplication::clipboard()->setMimeData(data);
        EXPECT_FALSE(b.tree.PasteFromClipboard()) << n;
        EXPECT_EQ(b.Shape(), QStringLiteral("1 2"));
    }
}

TEST(LazyTreeClipboard, CutNodeWhoseMoveIsRefusedStaysUnmarked) {
    NumberTree a, b;
    for (int i = 0; i < 3; ++i) a.Add(nullptr);
    a.Select({1, 2, 3});
    a.tree.CutToClipboard();
    a.tree.OnNodeMoving = [&](TLazyTreeCore*, PLazyNode n, PLazyNode, bool& allowed) {
        allowed = *a.tree.GetNodeData<int>(n) != 2;
    };
    EXPECT_TRUE(b.tree.PasteFromClipboard());
    EXPECT_EQ(b.Shape(), QStringLiteral("1 3"));
    EXPECT_EQ(a.Shape(), QStringLiteral("2"));
    EXPECT_FALSE(a.Find(2)->States.Contains(TLazyNodeState::vsCutOrCopy));
    EXPECT_FALSE(a.tree.TreeStates().Contains(tsCutPending));
}

// A cut node selected with its parent goes with the parent. Where the parent stays (its move refused,
// or skipped as it would go into itself) the child stays too, in another tree's paste and in its
// own tree's: it is not deleted as one still cut, and keeps no mark that a later copy would take.
TEST(LazyTreeClipboard, ACutChildWhoseParentStaysStaysWithItUnmarked) {
    for (bool refused : {true, false})
        for (bool sameTree : {false, true}) {
            if (!refused && !sameTree) continue;  // only a paste into its own tree can go into itself
            SCOPED_TRACE(std::string(refused ? "refused" : "into itself") + (sameTree ? ", its own tree" : ", another tree"));
            NumberTree a, b;
            PLazyNode one = a.Add(nullptr);
            a.Add(one);
            a.Add(one);
            a.Add(nullptr);
            b.Add(nullptr);
            // "1(2 3) 4": 1, its child 2 and 4 cut.
            a.Select({1, 2, 4});
            a.tree.CutToClipboard();
            a.tree.OnNodeMoving = [&](TLazyTreeCore*, PLazyNode n, PLazyNode, bool& allowed) {
                allowed = !refused || *a.tree.GetNodeData<int>(n) != 1;
            };
            NumberTree& target = sameTree ? a : b;
            // Into its own tree: under 3 (where 1 cannot go) or under 4.
            target.tree.SetFocusedNode(sameTree ? target.Find(refused ? 4 : 3) : target.Find(1));
            target.tree.DefaultPasteMode = amAddChildLast;
            EXPECT_TRUE(target.tree.PasteFromClipboard());
            a.tree.OnNodeMoving = nullptr;
            if (sameTree)
                EXPECT_EQ(a.Shape(), refused ? QStringLiteral("1(2 3) 4") : QStringLiteral("1(2 3(4))"));
            else
                EXPECT_EQ(a.Shape(), QStringLiteral("1(2 3)"));
            if (!sameTree) EXPECT_EQ(b.Shape(), QStringLiteral("1(4)"));
            for (PLazyNode n = a.tree.GetFirstNoInit(); n; n = a.tree.GetNextNoInit(n))
                EXPECT_FALSE(n->States.Contains(TLazyNodeState::vsCutOrCopy)) << *a.tree.GetNodeData<int>(n);
            EXPECT_FALSE(a.tree.TreeStates().Contains(tsCutPending));
            // A copy of 3 alone pastes 3 alone (with 4, where 4 went under it).
            a.Select({3});
            a.tree.CopyToClipboard();
            b.tree.SetFocusedNode(nullptr);
            b.tree.DefaultPasteMode = amAddChildLast;
            EXPECT_TRUE(b.tree.PasteFromClipboard());
            EXPECT_EQ(b.tree.GetLastChild(nullptr) ? *b.tree.GetNodeData<int>(b.tree.GetLastChild(nullptr)) : 0, 3);
            EXPECT_EQ(b.tree.GetLastChild(nullptr)->ChildCount, !refused ? 1u : 0u);
            EXPECT_EQ(b.tree.RootNode()->ChildCount, 2u);
        }
}

// A copy pasted or dropped (into another tree or its own) whose load fails at any record leaves the
// target as it was: none of the records read before stays, and a node whose children were not made
// yet keeps saying it has some. The paste raises the failure; the drop answers no effect.
TEST(LazyTreeClipboard, ACopyPastedOrDroppedWhoseLoadFailsLeavesTheTargetAsItWas) {
    for (bool drop : {false, true})
        for (bool sameTree : {false, true})
            for (TLTNodeAttachMode mode : {amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast})
                for (int failAt = 0; failAt < 4; ++failAt) {
                    SCOPED_TRACE(std::string(drop ? "dropped" : "pasted") + (sameTree ? " into its own tree" : "") +
                                 ", mode " + std::to_string(int(mode)) + ", failing at record " + std::to_string(failAt));
                    NumberTree a, other;
                    NumberTree& b = sameTree ? a : other;
                    // "1(2(3)) 4": 1 and 4 copied, four records.
                    PLazyNode one = a.Add(nullptr);
                    a.Add(a.Add(one));
                    a.Add(nullptr);
                    PLazyNode target = b.Add(nullptr);
                    b.Add(target);
                    b.tree.SetHasChildren(target, true);
                    b.tree.SetExpanded(target, true);
                    const QString before = b.Shape();
                    const uint32_t count = b.tree.TotalCount();
                    a.tree.TreeOptions().SetSelectionOptions({TLTSelectionOption::toMultiSelect});
                    a.Select({1, 4});
                    int loads = 0;
                    b.tree.OnLoadNode = [&](TLazyTreeCore* t, PLazyNode n, TStream& stream) {
                        if (loads++ == failAt) throw std::runtime_error("the load failed");
                        stream.ReadBuffer(t->GetNodeData<int>(n), sizeof(int));
                    };
                    // Into the node with children, or beside its child.
                    PLazyNode at = mode == amInsertBefore || mode == amInsertAfter ? target->FirstChild : target;
                    if (drop) {
                        TLTDataObject data(&a.tree, false);
                        int effect = lazytree::DROPEFFECT_COPY;
                        EXPECT_FALSE(b.tree.ProcessDrop(&data, at, effect, mode));
                        EXPECT_EQ(effect, lazytree::DROPEFFECT_NONE);
                    } else {
                        a.tree.CopyToClipboard();
                        b.tree.SetFocusedNode(at);
                        b.tree.DefaultPasteMode = mode;
                        EXPECT_THROW(b.tree.PasteFromClipboard(), std::runtime_error);
                    }
                    EXPECT_EQ(b.Shape(), before);
                    EXPECT_EQ(b.tree.TotalCount(), count);
                    EXPECT_TRUE(target->States.Contains(TLazyNodeState::vsHasChildren));
                    EXPECT_TRUE(target->States.Contains(TLazyNodeState::vsExpanded));
                    EXPECT_EQ(a.tree.TotalCount(), sameTree ? count : 4u);
                    EXPECT_EQ(CheckTreeInvariants(a.tree), "");
                    EXPECT_EQ(CheckTreeInvariants(b.tree), "");
                }
}

// Many copies pasted or dropped, taken out again as they go (refused by the copying handler) or all
// at the end (a failed last record): every node that goes is looked for among the nodes kept
// watched, and that work grows with the nodes, not with their square.
TEST(LazyTreeClipboard, ManyPastedCopiesTakenOutCostLinearWatchWork) {
    struct Case {
        const char* proves;
        bool drop, failLast, refuseEverySecond;
    };
    const Case cases[] = {
        {"a paste whose last record fails takes back all before it", false, true, false},
        {"a drop whose last record fails takes back all before it", true, true, false},
        {"a paste whose copying handler refuses every second node", false, false, true},
    };
    for (const Case& c : cases)
        for (const int count : {500, 5000}) {
            SCOPED_TRACE(testing::Message() << c.proves << ", " << count << " nodes");
            NumberTree a, b;
            (void)a.tree.BeginUpdate();
            for (int i = 0; i < count; ++i) a.Add(nullptr);
            a.tree.EndUpdate();
            a.tree.TreeOptions().SetSelectionOptions({TLTSelectionOption::toMultiSelect});
            a.tree.SelectAll(false);
            int loads = 0, copies = 0;
            const auto load = b.tree.OnLoadNode;
            b.tree.OnLoadNode = [&](TLazyTreeCore* t, PLazyNode n, TStream& stream) {
                if (c.failLast && ++loads == count) throw std::runtime_error("the load failed");
                load(t, n, stream);
            };
            if (c.refuseEverySecond)
                b.tree.OnNodeCopying = [&](TLazyTreeCore*, PLazyNode, PLazyNode, bool& allowed) {
                    allowed = ++copies % 2 != 0;
                };
            const uint64_t before = lazytree::tNodeWatchSteps;
            if (c.drop) {
                TLTDataObject data(&a.tree, false);
                int effect = lazytree::DROPEFFECT_COPY;
                EXPECT_FALSE(b.tree.ProcessDrop(&data, nullptr, effect, amAddChildLast));
                EXPECT_EQ(effect, lazytree::DROPEFFECT_NONE);
            } else {
                a.tree.CopyToClipboard();
                b.tree.DefaultPasteMode = amAddChildLast;
                if (c.failLast)
                    EXPECT_THROW(b.tree.PasteFromClipboard(), std::runtime_error);
                else
                    EXPECT_TRUE(b.tree.PasteFromClipboard());
            }
            const uint64_t steps = lazytree::tNodeWatchSteps - before;
            EXPECT_EQ(b.tree.TotalCount(), c.failLast ? 0u : uint32_t(count / 2));
            EXPECT_LE(steps, uint64_t(16 * count));
            EXPECT_EQ(CheckTreeInvariants(b.tree), "");
            QApplication::clipboard()->clear();
        }
}

// Many nodes that were selected where they came from arrive selected, pasted, dropped or moved one
// by one into a multi-selection tree: each used to join the selection alone, shifting the selected
// ones above it (quadratic in the count). The selection's work grows with the nodes, and it holds
// exactly the nodes that arrived, in tree order.
TEST(LazyTreeClipboard, ManySelectedNodesArrivingJoinTheSelectionInLinearWork) {
    enum class Way { paste, drop, cutPaste };
    struct Case {
        const char* proves;
        Way way;
    };
    const Case cases[] = {
        {"copies pasted", Way::paste},
        {"copies dropped", Way::drop},
        {"cut nodes pasted, moved one by one", Way::cutPaste},
    };
    for (const Case& c : cases)
        for (const int count : {500, 5000}) {
            SCOPED_TRACE(testing::Message() << c.proves << ", " << count << " nodes");
            NumberTree a, b;
            (void)a.tree.BeginUpdate();
            for (int i = 0; i < count; ++i) a.Add(nullptr);
            a.tree.EndUpdate();
            PLazyNode home = b.Add(nullptr);
            for (NumberTree* t : {&a, &b}) t->tree.TreeOptions().SetSelectionOptions({TLTSelectionOption::toMultiSelect});
            a.tree.SelectAll(false);
            const uint64_t before = lazytree::tSelectionShiftSteps;
            if (c.way == Way::drop) {
                TLTDataObject data(&a.tree, false);
                int effect = lazytree::DROPEFFECT_COPY;
                EXPECT_TRUE(b.tree.ProcessDrop(&data, home, effect, amAddChildLast));
            } else {
                if (c.way == Way::cutPaste)
                    a.tree.CutToClipboard();
                else
                    a.tree.CopyToClipboard();
                b.tree.SetFocusedNode(home);
                b.tree.DefaultPasteMode = amAddChildLast;
                EXPECT_TRUE(b.tree.PasteFromClipboard());
            }
            const uint64_t steps = lazytree::tSelectionShiftSteps - before;
            ASSERT_EQ(home->ChildCount, uint32_t(count));
            const TNodeArray selected = b.tree.GetSortedSelection(false);
            ASSERT_EQ(b.tree.SelectedCount(), uint32_t(count));
            ASSERT_EQ(selected.size(), size_t(count));
            int misplaced = 0;
            size_t i = 0;
            for (PLazyNode n = home->FirstChild; n; n = n->NextSibling, ++i)
                if (selected[i] != n || !b.tree.Selected(n) || *b.tree.GetNodeData<int>(n) != int(i) + 1) ++misplaced;
            EXPECT_EQ(misplaced, 0);
            EXPECT_FALSE(b.tree.Selected(home));
            EXPECT_LE(steps, uint64_t(4 * count));
            EXPECT_EQ(CheckTreeInvariants(b.tree), "");
            QApplication::clipboard()->clear();
        }
}

// A paste that goes nowhere takes nothing, and a cut whose nodes did not arrive stays whole.
TEST(LazyTreeClipboard, PasteNowhereKeepsTheCut) {
    NumberTree a, b;
    for (int i = 0; i < 3; ++i) a.Add(nullptr);
    b.Add(nullptr);
    a.Select({1, 2});
    a.tree.CutToClipboard();
    for (NumberTree* target : {&b, &a}) {
        target->tree.DefaultPasteMode = amNoWhere;
        target->tree.SetFocusedNode(target->tree.GetFirst());
        EXPECT_FALSE(target->tree.PasteFromClipboard());
    }
    EXPECT_EQ(a.Shape(), QStringLiteral("1 2 3"));
    EXPECT_EQ(b.Shape(), QStringLiteral("1"));
    EXPECT_TRUE(a.tree.TreeStates().Contains(tsCutPending));
    EXPECT_EQ(a.tree.CutCopyCount(), 2u);
    // Pasted for real later, the cut still moves.
    b.tree.DefaultPasteMode = amInsertAfter;
    EXPECT_TRUE(b.tree.PasteFromClipboard());
    EXPECT_EQ(a.Shape(), QStringLiteral("3"));
    EXPECT_EQ(b.Shape(), QStringLiteral("1 1 2"));
}

// A paste from another tree moves the cut nodes one by one: the source's change handlers run after
// the last one arrived, so one that deletes nodes still marked as cut cannot free them under the move.
TEST(LazyTreeClipboard, SourceHandlersDeletingCutNodesWaitForThePaste) {
    for (const bool structureHandler : {true, false}) {
        SCOPED_TRACE(structureHandler ? "structure change" : "change");
        NumberTree a, b;
        for (int i = 0; i < 4; ++i) a.Add(nullptr);
        b.Add(nullptr);
        a.Select({1, 2, 3});
        a.tree.CutToClipboard();
        int calls = 0;
        auto deleteCut = [&] {
            ++calls;
            for (PLazyNode n = a.tree.GetFirstNoInit(); n;) {
                PLazyNode next = n->NextSibling;
                if (n->States.Contains(TLazyNodeState::vsCutOrCopy)) a.tree.DeleteNode(n);
                n = next;
            }
        };
        if (structureHandler)
            a.tree.OnStructureChange = [&](TLazyTreeCore*, PLazyNode, TChangeReason) { deleteCut(); };
        else
            a.tree.OnChange = [&](TLazyTreeCore*, PLazyNode) { deleteCut(); };
        b.tree.SetFocusedNode(b.Find(1));
        b.tree.DefaultPasteMode = amInsertAfter;
        EXPECT_TRUE(b.tree.PasteFromClipboard());
        EXPECT_GT(calls, 0);
        EXPECT_EQ(b.Shape(), QStringLiteral("1 1 2 3"));
        EXPECT_EQ(a.Shape(), QStringLiteral("4"));
        EXPECT_FALSE(a.tree.TreeStates().Contains(tsCutPending));
    }
}

// Rendering initialises the copied nodes before it writes them (init on save): a node initialised
// expanded calls the expand handlers, which may delete another copied node still to be written.
TEST(LazyTreeClipboard, AnExpandHandlerRunWhileRenderingMayDeleteACopiedNode) {
    NumberTree a, b;
    a.tree.TreeOptions().SetMiscOptions(a.tree.TreeOptions().MiscOptions() + TLTMiscOption::toInitOnSave);
    // 1 has children made on demand; its child comes initialised expanded, with a child of its own.
    a.tree.OnInitNode = [&](TLazyTreeCore* t, PLazyNode parent, PLazyNode n, TLazyNodeInitStates& s) {
        if (*t->GetNodeData<int>(n) == 1) s += TLazyNodeInitState::ivsHasChildren;
        if (parent && *t->GetNodeData<int>(parent) == 1)
            s += {TLazyNodeInitState::ivsHasChildren, TLazyNodeInitState::ivsExpanded};
    };
    a.tree.OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 1; };
    a.tree.OnExpanded = [&](TLazyTreeCore*, PLazyNode) {
        if (PLazyNode two = a.Find(2)) a.tree.DeleteNode(two);
    };
    a.Add(nullptr);
    a.Add(nullptr);
    a.Add(nullptr);
    a.Select({1, 2, 3});
    ASSERT_EQ(a.Shape(), QStringLiteral("1 2 3"));
    a.tree.CopyToClipboard();
    // The records are rendered when the paste asks for them.
    EXPECT_TRUE(b.tree.PasteFromClipboard());
    EXPECT_EQ(a.Shape(), QStringLiteral("1(0(0)) 3"));
    EXPECT_EQ(CheckTreeInvariants(a.tree), "");
    EXPECT_EQ(b.Shape(), QStringLiteral("1(0(0)) 3"));
}

// The cut nodes are moved one by one, and each move calls handlers that may delete another cut
// node still to go, the node the paste goes to, or its parent: what went is left out, and when the
// place itself went, the nodes not moved yet stay where they are, no longer cut.
TEST(LazyTreeClipboard, MoveHandlersMayDeleteACutNodeStillToGoOrWhereThePasteGoes) {
    struct Case {
        const char* name;
        bool sameTree;  // else from a to b, in the focus handler when the first node moved leaves a
        std::function<void(NumberTree& a, NumberTree& b)> change;
        const char* source;
        const char* target;
    };
    const Case cases[] = {
        {"the next cut node", false, [](NumberTree& a, NumberTree&) { a.tree.DeleteNode(a.Find(2)); }, "4",
         "100(101 1 3) 102"},
        {"the target", false, [](NumberTree&, NumberTree& b) { b.tree.DeleteNode(b.Find(101)); }, "1 2 4",
         "100(3) 102"},
        {"the target's parent", false, [](NumberTree&, NumberTree& b) { b.tree.DeleteNode(b.Find(100)); }, "1 2 4",
         "102"},
        {"the next cut node, from the expand handler of a target initialised expanded", true,
         [](NumberTree& a, NumberTree&) { a.tree.DeleteNode(a.Find(2)); }, "4(0 1 3)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NumberTree a, b;
        for (int i = 0; i < 4; ++i) a.Add(nullptr);
        b.next = 100;
        b.Add(b.Add(nullptr));
        b.Add(nullptr);
        a.Select({1, 2, 3});
        int changes = 0;
        auto change = [&] {
            if (changes++ == 0) c.change(a, b);
        };
        if (c.sameTree) {
            // Node 4 is initialised only when the first cut node moves into it, and comes expanded
            // with a child made on demand.
            a.tree.OnInitNode = [&](TLazyTreeCore* t, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
                if (*t->GetNodeData<int>(n) == 4)
                    s += {TLazyNodeInitState::ivsHasChildren, TLazyNodeInitState::ivsExpanded};
            };
            a.tree.OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 1; };
            a.tree.OnExpanded = [&](TLazyTreeCore*, PLazyNode) { change(); };
            a.tree.CutToClipboard();
            ASSERT_FALSE(a.Find(4)->States.Contains(TLazyNodeState::vsInitialized));
            EXPECT_TRUE(a.tree.ProcessOLEData(&a.tree, plat::clipboard().Get(), a.Find(4), amAddChildLast, true));
        } else {
            a.tree.SetFocusedNode(a.Find(3));
            a.tree.CutToClipboard();
            a.tree.OnFocusChanged = [&](TLazyTreeCore*, PLazyNode, TColumnIndex) { change(); };
            b.tree.SetFocusedNode(b.Find(101));
            b.tree.DefaultPasteMode = amInsertAfter;
            EXPECT_TRUE(b.tree.PasteFromClipboard());
        }
        EXPECT_GT(changes, 0);
        EXPECT_EQ(a.Shape(), QString::fromLatin1(c.source));
        if (!c.sameTree) EXPECT_EQ(b.Shape(), QString::fromLatin1(c.target));
        EXPECT_EQ(a.tree.CutCopyCount(), 0u);
        EXPECT_EQ(CheckTreeInvariants(a.tree), "");
        EXPECT_EQ(CheckTreeInvariants(b.tree), "");
    }
}

// A cut node's subtree is initialised before it is written into the other tree; a child initialised
// expanded calls the expand handlers, which may delete the node it is to go after. The node does
// not move then, and stays, no longer cut.
TEST(LazyTreeClipboard, AnExpandHandlerOfAMovedNodeMayDeleteWhereItGoes) {
    NumberTree a, b;
    for (int i = 0; i < 3; ++i) a.Add(nullptr);
    // 1's child (0) is not initialised and has a child of its own.
    a.tree.SetChildCount(a.Find(1), 1);
    a.tree.SetChildCount(a.Find(1)->FirstChild, 1);
    b.next = 100;
    b.Add(b.Add(nullptr));
    b.Add(nullptr);
    a.tree.OnInitNode = [&](TLazyTreeCore* t, PLazyNode parent, PLazyNode, TLazyNodeInitStates& s) {
        if (parent && *t->GetNodeData<int>(parent) == 1) s += TLazyNodeInitState::ivsExpanded;
    };
    int expanded = 0;
    a.tree.OnExpanded = [&](TLazyTreeCore*, PLazyNode) {
        if (expanded++ == 0) b.tree.DeleteNode(b.Find(101));
    };
    a.Select({1});
    a.tree.CutToClipboard();
    ASSERT_FALSE(a.Find(1)->FirstChild->States.Contains(TLazyNodeState::vsInitialized));
    b.tree.SetFocusedNode(b.Find(101));
    b.tree.DefaultPasteMode = amInsertAfter;
    b.tree.PasteFromClipboard();
    EXPECT_EQ(expanded, 1);
    EXPECT_EQ(a.Shape(), QStringLiteral("1(0(0)) 2 3"));
    EXPECT_EQ(b.Shape(), QStringLiteral("100 102"));
    EXPECT_EQ(a.tree.CutCopyCount(), 0u);
    EXPECT_EQ(CheckTreeInvariants(a.tree), "");
    EXPECT_EQ(CheckTreeInvariants(b.tree), "");
}

// Finishing a cut deletes the nodes still marked one by one; the focus leaving one calls a
// handler while others wait: it may not delete them (refused), and each goes once.
TEST(LazyTreeClipboard, FinishingACutRefusesAFocusHandlerDeletingANodeStillToGo) {
    NumberTree a;
    for (int i = 0; i < 4; ++i) a.Add(nullptr);
    a.Select({1, 2, 3});
    a.tree.SetFocusedNode(a.Find(2));
    a.tree.CutToClipboard();
    int refusals = 0, calls = 0;
    a.tree.OnFocusChanged = [&](TLazyTreeCore*, PLazyNode, TColumnIndex) {
        if (calls++ > 0) return;
        try {
            // Whichever neighbour of the focused node still waits.
            a.tree.DeleteNode(a.Find(1) ? a.Find(1) : a.Find(3));
        } catch (const ELazyTreeAssertion&) {
            ++refusals;
        }
    };
    a.tree.FinishCutOrCopy();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(a.Shape(), QStringLiteral("4"));
    EXPECT_FALSE(a.tree.TreeStates().Contains(tsCutPending));
    EXPECT_EQ(CheckTreeInvariants(a.tree), "");
}

// A node copied or moved into another tree is written with its subtree, initialised first; a node
// initialised expanded calls the expand handlers, which may delete the node it is to go after.
// Then nothing arrives and the node stays where it was.
TEST(LazyTreeClipboard, InitialisingANodeWrittenIntoAnotherTreeMayDeleteWhereItGoes) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        NumberTree a, b;
        a.Add(nullptr);
        a.Add(nullptr);
        b.next = 100;
        b.Add(b.Add(nullptr));
        b.Add(nullptr);
        a.tree.OnInitNode = [&](TLazyTreeCore* t, PLazyNode, PLazyNode n, TLazyNodeInitStates& s) {
            if (*t->GetNodeData<int>(n) == 1)
                s += {TLazyNodeInitState::ivsHasChildren, TLazyNodeInitState::ivsExpanded};
        };
        a.tree.OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 1; };
        int expanded = 0;
        a.tree.OnExpanded = [&](TLazyTreeCore*, PLazyNode) {
            if (expanded++ == 0) b.tree.DeleteNode(b.Find(101));
        };
        PLazyNode one = a.Find(1);
        ASSERT_FALSE(one->States.Contains(TLazyNodeState::vsInitialized));
        if (move)
            a.tree.MoveTo(one, b.Find(101), amInsertAfter, false);
        else
            EXPECT_EQ(a.tree.CopyTo(one, b.Find(101), amInsertAfter, false), nullptr);
        EXPECT_EQ(expanded, 1);
        EXPECT_EQ(a.Shape(), QStringLiteral("1(0) 2"));
        EXPECT_EQ(b.Shape(), QStringLiteral("100 102"));
        EXPECT_EQ(CheckTreeInvariants(a.tree), "");
        EXPECT_EQ(CheckTreeInvariants(b.tree), "");
    }
}

// A copy's records are rendered when the paste asks for them, initialising the copied nodes: an
// expand handler of the source may delete the node the paste goes after. Nothing is inserted then.
TEST(LazyTreeClipboard, AnExpandHandlerRunWhileRenderingMayDeleteWhereThePasteGoes) {
    NumberTree a, b;
    a.tree.OnInitNode = [&](TLazyTreeCore* t, PLazyNode parent, PLazyNode n, TLazyNodeInitStates& s) {
        if (*t->GetNodeData<int>(n) == 1) s += TLazyNodeInitState::ivsHasChildren;
        if (parent && *t->GetNodeData<int>(parent) == 1)
            s += {TLazyNodeInitState::ivsHasChildren, TLazyNodeInitState::ivsExpanded};
    };
    a.tree.OnInitChildren = [](TLazyTreeCore*, PLazyNode, uint32_t& count) { count = 1; };
    int expanded = 0;
    a.tree.OnExpanded = [&](TLazyTreeCore*, PLazyNode) {
        if (expanded++ == 0) b.tree.DeleteNode(b.Find(101));
    };
    a.Add(nullptr);
    a.Select({1});
    a.tree.CopyToClipboard();
    b.next = 100;
    b.Add(b.Add(nullptr));
    b.Add(nullptr);
    b.tree.SetFocusedNode(b.Find(101));
    b.tree.DefaultPasteMode = amInsertAfter;
    EXPECT_FALSE(b.tree.PasteFromClipboard());
    EXPECT_GT(expanded, 0);
    EXPECT_EQ(b.Shape(), QStringLiteral("100 102"));
    EXPECT_EQ(CheckTreeInvariants(b.tree), "");
}
