// The date and time pickers of the editors: the date-and-time picker's value properties, its
// embedded time picker (created, freed, placed, enabled by the check box), AutoTab through the
// "DTPShiftFocus" message, the label, and what the looks paint.
#include "controls/ExDateTimePicker.h"
#include "controls/SgDateTimePicker.h"
#include "controls/sgspin.h"
#include "platform/Themes.h"
#include "platform/Timer.h"
#include "platform/WindowMessages.h"
#include "tests/support/EventWait.h"
#include "tests/support/LocaleScope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace ctl;
using namespace plat;

namespace {

// Drives the date and time pickers through property calls and through key, mouse and wheel events,
// then checks values, focus, geometry, painted pixels and the order in which handlers are told.
// Expected values come from dt, shot turns a widget into an image whose pixels can be compared,
// and deliverPosted lets queued messages arrive before the next check. Most tests open a
// LocaleScope first, so that formats and separators do not depend on the machine. Theme and timer
// mode are switched by calls that belong to no single widget, so a test that changes them has to
// put them back itself.
TDateTime dt(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// The image is filled with white first so that two shots start from the same pixels. The default
// flags paint child widgets too; a caller that wants the picker without its embedded time picker
// leaves DrawChildren out.
QImage shot(QWidget& w, QWidget::RenderFlags flags = QWidget::DrawWindowBackground | QWidget::DrawChildren) {
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    w.render(&img, QPoint(), QRegion(), flags);
    return img;
}

// Sends what is queued without running the event loop, so a field or focus change that AutoTab has
// posted takes effect here, while ordinary timers do not tick in between.
void deliverPosted() {
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
}

}  // namespace

TEST(ExDateTimePicker, ValuesKeepTheTimeOfDayAndDropMilliseconds) {
    testing_support::LocaleScope scope;
    TExDateTimePicker p;
    EXPECT_EQ(p.Kind(), dkDateTime);
    EXPECT_EQ(p.Version(), u"1.2.0.0");
    p.SetVersion(QStringLiteral("9.9"));
    // The version is a constant of the class: the setter accepts "9.9" and the getter still gives
    // 1.2.0.0.
    EXPECT_EQ(p.Version(), u"1.2.0.0");
    EXPECT_EQ(TSgDateTimePicker().Version(), u"1.0.0.0");

    p.SetDateTime(dt(2024, 3, 9, 14, 25, 36, 789));
    EXPECT_DOUBLE_EQ(p.DateTime(), dt(2024, 3, 9, 14, 25, 36));
    EXPECT_DOUBLE_EQ(p.Date(), EncodeDate(2024, 3, 9));
    EXPECT_DOUBLE_EQ(p.Time(), EncodeTime(14, 25, 36, 0));
    // The 01:02:03 in the argument is discarded: just its day is taken, and 14:25:36 from the
    // value before stays.
    p.SetDate(dt(2025, 12, 31, 1, 2, 3));
    EXPECT_DOUBLE_EQ(p.DateTime(), dt(2025, 12, 31, 14, 25, 36)) << "a new day keeps the time of day";
    p.SetTime(EncodeTime(7, 8, 9, 0));
    EXPECT_DOUBLE_EQ(p.DateTime(), dt(2025, 12, 31, 7, 8, 9));
    ASSERT_NE(p.TimePicker(), nullptr);
    // The qualified call reaches the base class's accessor, which works in Qt's types, so this
    // checks what the inner widget itself holds and not a value the outer picker keeps.
    EXPECT_EQ(p.TimePicker()->TDateTimePicker::Time(), QTime(7, 8, 9));
}

TEST(ExDateTimePicker, KindCreatesAndFreesTheTimePicker) {
    QWidget top;
    auto* p = new TExDateTimePicker(&top);
    p->setGeometry(10, 10, 220, 24);
    top.show();
    // A QPointer turns null when its widget is destroyed. No events run between SetKind and the
    // check below, so a time picker freed through deleteLater would still be there and fail it.
    QPointer<TCustomDateTimePicker> first = p->TimePicker();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->TDateTimePicker::Kind(), dtkTime);
    p->SetKind(dkDate);
    EXPECT_TRUE(first.isNull()) << "freed";
    EXPECT_EQ(p->TimePicker(), nullptr);
    EXPECT_EQ(p->TDateTimePicker::Kind(), dtkDate);
    p->SetKind(dkDateTime);
    ASSERT_NE(p->TimePicker(), nullptr);
    // Qt leaves a child hidden when it is created under a parent already on screen, so the new
    // time picker has to be shown explicitly.
    EXPECT_TRUE(p->TimePicker()->isVisible());
    p->SetKind(dkTime);
    EXPECT_EQ(p->TimePicker(), nullptr);
    EXPECT_EQ(p->TDateTimePicker::Kind(), dtkTime);
}

