// Colour values, number helpers, the formatter, the owning collection, the timer and the alert
// sound service.
#include "platform/Collection.h"
#include "platform/Colors.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/Timer.h"
#include "tests/support/EventWait.h"
#include "tests/support/LocaleScope.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace plat;
using testing_support::LocaleScope;

namespace {

// Three kinds of value are covered: system colours looked up in the table, plain colours that come
// back as they went in, and clNone, which stays itself as a TColor but has no valid QColor.
TEST(Colors, SystemColoursComeFromTheFixedTableAndPlainOnesPassUnchanged) {
    struct Case {
        TColor in, out;
    } cases[] = {
        {clBtnFace, RGB(240, 240, 240)}, {clWindow, RGB(255, 255, 255)},   {clHighlight, RGB(51, 153, 255)},
        {clInfoBk, RGB(255, 255, 225)},  {clWindowText, RGB(0, 0, 0)},     {clBtnShadow, RGB(160, 160, 160)},
        {clLime, 0x00FF00},              {clSkyBlue, 0xF0CAA6},            {0x00123456, 0x00123456},
        {clNone, clNone},                {0xFF000019, clBlack},  // past the table
    };
    // Printed in hex on failure, the form in which the unnamed values stand in the table.
    for (const Case& c : cases) EXPECT_EQ(ColorToRGB(c.in), c.out) << std::hex << c.in;
    EXPECT_EQ(clNone, 0x1FFFFFFFu);
    EXPECT_FALSE(ToQColor(clNone).isValid());
    EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(clInfoBk), QColor(255, 255, 225));
}

// MulDiv rounds an exact half away from zero: 5*3/2 is 7.5 and gives 8, and with one negative
// factor -8. Other fractions go to the nearest whole: 10*96/72 is 13.33 and gives 13. The product
// may exceed 32 bits as long as the quotient fits. A zero divisor or a quotient that is too large
// gives -1, which an ordinary division can also yield.
TEST(Numbers, MulDivAndRounding) {
    struct M {
        int a, b, c, r;
    } muls[] = {{5, 3, 2, 8},   {-5, 3, 2, -8}, {1, 1, 0, -1}, {5, -3, 2, -8}, {-5, -3, 2, 8}, {4, 3, 2, 6},
                {10, 96, 72, 13}, {7, 1, 3, 2},  {8, 1, 3, 3},  {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                {INT32_MAX, 2, 1, -1}};
    for (const M& m : muls) EXPECT_EQ(MulDiv(m.a, m.b, m.c), m.r) << m.a << "*" << m.b << "/" << m.c;

    // Unlike MulDiv, Round takes an exact half to the even neighbour: 2.5 becomes 2, but 3.5
    // becomes 4. Anything off the half goes to the nearest number.
    struct R {
        double in;
        int64_t out;
    } rounds[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {2.51, 3}, {-0.4, 0}};
    for (const R& r : rounds) EXPECT_EQ(Round(r.in), r.out) << r.in;
}

// Fifteen significant digits are kept, which is why 0.1 + 0.2 prints as 0.3 and a third has
// fifteen threes. The exponent form takes over at 1E15 and for very small values: 0.0001 is still
// plain, 0.00001 is 1E-5.
TEST(Numbers, FloatToStrIsTheShortestFormWithTheLocaleSeparator) {
    struct Case {
        double in;
        const char* dot;
    } cases[] = {{0.1 + 0.2, "0.3"}, {1.0, "1"},        {-2.5, "-2.5"},      {100.0, "100"},  {0.0001, "0.0001"}, {0.00012, "0.00012"},
                 {0.00001, "1E-5"},  {1e15, "1E15"},     {123456789012345.0, "123456789012345"},
                 {1.5e20, "1.5E20"}, {1.0 / 3, "0.333333333333333"}, {0.0, "0"}};
    for (const Case& c : cases) {
        {
            // The inner block ends this override before the comma one starts, so the two do not
            // overlap.
            LocaleScope dot(u'.', u',');
            EXPECT_EQ(FloatToStr(c.in), QString::fromLatin1(c.dot)) << c.in;
        }
        LocaleScope comma(u',', u'.');
        // The expected text is derived from the dot form; nothing but the separator may change
        // with the locale.
        EXPECT_EQ(FloatToStr(c.in), QString::fromLatin1(c.dot).replace(u'.', u',')) << c.in;
    }
    // These texts hold no separator, so no override is needed around them.
    EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity()), "-INF");

    LocaleScope comma(u',', u'.');
    EXPECT_EQ(FloatToStrFixed(2.5, 0), "3");  // an exact half goes away from zero
    // 0.125 is stored exactly, so this is a true half and moves away from zero, to -0,13.
    EXPECT_EQ(FloatToStrFixed(-0.125, 2), "-0,13");
    EXPECT_EQ(FloatToStrFixed(1.005, 2), "1,00");  // 1.005 is stored just below the half
    // The carry runs through all digits and adds one in front of the separator.
    EXPECT_EQ(FloatToStrFixed(9.999, 2), "10,00");
    // A negative value that rounds to zero loses its minus sign.
    EXPECT_EQ(FloatToStrFixed(-0.001, 2), "0,00");
}

