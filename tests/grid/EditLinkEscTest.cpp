// The editor link's Esc as a user meets it on a grid whose cells show more than they store: the
// edit is abandoned and the cell keeps the text it stored.
#include "grid/ExGrid.h"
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

// Hands its key-downs to the link, as a descendant's control does.
class EscEdit : public QLineEdit {
public:
    EscEdit(TEditLink* Link, QWidget* Parent) : QLineEdit(Parent), link_(Link) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const plat::TKeyInfo info = plat::KeyFromEvent(*e);
        uint16_t key = info.Key;
        if (link_) link_->EditKeyDown(this, key, info.Shift);
        if (info.Key != 0 && key == 0) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    QPointer<TEditLink> link_;
};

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
        QWidget host;
        host.resize(520, 260);
        auto* g = new TExStringGrid(&host);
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
        EscLink link;
        g->SetEditLink(&link);
        host.show();
        host.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&host));
        g->SetCells(1, 2, c.stored);
        c.setUp(*g);
        ASSERT_NE(g->Cells(1, 2), c.stored) << "the cell shows more than it stores";
        g->FocusCell(1, 2);
        g->setFocus();
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QApplication::processEvents();
        ASSERT_TRUE(link.edit && link.edit->hasFocus());
        EXPECT_EQ(link.edit->text().toStdString(), c.stored.toStdString()) << "the editor opens on the stored text";
        QTest::keyClicks(link.edit, QStringLiteral("zz"));
        QTest::keyClick(link.edit, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(g->EditMode());
        EXPECT_EQ(g->GridCells(1, 2).toStdString(), c.stored.toStdString()) << "Esc leaves the cell as it was stored";
        delete g;
    }
}