TEST(ExDateTimePicker, TheTimePickerSitsWhereItsRowSays) {
    struct Case {
        const char* name;
        // In the rows below the slots mean, in order: Vista or later, common controls 6, theme
        // functions present, theme active, metro look, and last the bevel width.
        TTimePickerPlacement layer;
        QRect place;  // for a picker of 200 x 24 and a time picker 60 wide
    };
    // The left edge is the picker's width less the time picker's width less an inset for the
    // button. The themed row gives 200 - 60 - 34 = 106; a bevel of 4 moves it to 102 and cuts the
    // height from 22 to 18. In the last row the same bevel changes nothing, because the first flag
    // is off: the inset is 21 and the full height of 24 is used.
    const Case cases[] = {
        {"themed, metro", {true, true, true, true, true, 0}, {200 - 60 - 21, 1, 60, 22}},
        {"themed", {true, true, true, true, false, 0}, {200 - 60 - 34, 1, 60, 22}},
        {"themed with a bevel", {true, true, true, true, false, 4}, {200 - 60 - 38, 1, 60, 18}},
        {"theme not active", {true, true, true, false, false, 0}, {200 - 60 - 21, 2, 60, 20}},
        {"no common controls 6", {true, false, true, true, false, 0}, {200 - 60 - 23, -2, 60, 24}},
        {"no theme function", {true, true, false, true, false, 0}, {200 - 60 - 23, -2, 60, 24}},
        {"before Vista", {false, true, true, true, true, 4}, {200 - 60 - 21, -2, 60, 24}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlaceTimePicker(200, 24, 60, c.layer), c.place) << c.name;

    testing_support::LocaleScope scope;
    QWidget top;
    auto* p = new TExDateTimePicker(&top);
    p->setGeometry(10, 10, 200, 24);
    top.show();
    TCustomDateTimePicker* tp = p->TimePicker();
    // The time picker is as wide as its text plus 31 pixels. The text is measured here with the
    // picker's own font because the fonts of test machines differ.
    const int w = QFontMetrics(p->font()).horizontalAdvance(tp->text()) + 31;
    ASSERT_TRUE(IsThemeActive());
    EXPECT_EQ(tp->geometry(), QRect(200 - w - 34, 1, w, 22));
    p->SetMetroStyle(true);
    p->resize(260, 24);
    EXPECT_EQ(tp->geometry(), QRect(260 - w - 21, 1, w, 22));
    // The metro look is still on, yet the inactive theme decides the vertical place: top 2 and
    // height 30 - 4 = 26. The resize makes the picker lay its time part out again under the new
    // theme state.
    SetThemeActive(false);
    p->resize(250, 30);
    EXPECT_EQ(tp->geometry(), QRect(250 - w - 21, 2, w, 26));
    // Later tests in the same process read this state too. The checks since it was switched off
    // are EXPECTs, which do not leave the test, so this line is reached even when one of them
    // fails.
    SetThemeActive(true);
}

TEST(ExDateTimePicker, AutoTabMovesOnAfterAFieldIsTyped) {
    testing_support::LocaleScope scope;
    QWidget top;
    auto* p = new TExDateTimePicker(&top);
    p->setGeometry(10, 10, 240, 24);
    top.show();
    // Qt reports keyboard focus just for widgets in the active window, so the hasFocus checks
    // below would fail if the window were not waited for.
    top.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&top));
    p->SetFormat(QStringLiteral("dd/MM/yyyy"));
    p->SetAutoTab(true);
    p->SetDateTime(dt(2024, 1, 20, 10, 0, 0));
    p->setFocus();
    p->SelectField(0);

    auto type = [&](std::initializer_list<Qt::Key> keys) {
        // Posted messages are delivered after every key, so a move to the next field is complete
        // before the next digit is typed. The keys go to the picker itself, whichever widget has
        // the focus.
        for (Qt::Key k : keys) {
            QTest::keyClick(p, k);
            deliverPosted();
        }
    };
    type({Qt::Key_2, Qt::Key_0});
    EXPECT_EQ(p->FieldIndex(), 0) << "20 again: the value did not change";
    type({Qt::Key_1});
    EXPECT_EQ(p->FieldIndex(), 0) << "half a day";
    // In manual mode the timer waits for Fire, so the test can catch it armed with its interval of
    // 20. Left to itself it could tick, or not, before the checks.
    TTimer::SetManual(true);
    type({Qt::Key_5});
    EXPECT_EQ(p->FieldIndex(), 1);
    EXPECT_EQ(p->Fpt(), QPoint(28, 5)) << "the day changed last";
    EXPECT_TRUE(p->FocusTimer().Running());
    EXPECT_EQ(p->FocusTimer().Interval(), 20);
    p->FocusTimer().Fire();
    EXPECT_FALSE(p->FocusTimer().Running()) << "its first tick disarms it";
    TTimer::SetManual(false);
    type({Qt::Key_0, Qt::Key_3});
    EXPECT_EQ(p->FieldIndex(), 2);
    // Three digits leave the year unfinished, so the focus must stay. The 6 completes 2026, which
    // differs from 2024, and with no date field left the move goes on into the time picker.
    type({Qt::Key_2, Qt::Key_0, Qt::Key_2});
    EXPECT_TRUE(p->hasFocus());
    type({Qt::Key_6});
    EXPECT_DOUBLE_EQ(p->Date(), EncodeDate(2026, 3, 15));
    ASSERT_NE(p->TimePicker(), nullptr);
    EXPECT_TRUE(p->TimePicker()->hasFocus()) << "the completed year moves into the time";
    EXPECT_TRUE(p->TimePicker()->AutoTab());

    // the time picker moves on by itself as well
    TCustomDateTimePicker* tp = p->TimePicker();
    // Hour 10 becomes 17 in two keys, and the move to the minutes follows the second. The outer
    // picker's value must take the new hour along with the day typed before.
    tp->SelectField(0);
    QTest::keyClick(tp, Qt::Key_1);
    deliverPosted();
    QTest::keyClick(tp, Qt::Key_7);
    deliverPosted();
    EXPECT_EQ(tp->FieldIndex(), 1);
    EXPECT_DOUBLE_EQ(p->DateTime(), dt(2026, 3, 15, 17, 0, 0));

    // the message is the one registered by name: asking again gives the same type
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("DTPShiftFocus")), DTPShiftFocusMessage());
    EXPECT_NE(RegisterWindowMessage(QStringLiteral("DTPShiftFocus2")), DTPShiftFocusMessage());
}

