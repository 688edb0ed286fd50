// Faults found by reading the grid drop-down's handling of a chosen item under text rules and the
// grid's exchange formats. Each test is disabled so the suite stays green; the comment above it
// says what should happen and what does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "grid/ExCustomGridDropDown.h"
#include "grid/ExGrid.h"

namespace {

struct Rule {
    const char* name;
    std::function<void(dropdowns::TExCustomDropDown&)> apply;
    const char* items[2];
};

const Rule kRules[] = {
    {"a float shown with two decimals",
     [](dropdowns::TExCustomDropDown& e) {
         e.TextRules().SetEditType(dropdowns::etFloat);
         e.SetPrecision(2);
     },
     {"1.5", "2.5"}},
    {"a mask of four optional digits",
     [](dropdowns::TExCustomDropDown& e) { e.SetEditMask(QStringLiteral("9999;1;_")); }, {"12", "34"}},
};

}  // namespace

// Esc on the closed edit keeps the chosen item while the edit shows it. Under text rules that write
// the item's entry in their own form ("2.5" shown as "2.50"), Esc looks the shown text up among the
// stored entries only, finds none and lets the item go (ExCustomGridDropDown.cpp, KeyDown: Esc's
// keepFreeText(lookupIndexAnyCase(Text()))).
TEST(ReaderFaultsR12, DISABLED_GridDropDownEscKeepsTheChosenItemUnderTextRules) {
    for (const Rule& rule : kRules) {
        SCOPED_TRACE(rule.name);
        QWidget window;
        auto* edit = dropdowns::TExCustomDropDown::CreateDropDown<TCustomExGridDropDown>(&window);
        edit->Columns().Add().Header = QStringLiteral("Value");
        for (const char* t : rule.items) edit->Items().Add().SetText({QString::fromLatin1(t)});
        edit->Loaded();
        rule.apply(*edit);
        edit->setGeometry(10, 10, 150, 22);
        window.resize(400, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(edit->SetItemIndex(1));
        ASSERT_EQ(edit->ItemIndex(), 1);
        const std::string shown = edit->Text().toStdString();
        QTest::keyClick(edit, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(edit->Text().toStdString(), shown);
        EXPECT_EQ(edit->ItemIndex(), 1) << "Esc let go of the item the edit shows as \"" << shown << "\"";
        delete edit;
    }
}

// With a row a level, every record opens a row of its own, whether it holds several fields, one
// field, a lone text or one element whose text is gathered from below it, at the top, in the middle
// or at the bottom of the list; the records' fields keep their order across the row.
TEST(ReaderFaultsR12, LevelsToRowsGiveEveryRecordItsOwnRow) {
    const struct {
        const char* name;
        const char* records;
        std::vector<std::vector<const char*>> rows;
    } cases[] = {
        {"one field first", "<R><F>a</F></R><R><F>b</F><G>x</G></R>", {{"a"}, {"b", "x"}}},
        {"one field last", "<R><F>b</F><G>x</G></R><R><F>c</F></R>", {{"b", "x"}, {"c"}}},
        {"one field between", "<R><F>a</F><G>x</G></R><R><F>b</F></R><R><F>c</F><G>y</G></R>",
         {{"a", "x"}, {"b"}, {"c", "y"}}},
        {"lone texts", "<R>a</R><R>b</R><R>c</R>", {{"a"}, {"b"}, {"c"}}},
        {"one element with fields below it", "<R><A><X>1</X><Y>2</Y></A></R><R><F>c</F></R>", {{"12"}, {"c"}}},
        {"only records of one field", "<R><F>a</F></R><R><F>b</F></R><R><F>c</F></R>", {{"a"}, {"b"}, {"c"}}},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("levels.xml"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("<?xml version=\"1.0\"?><L>") + c.records + "</L>");
        }
        TExStringGrid g;
        g.SetColCount(3);
        g.LoadFromXML(file, true, false);
        EXPECT_EQ(g.RowCount(), int(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t col = 0; col < 3; ++col) {
                const std::string want = col < c.rows[r].size() ? c.rows[r][col] : "";
                // The load cuts the columns to the widest record.
                const std::string got = int(col) < g.ColCount() ? g.Cells(int(col), int(r)).toStdString() : "";
                EXPECT_EQ(got, want) << "row " << r << ", column " << col;
            }
    }
}
