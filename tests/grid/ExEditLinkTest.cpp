// The editor link as a user meets it: a line edit of the test's own edits the edCustom cells in the
// cell or on the link's pop-up window, and its keys end the edit and move on as the grid does.
#include "grid/ExCGrid.h"
#include "grid/ExGrid.h"
#include "tests/grid/LinkLineEdit.h"
#include "grid/ExGridEditors.h"
#include "tests/support/EventWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using LinkEdit = LinkLineEdit;

// A link over a line edit that records the calls the grid makes.
class RecordingLink : public TEditLink {
public:
    using TEditLink::TEditLink;
    // The control is a child of the viewport or of the pop-up window, so Qt may delete it along
    // with that parent. The QPointer turns null by itself then, which is why each method here
    // tests it before use.
    QPointer<LinkEdit> edit;
    // Holds the calls in the order they arrive. A test may add entries of its own to fix the place
    // of an event handler among them, or clear the list before a step that must make no call.
    std::vector<std::string> calls;
    QWidget* parentGiven = nullptr;

    QWidget* GetEditControl() override { return edit; }
    void CreateEditor(QWidget* AParent) override {
        calls.push_back("CreateEditor");
        parentGiven = AParent;
        // A control is kept for the next edit as long as the parent stays the same. A change from
        // the viewport to a pop-up window makes a new one; the old one stays with its old parent,
        // which owns it.
        if (!edit || edit->parentWidget() != AParent) edit = new LinkEdit(this, AParent);
    }
    // Called from inside the control's own key handling: the control goes once that is over.
    void DestroyEditor() override {
        calls.push_back("DestroyEditor");
        if (edit) edit->deleteLater();
    }
    // This override, like SetVisible and SetFocus, records the call and then runs the base class,
    // so placing, showing and focusing are the link's real behaviour. SetCellProps and
    // SetProperties only record.
    void SetRect(const plat::TRect& R) override {
        calls.push_back("SetRect");
        TEditLink::SetRect(R);
    }
    void SetVisible(bool Value) override {
        // Hiding gets a name of its own, so a list of calls tells an edit that opened from one
        // that was put away.
        calls.push_back(Value ? "SetVisible" : "Hide");
        TEditLink::SetVisible(Value);
    }
    void SetCellProps(plat::TColor, const plat::TFont&) override { calls.push_back("SetCellProps"); }
    void SetProperties() override { calls.push_back("SetProperties"); }
    void SetFocus(bool Value) override {
        calls.push_back("SetFocus");
        TEditLink::SetFocus(Value);
    }
    QString GetEditorValue() override { return edit ? edit->text() : QString(); }
    void SetEditorValue(const QString& S) override {
        calls.push_back("SetEditorValue");
        if (edit) edit->setText(S);
    }
    // isVisible is also false when a parent window is hidden, so a control on a closed pop-up
    // counts as not shown even if it was never hidden itself.
    bool shown() const { return edit && edit->isVisible(); }
};

// A 4 x 5 grid with one fixed row and column in an active window, editing on; columns 1 and 2
// are edited through the link.
struct LinkGrid {
    QWidget host;
    // Owned by this struct, whether made here or passed in: it becomes a child of host and is
    // deleted in the destructor.
    TExStringGrid* g;
    RecordingLink link;