TEST(ExDateTimePicker, WithoutAFormatTheYearLeadsIntoTheTime) {
    // The arguments are the decimal, thousand, date and time separators and the short date format.
    // The year comes first on screen here, so field 0 is the year and two more date fields stand
    // after it.
    testing_support::LocaleScope scope(u'.', u',', u'/', u':', QStringLiteral("yyyy/MM/dd"));
    QWidget top;
    auto* p = new TExDateTimePicker(&top);
    p->setGeometry(10, 10, 240, 24);
    top.show();
    top.activateWindow();
    ASSERT_TRUE(testing_support::waitForWindowActive(&top));
    p->SetAutoTab(true);
    p->SetDateTime(dt(2024, 1, 20, 10, 0, 0));
    p->setFocus();
    p->SelectField(0);
    for (Qt::Key k : {Qt::Key_2, Qt::Key_0, Qt::Key_3, Qt::Key_0}) {
        QTest::keyClick(p, k);
        deliverPosted();
    }
    EXPECT_TRUE(p->TimePicker()->hasFocus()) << "the regional format's year is taken as its last field";
}

TEST(ExDateTimePicker, TheCheckBoxClearedDisablesTheTimePart) {
    testing_support::LocaleScope scope;
    QWidget top;
    auto* p = new TExDateTimePicker(&top);
    p->setGeometry(10, 10, 240, 24);
    top.show();
    p->SetShowCheckbox(true);
    TCustomDateTimePicker* tp = p->TimePicker();
    ASSERT_NE(tp, nullptr);
    EXPECT_TRUE(tp->isEnabled());
    std::vector<char> events;
    p->OnChange = [&](QObject* s) {
        EXPECT_EQ(s, p);
        events.push_back('c');
    };
    QTest::mouseClick(p, Qt::LeftButton, {}, p->CheckboxRect().center());
    EXPECT_FALSE(p->Checked());
    EXPECT_FALSE(tp->isEnabled());
    QTest::mouseClick(p, Qt::LeftButton, {}, p->CheckboxRect().center());
    EXPECT_TRUE(tp->isEnabled());
    p->SetChecked(false);
    EXPECT_FALSE(tp->isEnabled()) << "no date set by code";
    // Setting a date from code also sets the check box again, since the picker now holds a date,
    // and that brings the time part back.
    p->SetDateTime(dt(2024, 5, 6, 7, 8, 9));
    EXPECT_TRUE(tp->isEnabled());
    p->SetEnabled(false);
    EXPECT_FALSE(tp->isEnabled());
    // The two entries come from the two mouse clicks. SetChecked, SetDateTime and SetEnabled,
    // called from code, must add none.
    EXPECT_EQ(events, (std::vector<char>{'c', 'c'}));

    // the drop-down events still come with the check box on
    p->SetEnabled(true);
    int drops = 0, closes = 0;
    p->OnDropDown = [&](QObject*) { ++drops; };
    p->OnCloseUp = [&](QObject*) { ++closes; };
    p->DropDown();
    p->CloseUp();
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(closes, 1);
}