// Without an override the settings are the locale's as it is now: read once, read again when the
// locale changes, and an override still wins.
TEST(FormatSettingsOfTheLocale, FollowTheLocaleAndGiveWayToAnOverride) {
    // A default-constructed QLocale is the current default. It is kept so that the last line can
    // put it back for the tests that follow.
    const QLocale before;
    struct Case {
        QLocale::Language language;
        QLocale::Territory territory;
        // The expected separators. German stands first and last, so returning to a locale already
        // seen must also bring its own values back.
        QChar decimal, thousand, date;
    } cases[] = {{QLocale::German, QLocale::Germany, u',', u'.', u'.'},
                 {QLocale::English, QLocale::UnitedStates, u'.', u',', u'/'},
                 // Its short date spells the month between blanks: no separator of its own.
                 {QLocale::C, QLocale::AnyTerritory, u'.', u',', u'/'},
                 {QLocale::German, QLocale::Germany, u',', u'.', u'.'}};
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(c.language, c.territory));
        SCOPED_TRACE(QLocale().name().toStdString());
        // The second pass asks again with nothing changed in between, so values kept from the
        // first reading must give the same answers.
        for (int twice = 0; twice < 2; ++twice) {
            EXPECT_EQ(formatSettings().decimalSeparator, c.decimal);
            EXPECT_EQ(formatSettings().thousandSeparator, c.thousand);
            EXPECT_EQ(formatSettings().dateSeparator, c.date);
        }
        {
            // The override wins over the locale only while this object lives. The check after the
            // block shows the locale's own separator in force again.
            LocaleScope forced(u'#', u'_');
            EXPECT_EQ(formatSettings().decimalSeparator, QChar(u'#'));
        }
        EXPECT_EQ(formatSettings().decimalSeparator, c.decimal);
    }
    QLocale::setDefault(before);
}