    // A grid passed in gets no OnGetEditorType handler, so the test must choose the editors
    // itself, for example through the columns. The link is set as the grid's own in both cases.
    explicit LinkGrid(TExStringGrid* Grid = nullptr) {
        host.resize(520, 260);
        g = Grid ? Grid : new TExStringGrid;
        g->setParent(&host);
        g->setGeometry(0, 0, 480, 200);
        auto* ok = new QPushButton("OK", &host);
        ok->setGeometry(0, 220, 80, 30);
        g->SetColCount(4);
        g->SetRowCount(5);
        g->SetFixedCols(1);
        g->SetFixedRows(1);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        if (!Grid)
            g->OnGetEditorType = [](QObject*, int ACol, int, TEditorType& E) {
                if (ACol == 1 || ACol == 2) E = edCustom;
            };
        g->SetEditLink(&link);
        host.show();
        host.activateWindow();
        // Qt gives keyboard focus only to widgets of the active window. Without this wait
        // focusWidget() could be null and the key helpers below would have no target.
        EXPECT_TRUE(testing_support::waitForWindowActive(&host));
        g->setFocus();
        QApplication::processEvents();
    }
    // Members are destroyed in reverse order, so link would go before host, and host would delete
    // the grid as its child only after that. Deleting the grid in the body turns this round.
    ~LinkGrid() {
        // The grid goes first, its open edit with it; the link after.
        delete g;
    }
    void setOption(plat::TGridOption O, bool On) {
        plat::TGridOptions o = g->Options();
        On ? o.include(O) : o.exclude(O);
        g->SetOptions(o);
    }
    // Opens the edit on a cell with F2.
    void open(int ACol, int ARow, const QString& Text) {
        // The text is stored before the cell gets the focus, so the edit that F2 starts finds it
        // there. The key goes to the focus widget, which is why the grid is focused first.
        g->SetCells(ACol, ARow, Text);
        g->FocusCell(ACol, ARow);
        g->setFocus();
        QApplication::processEvents();
        key(Qt::Key_F2);
    }
    // The key goes to whatever has the focus: the grid between edits, the link's control during
    // one. A failed ASSERT leaves only this helper, not the test that called it.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, Qt::Key(k), m);
        QApplication::processEvents();
    }
    void type(const QString& s) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClicks(w, s);
        QApplication::processEvents();
    }
    // Asks both sides, since the grid's edit mode and the control's visibility could disagree.
    bool editing() const { return g->EditMode() && link.shown(); }
};

}  // namespace

// Checks the whole start of an in-place edit in one go: the order of calls, the cell, the parent,
// the rectangle, the focus and the text, and then that Enter undoes the subclassing and hides the
// control.
TEST(ExEditLink, StartsInTheGridsOrderOnTheCellLessTheGridLine) {
    LinkGrid t;
    // A line width other than one makes the deduction visible: a cell of 64 by 20 must give a
    // control of 62 by 18.
    t.g->SetBaseGridLineWidth(2);
    bool propsAsked = false;
    t.g->OnGetEditorProp = [&](QObject*, int ACol, int ARow, TEditLink* L) {
        propsAsked = true;
        EXPECT_EQ(L, &t.link);
        EXPECT_EQ(ACol, 2);
        EXPECT_EQ(ARow, 3);
        // Written into the link's own list, so the comparison below also fixes the moment of the
        // handler: after SetProperties and before SetEditorValue. The cell's text therefore
        // replaces any text the handler puts into the control.
        t.link.calls.push_back("GetEditorProp");
    };
    t.open(2, 3, "old");
    ASSERT_TRUE(propsAsked);
    const std::vector<std::string> order{"CreateEditor", "SetRect",       "SetVisible", "SetCellProps",
                                         "SetProperties", "GetEditorProp", "SetEditorValue", "SetFocus"};
    // The whole list is compared, so a call made twice or one extra call fails as surely as a
    // wrong order.
    EXPECT_EQ(t.link.calls, order);
    EXPECT_EQ(t.link.Grid(), t.g);
    EXPECT_EQ(t.link.EditCell, QPoint(2, 3));
    // In the cell the control is a child of the viewport, so the cell's rectangle can be compared
    // with the control's geometry without mapping.
    EXPECT_EQ(t.link.parentGiven, t.g->viewport());
    EXPECT_EQ(t.link.GetParent(), t.g->viewport());
    const QRect cell = t.g->CellRect(2, 3).toQRect();
    EXPECT_EQ(t.link.edit->geometry(), QRect(cell.topLeft(), cell.size() - QSize(2, 2)));
    EXPECT_TRUE(t.link.edit->hasFocus());
    EXPECT_EQ(t.link.edit->text(), "old");
    EXPECT_EQ(t.link.GetCellValue(), "old");
    EXPECT_EQ(t.g->EditCtrl(), t.link.edit.data());
    EXPECT_TRUE(t.link.SubClassed());
    t.key(Qt::Key_Return);
    EXPECT_FALSE(t.link.SubClassed());
    EXPECT_FALSE(t.link.edit->isVisible());
    EXPECT_EQ(t.g->EditCtrl(), nullptr);
}

