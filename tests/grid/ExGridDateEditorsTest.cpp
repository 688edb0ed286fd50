// The date, date-and-time, edit-button and unit editors as a user meets them: keys typed into each
// on a shown and focused grid, and the values the date roads open at.
#include "controls/DateTimeUtil.h"
#include "dropdowns/DovUzerAdevEdit.h"
#include "grid/ExGrid.h"
#include "grid/ExGridDropDownEditors.h"
#include "grid/ExGridEditBtns.h"
#include "grid/ExGridEditors.h"
#include "grid/ExGridPickers.h"
#include "platform/Colors.h"
#include "platform/Error.h"
#include "tests/support/EventWait.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A 4 x 5 grid with one fixed row and column in an active window, editing on; cells of columns 1
// and 2 get the kind the test sets.
struct PickerGrid {
    // Declared first, so it is destroyed last: the host, and the grid it owns, go away while the
    // test's locale is still in force. Tests that need other separators put a second LocaleScope
    // on top after making the fixture.
    testing_support::LocaleScope locale;
    QWidget host;
    // Owned by host as its Qt child, so the fixture has no destructor that frees it.
    TExStringGrid* g;
    testing_support::RecordingBeeps beeps;
    // Read by the OnGetEditorType handler each time the grid asks, so a test may set it after the
    // fixture is made, as long as it does so before open().
    TEditorType kind = edNormal;
    // Counts the calls of OnCellValidate. A test that expects an edit to be dropped checks for 0,
    // which shows that the value was not even offered to the handler.
    int validations = 0;
    bool refuse = false;
    // The null string, not the empty one, means "leave the value alone". An empty but non-null
    // string here would replace the cell's value by nothing.
    QString replaceWith;

    PickerGrid() {
        host.resize(520, 260);
        g = new TExStringGrid(&host);
        g->setGeometry(0, 0, 480, 200);
        auto* ok = new QPushButton("OK", &host);
        ok->setGeometry(0, 220, 80, 30);
        g->SetColCount(4);
        g->SetRowCount(5);
        g->SetFixedCols(1);
        g->SetFixedRows(1);
        g->SetDefaultColWidth(110);
        // Options() is taken into a local copy, so the added flag counts only once SetOptions()
        // hands the set back. Flags the grid already had are kept.
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        // Other columns leave E as the grid preset it, so column 3 keeps the grid's own choice
        // even while kind names a picker.
        g->OnGetEditorType = [this](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == 1 || ACol == 2) E = kind;
        };
        // The replacement comes before the refusal, and the two are independent. With both set,
        // the grid gets a changed text together with Valid = false, which is how the tests check
        // what an editor shows after a refused commit.
        g->OnCellValidate = [this](QObject*, int, int, QString& Value, bool& Valid) {
            ++validations;
            if (!replaceWith.isNull()) Value = replaceWith;
            if (refuse) Valid = false;
        };
        host.show();
        host.activateWindow();
        // Key events need a focus widget, and Qt sets one only in an active window. The check is
        // an EXPECT because the fatal ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(testing_support::waitForWindowActive(&host));
        g->setFocus();
        QApplication::processEvents();
    }
    // Starts an edit as a user would: the text is stored first, the cell is focused, and F2 goes
    // to whatever widget then has the focus, the grid itself or a child of it. The events are run
    // before the key so that the focus has settled, and after it so that what the editor posted
    // while opening is done before the test looks.
    void open(int ACol, int ARow, const QString& Text) {
        g->SetCells(ACol, ARow, Text);
        g->FocusCell(ACol, ARow);
        g->setFocus();
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QApplication::processEvents();
    }
    // Sends a key's press and release, not a mouse click, and then runs the events they posted.
    // Callers can check the result on the next line.
    static void click(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(w, Qt::Key(k), m);
        QApplication::processEvents();
    }
    static void type(QWidget* w, const QString& s) {
        // One key at a time, with the events run between, so a field move caused by one digit is
        // over before the next digit comes. Only Latin-1 characters get through, since toLatin1()
        // turns others into 0.
        for (QChar c : s) {
            QTest::keyClick(w, c.toLatin1());
            // The posted field move, and the Right key it posts in turn.
            QApplication::processEvents();
            QApplication::processEvents();
        }
    }
};

// Counts the Right keys posted to a picker (the user's own keys are spontaneous).
struct PostedRights : QObject {
    int count = 0;
    // Only watches: returning false lets each event go on to the picker, so counting does not
    // change what the keys do.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && !e->spontaneous() && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Right)
            ++count;
        return false;
    }
};

}  // namespace

TEST(ExGridDateEditors, OwnersMustBeStringGrids) {
    // A plain widget, which has no grid behind it, stands for the wrong owner in each check. The
    // constructors and the CreateDropDown factory must both throw, so no half-made editor is left
    // with a null grid.
    QWidget notAGrid;
    EXPECT_THROW(TGridDatePicker{&notAGrid}, plat::EInvalidCast);
    // Taken by the same tested cast as the others: a wrong owner fails here, not at the first key.
    EXPECT_THROW(TGridDateTimePicker{&notAGrid}, plat::EInvalidCast);
    EXPECT_THROW(TGridEditBtn{&notAGrid}, plat::EInvalidCast);
    EXPECT_THROW(TGridUnitEditBtn{&notAGrid}, plat::EInvalidCast);
    using DD = dropdowns::TExCustomDropDown;
    EXPECT_THROW((void)DD::CreateDropDown<TGridMemoDropDown>(&notAGrid), plat::EInvalidCast);
    EXPECT_THROW((void)DD::CreateDropDown<TGridColorDropDown>(&notAGrid), plat::EInvalidCast);
    EXPECT_THROW((void)DD::CreateDropDown<TGridExGridDropDown>(&notAGrid), plat::EInvalidCast);
    TExStringGrid g;
    // An editor made through the grid's accessor is tied to that same grid; this is the good
    // counterpart to the throwing cases above.
    EXPECT_EQ(g.DatePicker()->Grid(), &g);
    EXPECT_EQ(g.DateTimePicker()->Grid(), &g);
    // Made once, hidden and disabled.
    EXPECT_EQ(g.DatePicker(), g.DatePicker());
    EXPECT_FALSE(g.DatePicker()->isVisible());
    EXPECT_FALSE(g.DatePicker()->isEnabled());
    EXPECT_FALSE(g.TimePickerDropDown()->FocusDraw);
    // Here Grid() must be the same object as GetDropDownGrid() hands out, compared as string
    // grids, while for the two pickers above Grid() is the owner.
    EXPECT_EQ(g.ExGridDropDown()->Grid(), static_cast<TExStringGrid*>(g.ExGridDropDown()->GetDropDownGrid()));
}

TEST(ExGridDateEditors, TheGridAndItsPickersShareTheRegisteredShiftFocusMessage) {
    // The number is fetched through two functions. If they gave different numbers, a field move
    // posted under one would not be recognised by code that compares with the other.
    EXPECT_EQ(DTPShiftFocusEventType(), int(ctl::DTPShiftFocusMessage()));
}

TEST(ExGridDateEditors, ADigitThatCompletesAFieldMovesOnUnlessItWasTheFormatsLast) {
    PickerGrid t;
    t.kind = edDateEdit;
    TGridDatePicker* dp = t.g->DatePicker();
    // The field order is fixed here, as the test counts on it: index 0 is the day, 1 the month and
    // 2 the year.
    dp->SetFormat("dd/MM/yyyy");
    PostedRights rights;
    dp->installEventFilter(&rights);
    // Opened only after the filter is in place, so a Right key posted while the picker opens would
    // be counted as well.
    t.open(1, 1, "01/02/2024");
    ASSERT_TRUE(dp->isVisible());
    dp->SelectField(0);
    // A 1 could still become 10 to 19, so the picker has to wait. The 5 then makes 15, the day is
    // complete and one Right key is posted, which takes the field index from 0 to 1.
    PickerGrid::type(dp, "1");  // half a day: nothing changed yet
    EXPECT_EQ(rights.count, 0);
    PickerGrid::type(dp, "5");
    EXPECT_EQ(dp->Date(), QDate(2024, 2, 15));
    EXPECT_EQ(rights.count, 1);
    EXPECT_EQ(dp->FieldIndex(), 1);
    // The same for the month: 0 waits for a second digit, 3 completes it and changes February to
    // March, and the second Right key leads to the year.
    PickerGrid::type(dp, "03");
    EXPECT_EQ(dp->Date(), QDate(2024, 3, 15));
    EXPECT_EQ(rights.count, 2);
    EXPECT_EQ(dp->FieldIndex(), 2);
    PickerGrid::type(dp, "2025");  // the year ends the format: nothing follows it
    EXPECT_EQ(dp->Date(), QDate(2025, 3, 15));
    EXPECT_EQ(rights.count, 2);
    // Until here the digits changed only the picker. Enter writes its date into the cell and puts
    // the editor away.
    PickerGrid::click(dp, Qt::Key_Return);
    EXPECT_FALSE(dp->isVisible());
    EXPECT_EQ(t.g->Cells(1, 1), "15/03/2025");
}