TEST(ExDateTimePicker, ATimeTypedInTheTimePartStays) {
    testing_support::LocaleScope scope;
    QWidget top;
    auto* p = new TExDateTimePicker(&top);
    p->setGeometry(10, 10, 240, 24);
    top.show();
    p->SetDateTime(dt(2024, 1, 20, 10, 0, 0));
    int timeChanges = 0, changes = 0;
    p->OnTimeChange = [&](QObject* s) {
        EXPECT_EQ(s, p);
        ++timeChanges;
    };
    p->OnChange = [&](QObject*) { ++changes; };
    std::vector<uint16_t> keys;
    p->OnKeyDown = [&](QObject* s, uint16_t& key, TShiftState) {
        EXPECT_EQ(s, p);
        keys.push_back(key);
    };
    TCustomDateTimePicker* tp = p->TimePicker();
    tp->setFocus();
    tp->SelectField(0);
    QTest::keyClick(tp, Qt::Key_0);
    QTest::keyClick(tp, Qt::Key_9);
    // Two keys make one change: the 0 alone is not reported, and 09 replaces hour 10 once. The
    // change of the inner picker reaches both OnTimeChange and OnChange of the outer one.
    EXPECT_EQ(timeChanges, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(keys, (std::vector<uint16_t>{'0', '9'})) << "keys of the time part reach the picker's OnKeyDown";
    // A new layout or colour must not write an older time back: the typed 09:00 has to survive in
    // the outer value and in the time picker, not return to 10:00.
    p->resize(300, 26);  // lays the time picker out again
    p->SetColor(RGB(250, 250, 200));
    EXPECT_DOUBLE_EQ(p->DateTime(), dt(2024, 1, 20, 9, 0, 0));
    EXPECT_EQ(tp->TDateTimePicker::Time(), QTime(9, 0));
}

TEST(ExDateTimePicker, TheLabelSitsBesideAndReportsClicks) {
    QWidget top;
    auto* p = new TExDateTimePicker(&top);
    p->setGeometry(100, 50, 200, 24);
    top.show();
    EXPECT_EQ(p->PickerLabel(), nullptr);
    p->SetLabelCaption(QStringLiteral("&Start"));
    QLabel* l = p->PickerLabel();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->parentWidget(), &top);
    // The ampersand marks the shortcut letter and is not drawn, so the width is that of "Start"
    // alone. The label ends 4 pixels left of the picker, whose left edge is at 100.
    const int w = QFontMetrics(l->font()).horizontalAdvance(QStringLiteral("Start"));
    EXPECT_EQ(l->pos(), QPoint(100 - w - 4, 50));
    p->SetLabelPosition(lpTopLeft);
    EXPECT_EQ(l->pos(), QPoint(100, 50 - l->height() - 4));
    p->move(120, 60);
    EXPECT_EQ(l->pos(), QPoint(120, 60 - l->height() - 4));
    std::vector<char> events;
    p->OnLabelClick = [&](QObject* s) {
        EXPECT_EQ(s, p);
        events.push_back('c');
    };
    p->OnLabelDblClick = [&](QObject* s) {
        EXPECT_EQ(s, p);
        events.push_back('d');
    };
    QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(2, 2));
    // The double click is sent as a single event. QTest's own double click also sends ordinary
    // presses and releases, which could add further entries to the list.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), l->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(l, &dbl);
    EXPECT_EQ(events, (std::vector<char>{'c', 'd'}));
    p->SetEnabled(false);
    EXPECT_FALSE(l->isEnabled());
    p->SetLabelAlwaysEnabled(true);
    EXPECT_TRUE(l->isEnabled());
    p->hide();
    EXPECT_FALSE(l->isVisible());

    // Declared after top, so it is destroyed first and takes the picker and its label with it.
    // Destroyed the other way round, top would delete this stack object as its child.
    QWidget other(&top);
    p->setParent(&other);
    EXPECT_EQ(l->parentWidget(), &other) << "the label goes where the picker goes";
}

TEST(ExDateTimePicker, TheDefaultLooksAreThePlatformPickers) {
    testing_support::LocaleScope scope;
    const QDateTime v(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC);
    TExDateTimePicker ex;
    TDateTimePicker plain;
    for (QWidget* w : {static_cast<QWidget*>(&ex), static_cast<QWidget*>(&plain)}) {
        w->resize(180, 24);
        w->show();
    }
    ex.TDateTimePicker::SetDateTime(v);
    plain.SetDateTime(v);
    EXPECT_TRUE(ex.Ctl3D());
    EXPECT_FALSE(ex.MetroStyle());
    EXPECT_EQ(ex.BorderColor(), 0u);
    // its own painting, without the time part laid over it
    EXPECT_EQ(shot(ex, QWidget::DrawWindowBackground), shot(plain, QWidget::DrawWindowBackground));
    ex.SetKind(dkDate);
    EXPECT_EQ(shot(ex), shot(plain));

    // the black border of 0 appears only with the metro look
    EXPECT_NE(FromQRgb(shot(ex).pixel(0, 12)), clBlack);
    ex.SetMetroStyle(true);
    EXPECT_EQ(FromQRgb(shot(ex).pixel(0, 12)), clBlack);
    EXPECT_EQ(FromQRgb(shot(ex).pixel(179, 12)), clBlack);
}