TEST(Format, SpecifiersFlagsWidthAndLocale) {
    // Must come before the table: the Format calls run while the array is being filled, and they
    // need the separators set by then.
    LocaleScope comma(u',', u'.');
    struct Case {
        const char* name;
        // Already formatted when the loop starts. The rows show some less obvious rules: in %.3e
        // the precision counts all digits, not those after the separator; %x is as wide as the
        // argument's type, so -1 gives eight digits as int and sixteen as int64_t; and a star
        // takes its width from the argument before the value.
        QString got;
        const char* expected;
    } cases[] = {
        {"fixed with comma", Format(u"%.2f", {2.5}), "2,50"},
        {"percent sign", Format(u"%d%%", {7}), "7%"},
        {"default fixed", Format(u"%f", {1.0}), "1,00"},
        {"zero decimals", Format(u"%.0f%%", {42.5}), "43%"},
        {"width", Format(u"[%5d]", {42}), "[   42]"},
        {"left", Format(u"[%-5d]", {42}), "[42   ]"},
        {"star width", Format(u"[%*d]", {4, 7}), "[   7]"},
        {"min digits", Format(u"%.3d", {-7}), "-007"},
        {"unsigned", Format(u"%u", {-1}), "4294967295"},
        {"hex", Format(u"%x", {255}), "FF"},
        {"hex negative", Format(u"%x", {-1}), "FFFFFFFF"},
        {"hex 64", Format(u"%x", {int64_t(-1)}), "FFFFFFFFFFFFFFFF"},
        {"eight digits", Format(u"%s%.8d", {u"StartHTML:", 97}), "StartHTML:00000097"},
        {"exponent", Format(u"%.3e", {12345.678}), "1,23E+004"},
        {"general", Format(u"%g", {0.1 + 0.2}), "0,3"},
        {"number", Format(u"%n", {1234567.891}), "1.234.567,89"},
        {"number negative", Format(u"%.1n", {-1234.0}), "-1.234,0"},
        {"money", Format(u"%m", {1234.5}), "$1.234,50"},
        {"string precision", Format(u"%.2s|%s", {u"abc", u"x"}), "ab|x"},
        {"upper type", Format(u"%D", {3}), "3"},
        {"no specifier", Format(u"plain"), "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.expected)) << c.name;
}

TEST(Format, MismatchMissingOrUnknownIsAFormatErrorNamingTheSpecifier) {
    struct Case {
        const char* name;
        // Held as a function so that the throw happens inside the try block below and not while
        // the table is built.
        std::function<QString()> call;
        // The part of the specifier that must appear in the message. It goes as far as the text
        // could be read: a lone percent sign when the format ends there, or %* when the width
        // argument is not an int.
        const char* specifier;
    } cases[] = {
        {"text for a float", [] { return Format(u"%s", {1.0}); }, "%s"},
        {"float for an int", [] { return Format(u"%d", {1.5}); }, "%d"},
        {"int for a float", [] { return Format(u"%.2f", {2}); }, "%.2f"},
        {"missing", [] { return Format(u"%d"); }, "%d"},
        {"second missing", [] { return Format(u"%d %s", {1}); }, "%s"},
        {"unknown", [] { return Format(u"%q", {1}); }, "%q"},
        {"cut off", [] { return Format(u"100%", {1}); }, "%"},
        {"star without int", [] { return Format(u"%*d", {u"x", 1}); }, "%*"},
    };
    for (const Case& c : cases) {
        try {
            const QString s = c.call();
            // Reached when nothing was thrown. An exception of another type passes the handler
            // below and fails the test through the framework.
            ADD_FAILURE() << c.name << " gave " << s.toStdString();
        } catch (const EFormatError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.specifier))) << c.name << ": " << e.what();
        }
    }
}

// Reports its name when it is destroyed, which lets a test see when and in what order the
// collection frees its items.
struct Entry : TCollectionItem {
    explicit Entry(QString n) : name(std::move(n)) {}
    ~Entry() override {
        if (log) log->push_back(name);
    }
    QString name;
    // Not owned, and null means no report. The vector has to outlive the item, because the
    // destructor writes to it.
    std::vector<QString>* log = nullptr;
};