TEST(ExGridDateEditors, ATimeDigitMovesOnOnlyWhenItChangedTheTime) {
    PickerGrid t;
    // The time kind is edited in the same DatePicker() object as the date kind, so the filter goes
    // on that one.
    t.kind = edTimeEdit;
    TGridDatePicker* dp = t.g->DatePicker();
    PostedRights rights;
    dp->installEventFilter(&rights);
    t.open(1, 1, "15:30:00");
    ASSERT_TRUE(dp->isVisible());
    dp->SelectField(0);
    // Both digits of 15 are taken, yet the hour stays 15. The move depends on a changed time and
    // not on a full field, so no Right key is posted and the field index stays 0.
    PickerGrid::type(dp, "15");  // the hour it already was
    EXPECT_EQ(rights.count, 0);
    EXPECT_EQ(dp->FieldIndex(), 0);
    // The field is still the hour, and the 0 begins a new number instead of adding to the 15 typed
    // before. The result is 9, a change, so the picker moves on to the minutes. There 45 replaces
    // 30 and brings the second move.
    PickerGrid::type(dp, "09");
    EXPECT_EQ(dp->Time().hour(), 9);
    EXPECT_EQ(rights.count, 1);
    EXPECT_EQ(dp->FieldIndex(), 1);
    PickerGrid::type(dp, "45");
    EXPECT_EQ(dp->Time().minute(), 45);
    EXPECT_EQ(rights.count, 2);
}

TEST(ExGridDateEditors, ADigitTypedOnADateCellOpensThePickerOnTheNextField) {
    PickerGrid t;
    t.kind = edDateEdit;
    t.g->DatePicker()->SetFormat("dd/MM/yyyy");
    t.g->SetCells(1, 1, "01/02/2024");
    t.g->FocusCell(1, 1);
    t.g->setFocus();
    QApplication::processEvents();
    // The key goes to the grid's viewport while no editor is open, so the grid has to open the
    // picker and pass the digit on. A 4 cannot begin a two-digit day, as 40 is past 31, so it
    // stands for the 4th at once. The date becomes 4 February and the month is the current field.
    QTest::keyClick(t.g->viewport(), '4');  // no second digit could follow: the day is complete
    // Two rounds are needed for the same reason as in PickerGrid::type: the first runs the posted
    // field move, the second the Right key that the move posts.
    QApplication::processEvents();
    QApplication::processEvents();
    TGridDatePicker* dp = t.g->DatePicker();
    ASSERT_TRUE(dp->isVisible());
    EXPECT_EQ(dp->Date(), QDate(2024, 2, 4));
    EXPECT_EQ(dp->FieldIndex(), 1);
}

TEST(ExGridDateEditors, EnterWithTheCalendarOpenCommitsButKeepsTheEdit) {
    PickerGrid t;
    t.kind = edDateEdit;
    TGridDatePicker* dp = t.g->DatePicker();
    t.open(1, 1, "01/02/2024");
    ASSERT_TRUE(dp->isVisible());
    // Changes the date without a key, so the Enter below has a new value to commit.
    dp->SetDate(QDate(2024, 2, 9));
    dp->DropDown();
    ASSERT_TRUE(dp->OldDropped());
    // Enter with the calendar down validates once and writes 09/02/2024, but the picker stays
    // visible and the grid stays in edit mode. Only the second Enter, after CloseUp(), ends the
    // edit.
    PickerGrid::click(dp, Qt::Key_Return);
    EXPECT_EQ(t.validations, 1);
    EXPECT_EQ(t.g->Cells(1, 1), "09/02/2024");
    EXPECT_TRUE(dp->isVisible());
    EXPECT_TRUE(t.g->EditMode());
    dp->CloseUp();
    QApplication::processEvents();
    EXPECT_FALSE(dp->OldDropped());
    // Gives the picker the focus back explicitly, so the second Enter does not depend on where
    // closing the calendar left it.
    dp->setFocus();
    PickerGrid::click(dp, Qt::Key_Return);
    EXPECT_FALSE(dp->isVisible());
    EXPECT_FALSE(t.g->EditMode());
}

TEST(ExGridDateEditors, EscapeInTheDatePickerPutsTheCellsDateBack) {
    PickerGrid t;
    t.kind = edDateEdit;
    TGridDatePicker* dp = t.g->DatePicker();
    t.open(1, 1, "01/02/2024");
    // A date far from the cell's, so a commit by mistake would show in the cell. The validation
    // count of 0 also rules out a commit that happened to write the old text.
    dp->SetDate(QDate(2030, 5, 6));
    PickerGrid::click(dp, Qt::Key_Escape);
    EXPECT_FALSE(dp->isVisible());
    EXPECT_EQ(t.g->Cells(1, 1), "01/02/2024");
    EXPECT_EQ(t.validations, 0);
}

TEST(ExGridDateEditors, DateTimeEscapeRestoresTheValueAtEditStartAfterSeveralChanges) {
    PickerGrid t;
    t.kind = edDateTimeEdit;
    TGridDateTimePicker* dtp = t.g->DateTimePicker();
    t.open(1, 1, "05/03/2024 10:15");
    ASSERT_TRUE(dtp->isVisible());
    EXPECT_EQ(ToQDateTime(dtp->DateTime()), QDateTime(QDate(2024, 3, 5), QTime(10, 15), Qt::UTC));
    // Three changes in a row, by the program, by the Up key and by the program again. Esc has to
    // go back to the value the edit started with; a picker that remembered just the value before
    // the last change would fail here.
    dtp->SetDateTime(FromQDateTime(QDateTime(QDate(2024, 4, 1), QTime(8, 0), Qt::UTC)));
    PickerGrid::click(dtp, Qt::Key_Up);
    dtp->SetDateTime(FromQDateTime(QDateTime(QDate(2026, 1, 2), QTime(23, 59), Qt::UTC)));
    // Makes sure that the editor really holds something else before Esc, as otherwise the checks
    // below would prove nothing.
    ASSERT_NE(dtp->CellText(), "05/03/2024 10:15");
    PickerGrid::click(dtp, Qt::Key_Escape);
    EXPECT_FALSE(dtp->isVisible());
    EXPECT_FALSE(t.g->EditMode());
    EXPECT_EQ(t.g->Cells(1, 1), "05/03/2024 10:15");
}

