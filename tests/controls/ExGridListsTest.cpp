// The grid's bookkeeping lists and the cell checker base.
#include "controls/ExGridLists.h"
#include "controls/ExStringGridCheck.h"
#include "controls/ExUtil.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Exercises the plain integer list, the sort-key list built on it, the list tying cells to
// controls, the line-by-line string list and the checker base class. ChangeLog hooks a list's
// OnChange and keeps a running count with the last sender and cell; a test attaches it after
// filling the list when the filling should not count. The hook holds the log's address, so the log
// has to stay in place while the list can still fire.
struct ChangeLog {
    int count = 0;
    QObject* sender = nullptr;
    int col = 0, row = 0;
    void attach(TIntList& list) {
        list.OnChange = [this](QObject* s, int32_t c, int32_t r) {
            ++count;
            sender = s;
            col = c;
            row = r;
        };
    }
};

std::vector<int32_t> valuesOf(const TIntList& l) {
    std::vector<int32_t> v;
    for (int i = 0; i < l.Count(); ++i) v.push_back(l.Items(i));
    return v;
}

TEST(TIntList, ChangeEventsNameTheCell) {
    // The two constructor arguments are the cell that the list reports as column and row with each
    // event.
    TIntList list(3, 7);
    ChangeLog log;
    log.attach(list);
    struct Step {
        const char* what;
        std::function<void()> run;
        int events;  // events fired by this step
    };
    // The steps share one list and depend on their order: 5, then 5 9, then 1 5 9, then 1 6 9
    // after the write, 6 9 after the delete, and 6 once the 9 is gone. Insert and Clear change the
    // list without an event.
    const Step steps[] = {
        {"Add", [&] { list.Add(5); }, 1},
        {"Add", [&] { list.Add(9); }, 1},
        {"Insert", [&] { list.Insert(0, 1); }, 0},
        {"Items write", [&] { list.SetInteger(1, 6); }, 1},
        {"Delete", [&] { list.Delete(0); }, 1},
        {"DeleteValue found", [&] { list.DeleteValue(9); }, 1},
        {"DeleteValue absent", [&] { list.DeleteValue(42); }, 0},
        {"Clear", [&] { list.Clear(); }, 0},
    };
    for (const Step& s : steps) {
        const int before = log.count;
        s.run();
        EXPECT_EQ(log.count - before, s.events) << s.what;
    }
    EXPECT_EQ(log.sender, &list);
    EXPECT_EQ(log.col, 3);
    EXPECT_EQ(log.row, 7);
    EXPECT_EQ(list.Count(), 0);
}

TEST(TIntList, StrValue) {
    TIntList list(-1, -1);
    list.Add(3);
    list.Add(-1);
    list.Add(12);
    EXPECT_EQ(list.StrValue(), QStringLiteral("3,-1,12"));
    EXPECT_TRUE(list.HasValue(-1));
    EXPECT_FALSE(list.HasValue(4));

    ChangeLog log;
    log.attach(list);
    // A comma and a space both separate items, and a space after a comma does not make an empty
    // item.
    list.SetStrValue(QStringLiteral("4, 5 6"));
    EXPECT_EQ(valuesOf(list), (std::vector<int32_t>{4, 5, 6}));
    EXPECT_EQ(log.count, 3);  // one per item, none for the clearing

    // An item may be quoted, and a leading $ marks hexadecimal, so $10 reads as 16.
    list.SetStrValue(QStringLiteral("\"7\",$10"));
    EXPECT_EQ(valuesOf(list), (std::vector<int32_t>{7, 16}));
    list.SetStrValue(QString());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.StrValue(), QString());

    // A bad item stops the reading; the items before it stay.
    EXPECT_THROW(list.SetStrValue(QStringLiteral("1,2,x,4")), EConvertError);
    EXPECT_EQ(valuesOf(list), (std::vector<int32_t>{1, 2}));
    EXPECT_THROW(list.SetStrValue(QStringLiteral("1,,2")), EConvertError);  // an empty item
    // A trailing comma counts as having an empty item after it, so it raises too.
    EXPECT_THROW(list.SetStrValue(QStringLiteral("1,")), EConvertError);
}

TEST(TIntList, IndexErrors) {
    TIntList list(0, 0);
    list.Add(1);
    EXPECT_THROW(list.Items(1), EListError);
    EXPECT_THROW(list.Items(-1), EListError);
    EXPECT_THROW(list.SetInteger(1, 0), EListError);
    EXPECT_THROW(list.Delete(1), EListError);
    // With one item, index 0 is the only one for reading, writing and deleting; Insert also takes
    // 1, the count, but not 2.
    EXPECT_THROW(list.Insert(2, 0), EListError);
    list.Insert(1, 2);  // at the end is allowed
    EXPECT_EQ(valuesOf(list), (std::vector<int32_t>{1, 2}));
}

