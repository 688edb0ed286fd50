// The keys that type into the incremental search.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>

#include <functional>
#include <vector>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesCore.h"

using enum TLTColumnOption;
using enum TLTHeaderOption;
using enum THeaderState;

namespace {

struct TextTree {
    TLazyStringTree tree;
    QStringList texts;
    std::vector<PLazyNode> nodes;
    explicit TextTree(QStringList Texts) : texts(std::move(Texts)) {
        tree.OnGetText = [this](TCustomLazyStringTree*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
            text = texts.value(int(n->Index));
        };
        for (int i = 0; i < texts.size(); ++i) nodes.push_back(tree.AddChild(nullptr));
        tree.resize(300, 200);
        tree.show();
        QApplication::processEvents();
    }
    ~TextTree() { tree.OnGetText = nullptr; }
};

}  // namespace

// A letter typed with Ctrl and Alt held together (the way AltGr reports on some keyboards) is a
// search character, as a letter with no modifier is: only exactly one of Ctrl and Alt makes a key no
// search. So for a letter of the key table (b) and for one the table has no code for (ł, typed with
// AltGr on a Polish keyboard; ñ).
TEST(LazyTreeSearch, LettersTypedWithCtrlAndAltSearchWithOrWithoutAKeyCode) {
    const struct {
        const char* name;
        int key;
        const char* text;
        int expected;
    } cases[] = {
        {"b, a letter of the key table", Qt::Key_B, "b", 1},
        {"ł, no code in the key table", 0x141, "ł", 2},
        {"ñ, no code in the key table", Qt::Key_Ntilde, "ñ", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextTree t({QStringLiteral("Apfel"), QStringLiteral("Birne"), QString::fromUtf8("Łódź"),
                    QString::fromUtf8("Ñandú")});
        t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
        t.tree.SetFocusedNode(t.nodes[0]);
        const Qt::KeyboardModifiers mods = Qt::ControlModifier | Qt::AltModifier;
        const QString text = QString::fromUtf8(c.text);
        QKeyEvent press(QEvent::KeyPress, c.key, mods, text);
        QApplication::sendEvent(&t.tree, &press);
        QKeyEvent release(QEvent::KeyRelease, c.key, mods, text);
        QApplication::sendEvent(&t.tree, &release);
        EXPECT_EQ(t.tree.FocusedNode(), t.nodes[size_t(c.expected)]);
        EXPECT_EQ(t.tree.SearchBuffer, text);
    }
}

