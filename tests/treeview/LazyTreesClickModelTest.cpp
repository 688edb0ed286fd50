// Clicks on the texts of a flat list on a shown tree against a plain model written from the press
// rules (no drag possible, left button): plain, Ctrl, Shift and Ctrl+Shift clicks on texts and below
// the rows, rows hidden or filtered out between them, with and without multi-selection and a
// selection that must keep one row, from random starting selections. Focus, selection and range anchor must agree
// after every click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "treeview/LazyTrees.h"

using enum TLTSelectionOption;

namespace {

struct ClickModel {
    bool multi = false, alwaysOne = false;
    std::vector<bool> shown;  // rows hidden or filtered out are not on screen and not in ranges
    int focused = -1, anchor = -1;
    std::set<int> selected;

    void ResetAnchor() { anchor = focused; }
    void Drop() {
        selected.clear();
        ResetAnchor();
    }
    void Add(int r) {
        if (!selected.insert(r).second) return;
        if (selected.size() == 1) focused = r;
    }
    void Remove(int r) {
        if (!selected.erase(r)) return;
        if (selected.empty()) ResetAnchor();
    }
    // Every row from the earlier to the later end; without AddOnly the selection goes first.
    void Range(int start, int end, bool addOnly) {
        const int kept = anchor;
        if (!addOnly) Drop();
        for (int r = std::min(start, end); r <= std::max(start, end); ++r)
            if (shown[size_t(r)]) selected.insert(r);
        if (kept >= 0 && selected.count(kept)) anchor = kept;
    }
    // A click on the empty space below the rows: a plain one clears unless one row must stay selected.
    void ClickNowhere(Qt::KeyboardModifiers mods) {
        if (multi && mods == Qt::NoModifier && !alwaysOne && !selected.empty()) Drop();
    }
    void Click(int r, Qt::KeyboardModifiers mods) {
        const bool shift = mods.testFlag(Qt::ShiftModifier), ctrl = mods.testFlag(Qt::ControlModifier);
        const bool none = !shift && !ctrl;
        const bool wasSelected = selected.count(r) > 0;
        // Clearing: a plain click, or any click without multi-selection.
        if (none || !multi) {
            if (wasSelected) {
                Drop();
                selected.insert(r);
            } else {
                Drop();
            }
        }
        // The focus moves without asking again; an empty selection takes the new focus as its anchor.
        if (r != focused) {
            focused = r;
            if (selected.empty()) ResetAnchor();
        }
        if (multi && !none) {
            if (ctrl && shift) {
                Range(anchor >= 0 ? anchor : r, r, true);
            } else if (ctrl) {
                anchor = r;
                if (selected.count(r)) {
                    if (!(alwaysOne && selected.size() == 1)) Remove(r);
                }
                else
                    Add(r);
            } else if (anchor < 0) {
                anchor = 0;  // the first top-level row, shown or not
            } else {
                Range(anchor, r, false);
            }
        } else {
            if (none) anchor = r;
            Add(r);
        }
    }
};

std::string Describe(const ClickModel& m) {
    std::string s = "focus " + std::to_string(m.focused) + " anchor " + std::to_string(m.anchor) + " selected";
    for (int r : m.selected) s += " " + std::to_string(r);
    return s;
}

}  // namespace

TEST(LazyTreeClickModel, ClicksOnAFlatListAgreeWithThePressRules) {
    const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ControlModifier, Qt::ShiftModifier,
                                          Qt::ControlModifier | Qt::ShiftModifier};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&](int k) { return int(rng() % unsigned(k)); };
        TLazyStringTree tree;
        tree.OnGetText = [](auto*, PLazyNode n, TColumnIndex, TVSTTextType, QString& s) {
            s = QStringLiteral("Row %1").arg(n->Index);
        };
        tree.resize(300, 400);
        tree.show();
        QApplication::processEvents();
        ClickModel m;
        const int n = 1 + pick(14);
        m.multi = pick(3) != 0;
        if (m.multi) tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() + toMultiSelect);
        m.alwaysOne = pick(3) == 0;
        if (m.alwaysOne)
            tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() + toAlwaysSelectNode);
        tree.SetRootNodeCount(uint32_t(n));
        std::vector<PLazyNode> rows;
        for (PLazyNode r = tree.GetFirst(); r; r = r->NextSibling) rows.push_back(r);
        auto index = [&](PLazyNode p) {
            const auto it = std::find(rows.begin(), rows.end(), p);
            return it == rows.end() ? -1 : int(it - rows.begin());
        };
        // Some rows hidden, some filtered out; the first one always shows.
        m.shown.assign(size_t(n), true);
        for (int i = 1; i < n; ++i) {
            const int what = pick(6);
            if (what == 0) tree.SetVisible(rows[size_t(i)], false);
            if (what == 1) tree.SetFiltered(rows[size_t(i)], true);
            m.shown[size_t(i)] = what > 1;
        }
        std::vector<int> onScreen;
        for (int i = 0; i < n; ++i)
            if (m.shown[size_t(i)]) onScreen.push_back(i);
        auto anyShown = [&] { return onScreen[size_t(pick(int(onScreen.size())))]; };
        for (int k = pick(m.multi ? 4 : 2); k > 0; --k) tree.SetSelected(rows[size_t(anyShown())], true);
        if (pick(3) != 0) tree.SetFocusedNode(rows[size_t(anyShown())]);
        m.focused = index(tree.FocusedNode());
        m.anchor = index(tree.RangeAnchor());
        for (PLazyNode r : rows)
            if (tree.Selected(r)) m.selected.insert(index(r));
        std::string done;
        for (int step = 0; step < 25; ++step) {
            const int r = pick(4) == 0 ? n : anyShown();  // n: the empty space below the rows
            const Qt::KeyboardModifiers mod = mods[pick(4)];
            done += std::to_string(r) + "/" + std::to_string(int(mod >> 25)) + " ";
            const plat::TRect rect = tree.GetDisplayRect(rows[size_t(r < n ? r : onScreen.back())], NoColumn, true);
            const QPoint at = r < n ? QPoint(rect.Left + 3, (rect.Top + rect.Bottom) / 2) : QPoint(40, rect.Bottom + 10);
            QWidget* v = tree.viewport();
            QMouseEvent press(QEvent::MouseButtonPress, at, v->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mod);
            QApplication::sendEvent(v, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, v->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, mod);
            QApplication::sendEvent(v, &release);
            if (r < n)
                m.Click(r, mod);
            else
                m.ClickNowhere(mod);
            ClickModel real = m;
            real.focused = index(tree.FocusedNode());
            real.anchor = index(tree.RangeAnchor());
            real.selected.clear();
            for (PLazyNode p : rows)
                if (tree.Selected(p)) real.selected.insert(index(p));
            ASSERT_EQ(Describe(real), Describe(m)) << "clicks " << done << " rows " << n << " multi " << m.multi
                                                   << " always one " << m.alwaysOne
                                                   << " shown " << testing::PrintToString(m.shown);
        }
        tree.OnGetText = nullptr;
    }
}
