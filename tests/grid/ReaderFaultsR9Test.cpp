// Faults found by reading the grid's recent mends, each kept as a disabled case until mended. The
// comment above each says what should happen and what does.
#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"
#include "grid/ExGridEditors.h"
#include "tests/grid/EditorKindGrid.h"
#include "tests/grid/LinkLineEdit.h"
#include "tests/support/EventWait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Enter or Tab typed into a drop-down cell's open list goes the closed list's road: the item is
// stored, the edit ends, the key-press handler hears the key once and Tab moves on to the next cell.
// With the list's closing set to end the edit by itself, the closing that the key makes ends the
// edit first and hides the combo; the key sent on afterwards meets an edit that is over.
// Should: as with the list closed (item stored, key heard once, Tab on to column 3, no edit open).
// Does: see the failures per case (the key is not heard, Tab stays on the cell).
TEST(ReaderFaultsR9, DISABLED_KeyFromTheOpenListWhenClosingTheListEndsTheEdit) {
    const struct {
        Qt::Key key;
        int ch;
        int nextCol;  // where the current cell stands after the key
    } keys[] = {{Qt::Key_Return, 13, 2}, {Qt::Key_Tab, 9, 3}};
    for (const auto& k : keys)
        for (const TEditorType kind : {edComboList, edComboEdit})
            for (const bool openList : {false, true}) {
                SCOPED_TRACE(testing::Message() << "key " << k.ch << ", kind " << int(kind)
                                                << (openList ? ", open list" : ", closed list"));
                std::unique_ptr<TExStringGrid> g(editorKindGrid(nullptr, kind));
                plat::TGridOptions o = g->Options();
                o.include(plat::goTabs);
                g->SetOptions(o);
                g->MouseActions().SetDirectComboClose(true);
                std::vector<int> seen;
                g->OnKeyPress = [&](QObject*, QChar& Key) { seen.push_back(Key.unicode()); };
                g->show();
                g->activateWindow();
                ASSERT_TRUE(testing_support::waitForWindowActive(g.get()));
                g->SetCol(2);
                g->SetRow(1);
                g->setFocus();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
                QApplication::processEvents();
                auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
                if (!combo && QApplication::focusWidget())
                    combo = qobject_cast<QComboBox*>(QApplication::focusWidget()->parentWidget());
                ASSERT_NE(combo, nullptr);
                QWidget* target = combo;
                QString item = QStringLiteral("15");
                if (openList) {
                    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
                    QApplication::processEvents();
                    ASSERT_TRUE(combo->view()->isVisible());
                    QTest::keyClick(combo->view(), Qt::Key_Down);
                    item = combo->view()->currentIndex().data().toString();
                    ASSERT_FALSE(item.isEmpty());
                    target = combo->view();
                } else {
                    combo->setCurrentIndex(1);
                }
                seen.clear();
                QTest::keyClick(target, k.key);
                QApplication::processEvents();
                EXPECT_EQ(g->Cells(2, 1), item) << "the item is stored";
                EXPECT_FALSE(g->EditMode() && g->Col() == 2) << "no edit left open on the cell";
                EXPECT_EQ(g->Col(), k.nextCol);
                EXPECT_EQ(seen, std::vector<int>{k.ch}) << "the key-press handler heard the key once";
                g->OnKeyPress = nullptr;
                g->OnGetEditorType = nullptr;
            }
}

// The second grid drop-down's edit chooses an item as the user types; a text typed on past it, or
// typed inside it, names no item any more. The multi-column list lets its ItemIndex go then (a
// program reading ItemIndex must not get an item the edit no longer shows); this one keeps it.
// Should: ItemIndex -1 once the edit shows a text that names no item. Does: ItemIndex still names
// the item the text was completed to.
TEST(ReaderFaultsR9, DISABLED_GridDropDownItemIndexFollowsAFreeText) {
    const struct {
        const char* name;
        int caret;  // where the caret goes before "x" (-1: where the typing left it)
        const char* shown;
    } cases[] = {{"typed on past the item", -1, "Bx"}, {"typed inside the item", 2, "Baxnana"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        for (int k = 0; k < 2; ++k) edit->Columns().Add().Header = QStringLiteral("H%1").arg(k);
        for (const QStringList& t : {QStringList{"Apple", "red"}, QStringList{"Banana", "yellow"}})
            edit->Items().Add().SetText(t);
        edit->Loaded();
        edit->setGeometry(10, 10, 150, 22);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        QTest::keyClick(edit, 'b');
        QApplication::processEvents();
        ASSERT_EQ(edit->Text(), "Banana");
        ASSERT_EQ(edit->ItemIndex(), 1);
        if (c.caret >= 0) {
            QTest::keyClick(edit, Qt::Key_Home);
            for (int i = 0; i < c.caret; ++i) QTest::keyClick(edit, Qt::Key_Right);
            QApplication::processEvents();
            ASSERT_EQ(edit->TextRules().SelStart(), c.caret);
            ASSERT_EQ(edit->TextRules().SelLength(), 0);
        }
        QTest::keyClick(edit, 'x');
        QApplication::processEvents();
        ASSERT_EQ(edit->Text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(edit->ItemIndex(), -1) << "ItemIndex still names Banana while the edit shows " << c.shown;
        delete edit;
    }
}

// A link's pop-up window loses the activation: the link hands its value to the grid's own text
// editor, then ends the edit. The text written into that editor reaches the grid's change handler,
// which may free the grid (the link is the program's and lives on). The exit then goes on with the
// grid it read before the write.
// Should: the exit stops once the grid is gone. Does: ASan reports a heap use after free of the grid.
TEST(ReaderFaultsR9, DISABLED_APopupLinksExitWhoseChangeHandlerFreesTheGrid) {
    QWidget host;
    host.resize(520, 260);
    QPointer<TExStringGrid> g = new TExStringGrid(&host);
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
    link->EditStyle = esPopup;
    link->PopupWidth = 80;
    link->PopupHeight = 30;
    g->SetEditLink(link);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&host));
    // The grid's own text editor is made by an edit of a plain cell.
    g->FocusCell(2, 1);
    g->setFocus();
    QApplication::processEvents();
    QTest::keyClick(g->viewport(), Qt::Key_F2);
    QApplication::processEvents();
    ASSERT_NE(g->NormalEdit(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    g->FocusCell(1, 1);
    g->setFocus();
    QApplication::processEvents();
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &f2);
    QApplication::processEvents();
    ASSERT_TRUE(link->edit) << "no edit opened";
    link->edit->setText(QStringLiteral("new"));
    int calls = 0;
    g->OnEditChange = [&](QObject*, int, int, const QString&) {
        if (calls++ == 0) delete g.data();
    };
    link->FormExit(link->edit);
    QApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(g.isNull());
    delete link.data();
}

}  // namespace
