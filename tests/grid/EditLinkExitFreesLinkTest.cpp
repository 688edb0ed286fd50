// A link's control loses the focus and the link's descendant ends the edit with EditExit: the value
// goes into the cell and the grid's edit ends, and the handlers both reach (the cell's set-text
// handler, the editing-done handler) may free the link itself. The exit stops there: nothing of the
// link, its control or its pop-up window is touched again (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/grid/LinkLineEdit.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct Case {
    const char* name;
    TEditStyle style;
    bool bySetText;  // else the editing-done handler frees the link
};

const Case kCases[] = {
    {"in the cell, the set-text handler", esInplace, true},
    {"in the cell, the editing-done handler", esInplace, false},
    {"on the pop-up, the set-text handler", esPopup, true},
    {"on the pop-up, the editing-done handler", esPopup, false},
};

TEST(EditLinkExitFreesLink, AHandlerTheExitReachesFreesTheLinkAndTheExitStops) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(520, 260);
        auto* g = new TExStringGrid(&host);
        g->setGeometry(0, 0, 480, 200);
        g->SetColCount(4);
        g->SetRowCount(5);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->OnGetEditorType = [](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == 1) E = edCustom;
        };
        QPointer<LineLink> link = new LineLink;
        link->EditStyle = c.style;
        link->PopupWidth = 80;
        link->PopupHeight = 30;
        g->SetEditLink(link);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&host));
        g->SetCells(1, 1, QStringLiteral("old"));
        g->FocusCell(1, 1);
        g->setFocus();
        QApplication::processEvents();
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(g->viewport(), &f2);
        QApplication::processEvents();
        ASSERT_TRUE(link->edit) << "no edit opened";
        link->edit->setText(QStringLiteral("new"));
        int calls = 0;
        const auto free = [&] {
            if (calls++ == 0) delete link.data();
        };
        if (c.bySetText)
            g->OnSetEditText = [&](QObject*, int, int, const QString&) { free(); };
        else
            g->OnEditingDone = [&](QObject*) { free(); };
        link->EditExit(link->edit);
        QApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(link.isNull());
        // The value went into the cell before the handler ran.
        EXPECT_EQ(g->Cells(1, 1), QStringLiteral("new"));
        delete g;
        delete link.data();
    }
}

}  // namespace
