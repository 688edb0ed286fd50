// A handler that frees its tree with a plain delete, from inside a click, a double click or a key:
// the tree reads nothing of itself afterwards (AddressSanitizer watches the run).
#include "tests/support/TestSupport.h"
#include "tests/support/SendWhileThere.h"
#include "platform/CallOut.h"
#include "treeview/LazyTrees.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

using testing_support::keyWhileThere;
using testing_support::mouseWhileThere;

enum class Drive { Click, DblClick, KeyDown };

struct Case {
    const char* name;
    Drive drive;
    std::function<void(TLazyStringTree&, std::function<void()>)> arm;
};

const Case kCases[] = {
    {"NodeClick", Drive::Click, [](auto& t, auto kill) { t.OnNodeClick = [kill](auto&&...) { kill(); }; }},
    {"NodeDblClick", Drive::DblClick, [](auto& t, auto kill) { t.OnNodeDblClick = [kill](auto&&...) { kill(); }; }},
    {"ChangeByClick", Drive::Click, [](auto& t, auto kill) { t.OnChange = [kill](auto&&...) { kill(); }; }},
    {"KeyAction", Drive::KeyDown, [](auto& t, auto kill) { t.OnKeyAction = [kill](auto&&...) { kill(); }; }},
    {"FocusChangedByKey", Drive::KeyDown,
     [](auto& t, auto kill) { t.OnFocusChanged = [kill](auto&&...) { kill(); }; }},
};

class LazyTreeDeleteInHandler : public testing::TestWithParam<Case> {};

TEST_P(LazyTreeDeleteInHandler, PlainDeleteEndsTheEventQuietly) {
    const Case& c = GetParam();
    QWidget form;
    form.resize(320, 220);
    auto* raw = new TLazyStringTree(&form);
    QPointer<TLazyStringTree> tree(raw);
    raw->setGeometry(0, 0, 300, 200);
    raw->SetNodeDataSize(4);
    raw->OnGetText = [](auto*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
        text = QStringLiteral("node %1").arg(n->Index);
    };
    for (int i = 0; i < 4; ++i) raw->AddChild(nullptr);
    if (c.drive == Drive::KeyDown) raw->SetFocusedNode(raw->GetFirst());
    form.show();
    QApplication::processEvents();
    raw->setFocus();
    QApplication::processEvents();
    int runs = 0;
    c.arm(*raw, [&] {
        if (runs++ == 0) delete raw;
    });
    QPointer<QWidget> vp = tree ? tree->viewport() : nullptr;
    const QPoint at(20, tree ? int(tree->DefaultNodeHeight()) * 2 + 3 : 0);
    switch (c.drive) {
    case Drive::Click:
        mouseWhileThere(vp, QEvent::MouseButtonPress, at);
        mouseWhileThere(vp, QEvent::MouseButtonRelease, at);
        break;
    case Drive::DblClick:
        mouseWhileThere(vp, QEvent::MouseButtonPress, at);
        mouseWhileThere(vp, QEvent::MouseButtonRelease, at);
        mouseWhileThere(vp, QEvent::MouseButtonDblClick, at);
        mouseWhileThere(vp, QEvent::MouseButtonRelease, at);
        break;
    case Drive::KeyDown: keyWhileThere(QPointer<QWidget>(tree.data()), Qt::Key_Down); break;
    }
    EXPECT_EQ(runs, 1) << "the handler did not run";
    EXPECT_TRUE(tree.isNull());
    QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Events, LazyTreeDeleteInHandler, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