TEST(ExGridDateEditors, DateRoadsKeepInsideTheRangeAndReadNowFromNothing) {
    PickerGrid t;
    t.kind = edDateEdit;
    TGridDatePicker* dp = t.g->DatePicker();
    // Fixes "now" at noon of 14 July 2023, so the cases that fall back to it have a known answer.
    // The source is shared by the program, not kept in the fixture, and is therefore reset at the
    // end of the test.
    plat::setLocalNowSource([] { return QDateTime(QDate(2023, 7, 14), QTime(12, 0)); });
    // An invalid QDate in min or max means no limit. The limits act as open bounds: 01/01/2025
    // with a maximum of 30 June 2024 opens at 29 June, and a text equal to the minimum of 1
    // January opens at 2 January.
    struct Case {
        const char* name;
        QString text;
        QDate min, max, expected;
    } cases[] = {
        {"AboveMaxDateOpensTheDayBefore", "01/01/2025", {}, {2024, 6, 30}, {2024, 6, 29}},
        {"AtMinDateOpensTheDayAfter", "01/01/2024", {2024, 1, 1}, {}, {2024, 1, 2}},
        {"InsideTheRangeStays", "10/03/2024", {2024, 1, 1}, {2024, 6, 30}, {2024, 3, 10}},
        {"UnreadableIsNow", "not a date", {}, {}, {2023, 7, 14}},
        {"EmptyIsNow", "", {}, {}, {2023, 7, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limits must be set before open(), because the date is brought into the range when
        // the edit starts. A missing limit is passed as 0, which also clears the one from the case
        // before.
        dp->SetMinDate(c.min.isValid() ? FromQDateTime(QDateTime(c.min, QTime(0, 0))) : 0);
        dp->SetMaxDate(c.max.isValid() ? FromQDateTime(QDateTime(c.max, QTime(0, 0))) : 0);
        t.open(1, 1, c.text);
        ASSERT_TRUE(dp->isVisible());
        EXPECT_EQ(dp->Date(), c.expected);
        // Ends each case without a commit, so the next open() starts a new edit instead of going
        // on with this one.
        PickerGrid::click(dp, Qt::Key_Escape);
    }
    dp->SetMinDate(0);
    dp->SetMaxDate(0);
    // The program reads the text itself, the value preset to now.
    double preset = 0;
    // ADate comes in already set to now, and the handler stores it before changing it. A handler
    // that does not know a text can leave ADate alone and gets today; "Q3" is turned into 1 July
    // 2024.
    t.g->OnCustomStrToDate = [&](QObject*, const QString& Value, double& ADate) {
        preset = ADate;
        if (Value == "Q3") ADate = EncodeDate(2024, 7, 1);
    };
    t.open(2, 1, "Q3");
    EXPECT_EQ(dp->Date(), QDate(2024, 7, 1));
    EXPECT_EQ(ToQDateTime(preset).date(), QDate(2023, 7, 14));
    plat::setLocalNowSource({});
}

TEST(ExGridDateEditors, AnOldCommonControlsLibraryShowsNoPicker) {
    PickerGrid t;
    t.kind = edDateEdit;
    // With this version set the grid opens no date picker on F2. The cell must also survive
    // HideInplaceEdit(), so no empty date is written for an editor that was not shown.
    t.g->SetCommonControlsVersion(0x40045);
    t.open(1, 1, "01/02/2024");
    EXPECT_FALSE(t.g->DatePicker()->isVisible());
    (void)t.g->HideInplaceEdit();
    EXPECT_EQ(t.g->Cells(1, 1), "01/02/2024");
}

TEST(ExGridDateEditors, FloatEditButtonDropsASecondSeparatorAndBeepsForAMinusInside) {
    PickerGrid t;
    // Made after the fixture, so it is in force over the fixture's own locale and is undone first.
    // The comma is the decimal separator here and the dot groups the thousands.
    testing_support::LocaleScope comma(u',', u'.');
    t.kind = edFloatEditBtn;
    t.open(1, 1, "");
    TGridEditBtn* eb = t.g->EditBtn();
    ASSERT_TRUE(eb->isVisible());
    eb->SelectAll();
    // The first comma is taken as the decimal separator, the second is dropped, and the 2 after it
    // still counts: 1,5,2 becomes 1,52.
    PickerGrid::type(eb, "1,5,2");
    EXPECT_EQ(eb->Text(), "1,52");
    // Puts the caret behind the 1, where a minus sign has no place. The recorded beeps are cleared
    // next, so that one from the typing above cannot pass for the minus sign's.
    eb->Select(1, 1);
    t.beeps.beeps.clear();
    PickerGrid::type(eb, "-");
    EXPECT_EQ(eb->Text(), "1,52");
    EXPECT_FALSE(t.beeps.beeps.empty());
    // Letters never reach a number kind.
    PickerGrid::type(eb, "x");
    EXPECT_EQ(eb->Text(), "1,52");
    PickerGrid::click(eb, Qt::Key_Return);
    EXPECT_EQ(t.g->Cells(1, 1), "1,52");
}

TEST(ExGridDateEditors, TheButtonWritesTheEventsTextAndWithStopEditAfterClickEndsTheEdit) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "StopEditAfterClick" : "KeepEditing");
        PickerGrid t;
        t.kind = edEditBtn;
        // The handler gets the editor's text by reference, so what it leaves in S goes back into
        // the editor: abc becomes picked:abc.
        t.g->OnEllipsClick = [](QObject*, int, int, QString& S) { S = "picked:" + S; };
        TGridEditBtn* eb = t.g->EditBtn();
        eb->SetStopEditAfterClick(stop);
        t.open(1, 1, "abc");
        ASSERT_TRUE(eb->isVisible());
        // The first Button() is the editor's button object, the second the widget inside it that
        // takes the mouse. The click has to go to that widget.
        QWidget* button = eb->Button()->Button();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QApplication::processEvents();
        EXPECT_EQ(eb->Text(), "picked:abc");
        EXPECT_EQ(eb->isVisible(), !stop);
        EXPECT_EQ(t.g->EditMode(), !stop);
        // Ending the edit writes the event's text into the cell. If the edit goes on, the text is
        // selected from end to end instead, 10 characters for picked:abc, so the next key typed
        // would replace it.
        if (stop) EXPECT_EQ(t.g->Cells(1, 1), "picked:abc");
        else EXPECT_EQ(eb->SelLength(), eb->Text().size());
    }
}

TEST(ExGridDateEditors, EditButtonKeysCommitEscapeAndRefuse) {
    PickerGrid t;
    t.kind = edEditBtn;
    TGridEditBtn* eb = t.g->EditBtn();
    t.open(1, 1, "abc");
    eb->SelectAll();
    PickerGrid::type(eb, "xyz");
    PickerGrid::click(eb, Qt::Key_Escape);
    EXPECT_EQ(t.g->Cells(1, 1), "abc");
    EXPECT_EQ(t.validations, 0);
    t.open(1, 1, "abc");
    eb->SelectAll();
    PickerGrid::type(eb, "new");
    // Down commits like Enter and then moves on, from row 1 to row 2.
    PickerGrid::click(eb, Qt::Key_Down);
    EXPECT_EQ(t.g->Cells(1, 1), "new");
    EXPECT_EQ(t.g->Row(), 2);
    // A refusal keeps the editor with the handler's text selected.
    t.refuse = true;
    // Refused and replaced at once: the grid must put "fixed" into the editor in place of the
    // typed "bad" and select its 5 characters. The edit control stays edEditBtn, so the user can
    // go on typing.
    t.replaceWith = "fixed";
    t.open(1, 1, "abc");
    eb->SelectAll();
    PickerGrid::type(eb, "bad");
    PickerGrid::click(eb, Qt::Key_Return);
    EXPECT_TRUE(eb->isVisible());
    EXPECT_EQ(eb->Text(), "fixed");
    EXPECT_EQ(eb->SelLength(), 5);
    EXPECT_EQ(t.g->EditControl(), edEditBtn);
}

TEST(ExGridDateEditors, UnitEditShowsARefusedValueSplitAsStored) {
    PickerGrid t;
    t.kind = edUnitEditBtn;
    TGridUnitEditBtn* ub = t.g->UnitEditBtn();
    // The text 5kg ends in g as well as in kg. The editor must find kg and show 5, and not take g
    // as the unit and leave 5k.
    ub->SetUnits({"kg", "g"});
    t.open(1, 1, "5kg");
    ASSERT_TRUE(ub->isVisible());
    EXPECT_EQ(ub->Text(), "5");
    EXPECT_EQ(ub->UnitID(), "kg");
    t.refuse = true;
    // The handler's value is one whole cell text. Though refused, it has to be split again for
    // display, so the 9 kg typed turn into 7 in the text and g as the unit.
    t.replaceWith = "7g";
    ub->SelectAll();
    PickerGrid::type(ub, "9");
    PickerGrid::click(ub, Qt::Key_Return);
    EXPECT_TRUE(ub->isVisible());
    EXPECT_EQ(ub->Text(), "7");
    EXPECT_EQ(ub->UnitID(), "g");
    // Accepted: value and unit go into the cell together.
    t.refuse = false;
    // A null string switches the replacement off again. The unit is still g from the refused
    // value, so typing 12 yields 12g and not 12kg.
    t.replaceWith = QString();
    ub->SelectAll();
    PickerGrid::type(ub, "12");
    PickerGrid::click(ub, Qt::Key_Return);
    EXPECT_FALSE(ub->isVisible());
    EXPECT_EQ(t.g->Cells(1, 1), "12g");
    // A value that ends in no listed unit stays whole; Enter never empties it.
    t.open(2, 1, "12xyz");
    EXPECT_EQ(ub->Text(), "12xyz");
    EXPECT_EQ(ub->UnitID(), "");
    PickerGrid::click(ub, Qt::Key_Return);
    EXPECT_EQ(t.g->Cells(2, 1), "12xyz");
}

