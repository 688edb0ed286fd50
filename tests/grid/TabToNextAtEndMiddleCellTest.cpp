// With "Tab to next at end" and no goTabs, Tab and Shift+Tab typed in an open editor in a middle
// cell (the grid's own kinds and an editor link's control) end the edit and leave the grid for the
// next or the previous control, with or without a validation handler (which has the editors take
// the Tab themselves and hand it on).
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/grid/LinkLineEdit.h"
#include "tests/support/EventWait.h"
#include "tests/support/FastTyping.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

#include <string>

using namespace testing_support;

namespace {

struct After {
    std::string focus;  // "before", "after", "cells" or "editor"
    int col = -1, row = -1;
    bool open = false;  // an editor of the grid still shown, or the grid still in its edit
    bool operator==(const After&) const = default;
};

std::ostream& operator<<(std::ostream& o, const After& a) {
    return o << a.focus << " at " << a.col << "," << a.row << (a.open ? ", edit open" : ", edit ended");
}

After leave(TEditorType kind, const TypedKey& key, bool validated) {
    QWidget form;
    auto* before = new QLineEdit(&form);
    auto* g = new TExStringGrid(&form);
    auto* after = new QLineEdit(&form);
    LineLink link;
    before->setGeometry(0, 0, 100, 24);
    g->setGeometry(0, 30, 480, 200);
    after->setGeometry(0, 240, 100, 24);
    QWidget::setTabOrder(before, g);
    QWidget::setTabOrder(g, after);
    g->SetColCount(5);
    g->SetRowCount(5);
    plat::TGridOptions o = g->Options();
    o.include(plat::goEditing);
    g->SetOptions(o);
    g->Navigation().SetTabToNextAtEnd(true);
    g->OnGetEditorType = [kind](QObject*, int, int, TEditorType& E) { E = kind; };
    g->SetEditLink(&link);
    if (validated) g->OnCellValidate = [](QObject*, int, int, QString&, bool& Valid) { Valid = true; };
    form.resize(520, 280);
    form.show();
    form.activateWindow();
    EXPECT_TRUE(waitForWindowActive(&form));
    g->SetCol(2);
    g->SetRow(2);
    g->setFocus();
    QApplication::processEvents();
    postTyping(&form, {namedKey(Qt::Key_F2), charKey(u'1')});
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
    QWidget* f = QApplication::focusWidget();
    EXPECT_TRUE(f && f != g->viewport() && g->isAncestorOf(f)) << "no editor opened, kind " << int(kind);
    if (kind == edCustom) EXPECT_EQ(f, link.edit.data()) << "the link's editor did not open";
    postTyping(&form, {key});
    for (int i = 0; i < 8; ++i) QApplication::processEvents();
    After a;
    f = QApplication::focusWidget();
    a.focus = f == before ? "before" : f == after ? "after" : f == g->viewport() || f == g ? "cells"
              : f && g->isAncestorOf(f)                                              ? "editor"
                                                                                      : "elsewhere";
    a.col = g->Col();
    a.row = g->Row();
    a.open = g->EditMode() || g->EditorMode() || (link.edit && link.edit->isVisible());
    g->SetEditLink(nullptr);
    return a;
}

TEST(TabToNextAtEndMiddleCell, TabInAMiddleCellLeavesForTheNextOrPreviousControlFromEveryEditor) {
    const TypedKey tab = namedKey(Qt::Key_Tab), backtab = namedKey(Qt::Key_Backtab, Qt::ShiftModifier);
    for (const bool validated : {false, true})
        for (const TypedKey& key : {tab, backtab}) {
            SCOPED_TRACE(testing::Message() << (key.key == Qt::Key_Tab ? "Tab" : "Shift+Tab")
                                            << (validated ? ", with a validation handler" : ""));
            // The edit ends where it was, and the focus goes on as from a grid that is not edited.
            const After expected{key.key == Qt::Key_Tab ? "after" : "before", 2, 2, false};
            for (const TEditorType kind : {edNormal, edSpinEdit, edComboList, edEditBtn, edDateEdit, edCustom})
                EXPECT_EQ(leave(kind, key, validated), expected) << "editor kind " << int(kind);
        }
}

}  // namespace