// The first character is typed while the grid has the focus and must still end up in the control
// that it opens.
TEST(ExEditLink, TheCharacterThatStartsTheEditReachesTheControl) {
    LinkGrid t;
    t.g->SetCells(1, 1, "old");
    t.g->FocusCell(1, 1);
    t.g->setFocus();
    QApplication::processEvents();
    t.type("x");
    ASSERT_TRUE(t.editing());
    // Only the end of the text is checked, so both "x" and "oldx" pass: the test does not settle
    // whether the old text is kept.
    EXPECT_TRUE(t.link.edit->text().endsWith("x")) << t.link.edit->text().toStdString();
    // This key goes straight to the control. Text ending in "xy" shows that the first character
    // was not left selected, since the second would then have replaced it.
    t.type("y");
    EXPECT_TRUE(t.link.edit->text().endsWith("xy"));
}

// Each case opens cell (1, 1) with "old" and types "x", so the control holds "oldx" while the cell
// still holds "old". A key the link keeps leaves the cell at "old", a key that ends the edit
// writes "oldx", and Escape ends it with "old".
TEST(ExEditLink, KeyProtocol) {
    struct Case {
        const char* name;
        std::function<void(LinkGrid&)> setUp;
        int key;
        Qt::KeyboardModifiers mods;
        // True adds checks on the open control right after the key. False checks nothing at that
        // point; the end of the edit then shows in the cell's text and in openAt.
        bool stillEditing;
        QString cellText;  // of cell (1, 1) afterwards
        QPoint current;
        bool openAt;  // the link has opened again at the current cell once the queued keys came
    };
    const auto none = [](LinkGrid&) {};
    const std::vector<Case> cases{
        {"DownKeptWithWantKeyUpDown", [](LinkGrid& t) { t.link.WantKeyUpDown = true; }, Qt::Key_Down, {}, true,
         "old", {1, 1}, true},
        {"UpKeptWithWantKeyUpDown", [](LinkGrid& t) { t.link.WantKeyUpDown = true; }, Qt::Key_Up, {}, true, "old",
         {1, 1}, true},
        {"DownEndsAndMoves", none, Qt::Key_Down, {}, false, "oldx", {1, 2}, false},
        {"LeftKeptWithWantKeyLeftRight", [](LinkGrid& t) { t.link.WantKeyLeftRight = true; }, Qt::Key_Left, {}, true,
         "old", {1, 1}, true},
        {"RightEndsAndMoves", none, Qt::Key_Right, {}, false, "oldx", {2, 1}, false},
        {"HomeEndsWithoutWantKeyHomeEnd", none, Qt::Key_Home, {}, false, "oldx", {1, 1}, false},
        {"HomeKeptWithWantKeyHomeEnd", [](LinkGrid& t) { t.link.WantKeyHomeEnd = true; }, Qt::Key_Home, {}, true,
         "old", {1, 1}, true},
        {"PageDownEnds", none, Qt::Key_PageDown, {}, false, "oldx", {1, 1}, false},
        {"EscapeLeavesTheOldText", none, Qt::Key_Escape, {}, false, "old", {1, 1}, false},
        {"EscapeKeptWithWantKeyEscape", [](LinkGrid& t) { t.link.WantKeyEscape = true; }, Qt::Key_Escape, {}, true,
         "old", {1, 1}, true},
        {"EnterEnds", none, Qt::Key_Return, {}, false, "oldx", {1, 1}, false},
        {"EnterAdvancesWithAdvanceOnEnter", [](LinkGrid& t) { t.g->Navigation().SetAdvanceOnEnter(true); },
         Qt::Key_Return, {}, false, "oldx", {2, 1}, false},
        {"EnterKeptWithWantKeyReturn", [](LinkGrid& t) { t.link.WantKeyReturn = true; }, Qt::Key_Return, {}, true,
         "old", {1, 1}, true},
        {"AltWithALetterEnds", none, Qt::Key_X, Qt::AltModifier, false, "oldx", {1, 1}, false},
        {"TabWithTabToNextAtEndOpensTheNextCell",
         [](LinkGrid& t) {
             // Both goTabs and TabToNextAtEnd are on here, while the next case has goTabs alone.
             // Both must lead to an open edit in cell (2, 1).
             t.setOption(plat::goTabs, true);
             t.g->Navigation().SetTabToNextAtEnd(true);
         },
         Qt::Key_Tab, {}, false, "oldx", {2, 1}, true},
        {"TabWithGoTabsOpensTheNextCell", [](LinkGrid& t) { t.setOption(plat::goTabs, true); }, Qt::Key_Tab, {},
         false, "oldx", {2, 1}, true},
        {"TabKeptWithWantTabs",
         [](LinkGrid& t) {
             // goTabs is on as in the case before, where Tab moved on, so this case shows that
             // WantTabs comes first.
             t.setOption(plat::goTabs, true);
             t.link.WantTabs = true;
         },
         Qt::Key_Tab, {}, true, "old", {1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grid and link for each case, so that a flag set by one case cannot reach the next.
        LinkGrid t;
        c.setUp(t);
        t.open(1, 1, "old");
        ASSERT_TRUE(t.editing());
        t.type("x");
        t.key(c.key, c.mods);
        if (c.stillEditing) {
            EXPECT_TRUE(t.editing());
            EXPECT_TRUE(t.link.edit->hasFocus());
            EXPECT_EQ(t.link.edit->text(), "oldx");
        }
        EXPECT_EQ(t.g->Cells(1, 1), c.cellText);
        EXPECT_EQ(QPoint(t.g->Col(), t.g->Row()), c.current);
        // What was posted (the F2 of a Tab) has arrived.
        QApplication::processEvents();
        EXPECT_EQ(t.editing(), c.openAt);
        // After Tab the current cell is (2, 1), and column 2 is also edited through the link, so
        // the same link must now report that cell.
        if (c.openAt) EXPECT_EQ(t.link.EditCell, c.current);
        // With the edit over, the focus must be back on the grid, or the user's next key would not
        // reach it.
        if (!c.openAt) EXPECT_TRUE(t.g->viewport()->hasFocus());
    }
}

// Each key in the table would move on to (2, 1) after a good value. With a refused one the cursor
// must stay and the link must open again, ready for a correction.
TEST(ExEditLink, ARefusedValueReopensTheLinkOnItsCell) {
    struct Case {
        const char* name;
        int key;
        std::function<void(LinkGrid&)> setUp;
    };
    const std::vector<Case> cases{
        {"Enter", Qt::Key_Return, [](LinkGrid& t) { t.g->Navigation().SetAdvanceOnEnter(true); }},
        {"TabToNextAtEnd", Qt::Key_Tab,
         [](LinkGrid& t) {
             t.setOption(plat::goTabs, true);
             t.g->Navigation().SetTabToNextAtEnd(true);
         }},
        {"TabWithGoTabs", Qt::Key_Tab, [](LinkGrid& t) { t.setOption(plat::goTabs, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkGrid t;
        c.setUp(t);
        int refused = 0;
        // Only the exact text "bad" is refused, and each refusal is counted, so the test can tell
        // that one key press led to one refusal.
        t.g->OnCellValidate = [&](QObject*, int, int, QString& Value, bool& Valid) {
            if (Value == "bad") {
                Valid = false;
                ++refused;
            }
        };
        t.open(1, 1, "ok");
        // Without this the typed text could follow the old one, and "okbad" would pass the
        // handler.
        t.link.edit->clear();
        t.type("bad");
        t.key(c.key);
        QApplication::processEvents();
        EXPECT_EQ(refused, 1);
        EXPECT_EQ(QPoint(t.g->Col(), t.g->Row()), QPoint(1, 1));
        // An ASSERT, because the lines below use the control directly and need it to exist.
        ASSERT_TRUE(t.editing());
        EXPECT_EQ(t.link.EditCell, QPoint(1, 1));
        EXPECT_TRUE(t.link.edit->hasFocus());
        // Put right, the value goes through and the cursor moves on.
        t.link.edit->clear();
        t.type("good");
        t.key(c.key);
        QApplication::processEvents();
        EXPECT_EQ(t.g->Cells(1, 1), "good");
        EXPECT_EQ(QPoint(t.g->Col(), t.g->Row()), QPoint(2, 1));
    }
}

TEST(ExEditLink, PopupSitsUnderTheCellAndAGridKeyLeavesItsValue) {
    LinkGrid t;
    t.link.EditStyle = esPopup;
    // The width then comes from the cell: the link's PopupWidth, not set here, must equal the
    // cell's width after opening, while the height stays at the 60 asked for.
    t.link.AutoPopupWidth = true;
    t.link.PopupHeight = 60;
    t.g->SetColWidths(2, 90);
    t.open(2, 2, "old");
    QWidget* form = t.link.PopupForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect cell = t.g->CellRect(2, 2).toQRect();
    // The pop-up is a window of its own and is placed in screen coordinates, so the cell's corner
    // is mapped from the viewport. The window starts at the cell's top left corner and so lies
    // over the cell.
    EXPECT_EQ(form->pos(), t.g->viewport()->mapToGlobal(cell.topLeft()));
    EXPECT_EQ(t.link.PopupWidth, cell.width());
    EXPECT_EQ(form->size(), QSize(cell.width(), 60));
    EXPECT_EQ(t.link.parentGiven, form);
    EXPECT_EQ(t.link.GetParent(), form);
    ASSERT_TRUE(t.link.edit);
    EXPECT_EQ(t.link.edit->parentWidget(), form);
    // In the cell the link reports the control as subclassed during an edit; on a pop-up it must
    // not.
    EXPECT_FALSE(t.link.SubClassed());
    // The window system activates the window in its own time. Keys sent earlier could still go to
    // the grid's window.
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return form->isActiveWindow(); }));
    t.link.edit->setFocus();
    t.type("x");
    // WantKeyUpDown is off, so Down is a grid key: it closes the pop-up, writes "oldx" and moves
    // from row 2 to row 3.
    t.key(Qt::Key_Down);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(t.g->Cells(2, 2), "oldx");
    EXPECT_EQ(QPoint(t.g->Col(), t.g->Row()), QPoint(2, 3));
    EXPECT_FALSE(t.g->EditMode());
    // Reused at the next pop-up edit, at the place the link asks for.
    t.link.PopupLeft = 40;
    // With a place given, the window goes to (40, 50) on the screen, whatever the position of the
    // cell now edited, (2, 3).
    t.link.PopupTop = 50;
    t.key(Qt::Key_F2);
    EXPECT_EQ(t.link.PopupForm(), form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->pos(), QPoint(40, 50));
}

// No key ends this edit. Activating the grid's window is enough to write the value and close the
// pop-up.
TEST(ExEditLink, APopupThatLosesActivationWritesItsValue) {
    LinkGrid t;
    t.link.EditStyle = esPopup;
    t.link.PopupWidth = 80;
    t.link.PopupHeight = 30;
    t.open(1, 1, "old");
    QWidget* form = t.link.PopupForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return form->isActiveWindow(); }));
    t.link.edit->setText("new");
    t.host.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&t.host));
    // The closing may come some events after the activation, so it is waited for rather than
    // checked at once.
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return !form->isVisible(); }));
    EXPECT_EQ(t.g->Cells(1, 1), "new");
    EXPECT_FALSE(t.g->EditMode());
}