TEST(ExGridEditorRoads, ASpinEditorThatMayStayEmptyEmptiesTheCellInsteadOfWritingZero) {
    for (bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "AllowEmptyValue" : "NoEmptyValue");
        PickerGrid t;
        t.kind = edSpinEdit;
        // Set before the edit opens. Both runs empty the text and press Enter; the flag alone
        // decides whether the cell becomes empty or gets 0.
        t.g->SpinEdit()->AllowEmptyValue = allow;
        t.open(1, 1, "5");
        TGridSpin* spin = t.g->SpinEdit();
        ASSERT_TRUE(spin->isVisible());
        spin->SetText("");
        PickerGrid::click(spin, Qt::Key_Return);
        EXPECT_FALSE(spin->isVisible());
        EXPECT_EQ(t.g->Cells(1, 1), allow ? "" : "0");
    }
}

TEST(ExGridEditorRoads, SpinEditorsReadFormattedNumbersAndDates) {
    PickerGrid t;
    testing_support::LocaleScope comma(u',', u'.');
    plat::setLocalNowSource([] { return QDateTime(QDate(2023, 7, 14), QTime(12, 0)); });
    TGridSpin* spin = t.g->SpinEdit();
    // Set on the grid, not on the spin editor; the check further down shows that opening the edit
    // hands it on to the editor.
    t.g->SetExcelStyleDecimalSeparator(true);
    // Raised well above the number tested, so the editor's upper limit cannot cut 1234.5 down.
    spin->MaxFloatValue = 1e6;
    t.kind = edFloatSpinEdit;
    // Reads the dot as grouping and the comma as the decimal separator, so 1.234,50 is 1234.5 and
    // not 1.234.
    t.open(1, 1, "1.234,50");
    EXPECT_DOUBLE_EQ(spin->FloatValue(), 1234.5);
    EXPECT_TRUE(spin->ExcelStyleDecimalSeparator);
    PickerGrid::click(spin, Qt::Key_Escape);
    t.kind = edDateSpinEdit;
    // A text that is no date opens at now, the same fallback as in the date picker, here the fixed
    // 14 July 2023.
    t.open(1, 2, "no date");
    EXPECT_EQ(ToQDateTime(spin->DateValue()).date(), QDate(2023, 7, 14));
    PickerGrid::click(spin, Qt::Key_Escape);
    plat::setLocalNowSource({});
}

TEST(ExGridEditorRoads, TheButtonEditorCoversTheCellAndOnePixelAround) {
    PickerGrid t;
    t.kind = edButton;
    t.open(1, 1, "Go");
    QWidget* b = t.g->EditCtrl();
    ASSERT_NE(b, nullptr);
    const QRect cell = t.g->CellRect(1, 1).toQRect();
    // The button reaches one pixel past the cell on each side, so it is two pixels wider and two
    // higher than the cell.
    EXPECT_EQ(b->geometry(), cell.adjusted(-1, -1, 1, 1));
}

TEST(ExGridEditorRoads, ColourTonesAndStylesReachTheDropDownEditorsMadeSoFar) {
    TExStringGrid g;
    // Both editors are made before the style is set, because the test is about what reaches
    // editors that already exist.
    TGridMemoDropDown* memo = g.MemoDropDown();
    TGridTrackbarDropDown* track = g.TrackbarDropDown();
    const TSkinStyle trackStyle = track->GetComponentStyle();
    g.SetComponentStyle(tsOffice2007Obsidian);
    EXPECT_EQ(memo->GetComponentStyle(), tsOffice2007Obsidian);
    // The track bar keeps its own look.
    EXPECT_EQ(track->GetComponentStyle(), trackStyle);
    // Guards the check above: if the track bar had this style from the start, an unchanged value
    // would not show that the grid left it alone.
    ASSERT_NE(trackStyle, tsOffice2007Obsidian);
    TColorTones tones;
    // Each tone gets a different number, so a mix-up shows. The background brush becomes the
    // button's normal colour, the hover brush its hot colour, and the background border the
    // editor's border.
    tones.Background.BrushColor = 0x123456;
    tones.Background.BorderColor = 0x202020;
    tones.Selected.BrushColor = 0x654321;
    tones.Hover.BrushColor = 0x0A0B0C;
    g.SetColorTones(tones);
    ASSERT_NE(memo->Button(), nullptr);
    EXPECT_EQ(memo->Button()->ButtonColor, 0x123456u);
    EXPECT_EQ(memo->Button()->ButtonColorHot, 0x0A0B0Cu);
    EXPECT_EQ(memo->BorderColor(), 0x202020u);
    // The tones reach every drop-down editor made so far, the track bar too.
    EXPECT_EQ(track->Button()->ButtonColor, 0x123456u);
}

TEST(ExGridDateEditors, EditButtonPasteTakesTheWholeTextWithoutLengthOrKindChecks) {
    PickerGrid t;
    t.kind = edNumericEditBtn;
    // The limit of 2 and the numeric kind would both stop "abc" if it were typed. Pasting skips
    // both: 1 and abc give 1abc, four characters with letters, and only the line break at the end
    // is left out.
    t.g->SetMaxEditLength(2);
    bool asked = false;
    // Stores the Allow that comes in, so the test sees two things at once: that the event was
    // raised and that pasting is allowed unless the handler says no.
    t.g->OnClipboardPaste = [&](QObject*, bool& Allow) { asked = Allow; };
    t.open(1, 1, "1");
    TGridEditBtn* eb = t.g->EditBtn();
    ASSERT_TRUE(eb->isVisible());
    QApplication::clipboard()->setText("abc\r\n");
    eb->Select(1, 1);
    eb->PasteFromClipboard();
    EXPECT_TRUE(asked);
    EXPECT_EQ(eb->Text(), "1abc");
    // The paste is in the cell already, although the editor is still open and no Enter was
    // pressed.
    EXPECT_EQ(t.g->Cells(1, 1), "1abc");
    // Refused by the event: nothing changes.
    t.g->OnClipboardPaste = [](QObject*, bool& Allow) { Allow = false; };
    eb->PasteFromClipboard();
    EXPECT_EQ(eb->Text(), "1abc");
}

TEST(ExGridDateEditors, TheCalendarTakesThePickersLookWhenItDropsDown) {
    PickerGrid t;
    t.kind = edDateEdit;
    plat::setLocalNowSource([] { return QDateTime(QDate(2023, 7, 14), QTime(12, 0)); });
    TGridDatePicker* dp = t.g->DatePicker();
    t.open(1, 1, "01/02/2024");
    dp->DropDown();
    plat::TCalendarPopup* c = dp->Calendar();
    ASSERT_NE(c, nullptr);
    // Today's line and ring by default, no week numbers.
    EXPECT_TRUE(c->ShowToday());
    EXPECT_TRUE(c->ShowTodayCircle());
    EXPECT_FALSE(c->WeekNumbers());
    // Kept to compare with the second drop, as the size depends on which parts the calendar shows.
    const QSize plain = c->size();
    EXPECT_FALSE(c->TodayRect().isEmpty());
    // QRect::bottom() is the last row inside the rectangle, so height - 1 is the lowest it may be
    // if today's line is to fit.
    EXPECT_LE(c->TodayRect().bottom(), plain.height() - 1);
    dp->CloseUp();
    // The look is changed while the calendar is closed and read at the next DropDown(). The
    // pointer c is used on across the drops, so the picker must keep the same popup.
    dp->SetWeeknumbers(true);
    dp->SetShowToday(false);
    dp->SetShowTodayCircle(false);
    dp->DropDown();
    EXPECT_TRUE(c->WeekNumbers());
    EXPECT_FALSE(c->ShowTodayCircle());
    EXPECT_TRUE(c->TodayRect().isEmpty());
    // One column more for the weeks, one line less without today's.
    EXPECT_GT(c->width(), plain.width());
    EXPECT_LT(c->height(), plain.height());
    // With week numbers there are eight columns, one for the weeks and seven for the days. A day
    // cell must therefore begin at least an eighth of the width from the left.
    EXPECT_GE(c->DayRect(QDate(2024, 2, 1)).left(), c->width() / 8);
    // Today's line picks today.
    dp->CloseUp();
    // Today's line has to be switched on again first, since its rectangle is empty without it and
    // there would be nothing to click.
    dp->SetShowToday(true);
    dp->DropDown();
    QTest::mouseClick(c, Qt::LeftButton, {}, c->TodayRect().center());
    QApplication::processEvents();
    EXPECT_EQ(dp->Date(), QDate(2023, 7, 14));
    plat::setLocalNowSource({});
}