TEST(TSortIndexList, KeysAndTextForm) {
    TSortIndexList keys;
    // An entry packs the column with bit 31 as the descending flag: column 5 descending is stored
    // as 0x80000005, which is negative as a signed 32-bit number.
    keys.AddIndex(2, true);
    keys.AddIndex(5, false);
    EXPECT_EQ(keys.SaveToString(), QStringLiteral("u2;d5"));
    EXPECT_EQ(keys.FindIndex(5), 1);  // the direction bit does not count
    EXPECT_EQ(keys.FindIndex(3), -1);
    EXPECT_EQ(keys.SortColumns(1), 5);
    EXPECT_FALSE(keys.SortDirections(1));
    EXPECT_LT(keys.Items(1), 0);  // bit 31 set

    ChangeLog log;
    log.attach(keys);
    keys.ToggleIndex(5);
    EXPECT_EQ(keys.SaveToString(), QStringLiteral("u2;u5"));
    keys.ToggleIndex(9);  // no entry: nothing
    keys.SetSortDirections(0, false);
    // Writing the column keeps the direction bit: entry 0 was just made descending, so it becomes
    // d11 and not u11.
    keys.SetSortColumns(0, 11);
    EXPECT_EQ(keys.SaveToString(), QStringLiteral("d11;u5"));
    // One event each for the toggle of 5, the direction and the column; the toggle of the absent 9
    // adds none.
    EXPECT_EQ(log.count, 3);

    TSortIndexList loaded;
    loaded.LoadFromString(QStringLiteral("u2;d5"));
    EXPECT_EQ(loaded.SaveToString(), QStringLiteral("u2;d5"));
    EXPECT_EQ(loaded.StrValue(), QStringLiteral("2,") + QString::number(int32_t(0x80000005u)));

    struct Case {
        const char* text;
        const char* saved;
    };
    const Case cases[] = {
        {"U7", "d7"},            // only a lower-case u means ascending
        {"x", ""},               // too short
        {"u3;;x;d4", "u3;d4"},
        {"u1x;d2", "d2"},        // not a decimal column: skipped
        {"u70000;d65536", "u70000;d65536"},  // wide columns come back as they went
        {"", ""},
    };
    for (const Case& c : cases) {
        // Loading replaces the earlier entries, which is why one list can serve each case in turn.
        loaded.LoadFromString(QString::fromLatin1(c.text));
        EXPECT_EQ(loaded.SaveToString(), QString::fromLatin1(c.saved)) << c.text;
    }
}

TEST(TControlList, ItemsAndHandles) {
    QWidget a, b, c;
    QObject notAWidget;
    TControlList list;
    list.AddControl(1, 2, &a);
    list.AddControl(3, 4, &b);
    // An object that is not a widget is still stored, as entry 2, so two entries remain after the
    // removal below.
    list.AddControl(1, 2, &notAWidget);
    EXPECT_EQ(list.ControlIndex(3, 4), 1);
    EXPECT_EQ(list.ControlIndex(1, 2), 0);  // the first for the cell
    EXPECT_EQ(list.ControlIndex(9, 9), -1);
    EXPECT_EQ(list.Control(1)->Control(), &b);
    EXPECT_EQ(list.Control(1)->X(), 3);
    EXPECT_TRUE(list.HasHandle(&b));
    EXPECT_FALSE(list.HasHandle(&c));
    EXPECT_FALSE(list.HasHandle(nullptr));
    list.RemoveControl(0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.HasHandle(&a));
    EXPECT_TRUE(a.isWidgetType());  // the control itself lives on
    EXPECT_THROW(list.Control(2), EListError);
    EXPECT_THROW(list.RemoveControl(-1), EListError);
}

TEST(TFileStringList, LineByLine) {
    TFileStringList f;
    // Write only gathers text; WriteLn adds its own text and stores the line, so a, b and c become
    // the single line abc.
    f.Write(QStringLiteral("a"));
    f.Write(QStringLiteral("b"));
    f.WriteLn(QStringLiteral("c"));
    f.WriteLn(QStringLiteral("second"));
    f.Write(QStringLiteral("never a line"));
    EXPECT_EQ(static_cast<const QStringList&>(f), (QStringList{QStringLiteral("abc"), QStringLiteral("second")}));
    f.Reset();
    QString s;
    ASSERT_FALSE(f.Eof());
    f.ReadLn(s);
    EXPECT_EQ(s, QStringLiteral("abc"));
    f.ReadLn(s);
    EXPECT_EQ(s, QStringLiteral("second"));
    EXPECT_TRUE(f.Eof());
    // Reading past the last line raises instead of giving an empty string, so a reader has to ask
    // Eof first.
    EXPECT_THROW(f.ReadLn(s), EListError);
    f.Reset();
    f.WriteLn(QStringLiteral("x"));  // the unfinished text was dropped by Reset
    EXPECT_EQ(f.last(), QStringLiteral("x"));
}

TEST(TExStringGridCheck, BaseChangesNothing) {
    TExStringGridCheck check;
    EXPECT_FALSE(check.AutoCorrect || check.AutoMarkError || check.UseCorrect || check.UseMarkError || check.GotoCell);
    for (const QString& s : {QString(), QStringLiteral("text"), QStringLiteral("<e>x</e>")}) {
        EXPECT_EQ(check.Correct(1, 2, s), s);
        EXPECT_EQ(check.MarkError(1, 2, s), s);
    }
    struct Upper : TExStringGridCheck {
        int starts = 0;
        QString Correct(int32_t, int32_t, const QString& s) override { return s.toUpper(); }
        void StartCheck() override { ++starts; }
    } upper;
    // Calls go through the base reference to show that the hooks are virtual; MarkError is not
    // overridden and still returns its input.
    TExStringGridCheck& base = upper;
    base.StartCheck();
    EXPECT_EQ(base.Correct(0, 0, QStringLiteral("ab")), QStringLiteral("AB"));
    EXPECT_EQ(base.MarkError(0, 0, QStringLiteral("ab")), QStringLiteral("ab"));
    EXPECT_EQ(upper.starts, 1);
}

}  // namespace