// A link's pop-up window loses the activation: the link hands its value to the grid's own text
// editor, then ends the edit. The text written into that editor reaches the grid's change handler,
// which may free the grid (the link is the program's and lives on): the exit goes on without the
// grid, nothing of it is read again, and the link's pop-up still closes.
TEST(ExEditLink, APopupLinksExitWhoseChangeHandlerFreesTheGridClosesThePopup) {
    QWidget host;
    host.resize(520, 260);
    // The change handler deletes the grid, so the test holds it by a QPointer and can ask
    // afterwards whether it has gone.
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
    // Made without a parent and not owned by the grid: it must outlive the grid, and the test
    // deletes it at the end.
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
    // Escape closes the plain edit again; the text editor it made is what the link's exit writes
    // to later.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    g->FocusCell(1, 1);
    g->setFocus();
    QApplication::processEvents();
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &f2);
    QApplication::processEvents();
    ASSERT_TRUE(link->edit) << "no edit opened";
    QPointer<QWidget> popup = link->PopupForm();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(popup->isVisible());
    link->edit->setText(QStringLiteral("new"));
    int calls = 0;
    g->OnEditChange = [&](QObject*, int, int, const QString&) {
        // Only the first call deletes the grid, but later calls are still counted, so a second
        // change notice after the deletion fails the test.
        if (calls++ == 0) delete g.data();
    };
    // The exit is called directly, so this step does not depend on when the window system moves
    // the activation.
    link->FormExit(link->edit);
    QApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(g.isNull());
    ASSERT_TRUE(link);
    // Either outcome is accepted: the pop-up window may be deleted or merely hidden.
    EXPECT_FALSE(popup && popup->isVisible()) << "the link's pop-up stays open over a grid that went";
    delete link.data();
}