TEST(ExGridDateEditors, TabWithGoTabsCommitsAndMovesToTheNextCell) {
    // Each text must come back unchanged after Tab, which commits it. The unit editor has no units
    // set here, so the 5 stays a plain 5.
    struct Case {
        const char* name;
        TEditorType kind;
        QString text;
    } cases[] = {{"Date", edDateEdit, "01/02/2024"}, {"EditButton", edEditBtn, "abc"}, {"Unit", edUnitEditBtn, "5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickerGrid t;
        plat::TGridOptions o = t.g->Options();
        o.include(plat::goTabs);
        t.g->SetOptions(o);
        t.kind = c.kind;
        t.open(1, 1, c.text);
        QWidget* ed = t.g->EditCtrl();
        ASSERT_NE(ed, nullptr);
        ASSERT_TRUE(ed->hasFocus());
        PickerGrid::click(ed, Qt::Key_Tab);
        EXPECT_EQ(QPoint(t.g->Col(), t.g->Row()), QPoint(2, 1));
        // An editor still showing is the next cell's.
        if (ed->isVisible()) EXPECT_EQ(ed->geometry().topLeft(), t.g->CellRect(2, 1).toQRect().topLeft());
        EXPECT_EQ(t.g->Cells(1, 1), c.text);
    }
}

TEST(ExGridDateEditors, EditButtonCursorWalkLeavesTheCellAtTheTextsEnds) {
    PickerGrid t;
    t.kind = edEditBtn;
    t.g->Navigation().SetCursorWalkEditor(true);
    t.open(1, 1, "ab");
    TGridEditBtn* eb = t.g->EditBtn();
    // Puts the caret behind the b, the end of the text. From there Right has nowhere to go inside
    // the editor and leads to the next cell.
    eb->Select(2, 2);
    QTest::keyPress(eb, Qt::Key_Right);
    QTest::keyRelease(eb, Qt::Key_Right);
    // Fires the editor's timer by hand instead of waiting for it, so the step that runs after the
    // key's release happens now.
    eb->KeyUpTimer().Fire();
    QApplication::processEvents();
    EXPECT_EQ(QPoint(t.g->Col(), t.g->Row()), QPoint(2, 1));
    EXPECT_EQ(t.g->Cells(1, 1), "ab");
    if (eb->isVisible()) EXPECT_EQ(eb->geometry().topLeft(), t.g->CellRect(2, 1).toQRect().topLeft());
}

TEST(ExGridDateEditors, DirectDateDropOpensTheCalendarWithTheEdit) {
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct);
        PickerGrid t;
        t.kind = edDateEdit;
        // With the setting on, the calendar must be down as soon as the edit opens, without a
        // click on the picker's button; both flags report it.
        t.g->MouseActions().SetDirectDateDrop(direct);
        t.open(1, 1, "01/02/2024");
        TGridDatePicker* dp = t.g->DatePicker();
        ASSERT_TRUE(dp->isVisible());
        EXPECT_EQ(dp->DroppedDown(), direct);
        EXPECT_EQ(dp->OldDropped(), direct);
        // Closes the calendar before the fixture goes, so no popup is left over for the next
        // round.
        dp->CloseUp();
    }
}

TEST(ExGridDateEditors, TheDatePickerIsFramedInTheWindowColour) {
    PickerGrid t;
    t.kind = edDateEdit;
    t.open(1, 1, "01/02/2024");
    TGridDatePicker* dp = t.g->DatePicker();
    ASSERT_TRUE(dp->isVisible());
    // A coloured field, so that only the frame shows the window colour at the edge.
    dp->SetColor(plat::clYellow);
    const QImage img = dp->grab().toImage();
    // The window colour is a system colour, so it is first resolved to a real RGB value that can
    // be compared with a pixel.
    const QColor window = plat::ToQColor(plat::ColorToRGB(plat::clWindow));
    const int w = img.width(), h = img.height();
    // Two points on each side, the outermost pixel and the one inside it, show a frame two pixels
    // thick. The point at x = 3 must already show the yellow field.
    for (QPoint p : {QPoint(0, h / 2), QPoint(1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, 1), QPoint(w - 1, h / 2),
                     QPoint(w - 2, h / 2), QPoint(w / 2, h - 1), QPoint(w / 2, h - 2)})
        EXPECT_EQ(img.pixelColor(p), window) << p.x() << "," << p.y();
    EXPECT_NE(img.pixelColor(QPoint(3, h / 2)), window);
}

TEST(ExGridDateEditors, EditButtonCompletesFromTheLookupItemsUnlessDeleting) {
    PickerGrid t;
    t.kind = edEditBtn;
    t.g->SetLookup(true);
    t.g->SetLookupItems({"Apple", "Banana"});
    t.open(1, 1, "");
    TGridEditBtn* eb = t.g->EditBtn();
    // The completion runs from the editor's timer after the key's release, so each key is followed
    // by firing that timer by hand.
    auto typeKey = [&](int k, const QString& text) {
        QTest::keyPress(eb, Qt::Key(k), Qt::NoModifier);
        QTest::keyRelease(eb, Qt::Key(k), Qt::NoModifier);
        eb->KeyUpTimer().Fire();
        QApplication::processEvents();
        (void)text;
    };
    eb->SelectAll();
    // The typed b matches Banana regardless of case. The editor adds the rest, keeps the b as
    // typed, and selects the 5 added letters, so the next key would replace them.
    typeKey(Qt::Key_B, "b");
    EXPECT_EQ(eb->Text(), "banana");
    EXPECT_EQ(eb->SelLength(), 5);
    // Backspace removes the selected "anana" and leaves b. Completing again at this point would
    // bring the same letters back, and the user could not delete them.
    typeKey(Qt::Key_Backspace, "");
    EXPECT_EQ(eb->Text(), "b");
    EXPECT_FALSE(eb->WorkMode);
}

// The date-and-time picker's time part is part of the editor: Esc, Enter and Tab typed there take
// the same roads as in the date part.
TEST(ExGridDateEditors, KeysTypedInTheDateTimePickersTimePartTakeTheEditorsRoads) {
    PickerGrid t;
    plat::TGridOptions o = t.g->Options();
    o.include(plat::goTabs);
    t.g->SetOptions(o);
    t.kind = edDateTimeEdit;
    TGridDateTimePicker* dtp = t.g->DateTimePicker();
    // Moves the focus into the time part and returns it, or null if it is missing or hidden. It is
    // called anew after each open(), since the focus has to be put there again for every edit.
    auto timePart = [&]() -> QWidget* {
        QWidget* tp = dtp->TimePicker();
        if (!tp || !tp->isVisible()) return nullptr;
        tp->setFocus();
        QApplication::processEvents();
        return tp;
    };
    const QDateTime later(QDate(2025, 6, 7), QTime(18, 30), Qt::UTC);

    t.open(1, 1, "05/03/2024 10:15");
    QWidget* tp = timePart();
    ASSERT_NE(tp, nullptr);
    // Changes the value after the edit began, so Esc has something to undo; in the next two blocks
    // the same value is what Enter and Tab must write.
    dtp->SetDateTime(FromQDateTime(later));
    PickerGrid::click(tp, Qt::Key_Escape);
    EXPECT_FALSE(dtp->isVisible());
    EXPECT_FALSE(t.g->EditMode());
    EXPECT_EQ(t.g->Cells(1, 1), "05/03/2024 10:15");
    EXPECT_EQ(QPoint(t.g->Col(), t.g->Row()), QPoint(1, 1));

    t.open(1, 1, "05/03/2024 10:15");
    tp = timePart();
    ASSERT_NE(tp, nullptr);
    dtp->SetDateTime(FromQDateTime(later));
    PickerGrid::click(tp, Qt::Key_Return);
    EXPECT_FALSE(t.g->EditMode());
    EXPECT_EQ(t.g->Cells(1, 1), "07/06/2025 18:30");

    // Row 2 this time, with goTabs on: Tab commits and goes to the cell on the right, (2, 2), as
    // it does from the date part.
    t.open(1, 2, "05/03/2024 10:15");
    tp = timePart();
    ASSERT_NE(tp, nullptr);
    dtp->SetDateTime(FromQDateTime(later));
    PickerGrid::click(tp, Qt::Key_Tab);
    EXPECT_EQ(QPoint(t.g->Col(), t.g->Row()), QPoint(2, 2));
    EXPECT_EQ(t.g->Cells(1, 2), "07/06/2025 18:30");
    // The Enter and the Tab above wrote their cells without raising OnCellValidate, so this kind
    // commits on a road of its own, unlike the date picker with its calendar open.
    EXPECT_EQ(t.validations, 0);
}

