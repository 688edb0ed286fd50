// Letters typed into a shown tree as a user types them: what the search, the selection and the focus
// end as.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStringList>

#include <vector>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"

using enum TLTSelectionOption;

namespace {

// A shown string tree of top-level texts.
struct TextTree {
    TLazyStringTree tree;
    QStringList texts;
    std::vector<PLazyNode> nodes;
    explicit TextTree(QStringList Texts) : texts(std::move(Texts)) {
        tree.OnGetText = [this](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
            text = n->Parent == tree.RootNode() ? texts.value(int(n->Index)) : QStringLiteral("child");
        };
        for (int i = 0; i < texts.size(); ++i) nodes.push_back(tree.AddChild(nullptr));
        tree.resize(300, 200);
        tree.show();
        QApplication::processEvents();
    }
    ~TextTree() { tree.OnGetText = nullptr; }
    void Type(const QString& s) {
        for (QChar c : s) {
            const auto key = Qt::Key(c.toUpper().unicode());
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&tree, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&tree, &release);
        }
    }
};

}  // namespace

// The user spells the text of the node that has the focus: the node that begins with what was typed is
// the focused one itself. The search walks from the next node round to the focused one and finds no
// other; the typed letter was then forgotten, so the next letter started a new search and jumped to a
// node beginning with that letter alone ("be" typed on Beta landed on Echo).
TEST(LazyTreeSearch, SpellingTheFocusedNodesOwnTextKeepsItAndTheTypedText) {
    struct Case {
        const char* name;
        int focused;
        const char* typed;
        int expected;
        const char* buffer;
    };
    const Case cases[] = {
        {"be on Beta, Echo after it", 1, "be", 1, "be"},
        {"al on Alpha, Lima after it", 0, "al", 0, "al"},
        {"ch on Charlie, Hotel after it", 2, "ch", 2, "ch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextTree t({"Alpha", "Beta", "Charlie", "Echo", "Hotel", "Lima"});
        t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
        t.tree.SetFocusedNode(t.nodes[size_t(c.focused)]);
        t.tree.SetSelected(t.nodes[size_t(c.focused)], true);
        t.Type(QString::fromLatin1(c.typed));
        EXPECT_EQ(t.tree.FocusedNode(), t.nodes[size_t(c.expected)]);
        EXPECT_TRUE(t.tree.Selected(t.nodes[size_t(c.expected)]));
        EXPECT_EQ(t.tree.SearchBuffer, QString::fromLatin1(c.buffer));
    }
}

// Letters the keyboard types beyond the ASCII ones (another language's letters, another alphabet)
// search as the ASCII letters do.
TEST(LazyTreeSearch, LettersOfOtherAlphabetsSearchToo) {
    const struct {
        const char* typed;
        int expected;
    } cases[] = {{"ö", 1}, {"ж", 2}, {"ña", 3}, {"é", 4}};
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(typed.toStdString());
        TextTree t({QStringLiteral("Apfel"), QString::fromUtf8("Ölbaum"), QString::fromUtf8("Жук"),
                    QString::fromUtf8("Ñandú"), QString::fromUtf8("Éclair")});
        t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
        t.tree.SetFocusedNode(t.nodes[0]);
        t.Type(typed);
        EXPECT_EQ(t.tree.FocusedNode(), t.nodes[size_t(c.expected)]);
        EXPECT_EQ(t.tree.SearchBuffer, typed);
    }
}