TEST(ExEditLink, AColumnsLinkOpensInThatColumnOnly) {
    auto* cg = new TExColumnGrid;
    LinkGrid t(cg);
    // The constructor set the link for the whole grid. It is taken out so that column 1 can reach
    // it only through its own EditLink.
    t.g->SetEditLink(nullptr);
    cg->Columns().Items(1).SetEditor(edCustom);
    cg->Columns().Items(1).EditLink = &t.link;
    // Column 2 asks for a custom editor but has no link, so F2 there must open nothing and must
    // not borrow column 1's link.
    cg->Columns().Items(2).SetEditor(edCustom);
    t.open(1, 1, "one");
    ASSERT_TRUE(t.editing());
    EXPECT_EQ(t.link.EditCell, QPoint(1, 1));
    t.type("x");
    // Another column asked for its editor meanwhile (as the drop-down count and the combo items
    // do) puts its own, empty, link into the grid; the open edit ends through its own link.
    cg->GetCellEditor(3, 1);
    EXPECT_EQ(t.g->EditLink(), nullptr);
    t.key(Qt::Key_Return);
    EXPECT_EQ(t.g->Cells(1, 1), "onex");
    EXPECT_FALSE(t.link.shown());
    // Emptied so that the check below sees only calls caused by the attempt in column 2.
    t.link.calls.clear();
    t.open(2, 1, "two");
    EXPECT_FALSE(t.link.shown());
    EXPECT_TRUE(t.link.calls.empty());
    EXPECT_EQ(t.g->EditLink(), nullptr);
    (void)t.g->HideInplaceEdit();
    EXPECT_EQ(t.g->Cells(2, 1), "two");
    // Assign copies the link.
    cg->Columns().Items(3).Assign(cg->Columns().Items(1));
    EXPECT_EQ(cg->Columns().Items(3).EditLink.data(), &t.link);
}