TEST(ExGridDateEditors, TheUnitButtonOffersTheUnitsAndTheChoiceGoesIntoTheCell) {
    PickerGrid t;
    t.kind = edUnitEditBtn;
    TGridUnitEditBtn* ub = t.g->UnitEditBtn();
    ub->SetUnits({"kg", "g", "t"});
    QStringList changes;
    t.g->OnUnitChanged = [&](QObject*, int, int, const QString& U) { changes << U; };
    QString asked;
    t.g->OnEllipsClick = [&](QObject*, int, int, QString& S) { asked = S; };
    t.open(1, 1, "5kg");
    ASSERT_TRUE(ub->isVisible());
    QStringList offered;
    // The menu runs its own event loop inside the click, so mouseClick() does not return until the
    // menu closes. The timer must be set before the click; its handler then runs in the menu's
    // loop and chooses the second entry, g. If no menu came up, offered stays empty and the check
    // below fails.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) offered << a->text();
        menu->setActiveAction(menu->actions().value(1));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QWidget* button = ub->Button()->Button();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QApplication::processEvents();
    // The event sees the value without its unit; the menu offers the units in their order.
    EXPECT_EQ(asked, "5");
    EXPECT_EQ(offered, QStringList({"kg", "g", "t"}));
    EXPECT_EQ(ub->UnitID(), "g");
    EXPECT_EQ(changes, QStringList{"g"});
    EXPECT_TRUE(t.g->EditMode());
    // The choice changes only the editor at first. Enter puts value and unit together, so 5kg
    // becomes 5g.
    PickerGrid::click(ub, Qt::Key_Return);
    EXPECT_EQ(t.g->Cells(1, 1), "5g");
}

TEST(ExGridDateEditors, ADoubleClickInTheEditButtonEditorReportsTheCell) {
    PickerGrid t;
    t.kind = edEditBtn;
    std::vector<QPoint> clicks;
    // This event passes the row before the column, the other way round from the grid's other cell
    // events used here. The handler swaps them into a point, and the cell (2, 3) has two different
    // numbers so that a mix-up would show.
    t.g->OnDblClickCell = [&](QObject* Sender, int ARow, int ACol) {
        EXPECT_EQ(Sender, t.g);
        clicks.push_back({ACol, ARow});
    };
    t.open(2, 3, "abc");
    TGridEditBtn* eb = t.g->EditBtn();
    ASSERT_TRUE(eb->isVisible());
    QTest::mouseDClick(eb, Qt::LeftButton, {}, QPoint(5, eb->height() / 2));
    QApplication::processEvents();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], QPoint(2, 3));
    EXPECT_TRUE(t.g->EditMode());
}

TEST(ExGridEditorRoads, ColourTonesReachTheButtonsOfTheInPlaceEditorsMadeBeforeAndAfter) {
    TExStringGrid g;
    TGridEditBtn* eb = g.EditBtn();
    TGridSpin* spin = g.SpinEdit();
    TColorTones tones;
    tones.Background.BrushColor = 0x123456;
    tones.Background.BorderColor = 0x202020;
    tones.Selected.BrushColor = 0x654321;
    tones.Hover.BrushColor = 0x0A0B0C;
    // Before any tones are set the button has no colour of its own, so the values checked later
    // can only come from SetColorTones().
    EXPECT_EQ(eb->Button()->ButtonColor, plat::clNone);
    g.SetColorTones(tones);
    // Made after the tones: takes them when made.
    TGridUnitEditBtn* ub = g.UnitEditBtn();
    TGridDatePicker* dp = g.DatePicker();
    for (ctl::TSgEditButton* b : {eb->Button(), ub->Button()}) {
        EXPECT_EQ(b->ButtonColor, 0x123456u);
        EXPECT_EQ(b->ButtonColorHot, 0x0A0B0Cu);
        EXPECT_EQ(b->ButtonColorDown, 0x654321u);
        EXPECT_EQ(b->ButtonBorderColor, 0x202020u);
    }
    EXPECT_EQ(spin->Button()->ButtonColor, 0x123456u);
    EXPECT_EQ(spin->Button()->ButtonColorDown, 0x654321u);
    EXPECT_EQ(dp->ButtonColorHot, 0x0A0B0Cu);
    // The picker's border takes the background's brush colour, not its border colour 0x202020 as
    // the edit buttons do.
    EXPECT_EQ(dp->BorderColor(), 0x123456u);
    EXPECT_TRUE(dp->MetroStyle());
    // A grid without tones leaves a new editor's button to the theme.
    TExStringGrid plain;
    EXPECT_EQ(plain.UnitEditBtn()->Button()->ButtonColor, plat::clNone);
}

// Each edit starts the picker anew: its first field is the one a typed digit goes to, wherever the
// edit before left it.
TEST(ExGridDateEditors, EachDateEditStartsOnTheFirstField) {
    PickerGrid t;
    t.kind = edDateEdit;
    TGridDatePicker* dp = t.g->DatePicker();
    dp->SetFormat("dd/MM/yyyy");
    t.open(1, 1, "01/02/2024");
    ASSERT_TRUE(dp->isVisible());
    // Leaves the picker on the year. The grid keeps one picker for its edits, so without a reset
    // the next edit would open with the year as the current field.
    dp->SelectField(2);
    ASSERT_EQ(dp->FieldIndex(), 2);
    PickerGrid::click(dp, Qt::Key_Escape);
    t.open(1, 2, "03/04/2025");
    ASSERT_TRUE(dp->isVisible());
    EXPECT_EQ(dp->FieldIndex(), 0);
}

TEST(ExGridDateEditors, TheButtonEditorsShowTheirDotsButtonInsideTheCellsLines) {
    TExStringGrid g;
    // The two editors have different types; the casts to their common base let one loop check
    // both.
    for (ctl::TSgEditBtn* e : {static_cast<ctl::TSgEditBtn*>(g.EditBtn()), static_cast<ctl::TSgEditBtn*>(g.UnitEditBtn())}) {
        EXPECT_EQ(e->ButtonCaption(), "...");
        EXPECT_EQ(e->BorderStyle(), plat::bsNone);
    }
}

// Digits typed faster than the picker reads them: each lands in the field it was typed for.
TEST(ExGridDateEditors, DigitsTypedAheadOfThePickerLandInTheirFields) {
    PickerGrid t;
    t.kind = edDateEdit;
    TGridDatePicker* dp = t.g->DatePicker();
    dp->SetFormat("dd/MM/yyyy");
    t.open(1, 1, "01/02/2024");
    ASSERT_TRUE(dp->isVisible());
    dp->SelectField(0);
    // All eight events are queued before the picker sees the first, so a Right key posted after
    // the 7 would stand behind the 1 and the 2. The picker has to move on before it reads them: 17
    // goes to the day, 12 to the month. Qt owns and frees the posted events.
    for (char c : {'1', '7', '1', '2'}) {
        const QString s(QChar::fromLatin1(c));
        QCoreApplication::postEvent(dp, new QKeyEvent(QEvent::KeyPress, Qt::Key_0 + (c - '0'), Qt::NoModifier, s));
        QCoreApplication::postEvent(dp, new QKeyEvent(QEvent::KeyRelease, Qt::Key_0 + (c - '0'), Qt::NoModifier, s));
    }
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(dp->Date(), QDate(2024, 12, 17));
    PickerGrid::click(dp, Qt::Key_Return);
    EXPECT_EQ(t.g->Cells(1, 1), "17/12/2024");
}

