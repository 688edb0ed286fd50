// Faults found by reading the tree's incremental search keys, the header's border tracking and the
// node reset. Each test is disabled so the suite stays green; the comment above it says what should
// happen and what does.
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

// A letter typed as one key is one search character also when it lies beyond the first 65536
// code points (Deseret, Osage, Adlam letters: two UTF-16 units). The branch for keys without a code
// takes a text of one unit only, and the search then takes the first unit of the text
// (LazyTreesKeyboard.cpp, CommandKey: text.size() == 1; LazyTrees.cpp, keyPressEvent: text.at(0)).
TEST(ReaderFaultsR12, DISABLED_ALetterBeyondTheFirstPlaneSearches) {
    const struct {
        const char* name;
        const char* typed;
        int expected;
    } cases[] = {
        {"a Deseret letter", "\xF0\x90\x90\xA8", 1},
        {"an Adlam letter", "\xF0\x9E\xA4\xA2", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextTree t({QStringLiteral("Apfel"), QString::fromUtf8("\xF0\x90\x90\xA8\xF0\x90\x90\xAF"),
                    QString::fromUtf8("\xF0\x9E\xA4\xA2\xF0\x9E\xA4\xA3")});
        t.tree.SetIncrementalSearch(TLTIncrementalSearch::isAll);
        t.tree.SetFocusedNode(t.nodes[0]);
        const QString text = QString::fromUtf8(c.typed);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(&t.tree, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
        QApplication::sendEvent(&t.tree, &release);
        EXPECT_EQ(t.tree.FocusedNode(), t.nodes[size_t(c.expected)]);
        EXPECT_EQ(t.tree.SearchBuffer, text);
    }
}

namespace {

struct HeaderTree {
    TLazyStringTree tree;
    explicit HeaderTree(int count) {
        tree.show();
        tree.resize(300 + tree.width() - tree.viewport()->width(), 200 + tree.height() - tree.viewport()->height());
        for (int i = 0; i < count; ++i) Columns().Add()->SetWidth(100);
        tree.Header().SetOptions(tree.Header().Options() + hoVisible);
        QApplication::processEvents();
    }
    TLazyTreeColumns& Columns() { return tree.Header().Columns(); }
    QWidget* Bar() { return tree.HeaderBar(); }
    void Mouse(QEvent::Type type, QPoint atBar) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, atBar, Bar()->mapToGlobal(atBar), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(Bar(), &e);
    }
};

}  // namespace