TEST(SgDateTimePicker, MetroButtonInItsOwnColours) {
    testing_support::LocaleScope scope;
    TSgDateTimePicker p;
    p.resize(160, 24);
    p.show();
    const int b = p.ButtonWidth();
    const QPoint face(160 - 4, 20);  // inside the drop button, below its arrow
    const TColor plainFace = FromQRgb(shot(p).pixel(face));
    p.ButtonColor = RGB(0, 120, 215);
    p.ButtonColorHot = RGB(0, 150, 250);
    p.ButtonColorDown = RGB(0, 80, 160);
    p.ButtonTextColor = RGB(255, 255, 255);
    EXPECT_EQ(FromQRgb(shot(p).pixel(face)), plainFace) << "the colours need the metro look";
    p.SetMetroStyle(true);
    EXPECT_EQ(FromQRgb(shot(p).pixel(face)), RGB(0, 120, 215));
    const int left = 160 - b + 3;
    EXPECT_EQ(FromQRgb(shot(p).pixel(left + 8, 1 + 8)), RGB(255, 255, 255)) << "the arrow";
    p.SetBorderColor(RGB(200, 0, 0));
    EXPECT_EQ(FromQRgb(shot(p).pixel(0, 5)), RGB(200, 0, 0));

    // the hot face only while the pointer is over the button, its left edge excluded
    QTest::mouseMove(&p, QPoint(160 - b, 12));
    EXPECT_FALSE(p.ButtonHover());
    QTest::mouseMove(&p, QPoint(160 - b + 1, 12));
    EXPECT_TRUE(p.ButtonHover());
    EXPECT_EQ(FromQRgb(shot(p).pixel(face)), RGB(0, 150, 250));
    // Leave is sent by hand because no pointer really leaves the widget here.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&p, &leave);
    EXPECT_FALSE(p.ButtonHover());
    EXPECT_EQ(FromQRgb(shot(p).pixel(face)), RGB(0, 120, 215));
}

TEST(SpinEditAndPickers, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save a picture of the spin edits and pickers";
    testing_support::LocaleScope scope;
    QWidget top;
    top.resize(420, 260);
    auto* whole = new TSgSpinEdit(&top);
    whole->setGeometry(90, 10, 110, 24);
    auto* dec = new TSgSpinEdit(&top);
    dec->setGeometry(90, 44, 110, 24);
    dec->SetSpinType(sptFloat);
    dec->SetPrecision(2);
    dec->SetFloatValue(12.5);
    auto* time = new TSgSpinEdit(&top);
    time->setGeometry(90, 78, 110, 24);
    time->SetText(QStringLiteral("23:30:00"));
    time->SetSpinType(sptTime);
    time->SetDirection(spHorizontal);
    auto* sg = new TSgDateTimePicker(&top);
    sg->setGeometry(240, 10, 150, 24);
    sg->SetMetroStyle(true);
    sg->SetBorderColor(RGB(0, 120, 215));
    sg->ButtonColor = RGB(0, 120, 215);
    sg->ButtonTextColor = RGB(255, 255, 255);
    auto* ex = new TExDateTimePicker(&top);
    ex->setGeometry(90, 130, 240, 24);
    ex->SetLabelCaption(QStringLiteral("Start"));
    ex->SetDateTime(dt(2026, 3, 15, 9, 45, 0));
    auto* checked = new TExDateTimePicker(&top);
    checked->setGeometry(90, 170, 240, 24);
    checked->SetLabelCaption(QStringLiteral("End"));
    checked->SetShowCheckbox(true);
    checked->SetChecked(false);
    top.show();
    // QImage::save does not create folders, so the folder named in SCREENSHOT_DIR has to exist or
    // the test fails here.
    ASSERT_TRUE(shot(top).save(QString::fromLocal8Bit(dir) + QStringLiteral("/spin-edits-and-pickers.png")));
    ex->DropDown();
    // The calendar is rendered by itself, after DropDown, because the picture of the window taken
    // above does not include it.
    QImage cal(ex->Calendar()->size(), QImage::Format_RGB32);
    ex->Calendar()->render(&cal);
    ASSERT_TRUE(cal.save(QString::fromLocal8Bit(dir) + QStringLiteral("/picker-calendar.png")));
}