// The link is referred to from three places, the grid and two columns, and deleting it must clear
// them all. During an edit it must also end that edit.
TEST(ExEditLink, ADestroyedLinkIsClearedFromTheGridAndTheColumns) {
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "during an edit" : "between edits");
        auto* cg = new TExColumnGrid;
        LinkGrid t(cg);
        auto* gone = new RecordingLink;
        cg->Columns().Items(1).SetEditor(edCustom);
        cg->Columns().Items(1).EditLink = gone;
        cg->Columns().Items(2).EditLink = gone;
        cg->SetEditLink(gone);
        if (open) {
            t.open(1, 1, "one");
            ASSERT_TRUE(cg->EditMode());
            ASSERT_TRUE(gone->shown());
        }
        delete gone;
        EXPECT_EQ(cg->EditLink(), nullptr);
        EXPECT_TRUE(cg->Columns().Items(1).EditLink.isNull());
        EXPECT_TRUE(cg->Columns().Items(2).EditLink.isNull());
        EXPECT_FALSE(cg->EditMode());
        EXPECT_EQ(cg->EditCtrl(), nullptr);
        // The grid goes on: a key moves it, F2 opens nothing in the link's column.
        cg->setFocus();
        QApplication::processEvents();
        t.key(Qt::Key_F2);
        // The edit was on row 1, or none was open, and one Down must bring the cursor to row 2 in
        // both runs.
        t.key(Qt::Key_Down);
        EXPECT_EQ(cg->Row(), 2);
    }
}