TEST(Collection, OwnsItsItemsAndKeepsTheirIndices) {
    // Declared outside the block so that it is still there when the collection's destructor frees
    // the last item.
    std::vector<QString> freed;
    {
        TCollection<Entry> list;
        list.Add(u"a"_qs);
        list.Add(u"c"_qs);
        // Goes between the two others, giving a, b, c; the item that was at place 1 must now
        // answer 2.
        Entry& b = list.Insert(1, u"b"_qs);
        ASSERT_EQ(list.Count(), 3);
        EXPECT_EQ(b.Index(), 1);
        EXPECT_EQ(b.Collection(), &list);
        EXPECT_EQ(list.Items(2).name, "c");
        EXPECT_EQ(list.Items(2).Index(), 2);
        for (int i = 0; i < list.Count(); ++i) list.Items(i).log = &freed;

        // The item is freed during the call, not later, and those behind it move down by one.
        list.Delete(0);
        EXPECT_EQ(freed, std::vector<QString>{"a"});
        EXPECT_EQ(list.Items(0).name, "b");
        EXPECT_EQ(list.Items(0).Index(), 0);
        EXPECT_EQ(list.Items(1).Index(), 1);

        // Two items are left, so these are the nearest bad places on either side.
        for (int bad : {-1, 2}) {
            try {
                list.Items(bad);
                ADD_FAILURE() << bad;
            } catch (const EListError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (%1)").arg(bad));
            }
        }
        // Insert accepts one place more than Delete does: with two items, 2 is still good for
        // inserting but already too far for deleting.
        EXPECT_THROW(list.Insert(3, u"x"_qs), EListError);
        EXPECT_THROW(list.Delete(2), EListError);
        list.Insert(2, u"end"_qs).log = &freed;  // inserting at Count appends
        EXPECT_EQ(list.Items(2).name, "end");
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        // Clear frees from the back: after the earlier a come end, c and b.
        EXPECT_EQ(freed, (std::vector<QString>{"a", "end", "c", "b"}));
        // Stays in the list so that the collection's destructor has something to free.
        list.Add(u"left"_qs).log = &freed;
    }
    EXPECT_EQ(freed.back(), "left");  // the collection frees what it still holds
}

// Items leave and come at both ends and in the middle; each one's index is its place throughout.
TEST(Collection, IndicesFollowEveryChangeAtEitherEnd) {
    // Each change is made to the collection and to a plain vector alike, and check compares the
    // two. Steps without a check in between let several changes pile up before an index is asked
    // for.
    TCollection<Entry> list;
    std::vector<QString> model;
    // An ASSERT in here leaves the lambda only; the test itself goes on to its next step.
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(list.Count(), int(model.size()));
        for (int i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.Items(i).name, model[size_t(i)]);
            EXPECT_EQ(list.Items(i).Index(), i);
        }
    };
    for (int i = 0; i < 6; ++i) {
        list.Add(QString::number(i));
        model.push_back(QString::number(i));
    }
    list.Delete(0);
    list.Delete(0);
    model.erase(model.begin(), model.begin() + 2);
    check("two oldest gone");
    list.Insert(0, u"f"_qs);
    model.insert(model.begin(), u"f"_qs);
    check("one in at the front");
    list.Insert(2, u"m"_qs);
    model.insert(model.begin() + 2, u"m"_qs);
    // From f, 2, m, 3, 4, 5 this removes the 3 right behind the new item.
    list.Delete(3);
    model.erase(model.begin() + 3);
    check("in and out in the middle");
    list.Move(0, 3);
    // Move(0, 3) takes the first item to place 3 as counted after the move: f, 2, m, 4, 5 becomes
    // 2, m, 4, f, 5. Rotating the first four by one does the same.
    std::rotate(model.begin(), model.begin() + 1, model.begin() + 4);
    list.Delete(list.Count() - 1);
    model.pop_back();
    check("moved, last gone");
    list.DeleteWhere([](const TCollectionItem& it) { return static_cast<const Entry&>(it).name == "m"; });
    std::erase(model, u"m"_qs);
    list.Delete(0);
    model.erase(model.begin());
    check("picked out, first gone");
    list.Clear();
    model.clear();
    list.Add(u"again"_qs);
    model.push_back(u"again"_qs);
    check("cleared and used again");
}

