// A link edits on its pop-up window, and the window loses activation: the edit ends from inside the
// window's own event, and the handlers that end reaches (the cell's set-text handler, the
// editing-done handler) free the link, the grid or the grid's window with a plain delete. Qt still
// handles the window's event when the handler returns: the window outlives it, hidden, and goes
// afterwards; the link itself is gone at once (AddressSanitizer watches the run).
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/grid/LinkLineEdit.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <memory>

namespace {

enum class Freed { Link, Grid, Window };

struct Case {
    const char* name;
    Freed what;
    bool bySetText;  // else the editing-done handler frees it
};

const Case kCases[] = {
    {"the set-text handler frees the link", Freed::Link, true},
    {"the editing-done handler frees the link", Freed::Link, false},
    {"the set-text handler frees the grid", Freed::Grid, true},
    {"the editing-done handler frees the grid", Freed::Grid, false},
    {"the editing-done handler frees the grid's window", Freed::Window, false},
};

TEST(EditLinkPopupDeactivateFrees, TheWindowOutlivesItsOwnEventAndTheLinkGoesAtOnce) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> host = new QWidget;
        host->resize(520, 260);
        QPointer<TExStringGrid> g = new TExStringGrid(host);
        g->setGeometry(0, 0, 480, 200);
        g->SetColCount(4);
        g->SetRowCount(5);
        g->SetOptions(g->Options().include(plat::goEditing));
        g->OnGetEditorType = [](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == 1) E = edCustom;
        };
        QPointer<LineLink> link = new LineLink;
        link->EditStyle = esPopup;
        link->PopupWidth = 80;
        link->PopupHeight = 30;
        g->SetEditLink(link);
        host->show();
        host->activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(host));
        g->FocusCell(1, 1);
        g->setFocus();
        QApplication::processEvents();
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(g->viewport(), &f2);
        QApplication::processEvents();
        ASSERT_TRUE(link->edit) << "no edit opened";
        QPointer<QWidget> popup = link->PopupForm();
        ASSERT_TRUE(popup && popup->isVisible()) << "no pop-up shown";
        link->edit->setText(QStringLiteral("new"));
        int calls = 0;
        const auto free = [&] {
            if (calls++ != 0) return;
            switch (c.what) {
                case Freed::Link: delete link.data(); break;
                case Freed::Grid: delete g.data(); break;
                case Freed::Window: delete host.data(); break;
            }
        };
        if (c.bySetText)
            g->OnSetEditText = [&](QObject*, int, int, const QString&) { free(); };
        else
            g->OnEditingDone = [&](QObject*) { free(); };
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(popup, &deactivate);
        EXPECT_EQ(calls, 1) << "the window's deactivation did not end the edit";
        if (c.what == Freed::Link) {
            EXPECT_TRUE(link.isNull());
            // The window stays until its event returned, hidden; then it goes with its link.
            if (popup) EXPECT_FALSE(popup->isVisible());
            for (int i = 0; i < 4; ++i) QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(popup.isNull()) << "the freed link's window stayed";
        } else {
            EXPECT_TRUE(g.isNull());
        }
        delete link.data();
        delete host.data();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