TEST(ExEditLink, TwoGridsWithPopupLinksUsedInTurnAndDestroyedInEitherOrder) {
    // Which of the four goes first, second, third and last.
    const std::vector<std::vector<int>> orders{{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}, {0, 3, 1, 2}};
    // By the loop at the end, 0 and 1 are the grids and 2 and 3 their links. The order {3, 2, 1,
    // 0} deletes the second grid's link first, then the first grid's link, then the second grid
    // and the first.
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        QWidget host;
        host.resize(600, 300);
        // The grids are children of host as well as held here. Declared after host, they are
        // destroyed before it even if an ASSERT leaves the test early; otherwise both would delete
        // them.
        std::unique_ptr<TExStringGrid> grids[2];
        std::unique_ptr<RecordingLink> links[2];
        for (int i = 0; i < 2; ++i) {
            grids[i] = std::make_unique<TExStringGrid>(&host);
            grids[i]->setGeometry(i * 300, 0, 280, 200);
            grids[i]->SetColCount(3);
            grids[i]->SetRowCount(4);
            plat::TGridOptions o = grids[i]->Options();
            o.include(plat::goEditing);
            grids[i]->SetOptions(o);
            grids[i]->SetDefaultEditor(edCustom);
            links[i] = std::make_unique<RecordingLink>();
            links[i]->EditStyle = esPopup;
            links[i]->PopupWidth = 70;
            links[i]->PopupHeight = 25;
            grids[i]->SetEditLink(links[i].get());
        }
        host.show();
        host.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&host));
        // The second round edits again with links that have already opened and closed once.
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 2; ++i) {
                TExStringGrid& g = *grids[i];
                g.FocusCell(1, 1);
                g.setFocus();
                QApplication::processEvents();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
                QApplication::processEvents();
                ASSERT_TRUE(links[i]->shown());
                links[i]->edit->setFocus();
                // The text names grid and round, "g1r0" for the second grid in the first round, so
                // a value from another edit cannot pass for the right one.
                const QString value = QStringLiteral("g%1r%2").arg(i).arg(round);
                links[i]->edit->setText(value);
                QTest::keyClick(links[i]->edit, Qt::Key_Return);
                QApplication::processEvents();
                EXPECT_EQ(g.Cells(1, 1), value);
                EXPECT_FALSE(links[i]->PopupForm()->isVisible());
                // The next grid can take the focus only when its window is active again after the
                // pop-up.
                host.activateWindow();
                ASSERT_TRUE(testing_support::waitForWindowActive(&host));
            }
        }
        EXPECT_NE(links[0]->PopupForm(), links[1]->PopupForm());
        // The second grid's last edit stays open while things go.
        grids[1]->setFocus();
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QApplication::processEvents();
        // The loop has no expectations of its own: it passes if each deletion, and the events
        // delivered after it, run through without a crash.
        for (int k : order) {
            if (k < 2)
                grids[k].reset();
            else
                links[k - 2].reset();
            QApplication::processEvents();
        }
    }
}

TEST(ExEditLink, TwoPopupLinksOfOneGridUsedInTurnKeepTheirOwnWindows) {
    LinkGrid t;
    RecordingLink other;
    for (RecordingLink* l : {&t.link, &other}) {
        l->EditStyle = esPopup;
        l->PopupWidth = 70;
        l->PopupHeight = 25;
    }
    // Filled in the first round and compared in the second. As QPointers they also show, at the
    // end, that neither window was deleted in between.
    QPointer<QWidget> forms[2];
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2; ++i) {
            RecordingLink& l = i == 0 ? t.link : other;
            t.g->SetEditLink(&l);
            t.host.activateWindow();
            ASSERT_TRUE(testing_support::waitForWindowActive(&t.host));
            t.open(1 + i, 1, "old");
            ASSERT_TRUE(l.shown());
            if (round == 0) forms[i] = l.PopupForm();
            // Each link keeps its own window, and the other's is untouched.
            EXPECT_EQ(l.PopupForm(), forms[i].data());
            l.edit->setFocus();
            const QString value = QStringLiteral("v%1%2").arg(i).arg(round);
            l.edit->setText(value);
            QTest::keyClick(l.edit, Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(t.g->Cells(1 + i, 1), value);
            EXPECT_FALSE(l.PopupForm()->isVisible());
        }
    }
    ASSERT_TRUE(forms[0]);
    ASSERT_TRUE(forms[1]);
    EXPECT_NE(forms[0].data(), forms[1].data());
    // The second link is declared after t and so is destroyed before the grid. The grid gets the
    // first link back while both still exist.
    t.g->SetEditLink(&t.link);
}

