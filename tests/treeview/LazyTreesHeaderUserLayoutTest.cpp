// The header layout a user makes with the mouse on a shown tree (columns dragged to other places,
// borders dragged, clicks that sort), saved: the bytes read by a reader written from the record's
// layout alone say what the header shows, and a tree that loads them shows the same and saves the
// same bytes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QtEndian>

#include <random>
#include <string>
#include <vector>

#include "treeview/LazyTrees.h"
#include "treeview/LazyTreesStream.h"

using enum TLTColumnOption;
using enum TLTHeaderOption;

namespace {

// The record as the layout gives it, read field by field.
struct Parsed {
    // The members stand in the order the record stores them. Parse fills all thirteen numbers
    // before it keeps a column, with zeros once the bytes have run out.
    struct Col {
        QString text, hint;
        int32_t width, minWidth, maxWidth, style, image, layout, margin, spacing, bidi, options, tag, alignment,
            color;
        // Stays -1 when the record holds no such field for the column, which its options decide.
        int32_t captionAlignment = -1;
    };
    int32_t marker = 0, version = 0;
    std::vector<Col> cols;
    // Indexed by place, holding the column that stands there: with column 0 moved behind columns 1
    // and 2 it reads 1, 2, 0.
    std::vector<int32_t> positions;
    int32_t defaultWidth = 0, autoSizeIndex = 0, background = 0, height = 0, options = 0, style = 0;
    int32_t fontColor = 0, fontHeight = 0, pitch = 0, fontStyle = 0;
    QByteArray fontName;
    int32_t mainColumn = 0, sortColumn = 0, sortDirection = 0, parentFont = 0;
    int32_t maxHeight = 0, minHeight = 0, defaultHeight = 0, percents[4] = {};
    // Empty only when the bytes were used up exactly; otherwise it tells the first thing that went
    // wrong.
    std::string error;
};

// Reads front to back with one shared offset, so the order of the reads is the format: a field
// left out or swapped shifts everything after it. Bad input is reported through error, and the
// caller must check that before using the rest.
Parsed Parse(const QByteArray& b) {
    Parsed p;
    qsizetype at = 0;
    // A read past the end notes where it happened, moves to the end and gives 0. Later reads then
    // fail too, but the first offset is the one kept.
    auto i32 = [&]() -> int32_t {
        if (at + 4 > b.size()) {
            if (p.error.empty()) p.error = "cut short at byte " + std::to_string(at);
            at = b.size();
            return 0;
        }
        const int32_t v = qFromLittleEndian<int32_t>(b.constData() + at);
        at += 4;
        return v;
    };
    // The length counts UTF-16 units, not bytes: "Spalte 0 ü" is stored as 10 and then 20 bytes. A
    // text that is cut short sets no error here; fewer than two bytes are left then, so the next
    // number read reports it.
    auto u16 = [&]() {
        const int32_t n = i32();
        QString s;
        for (int32_t k = 0; k < n && at + 2 <= b.size(); ++k, at += 2)
            s += QChar(qFromLittleEndian<uint16_t>(b.constData() + at));
        return s;
    };
    p.marker = i32();
    p.version = i32();
    const int32_t count = i32();
    // Stopping at the first error keeps a nonsense count from adding empty columns.
    for (int32_t c = 0; c < count && p.error.empty(); ++c) {
        Parsed::Col col;
        col.text = u16();
        col.hint = u16();
        for (int32_t* f : {&col.width, &col.minWidth, &col.maxWidth, &col.style, &col.image, &col.layout, &col.margin,
                           &col.spacing, &col.bidi, &col.options, &col.tag, &col.alignment, &col.color})
            *f = i32();
        // The field is present only with this option, so options must have been read before it.
        // The enumerator's value is the bit number.
        if (col.options & (1 << int(coUseCaptionAlignment))) col.captionAlignment = i32();
        p.cols.push_back(col);
    }
    for (int32_t c = 0; c < count; ++c) p.positions.push_back(i32());
    p.defaultWidth = i32();
    p.autoSizeIndex = i32();
    p.background = i32();
    p.height = i32();
    p.options = i32();
    p.style = i32();
    p.fontColor = i32();
    p.fontHeight = i32();
    const int32_t nameLength = i32();
    // Unlike the captions, the name's length counts bytes. One that reaches past the end is caught
    // by the next read.
    p.fontName = b.mid(at, nameLength);
    at += nameLength;
    p.pitch = i32();
    p.fontStyle = i32();
    p.mainColumn = i32();
    p.sortColumn = i32();
    p.sortDirection = i32();
    p.parentFont = i32();
    p.maxHeight = i32();
    p.minHeight = i32();
    p.defaultHeight = i32();
    for (int32_t& v : p.percents) v = i32();
    // A record longer than expected is an error as well, unless an earlier one already explains
    // it.
    if (p.error.empty() && at != b.size()) p.error = std::to_string(b.size() - at) + " bytes after the record";
    return p;
}

struct ShownTree {
    TLazyStringTree tree;
    ShownTree() {
        tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() - TLTPaintOption::toThemeAware);
        tree.show();
        // Adds what the frame takes to the wanted size, so that the viewport, not the widget,
        // becomes 600 by 200.
        tree.resize(600 + tree.width() - tree.viewport()->width(), 200 + tree.height() - tree.viewport()->height());
        QApplication::processEvents();
    }
    TLTHeader& Header() { return tree.Header(); }
    TLazyTreeColumns& Columns() { return tree.Header().Columns(); }
    // Points are in the header bar's own coordinates. As in Qt's own events, a move names no
    // button but reports the left one as held, and a release reports none held any more. The event
    // has been handled when this returns.
    void Mouse(QEvent::Type type, QPoint at) {
        QWidget* bar = tree.HeaderBar();
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, bar->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    }
    QByteArray Save() {
        TMemoryStream s;
        Header().SaveToStream(s);
        return s.Data();
    }
    void Load(const QByteArray& b) {
        TMemoryStream s(b);
        Header().LoadFromStream(s);
    }
    // What the header shows: per column its width, place and whether it shows; the sort state.
    std::string Shown() {
        // Built as text so that a failed comparison prints both headers in full.
        std::string out;
        for (int i = 0; i < Columns().Count(); ++i) {
            const TLazyTreeColumn& c = Columns()[i];
            out += std::to_string(i) + ":w" + std::to_string(c.Width()) + " p" + std::to_string(c.Position()) +
                   (c.Options().Contains(coVisible) ? "" : " hidden") + "; ";
        }
        return out + "sort " + std::to_string(Header().SortColumn()) + " " +
               std::to_string(int(Header().SortDirection()));
    }
};

}  // namespace