// An item asked its place in its own destructor, while the collection frees it, answers the place
// it had, also when an earlier change in the middle left the numbering to be done: the question
// walks the list, which must be whole by then.
TEST(Collection, AnItemFreedAnswersThePlaceItHad) {
    // Asks for its own place from its destructor, so the collection must still know the item at
    // that moment.
    struct Told : TCollectionItem {
        std::vector<int>* told = nullptr;
        ~Told() override {
            if (told) told->push_back(Index());
        }
    };
    const struct {
        const char* name;
        std::function<void(TCollection<Told>&)> free;
        // The expected answers in the order of freeing. DeleteWhere goes from the front and the
        // places are those from before the call, although items in front are already picked. Clear
        // goes from the back.
        std::vector<int> places;
    } cases[] = {
        {"the first", [](TCollection<Told>& l) { l.Delete(0); }, {0}},
        {"one in the front half", [](TCollection<Told>& l) { l.Delete(3); }, {3}},
        {"one in the back half", [](TCollection<Told>& l) { l.Delete(5); }, {5}},
        {"the last", [](TCollection<Told>& l) { l.Delete(6); }, {6}},
        {"every other one, picked by place",
         [](TCollection<Told>& l) { l.DeleteWhere([](const TCollectionItem& i) { return i.Index() % 2 == 1; }); },
         {1, 3, 5}},
        {"all", [](TCollection<Told>& l) { l.Clear(); }, {6, 5, 4, 3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> told;
        TCollection<Told> list;
        for (int i = 0; i < 6; ++i) list.Add().told = &told;
        (void)list.Items(0).Index();
        // The seventh item. The places in the table count from 0 to 6 with it included.
        list.Insert(1).told = &told;  // the numbers from place 1 on are now to be written
        c.free(list);
        EXPECT_EQ(told, c.places);
        for (int i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.Items(i).Index(), i);
            // The items left over are freed with the list, which is no part of the case, so they
            // stop reporting.
            list.Items(i).told = nullptr;
        }
    }
}

// Random changes at the front, the back and in the middle, with the indexes asked for now and
// then (of one item, of all, or not at all for a while): every answer is the item's place in a
// plain list kept beside it, and a run of changes with no index asked for numbers nothing.
TEST(Collection, IndicesMatchAPlainListThroughRandomChanges) {
    // A fixed seed, so a failing step can be reached again.
    std::mt19937 rng(20261215);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TCollection<Entry> list;
        std::vector<QString> model;
        int next = 0;
        // Gives a place from 0 to n - 1, so n must be at least 1. The empty-list branches below
        // keep to that.
        auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
        for (int step = 0; step < 400; ++step) {
            const int op = pick(8), n = list.Count();
            // An empty list takes an insertion whatever was drawn, so the branches after this one
            // have an item to work on. Three draws of eight insert and two delete single items, so
            // the list tends to grow.
            if (op <= 2 || n == 0) {
                // In at the front, at the back or anywhere.
                const int at = op == 0 ? 0 : op == 1 ? n : pick(n + 1);
                const QString name = QString::number(next++);
                list.Insert(at, name);
                model.insert(model.begin() + at, name);
            } else if (op <= 4) {
                const int at = op == 3 ? 0 : pick(n);
                list.Delete(at);
                model.erase(model.begin() + at);
            } else if (op == 5) {
                // The target counts in the list without the moved item, which is why the model
                // erases first and then inserts: moving 1 to 3 in a, b, c, d gives a, c, d, b.
                const int from = pick(n), to = pick(n);
                list.Move(from, to);
                QString moving = model[size_t(from)];
                model.erase(model.begin() + from);
                model.insert(model.begin() + to, moving);
            } else if (op == 6 && pick(10) == 0) {
                // Every item whose name ends in 7 goes.
                const auto gone = [](const QString& name) { return name.endsWith(u'7'); };
                list.DeleteWhere([&](const TCollectionItem& it) { return gone(static_cast<const Entry&>(it).name); });
                std::erase_if(model, gone);
            } else if (op == 7 && pick(40) == 0) {
                // Drawn about once in 320 steps, so that lists have time to grow between
                // clearings.
                list.Clear();
                model.clear();
            }
            ASSERT_EQ(list.Count(), int(model.size()));
            if (list.Count() == 0) continue;
            // Half of the draws, 2 and 3, ask for nothing, so unfinished numbering carries over
            // into the following steps.
            const int ask = pick(4);
            if (ask == 0) {
                const int i = pick(list.Count());
                ASSERT_EQ(list.Items(i).name, model[size_t(i)]) << step;
                ASSERT_EQ(list.Items(i).Index(), i) << step;
            } else if (ask == 1) {
                for (int i = 0; i < list.Count(); ++i) {
                    ASSERT_EQ(list.Items(i).name, model[size_t(i)]) << step;
                    ASSERT_EQ(list.Items(i).Index(), i) << step;
                }
            }
        }
        // Changes in the middle with no index asked for in between cost no numbering.
        for (int i = 0; i < 10; ++i) list.Add(QString::number(next++));
        (void)list.Items(0).Index();
        // The steps above may have raised the counter already, so what counts is the difference
        // from here. The ten added items also guarantee that the picks below have a range to draw
        // from.
        const uint64_t before = list.Renumbered();
        for (int i = 0; i < 200; ++i) {
            // Places run from 1 to Count - 1, so this is neither the front nor an append. The
            // deletion likewise spares the first and the last item, and the count is the same
            // after each round.
            list.Insert(1 + pick(list.Count() - 1), QString::number(next++));
            list.Delete(1 + pick(list.Count() - 2));
        }
        EXPECT_EQ(list.Renumbered(), before);
        // Asked for once afterwards, the items are numbered once.
        const int count = list.Count();
        // Asking from the last item down is the order in which numbering anew for each question
        // would cost most.
        for (int i = count - 1; i >= 0; --i) ASSERT_EQ(list.Items(i).Index(), i);
        EXPECT_LE(list.Renumbered() - before, uint64_t(count));
    }
}

