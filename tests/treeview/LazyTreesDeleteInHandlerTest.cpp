// A handler that frees its tree with a plain delete, from inside a click, a double click or a key:
// the tree reads nothing of itself afterwards (AddressSanitizer watches the run).
#include "tests/support/TestSupport.h"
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

void mouse(const QPointer<QWidget>& w, QEvent::Type type, QPoint at) {
    if (!w) return;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void key(const QPointer<QWidget>& w, int k) {
    if (!w) return;
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    if (!w) return;
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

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
        mouse(vp, QEvent::MouseButtonPress, at);
        mouse(vp, QEvent::MouseButtonRelease, at);
        break;
    case Drive::DblClick:
        mouse(vp, QEvent::MouseButtonPress, at);
        mouse(vp, QEvent::MouseButtonRelease, at);
        mouse(vp, QEvent::MouseButtonDblClick, at);
        mouse(vp, QEvent::MouseButtonRelease, at);
        break;
    case Drive::KeyDown: key(QPointer<QWidget>(tree.data()), Qt::Key_Down); break;
    }
    EXPECT_EQ(runs, 1) << "the handler did not run";
    EXPECT_TRUE(tree.isNull());
    QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Events, LazyTreeDeleteInHandler, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
