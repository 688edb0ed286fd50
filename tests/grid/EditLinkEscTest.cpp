// The editor link's keys as a user meets them: Esc on a grid whose cells show more than they store
// abandons the edit and the cell keeps the text it stored; a handler that closes the grid while the
// link starts, takes a key or leaves its pop-up ends that step with the grid.
#include "grid/ExGrid.h"
#include "tests/grid/LinkLineEdit.h"
#include "grid/ExGridEditors.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using EscEdit = LinkLineEdit;

class EscLink : public TEditLink {
public:
    using TEditLink::TEditLink;
    QPointer<EscEdit> edit;
    QWidget* GetEditControl() override { return edit; }
    void CreateEditor(QWidget* AParent) override {
        if (!edit || edit->parentWidget() != AParent) edit = new EscEdit(this, AParent);
    }
    QString GetEditorValue() override { return edit ? edit->text() : QString(); }
    void SetEditorValue(const QString& S) override {
        if (edit) edit->setText(S);
    }
};

// A shown grid whose column 1 edits through `link`, the focus on (1, 2) holding `stored`; `setUp`
// runs once the cell holds it.
struct LinkGrid {
    QWidget host;
    QPointer<TExStringGrid> g;
    explicit LinkGrid(TEditLink& link, const QString& stored = QStringLiteral("old"),
                      const std::function<void(TExStringGrid&)>& setUp = {})
        : g(new TExStringGrid(&host)) {
        host.resize(520, 260);
        g->setGeometry(0, 0, 480, 200);
        g->SetColCount(4);
        g->SetRowCount(5);
        g->SetFixedCols(1);
        g->SetFixedRows(1);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->OnGetEditorType = [](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == 1) E = edCustom;
        };
        g->SetEditLink(&link);
        host.show();
        host.activateWindow();
        EXPECT_TRUE(testing_support::waitForWindowActive(&host));
        g->SetCells(1, 2, stored);
        if (setUp) setUp(*g);
        g->FocusCell(1, 2);
        g->setFocus();
        QApplication::processEvents();
    }
};

}  // namespace

TEST(EditLinkEsc, EscOnALinkEditKeepsTheStoredTextOfACellThatShowsMore) {
    struct Case {
        const char* name;
        QString stored;
        std::function<void(TExStringGrid&)> setUp;
    } cases[] = {
        {"a display handler adds a unit", QStringLiteral("5"),
         [](TExStringGrid& g) {
             g.OnGetDisplText = [](QObject*, int ACol, int, QString& V) {
                 if (ACol == 1 && !V.isEmpty()) V += QStringLiteral(" kg");
             };
         }},
        {"addresses shown as links", QStringLiteral("see www.example.com"),
         [](TExStringGrid& g) { g.SetURLShowInText(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EscLink link;
        LinkGrid f(link, c.stored, c.setUp);
        TExStringGrid* g = f.g;
        ASSERT_NE(g->Cells(1, 2), c.stored) << "the cell shows more than it stores";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QApplication::processEvents();
        ASSERT_TRUE(link.edit && link.edit->hasFocus());
        EXPECT_EQ(link.edit->text().toStdString(), c.stored.toStdString()) << "the editor opens on the stored text";
        QTest::keyClicks(link.edit, QStringLiteral("zz"));
        QTest::keyClick(link.edit, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(g->EditMode());
        EXPECT_EQ(g->GridCells(1, 2).toStdString(), c.stored.toStdString()) << "Esc leaves the cell as it was stored";
    }
}


// The property handler asked while a link edit starts closes the grid: the start ends there, with
// nothing more read of the grid.
TEST(EditLinkFreed, APropertyHandlerThatFreesTheGridEndsTheLinkEditStart) {
    EscLink link;
    LinkGrid f(link);
    f.g->OnGetEditorProp = [&f](QObject*, int, int, TEditLink*) { delete f.g.data(); };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QApplication::processEvents();
    EXPECT_TRUE(f.g.isNull());
}

// The editing-done handler that runs as a grid key ends a link edit closes the grid: the key's
// protocol ends with the grid, whichever key it was.
TEST(EditLinkFreed, AnEditingDoneHandlerThatFreesTheGridEndsTheLinksKey) {
    struct Case {
        const char* name;
        Qt::Key key;
        bool tabToNextAtEnd;
    } cases[] = {
        {"Enter", Qt::Key_Return, false},
        {"Enter with Tab to the next cell", Qt::Key_Return, true},
        {"Esc", Qt::Key_Escape, false},
        {"Down", Qt::Key_Down, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EscLink link;
        LinkGrid f(link);
        f.g->Navigation().SetTabToNextAtEnd(c.tabToNextAtEnd);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QApplication::processEvents();
        ASSERT_TRUE(link.edit && link.edit->hasFocus());
        f.g->OnEditingDone = [&f](QObject*) { delete f.g.data(); };
        QTest::keyClick(link.edit, c.key);
        QApplication::processEvents();
        EXPECT_TRUE(f.g.isNull());
    }
}

// A pop-up link whose window loses activation writes its value into the cell; the set-edit-text
// handler of that write closes the grid: the pop-up's exit ends with the grid.
TEST(EditLinkFreed, ASetEditTextHandlerThatFreesTheGridEndsThePopupsExit) {
    EscLink link;
    link.EditStyle = esPopup;
    link.PopupWidth = 80;
    link.PopupHeight = 30;
    LinkGrid f(link);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QWidget* form = link.PopupForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return form->isActiveWindow(); }));
    link.edit->setText(QStringLiteral("new"));
    int writes = 0;
    f.g->OnSetEditText = [&f, &writes](QObject*, int, int, const QString&) {
        ++writes;
        delete f.g.data();
    };
    f.host.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&f.host));
    QApplication::processEvents();
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(f.g.isNull());
}