// Rows removed or cut under an open pop-up link: the pop-up closes with the edit, as a focus loss
// ends it, and nothing it held reaches the record that now stands where the edited one was; a
// record that stays keeps what was typed.
TEST(ExEditLink, APopupClosesWhenItsRowGoes) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        // RemoveRows takes row 2 out, and "next record" moves up from row 3 into its place. A row
        // count of 3 leaves rows 0 to 2, so the edited record remains as the last one.
        bool stays;  // the edited record, row 2, is still there
    } cases[] = {
        {"RemoveRows", [](TExStringGrid& g) { g.RemoveRows(2, 1); }, false},
        {"a smaller row count", [](TExStringGrid& g) { g.SetRowCount(3); }, true},
    };
    for (const Case& c : cases) {
        LinkGrid t;
        t.link.EditStyle = esPopup;
        t.link.PopupWidth = 80;
        t.link.PopupHeight = 30;
        t.g->SetCells(2, 3, "next record");
        t.g->SetCells(2, 2, "old");
        t.open(2, 2, "old");
        QWidget* form = t.link.PopupForm();
        ASSERT_NE(form, nullptr) << c.name;
        ASSERT_TRUE(form->isVisible()) << c.name;
        ASSERT_TRUE(t.link.edit) << c.name;
        t.link.edit->setText("typed");
        c.change(*t.g);
        // Checked without running the event loop: the pop-up must be closed by the time the row
        // change returns.
        EXPECT_FALSE(form->isVisible()) << c.name;
        EXPECT_FALSE(t.g->EditMode()) << c.name;
        // Reached only if the check above has failed: Enter in the leftover window then shows
        // whether its text would land in the wrong record.
        if (form->isVisible()) {
            t.link.edit->setFocus();
            QTest::keyClick(t.link.edit, Qt::Key_Return);
            QApplication::processEvents();
        }
        // All rows are searched, since the text could land on any of them. Row 2 is left out only
        // where the edited record stays and should hold "typed".
        for (int r = 0; r < t.g->RowCount(); ++r)
            if (!(c.stays && r == 2)) EXPECT_NE(t.g->Cells(2, r), "typed") << c.name << " row " << r;
        if (c.stays) EXPECT_EQ(t.g->Cells(2, 2), "typed") << c.name;
    }
}

TEST(ExEditLinkRoads, APropertyHandlerThatTakesTheCellPutsTheLinkAwayUnused) {
    // The handler removes the edited row or moves the current cell while the link is being set up:
    // the link's control goes out of sight unused, in the cell or on its pop-up, and nothing of it
    // reaches a cell.
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
    } cases[] = {
        {"its row removed", [](TExStringGrid& g) { g.RemoveRows(2, 1); }},
        {"the current cell moved", [](TExStringGrid& g) { g.SetRow(3); }},
    };
    for (TEditStyle style : {esInplace, esPopup}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (style == esPopup ? ", pop-up" : ", in place"));
            LinkGrid t;
            t.link.EditStyle = style;
            for (int r = 1; r < 5; ++r) t.g->SetCells(1, r, QString("r%1").arg(r));
            bool once = true;
            t.g->OnGetEditorProp = [&](QObject*, int, int, TEditLink*) {
                // The handler acts only once. If the link were set up again, a second call would
                // remove or move another row.
                if (std::exchange(once, false)) c.change(*t.g);
            };
            t.open(1, 2, "r2");
            // Shows that the handler really ran; without it the checks below would pass on a link
            // that was never started.
            ASSERT_FALSE(once);
            EXPECT_FALSE(t.g->EditMode());
            EXPECT_FALSE(t.link.shown());
            // In place there may be no pop-up window at all, so a null form is accepted.
            if (QWidget* form = t.link.PopupForm()) EXPECT_FALSE(form->isVisible());
            // Text is put into the leftover control and the edit is hidden once more, so that a
            // link still tied to the grid would write "typed" into some cell and be found by the
            // loop.
            if (t.link.edit) t.link.edit->setText("typed");
            (void)t.g->HideInplaceEdit();
            QApplication::processEvents();
            for (int r = 1; r < t.g->RowCount(); ++r) EXPECT_NE(t.g->Cells(1, r), "typed") << r;
        }
    }
}