TEST(LazyTreeHeaderUserLayout, ALayoutMadeWithTheMouseIsSavedAsShownAndComesBackTheSame) {
    // How many runs the mouse reordered, resized and sorted: the runs must reach each.
    int reordered = 0, resized = 0, sorted = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Both ends are included: pick(40, 120) takes the remainder by 81 and adds 40. The
        // generator's sequence is fixed by the standard, so a failing seed can be run again.
        auto pick = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
        ShownTree a;
        a.Header().SetOptions(a.Header().Options() + hoVisible + hoHeaderClickAutoSort);
        const int count = pick(2, 6);
        std::vector<int> widths;
        for (int i = 0; i < count; ++i) {
            TLazyTreeColumn& c = *a.Columns().Add();
            c.SetText(QStringLiteral("Spalte %1 ü").arg(i));
            c.SetWidth(pick(40, 120));
            // The width the column reports is kept, not the one picked, so only later changes
            // count as resizing.
            widths.push_back(c.Width());
            if (pick(0, 5) == 0) c.SetOptions(c.Options() - coVisible);
            if (pick(0, 4) == 0) c.SetCaptionAlignment(TAlignment(pick(0, 2)));
        }
        QApplication::processEvents();
        const int y = a.Header().Height() / 2;
        std::string actions;
        for (int step = pick(3, 10); step > 0; --step) {
            const int total = int(a.Columns().TotalWidth());
            // With every column hidden there is no place to aim at; this ends the run's actions,
            // while the breaks inside the switch end just one step.
            if (total <= 0) break;
            switch (pick(0, 2)) {
                case 0: {  // a column dragged to another place
                    // The target may lie up to 20 pixels behind the last column.
                    const QPoint from(pick(5, total - 5), y), to(pick(0, total + 20), y);
                    actions += "drag " + std::to_string(from.x()) + ">" + std::to_string(to.x()) + "; ";
                    a.Mouse(QEvent::MouseButtonPress, from);
                    a.Mouse(QEvent::MouseMove, (from + to) / 2);
                    a.Mouse(QEvent::MouseMove, to);
                    a.Mouse(QEvent::MouseButtonRelease, to);
                    break;
                }
                case 1: {  // a border dragged: the right edge of a shown column
                    const TColumnIndex c = a.Columns().GetFirstVisibleColumn();
                    if (c < 0) break;
                    int left = 0, right = 0;
                    TColumnIndex at = c;
                    // Walks over shown columns and stays on the last when there are fewer: with
                    // two shown and k at 3 it ends on the second.
                    for (int k = pick(0, count - 1); k > 0; --k) {
                        const TColumnIndex next = a.Columns().GetNextVisibleColumn(at);
                        if (next < 0) break;
                        at = next;
                    }
                    a.Columns().GetColumnBounds(at, left, right);
                    // Grabs the column's last pixel: with its right edge at 80, a pick of -30
                    // drags from 79 to 49.
                    const QPoint from(right - 1, y), to(right - 1 + pick(-60, 60), y);
                    actions += "border " + std::to_string(from.x()) + ">" + std::to_string(to.x()) + "; ";
                    a.Mouse(QEvent::MouseButtonPress, from);
                    a.Mouse(QEvent::MouseMove, to);
                    a.Mouse(QEvent::MouseButtonRelease, to);
                    break;
                }
                default: {  // a click that sorts
                    const QPoint at(pick(5, total - 5), y);
                    actions += "click " + std::to_string(at.x()) + "; ";
                    a.Mouse(QEvent::MouseButtonPress, at);
                    a.Mouse(QEvent::MouseButtonRelease, at);
                    break;
                }
            }
        }
        // The trace copies the text when it is made, so it has to follow the loop to name all the
        // actions.
        SCOPED_TRACE(actions);
        QApplication::processEvents();
        for (int i = 0; i < count; ++i) {
            // One column out of its original place is enough; the break counts the run once.
            if (a.Columns()[i].Position() != TColumnPosition(i)) {
                ++reordered;
                break;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (a.Columns()[i].Width() != widths[size_t(i)]) {
                ++resized;
                break;
            }
        }
        if (a.Header().SortColumn() >= 0) ++sorted;
        const QByteArray saved = a.Save();
        const Parsed p = Parse(saved);
        // Fatal, since the fields mean nothing after a failed parse; the column count below is
        // fatal because the loop indexes by it.
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.marker, -1);
        EXPECT_EQ(p.version, 6);
        ASSERT_EQ(int(p.cols.size()), a.Columns().Count());
        std::vector<int32_t> order;
        for (TColumnIndex i : a.Columns().PositionToIndex()) order.push_back(i);
        EXPECT_EQ(p.positions, order);
        for (int i = 0; i < a.Columns().Count(); ++i) {
            const TLazyTreeColumn& c = a.Columns()[i];
            EXPECT_EQ(p.cols[size_t(i)].text, c.Text()) << i;
            EXPECT_EQ(p.cols[size_t(i)].width, c.Width()) << i;
            EXPECT_EQ(p.cols[size_t(i)].minWidth, c.MinWidth()) << i;
            EXPECT_EQ(p.cols[size_t(i)].maxWidth, c.MaxWidth()) << i;
            // Compared as unsigned, so that the highest bit is no sign.
            EXPECT_EQ(uint32_t(p.cols[size_t(i)].options), uint32_t(c.Options().Bits())) << i;
            // The two maps must be each other's inverse: if column 0 says it is at place 2, place
            // 2 must hold column 0.
            EXPECT_EQ(order[c.Position()], i) << i;
        }
        EXPECT_EQ(p.sortColumn, a.Header().SortColumn());
        EXPECT_EQ(p.sortDirection, int32_t(a.Header().SortDirection()));
        EXPECT_EQ(p.mainColumn, a.Header().MainColumn());
        EXPECT_EQ(p.height, a.Header().Height());

        ShownTree b;
        b.Load(saved);
        QApplication::processEvents();
        EXPECT_EQ(b.Shown(), a.Shown());
        // Covers what the shown text leaves out, such as hints, colours and the font.
        EXPECT_EQ(b.Save(), saved);
    }
    // Without these the test would still pass if the mouse events changed nothing. One run may
    // count towards all three.
    EXPECT_GE(reordered, 5);
    EXPECT_GE(resized, 5);
    EXPECT_GE(sorted, 5);
}