// Items added at the end, or picked out of the end (rows hidden by a filter level and shown
// again), leave the numbers of the items before them as they are: asking any place after costs
// no walk over the list.
TEST(Collection, ChangesAtTheEndNumberNoItemBeforeThem) {
    const int n = 2000;
    TCollection<Entry> list;
    for (int i = 0; i < n; ++i) list.Add(QString::number(i));
    (void)list.Items(0).Index();
    const uint64_t before = list.Renumbered();
    // Asks for every place, so any numbering still due is done before the counter is compared.
    const auto allInPlace = [&] {
        for (int i = 0; i < list.Count(); ++i) ASSERT_EQ(list.Items(i).Index(), i);
    };
    for (int i = 0; i < n; ++i) list.Add(QString::number(n + i));
    allInPlace();
    EXPECT_EQ(list.Renumbered(), before) << "added at the end";
    // Names run from 0 to 3999 here, and those from 3000 on go, which are exactly the last
    // thousand.
    list.DeleteWhere([](const TCollectionItem& it) { return static_cast<const Entry&>(it).name.toInt() >= 3 * n / 2; });
    ASSERT_EQ(list.Count(), 3 * n / 2);
    allInPlace();
    EXPECT_EQ(list.Renumbered(), before) << "the last ones picked out";
    // A pass that picks nothing must not mark any number as out of date.
    list.DeleteWhere([](const TCollectionItem&) { return false; });
    allInPlace();
    EXPECT_EQ(list.Renumbered(), before) << "none picked";
    // One picked in the middle: only those after it move.
    list.DeleteWhere([](const TCollectionItem& it) { return static_cast<const Entry&>(it).name == u"1000"; });
    allInPlace();
    EXPECT_EQ(list.Items(1000).name, u"1001");
    // 2999 items are left and those from place 1000 on have moved up, so at most 1999 numbers may
    // be written.
    EXPECT_LE(list.Renumbered() - before, uint64_t(list.Count() - 1000));
}