// Esc in the date and date-and-time editors puts back the cell's text untouched, also a text the
// picker cannot hold as it stands: one the locale cannot read, a two-digit year, a year before the
// picker's first.
TEST(ExGridDateEditors, EscapeLeavesEveryCellTextAsItWas) {
    const QString texts[] = {"not a date", "5/6/24", "01/01/1500", "01/02/2024", ""};
    for (TEditorType kind : {edDateEdit, edDateTimeEdit, edTimeEdit}) {
        for (const QString& text : texts) {
            SCOPED_TRACE(QStringLiteral("%1 '%2'").arg(int(kind)).arg(text).toStdString());
            PickerGrid t;
            t.kind = kind;
            // The date and time kinds share one picker, and only the date-and-time kind has its
            // own, so the widget to watch depends on the kind.
            QWidget* picker = kind == edDateTimeEdit ? static_cast<QWidget*>(t.g->DateTimePicker())
                                                     : static_cast<QWidget*>(t.g->DatePicker());
            int changes = 0;
            // Set before open(), so the count covers the whole edit from storing the text to Esc.
            // A cell rewritten with an equal text would leave the contents right but still be
            // counted.
            t.g->OnCellsChanged = [&](QObject*, const plat::TGridRect&) { ++changes; };
            t.open(1, 1, text);
            ASSERT_TRUE(picker->isVisible());
            // Moves the picker's value first, so Esc is tested on an edit with a change in it.
            PickerGrid::click(picker, Qt::Key_Up);
            PickerGrid::click(picker, Qt::Key_Escape);
            EXPECT_FALSE(picker->isVisible());
            EXPECT_FALSE(t.g->EditMode());
            EXPECT_EQ(t.g->Cells(1, 1), text);
            EXPECT_EQ(t.validations, 0);
            EXPECT_EQ(changes, 0);
        }
    }
}

TEST(ExGridDateEditors, ACharacterThatIsNoDigitLeavesTheDateAndReachesTheGridsKeyPress) {
    PickerGrid t;
    t.kind = edDateEdit;
    t.g->DatePicker()->SetFormat("dd/MM/yyyy");
    t.open(1, 1, "01/02/2024");
    TGridDatePicker* dp = t.g->DatePicker();
    ASSERT_TRUE(dp->isVisible());
    QString heard;
    t.g->OnKeyPress = [&](QObject* s, QChar& c) {
        EXPECT_EQ(s, t.g);
        heard += c;
    };
    // Typed to the focused widget, as a user's keys are. Both characters must come through the
    // grid's own event with the grid as sender, and the slash must not move or end anything
    // although it is the date's separator.
    PickerGrid::type(QApplication::focusWidget(), "x/");
    EXPECT_EQ(heard, "x/");
    EXPECT_EQ(dp->Date(), QDate(2024, 2, 1));
    EXPECT_TRUE(dp->isVisible());
}

// The program scrolls the grid, or ends the edit, while the unit editor's menu is open (a timer's
// handler run in the menu's loop): the editor is put away, and its menu goes with it, choosing
// nothing. Left open on the put-away editor, the menu took no key any more.
TEST(ExGridDateEditors, TheUnitMenuClosesWithItsEditorPutAway) {
    // The two ways an edit can end under the open menu: scrolling three rows down takes the edited
    // cell out of view, and HideInplaceEdit() ends the edit directly.
    const struct Road {
        const char* name;
        std::function<void(TExStringGrid&)> putAway;
    } roads[] = {
        {"Scroll", [](TExStringGrid& g) { g.SetTopRow(g.TopRow() + 3); }},
        {"HideInplaceEdit", [](TExStringGrid& g) { EXPECT_TRUE(g.HideInplaceEdit()); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        PickerGrid t;
        t.kind = edUnitEditBtn;
        // The fixture's 5 rows would leave too little to scroll; 40 give SetTopRow() room to move
        // the cell away.
        t.g->SetRowCount(40);
        TGridUnitEditBtn* ub = t.g->UnitEditBtn();
        ub->SetUnits({"kg", "g", "t"});
        QStringList changes;
        t.g->OnUnitChanged = [&](QObject*, int, int, const QString& U) { changes << U; };
        t.open(1, 1, "5kg");
        ASSERT_TRUE(ub->isVisible());
        bool openAfter = false;
        // Runs inside the menu's own loop. If no menu is open it does nothing, as there is then no
        // menu to test.
        QTimer::singleShot(0, [&] {
            if (!QApplication::activePopupWidget()) return;
            road.putAway(*t.g);
            // Looks one round of the event loop later, so a menu that closes by a posted event has
            // had its turn. The result is kept in openAfter because the checks come after the
            // click has returned.
            QTimer::singleShot(0, [&] {
                QWidget* menu = QApplication::activePopupWidget();
                openAfter = menu != nullptr;
                // A menu left open is closed here, so the case cannot wait forever.
                if (menu) menu->close();
            });
        });
        QWidget* button = ub->Button()->Button();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QApplication::processEvents();
        EXPECT_FALSE(openAfter) << "the menu stayed open on the put-away editor";
        EXPECT_FALSE(ub->isVisible());
        // The unit and the list of changes show that the menu was closed without a choice and did
        // not take its current entry.
        EXPECT_EQ(ub->UnitID(), "kg");
        EXPECT_TRUE(changes.isEmpty());
    }
}

namespace {

// The mouse's press and release at the middle of `w`, queued on its window as the window system
// hands them over (a handler may free the window between them: what is left of the click goes
// with it).
void queueClick(QWidget* w) {
    // The events go to the native window, and Qt finds the widget under the point itself. Focus
    // changes and deletions then happen as with a real click, which sending straight to the widget
    // would skip.
    QWindow* window = w->window()->windowHandle();
    const QPointF at = w->mapTo(w->window(), w->rect().center());
    const QPointF global = w->mapToGlobal(w->rect().center());
    // The last mouse button argument is the state after the event: the left button is down after
    // the press, and none is after the release.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(window, new QMouseEvent(t, at, at, global, Qt::LeftButton,
                                                            t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                            Qt::NoModifier));
}

// The click, and then a character key queued the same way: the key goes to whatever has the focus
// once it comes, as a key typed right after the click does.
void queueClickAndKey(QWidget* w, QChar c) {
    queueClick(w);
    // Works for digits and the letters A to Z only: x becomes Key_A + 23, which is Key_X. The
    // event's text keeps the character as given, so a small x is typed as a small x.
    const int key = c.isDigit() ? Qt::Key_0 + (c.unicode() - '0') : Qt::Key_A + (c.toUpper().unicode() - 'A');
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(w->window()->windowHandle(), new QKeyEvent(t, key, Qt::NoModifier, QString(c)));
}

}  // namespace

// A window of its own, freed by the test's handler, with a grid whose cells of column 1 open the
// editor kind set and a button beside it.
struct LeftEditorWindow {
    testing_support::LocaleScope locale;
    // On the heap and held by QPointer, because a handler may delete the window or the grid during
    // a test; the pointers then become null by themselves. The window is declared first, as the
    // grid and the button need it for their parent.
    QPointer<QWidget> window = new QWidget;
    QPointer<TExStringGrid> g = new TExStringGrid(window);
    QPointer<QPushButton> ok = new QPushButton("OK", window);
    TEditorType kind;

    explicit LeftEditorWindow(TEditorType Kind) : kind(Kind) {
        window->resize(520, 260);
        g->setGeometry(0, 0, 480, 200);
        ok->setGeometry(0, 220, 80, 30);
        // Makes sure that a click gives the button the focus, which not every platform's style
        // does for push buttons.
        ok->setFocusPolicy(Qt::StrongFocus);
        g->SetColCount(3);
        g->SetRowCount(3);
        g->SetFixedCols(1);
        g->SetFixedRows(1);
        g->SetDefaultColWidth(110);
        plat::TGridOptions o = g->Options();
        o.include(plat::goEditing);
        g->SetOptions(o);
        g->OnGetEditorType = [this](QObject*, int ACol, int, TEditorType& E) {
            if (ACol == 1) E = kind;
        };
        window->show();
        window->activateWindow();
        EXPECT_TRUE(testing_support::waitForWindowActive(window));
    }
    // Frees whatever the handler left. If the window is gone already, the pointer is null and the
    // delete does nothing; the grid and the button go with their parent.
    ~LeftEditorWindow() { delete window; }
    // The same steps as PickerGrid::open, with a fixed cell and the text 5, so one call serves the
    // editor kinds under test.
    void open() {
        g->SetCells(1, 1, "5");
        g->FocusCell(1, 1);
        g->setFocus();
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QApplication::processEvents();
    }
};

