// Typed cell accessors and the fixed-row rules as a program meets them.
#include "grid/ExGrid.h"
#include "controls/ExUtil.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {
struct SettingsScope {
    explicit SettingsScope(const plat::FormatSettings& fs) { plat::setFormatSettingsOverride(fs); }
    ~SettingsScope() { plat::setFormatSettingsOverride(std::nullopt); }
};
}  // namespace

TEST(GridTypedAccessors, IntsAndFloatsReadAsTheirTextSays) {
    plat::FormatSettings fs;
    fs.decimalSeparator = u',';
    fs.thousandSeparator = u'.';
    SettingsScope scope(fs);
    TExStringGrid g;
    struct Case {
        const char* text;
        int ints;
        bool intRaises;
        double floats;
    } cases[] = {
        {"", 0, false, 0},
        {"-", 0, false, 0},
        {"<b>12</b>", 12, false, 12},
        {"  7 ", 7, false, 7},
        {"(1.234,5)", 0, true, -1234.5},
    };
    for (const Case& c : cases) {
        g.SetCells(1, 1, QString::fromUtf8(c.text));
        if (c.intRaises)
            EXPECT_ANY_THROW(g.GetInts(1, 1)) << c.text;
        else
            EXPECT_EQ(g.GetInts(1, 1), c.ints) << c.text;
        EXPECT_DOUBLE_EQ(g.GetFloats(1, 1), c.floats) << c.text;
    }
    g.SetCells(1, 1, "12a");
    EXPECT_ANY_THROW(g.GetInts(1, 1));
    g.SetCells(1, 1, "<b>12</b>");
    EXPECT_ANY_THROW(g.GetAllInts(1, 1)) << "the all-rows reader keeps the tags";
}

TEST(GridTypedAccessors, ADateWrittenReadsBackInEveryShortDateForm) {
    // Whatever short date form the user's settings give (the C locale's spells the month), the
    // grid reads back the date it wrote.
    const char* forms[] = {"dd/MM/yyyy", "d MMM yyyy", "yyyy-MM-dd", "dd.MM.yyyy", "d. MMMM yyyy"};
    const double days[] = {2, 46005, 36526, -1};
    for (const char* form : forms) {
        plat::FormatSettings fs;
        fs.shortDateFormat = QString::fromUtf8(form);
        fs.dateSeparator = QString::fromUtf8(form).contains(u'.') ? u'.' : QString::fromUtf8(form).contains(u'-') ? u'-' : u'/';
        SettingsScope scope(fs);
        TExStringGrid g;
        for (double day : days) {
            g.SetDates(1, 1, day);
            double back = -99999;
            EXPECT_NO_THROW(back = g.GetDates(1, 1)) << form << ": wrote " << g.Cells(1, 1).toStdString();
            EXPECT_DOUBLE_EQ(back, day) << form << ": wrote " << g.Cells(1, 1).toStdString();
        }
    }
}

TEST(GridTypedAccessors, ADateTimeBeforeDayZeroKeepsItsDayAndTime) {
    // Before day zero the fraction still counts forward from midnight of the day the whole part
    // names: -1.25 is the day before day zero at six in the morning.
    SettingsScope scope(plat::FormatSettings{});
    TExStringGrid g;
    struct Case {
        double value;
        double day;
        const char* time;
    } cases[] = {
        {2.25, 2, "06:00:00"},
        {-1.25, -1, "06:00:00"},
        {-2.75, -2, "18:00:00"},
    };
    for (const Case& c : cases) {
        g.SetDates(1, 1, c.value);
        EXPECT_DOUBLE_EQ(g.GetDates(1, 1), c.day) << c.value << " wrote " << g.Cells(1, 1).toStdString();
        g.SetTimes(1, 1, c.value);
        EXPECT_EQ(g.Cells(1, 1), QString::fromUtf8(c.time)) << c.value;
    }
}

TEST(GridTypedAccessors, FixedRowsAskedForComeBackWithRoom) {
    TExStringGrid g;
    g.SetFixedRowAlways(true);
    g.SetRowCount(2);
    g.SetFixedRows(3);
    EXPECT_EQ(g.FixedRows(), 1);
    g.SetRowCount(10);
    EXPECT_EQ(g.FixedRows(), 3);
    g.SetFixedRows(0);
    EXPECT_EQ(g.FixedRows(), 1);
}