TEST(Timer, RunsOnlyWhenEnabledWithIntervalAndHandler) {
    // In manual mode the test makes the ticks itself through Fire. The setting is static and
    // applies beyond this timer, so it is taken back at the end.
    TTimer::SetManual(true);
    // Collects the error messages, which the throwing handler further down depends on.
    testing_support::RecordingDialogs dialogs;
    TTimer t;
    EXPECT_EQ(t.Interval(), 1000);
    EXPECT_TRUE(t.Enabled());
    EXPECT_FALSE(t.Fire());  // no handler
    int ticks = 0;
    QObject* sender = nullptr;
    t.SetOnTimer([&](QObject* s) {
        ++ticks;
        sender = s;
    });
    EXPECT_TRUE(t.Fire());
    EXPECT_EQ(sender, &t);
    t.SetEnabled(false);
    EXPECT_FALSE(t.Fire());
    t.SetEnabled(true);
    // Interval 0 stops the timer even though it is enabled and has a handler.
    t.SetInterval(0);
    EXPECT_FALSE(t.Fire());
    t.SetInterval(30);
    EXPECT_TRUE(t.Fire());
    // Fire was called five times so far, but just two of the calls reached the handler: the
    // refused ones must not count.
    EXPECT_EQ(ticks, 2);

    // A handler may switch its own timer off; one that throws reports and leaves the timer alive.
    t.SetOnTimer([&](QObject*) { t.SetEnabled(false); });
    t.Fire();
    EXPECT_FALSE(t.Running());
    t.SetEnabled(true);
    t.SetOnTimer([](QObject*) { throw Error(u"tick failed"_qs); });
    // The exception does not come out of Fire, which still answers true because the handler did
    // run.
    EXPECT_TRUE(t.Fire());
    EXPECT_EQ(dialogs.errors(), QStringList{"tick failed"});
    EXPECT_TRUE(t.Running());
    TTimer::SetManual(false);
}

TEST(Timer, ARealTimerTicks) {
    TTimer t;
    t.SetInterval(1);
    int ticks = 0;
    t.SetOnTimer([&](QObject*) {
        // Stops itself from within its third tick, so the count cannot pass 3 if switching off
        // takes effect at once.
        if (++ticks == 3) t.SetEnabled(false);
    });
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return ticks == 3; }));
    EXPECT_EQ(ticks, 3);
}

// Only a change the rules name starts the count again: switching on, a new interval, a new handler.
TEST(Timer, StartsTheCountAgainOnlyOnTheChangesThatRestartIt) {
    // No real ticks come in between, so the start counter depends on the listed steps alone.
    TTimer::SetManual(true);
    TTimer t;
    // The same handler is set in the first and the last step, and both count as new: setting a
    // handler restarts the count without comparing it with the old one.
    const auto handler = [](QObject*) {};
    const struct {
        const char* change;
        std::function<void()> apply;
        // The running total, not the starts of this step. The rows work on one timer and build on
        // each other, so their order matters. The step with 1000 changes nothing because that is
        // the interval a new timer has.
        int starts;  // after the change
    } steps[] = {
        {"a handler: the timer runs", [&] { t.SetOnTimer(handler); }, 1},
        {"switched on again while on", [&] { t.SetEnabled(true); }, 1},
        {"the same interval", [&] { t.SetInterval(1000); }, 1},
        {"a new interval", [&] { t.SetInterval(500); }, 2},
        {"a tick", [&] { t.Fire(); }, 2},
        {"switched off", [&] { t.SetEnabled(false); }, 2},
        {"a new interval while off", [&] { t.SetInterval(700); }, 2},
        {"switched on", [&] { t.SetEnabled(true); }, 3},
        {"interval 0 stops it", [&] { t.SetInterval(0); }, 3},
        {"an interval again", [&] { t.SetInterval(700); }, 4},
        {"a new handler", [&] { t.SetOnTimer(handler); }, 5},
    };
    for (const auto& s : steps) {
        s.apply();
        EXPECT_EQ(t.Starts(), s.starts) << s.change;
    }
    TTimer::SetManual(false);
}

// The recorder stands in for the sound service as long as it lives, so the test hears nothing and
// can check both the kinds and their order.
TEST(Beep, GoesThroughTheReplaceableService) {
    testing_support::RecordingBeeps beeps;
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBeep(MB_OK);
    EXPECT_EQ(beeps.beeps, (std::vector<unsigned>{MB_ICONEXCLAMATION, MB_OK}));
}

}  // namespace
