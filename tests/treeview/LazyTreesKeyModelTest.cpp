// The navigation keys against a plain model written from the key table: a flat list of rows on a
// shown tree, hidden and filtered-out rows between them, random focus, selection and anchor, random Up, Down, Home, End, PageUp and PageDown
// with no modifier, Shift, Ctrl or both, with and without multi-selection. Focus, selection and range
// anchor must agree after every key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "treeview/LazyTrees.h"

using enum TLTSelectionOption;

namespace {

// Rows 0..n-1 of equal height; -1 stands for no row.
struct KeyModel {
    int n = 0, rowHeight = 18, clientHeight = 0;
    bool multi = false;
    int focused = -1, anchor = -1;
    std::set<int> selected;

    void ResetAnchor() { anchor = focused; }
    void Focus(int r) {
        focused = r;
        if (selected.empty()) ResetAnchor();
    }
    void Remove(int r) {
        if (!selected.erase(r)) return;
        if (selected.empty()) ResetAnchor();
    }
    void Clear() {
        if (selected.empty()) return;
        selected.clear();
        ResetAnchor();
    }
    void Add(int r) {
        if (!selected.insert(r).second) return;
        if (selected.size() == 1) Focus(r);
    }
    void Toggle(int start, int end) {
        if (start < 0) start = 0;
        if (start == end) return;
        const int first = std::min(start, end), last = std::max(start, end);
        std::vector<int> add;
        auto toggle = [&](int r) {
            if (selected.count(r))
                selected.erase(r);  // marked, packed after the walk: no anchor reset on the way
            else
                add.push_back(r);
        };
        if (anchor >= 0 && first < anchor) toggle(first);
        for (int r = first + 1; r < last; ++r) toggle(r);
        if (anchor >= 0 && last > anchor) toggle(last);
        if (anchor >= 0 && !selected.count(anchor)) add.push_back(anchor);
        for (int r : add) selected.insert(r);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods) {
        const bool shift = mods.testFlag(Qt::ShiftModifier), ctrl = mods.testFlag(Qt::ControlModifier);
        const bool noMod = mods == Qt::NoModifier;
        const bool shiftSelect = shift && multi;
        const bool page = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
        const bool toggleRange = page && shiftSelect;
        const bool clearFirst = noMod || !multi;
        int old = focused;
        if (old < 0 && !noMod) old = 0;
        if (anchor < 0) anchor = selected.empty() ? 0 : *selected.begin();
        switch (key) {
            case Qt::Key_Up:
            case Qt::Key_Down: {
                if (ctrl) break;  // scrolls only
                const bool up = key == Qt::Key_Up;
                int target = focused < 0 ? (up ? n - 1 : 0) : focused + (up ? -1 : 1);
                if (target < 0 || target >= n) target = -1;
                if (target < 0) break;
                const bool away = up ? (old > anchor) : (old < anchor);
                if (focused >= 0 && (!shiftSelect || away)) Remove(focused);
                Focus(target);
                break;
            }
            case Qt::Key_Home:
            case Qt::Key_End:
                if (ctrl) return;  // scrolls only: focus and selection stay
                Focus(key == Qt::Key_Home ? 0 : n - 1);
                break;
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: {
                if (ctrl) break;  // scrolls only
                int r = focused;
                if (r < 0) {
                    r = key == Qt::Key_PageUp ? 0 : n - 1;
                } else if (key == Qt::Key_PageUp) {
                    int sum = 0;
                    while (r > 0 && sum + rowHeight < clientHeight) {
                        sum += rowHeight;
                        --r;
                    }
                } else {
                    int sum = 0, taken = r;
                    for (int c = r;;) {
                        taken = c;
                        sum += rowHeight;
                        if (c + 1 >= n || sum >= clientHeight) break;
                        ++c;
                    }
                    r = taken;
                }
                Focus(r);
                break;
            }
            default: break;
        }
        bool cleared = false;
        if (clearFirst && (focused != old || selected.size() != 1)) {
            Clear();
            cleared = true;
        }
        if (noMod && focused >= 0) anchor = focused;
        if (focused >= 0) {
            if (toggleRange && old >= 0) Toggle(old, focused);
            if (focused != old || cleared) Add(focused);
        }
    }
};

std::string Describe(const KeyModel& m) {
    std::string s = "focus " + std::to_string(m.focused) + " anchor " + std::to_string(m.anchor) + " selected";
    for (int r : m.selected) s += " " + std::to_string(r);
    return s;
}

}  // namespace

TEST(LazyTreeKeyModel, NavigationKeysOnAFlatListAgreeWithTheKeyTable) {
    const Qt::Key keys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown};
    const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                          Qt::ShiftModifier | Qt::ControlModifier};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&](int k) { return int(rng() % unsigned(k)); };
        TLazyStringTree tree;
        tree.resize(300, 120 + pick(200));
        tree.show();
        QApplication::processEvents();
        KeyModel m;
        m.n = 1 + pick(30);
        m.multi = pick(3) != 0;
        if (m.multi) tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() + toMultiSelect);
        // Hidden and filtered-out rows lie between the shown ones: the keys must pass over them as if
        // the shown rows were the whole list, which is what the model holds.
        std::vector<PLazyNode> rows;
        for (int i = 0; i < m.n; ++i) {
            // Not before the first shown row: the anchor a key takes when there is none is the tree's
            // first node, shown or not, which the model of shown rows cannot name.
            for (int extra = i > 0 && pick(3) == 0 ? 1 + pick(2) : 0; extra > 0; --extra) {
                PLazyNode gone = tree.AddChild(nullptr);
                if (pick(2))
                    tree.SetVisible(gone, false);
                else
                    tree.SetFiltered(gone, true);
            }
            rows.push_back(tree.AddChild(nullptr));
        }
        m.rowHeight = int(rows[0]->NodeHeight);
        m.clientHeight = tree.viewport()->height();
        auto index = [&](PLazyNode p) {
            const auto it = std::find(rows.begin(), rows.end(), p);
            return it == rows.end() ? -1 : int(it - rows.begin());
        };
        // A random start: some rows selected (one without multi-selection), maybe a focus.
        for (int k = pick(m.multi ? 4 : 2); k > 0; --k) tree.SetSelected(rows[size_t(pick(m.n))], true);
        if (pick(3) != 0) tree.SetFocusedNode(rows[size_t(pick(m.n))]);
        m.focused = index(tree.FocusedNode());
        m.anchor = index(tree.RangeAnchor());
        for (PLazyNode r : rows)
            if (tree.Selected(r)) m.selected.insert(index(r));
        std::string done;
        for (int step = 0; step < 30; ++step) {
            const Qt::Key key = keys[pick(6)];
            const Qt::KeyboardModifiers mod = mods[pick(4)];
            done += std::to_string(int(key) & 0xFF) + "/" + std::to_string(int(mod >> 25)) + " ";
            QKeyEvent press(QEvent::KeyPress, key, mod);
            QApplication::sendEvent(&tree, &press);
            QKeyEvent release(QEvent::KeyRelease, key, mod);
            QApplication::sendEvent(&tree, &release);
            m.Key(key, mod);
            KeyModel real = m;
            real.focused = index(tree.FocusedNode());
            real.anchor = index(tree.RangeAnchor());
            real.selected.clear();
            for (PLazyNode r : rows)
                if (tree.Selected(r)) real.selected.insert(index(r));
            ASSERT_EQ(Describe(real), Describe(m)) << "keys " << done << " rows " << m.n << " multi " << m.multi;
        }
    }
}