// A window of spin edits and pickers to try by hand, for SPIN_LOOK_SECONDS: whole, decimal, date
// and time spin edits, a metro date picker and date-and-time pickers with AutoTab and a check box.
TEST(SpinEditAndPickers, Look) {
    // An unset variable or one that is not a number reads as 0, so an ordinary run skips this test
    // and does not wait for anybody.
    const int seconds = qEnvironmentVariableIntValue("SPIN_LOOK_SECONDS");
    if (seconds <= 0) GTEST_SKIP() << "set SPIN_LOOK_SECONDS to try the spin edits and pickers by hand";
    testing_support::LocaleScope scope;
    QWidget top;
    top.setWindowTitle(QStringLiteral("Spin edits and pickers"));
    top.resize(460, 300);
    auto* whole = new TSgSpinEdit(&top);
    whole->setGeometry(20, 20, 110, 24);
    whole->OnChange = [whole](QObject*) { qInfo("whole %d", whole->Value()); };
    auto* dec = new TSgSpinEdit(&top);
    dec->setGeometry(20, 54, 110, 24);
    dec->SetSpinType(sptFloat);
    dec->SetPrecision(2);
    dec->SetFloatValue(12.5);
    auto* date = new TSgSpinEdit(&top);
    date->setGeometry(20, 88, 110, 24);
    date->SetSpinType(sptDate);
    date->SetDateValue(dt(2024, 2, 29, 0, 0, 0));
    auto* time = new TSgSpinEdit(&top);
    time->setGeometry(20, 122, 110, 24);
    time->SetText(QStringLiteral("23:30:00"));
    time->SetSpinType(sptTime);
    time->SetDirection(spHorizontal);
    auto* sg = new TSgDateTimePicker(&top);
    sg->setGeometry(160, 20, 150, 24);
    sg->SetMetroStyle(true);
    sg->SetBorderColor(RGB(0, 120, 215));
    sg->ButtonColor = RGB(0, 120, 215);
    sg->ButtonTextColor = RGB(255, 255, 255);
    auto* ex = new TExDateTimePicker(&top);
    ex->setGeometry(200, 88, 240, 24);
    ex->SetLabelCaption(QStringLiteral("Start"));
    ex->SetFormat(QStringLiteral("dd/MM/yyyy"));
    ex->SetAutoTab(true);
    ex->SetDateTime(dt(2026, 3, 15, 9, 45, 0));
    ex->OnChange = [ex](QObject*) { qInfo("start %s", qPrintable(QString::number(ex->DateTime(), 'f', 6))); };
    auto* checked = new TExDateTimePicker(&top);
    checked->setGeometry(200, 130, 240, 24);
    checked->SetLabelCaption(QStringLiteral("End"));
    checked->SetShowCheckbox(true);
    checked->SetChecked(false);
    top.show();
    // The timer ends the event loop started on the next line; without it the test would keep
    // waiting after the time asked for.
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

TEST(ExDateTimePicker, ANewDayBeforeTheBaseDateKeepsItsDayAndTimeOfDay) {
    // Values before 30 Dec 1899 are negative and carry their time of day below the day, so a day
    // and a time are not simply added there.
    testing_support::LocaleScope scope;
    TExDateTimePicker p;
    // Built through QDateTime and not with dt, which adds day and time. Noon of 29 Dec 1899 is
    // -1.5, whereas the sum -1 + 0.5 gives -0.5, which means noon of the 30th.
    auto value = [](int y, int mo, int d, int h, int mi, int s) {
        return FromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
    };
    // The rows stay before the base date, cross it backwards, cross it forwards, and set the same
    // day again right beside it. Crossing matters because the time of day changes the side on
    // which it is counted.
    const struct {
        TDateTime before, newDay, after;
    } cases[] = {
        {value(1800, 1, 1, 6, 0, 0), value(1850, 6, 15, 0, 0, 0), value(1850, 6, 15, 6, 0, 0)},
        {value(2024, 3, 9, 14, 25, 36), value(1601, 1, 1, 0, 0, 0), value(1601, 1, 1, 14, 25, 36)},
        {value(1700, 5, 5, 23, 59, 59), value(2000, 2, 29, 0, 0, 0), value(2000, 2, 29, 23, 59, 59)},
        {value(1899, 12, 29, 12, 0, 0), value(1899, 12, 29, 0, 0, 0), value(1899, 12, 29, 12, 0, 0)},
    };
    for (const auto& c : cases) {
        p.SetDateTime(c.before);
        ASSERT_DOUBLE_EQ(p.DateTime(), c.before);
        p.SetDate(c.newDay);
        EXPECT_DOUBLE_EQ(p.DateTime(), c.after);
        // The value is checked a second time as Qt's date and time, since the number the picker
        // returns and the moment its editor holds could differ.
        const QDateTime shown = p.TDateTimePicker::DateTime(), expected = ToQDateTime(c.after);
        EXPECT_EQ(shown.date(), expected.date());
        EXPECT_EQ(shown.time(), expected.time());
    }
}

// A key or change handler is the program's code and may free the picker it came from (an editor
// closed on Return, a check box that ends the edit): nothing of the freed picker is touched after.
TEST(ExDateTimePicker, AHandlerThatFreesThePickerEndsTheEvent) {
    testing_support::LocaleScope scope;
    enum class Free { OnKeyDown, OnKeyPress, OnChange };
    const struct {
        const char* name;
        Free in;
        Qt::Key key;
        QString text;
        bool autoTab, checkbox;
    } cases[] = {
        {"Return in the key-down handler", Free::OnKeyDown, Qt::Key_Return, QStringLiteral("\r"), false, false},
        {"a digit in the key-down handler", Free::OnKeyDown, Qt::Key_5, QStringLiteral("5"), true, false},
        {"a digit in the key-press handler", Free::OnKeyPress, Qt::Key_5, QStringLiteral("5"), false, false},
        {"a digit in the key-press handler, auto-tab on", Free::OnKeyPress, Qt::Key_5, QStringLiteral("5"), true, false},
        {"space on the check box in the change handler", Free::OnChange, Qt::Key_Space, QStringLiteral(" "), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget top;
        // The window is never shown: the key is sent straight to the picker, so no focus is
        // needed. The QPointer tells afterwards whether the handler really freed it.
        QPointer<TExDateTimePicker> p = new TExDateTimePicker(&top);
        p->setGeometry(10, 10, 240, 24);
        p->SetFormat(QStringLiteral("dd/MM/yyyy"));
        p->SetDateTime(dt(2024, 1, 20, 10, 0, 0));
        p->SetAutoTab(c.autoTab);
        p->SetShowCheckbox(c.checkbox);
        p->SelectField(0);
        int calls = 0;
        // The lambda lives on the test's stack, not in the picker, so its captures outlast the
        // delete. A handler stored in the picker is destroyed along with it and therefore does
        // nothing after calling this.
        auto free = [&] {
            ++calls;
            delete p.data();
        };
        switch (c.in) {
        case Free::OnKeyDown: p->OnKeyDown = [&](QObject*, uint16_t&, TShiftState) { free(); }; break;
        case Free::OnKeyPress: p->OnKeyPress = [&](QObject*, QChar&) { free(); }; break;
        case Free::OnChange: p->OnChange = [&](QObject*) { free(); }; break;
        }
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
        QApplication::sendEvent(p, &press);
        // Whatever the key left in the queue, such as an auto-tab move, gets its chance to run now
        // that the picker is gone. The count of 1 then shows that no second handler was told.
        deliverPosted();
        EXPECT_TRUE(p.isNull());
        EXPECT_EQ(calls, 1);
    }
}

// Qt tells of a new value (a key, the wheel, a typed field) from inside its own code, and the
// calendar of its hiding, and goes on with the picker afterwards: a change or close-up handler that
// frees the picker is told once that code is done, in the order the events came.
namespace {

enum class PickerRoad { UpOnTheDay, Wheel, TypedDay, ReturnInTheCalendar, ClickADayInTheCalendar,
                        EscapeInTheCalendar, UpOnTheTimePart };

struct PickerFreeingCase {
    const char* name;
    PickerRoad road;
    bool freeOnCloseUp;               // else on the change
    std::vector<std::string> seen;    // the handlers told, the last one freeing the picker
};

// GoogleTest finds this function by its name and prints the case by its label instead of dumping
// the bytes of the struct.
void PrintTo(const PickerFreeingCase& c, std::ostream* os) { *os << c.name; }

class ExDateTimePickerFreedByItsHandler : public testing::TestWithParam<PickerFreeingCase> {};

}  // namespace

TEST_P(ExDateTimePickerFreedByItsHandler, NothingOfTheFreedPickerIsTouched) {
    const PickerFreeingCase& tc = GetParam();
    testing_support::LocaleScope scope;
    const auto press = [](QWidget* to, Qt::Key key, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &e);
    };
    QWidget top;
    top.resize(300, 60);
    QPointer<TExDateTimePicker> p = new TExDateTimePicker(&top);
    p->setGeometry(10, 10, 240, 24);
    p->SetFormat(QStringLiteral("dd/MM/yyyy"));
    p->SetDateTime(dt(2024, 1, 20, 10, 0, 0));
    top.show();
    p->SelectField(0);
    std::vector<std::string> seen;
    // The entry is written before the delete, because the delete destroys this handler together
    // with the picker and its captures may not be used after that.
    p->OnChange = [&](QObject*) {
        seen.emplace_back("change");
        if (!tc.freeOnCloseUp) delete p.data();
    };
    p->OnCloseUp = [&](QObject*) {
        seen.emplace_back("close-up");
        if (tc.freeOnCloseUp) delete p.data();
    };
    // the last thing Qt's own code of a new value does with the picker: the handlers come after it
    const auto qtDone = [&] { seen.emplace_back("Qt's change done"); };
    QObject::connect(p.data(), &QDateTimeEdit::dateChanged, p.data(), qtDone);
    if (TCustomDateTimePicker* tp = p->TimePicker()) QObject::connect(tp, &QDateTimeEdit::timeChanged, tp, qtDone);

    switch (tc.road) {
    case PickerRoad::UpOnTheDay: press(p.data(), Qt::Key_Up); break;
    case PickerRoad::Wheel: {
        // An angle of 120 is one notch of the wheel, turned up, so the selected day goes from 20
        // to 21.
        QWheelEvent wheel(QPointF(30, 12), p->mapToGlobal(QPointF(30, 12)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(p.data(), &wheel);
        break;
    }
    case PickerRoad::TypedDay:
        // The 2 alone reports nothing; the 5 completes day 25 and brings the one change expected.
        // The picker is freed during that key, so no further key may be sent to it.
        press(p.data(), Qt::Key_2, QStringLiteral("2"));
        press(p.data(), Qt::Key_5, QStringLiteral("5"));
        break;
    case PickerRoad::ReturnInTheCalendar:
    case PickerRoad::ClickADayInTheCalendar:
    case PickerRoad::EscapeInTheCalendar: {
        p->DropDown();
        ASSERT_TRUE(p->DroppedDown());
        TCalendarPopup* cal = p->Calendar();
        if (tc.road == PickerRoad::ClickADayInTheCalendar) {
            // a day is picked on the press; its release would go to the freed calendar
            const QPointF at = cal->DayRect(QDate(2024, 1, 23)).center();
            QMouseEvent down(QEvent::MouseButtonPress, at, cal->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(cal, &down);
        } else {
            // Right moves the calendar's choice from the 20th to the 21st without changing the
            // picker. Return then takes the day over, which gives a change and a close-up, while
            // Escape drops it and gives the close-up alone.
            press(cal, Qt::Key_Right);
            press(cal, tc.road == PickerRoad::EscapeInTheCalendar ? Qt::Key_Escape : Qt::Key_Return);
        }
        break;
    }
    case PickerRoad::UpOnTheTimePart:
        ASSERT_NE(p->TimePicker(), nullptr);
        p->TimePicker()->SelectField(0);
        press(p->TimePicker(), Qt::Key_Up);
        break;
    }
    // Checked before any posted event is delivered: the picker must already be gone when the event
    // call returns, so handlers put off to the event loop would fail here. The delivery afterwards
    // runs leftovers without the picker.
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(seen, tc.seen);
    deliverPosted();
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores. Where the change handler frees the picker, no close-up is listed, because nobody
// is left to send it.
INSTANTIATE_TEST_SUITE_P(
    ExDateTimePicker, ExDateTimePickerFreedByItsHandler,
    testing::Values(
        PickerFreeingCase{"UpOnTheDay", PickerRoad::UpOnTheDay, false, {"Qt's change done", "change"}},
        PickerFreeingCase{"Wheel", PickerRoad::Wheel, false, {"Qt's change done", "change"}},
        PickerFreeingCase{"TypedDay", PickerRoad::TypedDay, false, {"Qt's change done", "change"}},
        PickerFreeingCase{"ReturnInTheCalendarFreedOnChange", PickerRoad::ReturnInTheCalendar, false,
                          {"Qt's change done", "change"}},
        PickerFreeingCase{"ReturnInTheCalendarFreedOnCloseUp", PickerRoad::ReturnInTheCalendar, true,
                          {"Qt's change done", "change", "close-up"}},
        PickerFreeingCase{"ClickADayInTheCalendarFreedOnChange", PickerRoad::ClickADayInTheCalendar, false,
                          {"Qt's change done", "change"}},
        PickerFreeingCase{"EscapeInTheCalendarFreedOnCloseUp", PickerRoad::EscapeInTheCalendar, true, {"close-up"}},
        PickerFreeingCase{"UpOnTheTimePart", PickerRoad::UpOnTheTimePart, false, {"Qt's change done", "change"}}),
    [](const testing::TestParamInfo<PickerFreeingCase>& info) { return std::string(info.param.name); });

// With the check box cleared the picker holds no date: disabling and enabling the picker again
// leaves its time part disabled, as it was.
TEST(ExDateTimePicker, EnablingAgainKeepsTheTimePartOfNoDateDisabled) {
    testing_support::LocaleScope scope;
    QWidget top;
    auto* p = new TExDateTimePicker(&top);
    p->setGeometry(10, 10, 240, 24);
    p->SetShowCheckbox(true);
    TCustomDateTimePicker* tp = p->TimePicker();
    ASSERT_NE(tp, nullptr);
    p->SetChecked(false);
    ASSERT_FALSE(tp->isEnabled());
    // The time part is enabled just while the picker is enabled and its box is checked. Enabling
    // the picker must look at the box again and not simply pass its own state on.
    p->SetEnabled(false);
    p->SetEnabled(true);
    EXPECT_FALSE(tp->isEnabled());
    p->SetChecked(true);
    EXPECT_TRUE(tp->isEnabled());
    p->SetEnabled(false);
    EXPECT_FALSE(tp->isEnabled());
    p->SetEnabled(true);
    EXPECT_TRUE(tp->isEnabled());
}
