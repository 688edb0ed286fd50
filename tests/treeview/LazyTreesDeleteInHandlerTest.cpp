// A handler that frees its tree with a plain delete, from inside a click, a double click, a key or the
// end of an edit the focus left: the tree reads nothing of itself afterwards (AddressSanitizer watches the run).
#include "tests/support/TestSupport.h"
#include "tests/support/SendWhileThere.h"
#include "platform/CallOut.h"
#include "treeview/LazyTrees.h"
#include "tests/support/DeathTestStyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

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

// The focus leaves the tree's edit by a click on another control, and the handler of the edit's end
// frees the window by a plain delete: Qt's focus change is over before the edit ends, and the
// click's press, whose widget went, goes nowhere.
TEST(LazyTreeDeleteInHandler, TheEditsEndByAFocusLossMayFreeTheWindow) {
    testing_support::forkDeathTestsWhenAlone();
    EXPECT_EXIT(
        {
            auto* form = new QWidget;
            form->resize(320, 260);
            auto* tree = new TLazyStringTree(form);
            tree->setGeometry(0, 0, 300, 200);
            tree->SetNodeDataSize(4);
            tree->OnGetText = [](auto*, PLazyNode n, TColumnIndex, TVSTTextType, QString& text) {
                text = QStringLiteral("node %1").arg(n->Index);
            };
            auto& options = tree->TreeOptions();
            options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toEditable);
            for (int i = 0; i < 4; ++i) tree->AddChild(nullptr);
            auto* other = new QPushButton(QStringLiteral("other"), form);
            other->setGeometry(0, 210, 80, 24);
            form->show();
            QApplication::setActiveWindow(form);
            tree->setFocus();
            QApplication::processEvents();
            if (!tree->EditNode(tree->GetFirst(), NoColumn)) _exit(5);
            QWidget* editor = static_cast<TStringEditLink*>(tree->EditLink().get())->Edit();
            editor->setFocus();
            QApplication::processEvents();
            if (!tree->IsEditing() || !editor->hasFocus()) _exit(6);
            int runs = 0;
            const auto kill = [&](auto&&...) {
                if (runs++ == 0) delete form;
            };
            // Accepted or cancelled, as the tree's options have it.
            tree->OnEdited = kill;
            tree->OnEditCancelled = kill;
            const QPointer<QWidget> win(form);
            const QPointer<QPushButton> to(other);
            QTest::mousePress(to, Qt::LeftButton, {}, QPoint(5, 5));
            if (to) QTest::mouseRelease(to, Qt::LeftButton, {}, QPoint(5, 5));
            QApplication::processEvents();
            std::fflush(nullptr);
            _exit(runs == 0 ? 7 : runs > 1 ? 8 : win.isNull() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// A child added while a node is edited cancels the edit first; the cancelled handler that frees the
// tree ends the addition, which adds nothing.
TEST(LazyTreeDeleteInHandler, AnEditCancelledHandlerThatFreesTheTreeEndsTheAddition) {
    QWidget form;
    form.resize(320, 260);
    QPointer<TLazyStringTree> tree(new TLazyStringTree(&form));
    tree->setGeometry(0, 0, 300, 200);
    tree->SetNodeDataSize(4);
    auto& options = tree->TreeOptions();
    options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toEditable);
    for (int i = 0; i < 4; ++i) tree->AddChild(nullptr);
    form.show();
    QApplication::setActiveWindow(&form);
    tree->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(tree->EditNode(tree->GetFirst(), NoColumn));
    ASSERT_TRUE(tree->IsEditing());
    int runs = 0;
    tree->OnEditCancelled = [&](TBaseLazyTree*, TColumnIndex) {
        ++runs;
        delete tree.data();
    };
    EXPECT_EQ(tree->AddChild(nullptr), nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(tree.isNull());
    QApplication::processEvents();
}

// The announcement of a node inserted may delete the new node: the insertion hands back no node
// then, at each place it may insert.
TEST(LazyTreeDeleteInHandler, AnInsertedNodeItsAnnouncementDeletedIsNotHandedBack) {
    using enum TLTNodeAttachMode;
    for (TLTNodeAttachMode mode : {amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast}) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(int(mode)));
        TLazyStringTree tree;
        tree.AddChild(nullptr);
        tree.AddChild(nullptr);
        int deletions = 0;
        tree.OnStructureChange = [&](TLazyTreeCore*, PLazyNode n, TChangeReason reason) {
            if (reason == TChangeReason::crNodeAdded && !deletions++) tree.DeleteNode(n);
        };
        EXPECT_EQ(tree.InsertNode(tree.GetFirst(), mode), nullptr);
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(tree.RootNode()->TotalCount, 3u);
    }
}

// A column deleted, all columns cleared or a column moved ends a running edit first; the cancelled
// handler that frees the tree ends the column step, which touches nothing of the freed tree.
TEST(LazyTreeDeleteInHandler, AnEditCancelledHandlerThatFreesTheTreeEndsTheColumnStep) {
    const std::pair<const char*, std::function<void(TLazyTreeColumns&)>> steps[] = {
        {"delete", [](TLazyTreeColumns& c) { c.Delete(1); }},
        {"clear", [](TLazyTreeColumns& c) { c.Clear(); }},
        {"move", [](TLazyTreeColumns& c) { c[1].SetPosition(0); }},
    };
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        QWidget form;
        form.resize(320, 260);
        QPointer<TLazyStringTree> tree(new TLazyStringTree(&form));
        tree->setGeometry(0, 0, 300, 200);
        tree->SetNodeDataSize(4);
        for (int i = 0; i < 2; ++i) tree->Header().Columns().Add()->SetWidth(120);
        tree->Header().SetOptions(tree->Header().Options() + TLTHeaderOption::hoVisible);
        auto& options = tree->TreeOptions();
        options.SetMiscOptions(options.MiscOptions() + TLTMiscOption::toEditable);
        for (int i = 0; i < 4; ++i) tree->AddChild(nullptr);
        form.show();
        QApplication::setActiveWindow(&form);
        tree->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(tree->EditNode(tree->GetFirst(), 0));
        ASSERT_TRUE(tree->IsEditing());
        int runs = 0;
        tree->OnEditCancelled = [&](TBaseLazyTree*, TColumnIndex) {
            ++runs;
            delete tree.data();
        };
        step(tree->Header().Columns());
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(tree.isNull());
        QApplication::processEvents();
    }
}

}  // namespace