// The focus leaving an editor for a control outside the grid ends the edit once Qt's focus change
// is over: an edit-end handler that frees the grid, or the window with the control clicked, leaves
// Qt nothing freed to go on with, whether the click or the program moved the focus.
TEST(ExGridLeftEditors, AnEditEndHandlerThatFreesTheGridOrItsWindowAsTheFocusGoesToAButton) {
    struct Case {
        TEditorType kind;
        const char* name;
    };
    // Nine kinds, each with the grid or the window freed and with a click or a plain setFocus(),
    // make 36 runs, each on a new window.
    const Case kinds[] = {{edDateEdit, "date picker"},       {edTimeEdit, "time picker"},
                          {edDateTimeEdit, "date-and-time"}, {edSpinEdit, "spin"},
                          {edComboList, "combo list"},       {edEditBtn, "edit button"},
                          {edUnitEditBtn, "unit button"},    {edColorPickerDropDown, "colour picker"},
                          {edCalculatorDropDown, "calculator"}};
    for (const Case& c : kinds)
        for (bool window : {false, true})
            for (bool click : {true, false}) {
                SCOPED_TRACE(testing::Message() << c.name << (window ? ", the window freed" : ", the grid freed")
                                                << (click ? ", a click" : ", the program's setFocus"));
                LeftEditorWindow t(c.kind);
                t.open();
                QWidget* ed = t.g->EditCtrl();
                ASSERT_NE(ed, nullptr);
                // Some editors hold the focus themselves, others in a child widget, so both count
                // as the editor having it.
                ASSERT_TRUE(ed->isAncestorOf(QApplication::focusWidget()) || ed->hasFocus());
                int done = 0;
                // Frees the grid from inside the grid's own event. The count is raised first,
                // since the handler belongs to the grid and nothing it captured should be used
                // once the delete is done.
                t.g->OnEditingDone = [&](QObject*) {
                    ++done;
                    if (window)
                        delete t.window;
                    else
                        delete t.g;
                };
                if (click)
                    queueClick(t.ok);
                else
                    t.ok->setFocus(Qt::MouseFocusReason);
                QApplication::processEvents();
                // Exactly one end is told, although freeing the grid also takes the editor away.
                // The grid is gone in both variants, as it is a child of the window; the button
                // goes only with the window, and otherwise keeps the focus it was given.
                EXPECT_EQ(done, 1);
                EXPECT_TRUE(t.g.isNull());
                EXPECT_EQ(t.ok.isNull(), window);
                if (!window) EXPECT_TRUE(t.ok->hasFocus());
            }
}

// What was typed in a picker goes into the record of the edited cell, also when a handler of the
// other control's focus changes the rows or columns before the edit's end comes: the cell now
// stands elsewhere (another record at its old place), or went, and then the value goes nowhere.
TEST(ExGridLeftEditors, ThePickersValueFollowsItsCellThroughChangesBeforeTheEnd) {
    struct Case {
        const char* name;
        std::function<void(TExStringGrid&)> change;
        QPoint typedAt;  // (-1, -1): nowhere
        // Column 1 of rows 1 to 4 afterwards, the typed cell's included.
        QStringList column1;
    };
    const QString typed = "17/01/2020";
    // Column 3 holds d, c, b, a for rows 1 to 4, so sorting it ascending turns the rows round and
    // the typed cell lands in row 4. The inserted column pushes the cell from column 1 to 2.
    // Removing row 1 moves the others up and leaves three, and the missing fourth is listed as an
    // empty string.
    const Case cases[] = {
        {"a sort that takes the row last", [](TExStringGrid& g) { g.Sort(3, sdAscending); }, {1, 4},
         {"04/01/2020", "03/01/2020", "02/01/2020", typed}},
        {"a column put in before the cell's", [](TExStringGrid& g) { g.InsertCols(1, 1); }, {2, 1},
         {"", "", "", ""}},
        {"the row taken away", [](TExStringGrid& g) { g.RemoveRows(1, 1); }, {-1, -1},
         {"02/01/2020", "03/01/2020", "04/01/2020", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickerGrid t;
        t.kind = edDateEdit;
        auto* ok = t.host.findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        ok->setFocusPolicy(Qt::StrongFocus);
        TGridDatePicker* dp = t.g->DatePicker();
        dp->SetFormat("dd/MM/yyyy");
        // Column 3 orders the rows backwards: the first row goes last.
        for (int r = 1; r <= 4; ++r) {
            t.g->SetCells(3, r, QString(QChar('e' - r)));
            t.g->SetCells(1, r, QStringLiteral("0%1/01/2020").arg(r));
        }
        t.open(1, 1, "01/01/2020");
        ASSERT_TRUE(dp->hasFocus());
        dp->SelectField(0);
        // The 17 stands only in the picker so far; the cell still holds 01/01/2020 when the rows
        // or columns change.
        PickerGrid::type(dp, "17");
        ASSERT_EQ(dp->Date(), QDate(2020, 1, 17));
        // Changes the grid when the button gets the focus, which is after the picker lost it and
        // before the edit's end is told. It returns false, so the button still handles its own
        // event.
        struct ChangeOnFocus : QObject {
            TExStringGrid* g;
            const std::function<void(TExStringGrid&)>& change;
            int changes = 0;
            ChangeOnFocus(TExStringGrid* G, const std::function<void(TExStringGrid&)>& C) : g(G), change(C) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::FocusIn) {
                    ++changes;
                    change(*g);
                }
                return false;
            }
        } changer(t.g, c.change);
        ok->installEventFilter(&changer);
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        QApplication::processEvents();
        ok->removeEventFilter(&changer);
        // The change must have run exactly once: a second insert or removal would no longer fit
        // the expected columns.
        ASSERT_EQ(changer.changes, 1);
        EXPECT_FALSE(t.g->EditMode());
        EXPECT_FALSE(dp->isVisible());
        QStringList column1;
        // Rows past the grid's end are read as empty strings, so the list has four entries in each
        // case, also after a row was removed.
        for (int r = 1; r <= 4; ++r) column1 << (r < t.g->RowCount() ? t.g->Cells(1, r) : QString());
        EXPECT_EQ(column1, c.column1);
        if (c.typedAt.x() >= 0) EXPECT_EQ(t.g->Cells(c.typedAt.x(), c.typedAt.y()), typed);
        // Goes over every cell, fixed ones included, so a value written to the cell's old place is
        // found. For the removed row typedAt is (-1, -1), which matches no cell, and the typed
        // date must be nowhere.
        for (int col = 0; col < t.g->ColCount(); ++col)
            for (int r = 0; r < t.g->RowCount(); ++r)
                if (QPoint(col, r) != c.typedAt) EXPECT_NE(t.g->Cells(col, r), typed) << col << "," << r;
    }
}

// A key typed right after the click that took the focus from an editor to another control goes
// to that control: the edit's end, told between them, neither loses it nor takes the focus back.
TEST(ExGridLeftEditors, AKeyTypedRightAfterTheClickReachesTheControlClicked) {
    for (TEditorType kind : {edDateEdit, edSpinEdit, edEditBtn}) {
        SCOPED_TRACE(int(kind));
        PickerGrid t;
        t.kind = kind;
        auto* other = new QLineEdit(&t.host);
        other->setGeometry(100, 220, 120, 30);
        // Needed because the host is visible already: Qt does not show a child added later by
        // itself.
        other->show();
        int ends = 0;
        t.g->OnEditingDone = [&](QObject*) { ++ends; };
        t.open(1, 1, "5");
        ASSERT_NE(t.g->EditCtrl(), nullptr);
        // Click and key are both queued before any event is run, so the edit's end falls between
        // or after them just as with a quick user. The x must arrive in the line edit and not in
        // the closing editor or the grid.
        queueClickAndKey(other, 'x');
        QApplication::processEvents();
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(other->hasFocus());
        EXPECT_EQ(other->text(), "x");
        EXPECT_FALSE(t.g->EditMode());
    }
}
