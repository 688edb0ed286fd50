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


namespace {

void sendKey(TLazyStringTree& tree, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&tree, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&tree, &release);
}

}  // namespace

// A letter typed as one key is one search character also when it lies beyond the first 65536
// code points (Deseret, Adlam letters: two UTF-16 units), and Backspace takes it back whole.
TEST(LazyTreeSearch, ALetterBeyondTheFirstPlaneSearches) {
    const QString deseret1 = QString::fromUtf8("\xF0\x90\x90\xA8"), deseret2 = QString::fromUtf8("\xF0\x90\x90\xAF");
    const QString adlam1 = QString::fromUtf8("\xF0\x9E\xA4\xA2"), adlam2 = QString::fromUtf8("\xF0\x9E\xA4\xA3");
    const struct {
        const char* name;
        QStringList typed;  // one key each
        int expected;
        QString buffer;
    } cases[] = {
        {"a Deseret letter", {deseret1}, 1, deseret1},
        {"an Adlam letter", {adlam1}, 2, adlam1},
        {"two Deseret letters", {deseret1, deseret2}, 1, deseret1 + deseret2},
        {"two Adlam letters and Backspace", {adlam1, adlam2, QString(QChar(8))}, 2, adlam1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextTree t({QStringLiteral("Apfel"), deseret1 + deseret2, adlam1 + adlam2});
        t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
        t.tree.SetFocusedNode(t.nodes[0]);
        for (const QString& key : c.typed)
            sendKey(t.tree, key == QString(QChar(8)) ? int(Qt::Key_Backspace) : 0, key);
        EXPECT_EQ(t.tree.FocusedNode(), t.nodes[size_t(c.expected)]);
        EXPECT_EQ(t.tree.SearchBuffer, c.buffer);
    }
}
