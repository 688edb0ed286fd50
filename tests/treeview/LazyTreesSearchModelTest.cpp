// The incremental search against a plain model written from its steps: a shown flat list of short
// texts over a small alphabet (some rows hidden), every search mode, start and direction, random
// letters in both cases, spaces, Backspace and timeouts. Focus, selection, the typed text and the
// beeps must agree after every key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/Beep.h"
#include "tests/support/TestSupport.h"
#include "treeview/LazyTrees.h"

namespace {

// A hand-written reference for the incremental search, run side by side with a real tree by the
// test below. The rows are plain indexes into texts and shown, with -1 for no row. Search does the
// work: it picks a start row from the start mode, walks the counted rows once round, and either
// moves focus and selection to the hit or adds a beep. BackspaceKey and Timeout stand for the
// other two events, and the buffer, last hit and searching flag carry over from one call to the
// next. Describe turns the state into one string, so that model and tree compare in a single
// assertion.
struct SearchModel {
    std::vector<QString> texts;
    std::vector<bool> shown;
    bool visibleOnly = false;
    TLTSearchStart startMode = TLTSearchStart::ssFocusedNode;
    bool forwardMode = true;
    QString buffer;
    int lastHit = -1, focused = -1, beeps = 0;
    std::set<int> selected;
    bool searching = false;

    int n() const { return int(texts.size()); }
    // With visibleOnly off a hidden row counts like the others, so a search may land on it.
    bool Counts(int r) const { return !visibleOnly || shown[size_t(r)]; }
    int Step(int r, bool forward) const {
        for (r += forward ? 1 : -1; r >= 0 && r < n(); r += forward ? 1 : -1)
            if (Counts(r)) return r;
        return -1;
    }
    // Starts one place outside the list, so that the first step lands on row 0 or row n() - 1, or
    // gives -1 when no row counts.
    int First(bool forward) const { return Step(forward ? -1 : n(), forward); }
    bool Match(int r, const QString& text) const {
        return !text.isEmpty() && texts[size_t(r)].startsWith(text, Qt::CaseInsensitive);
    }
    void Search(QChar ch) {
        searching = true;
        const bool back = ch == QChar(8);
        // Without this return the chop below would be followed by a walk for an empty text, which
        // can only end in a beep.
        if (back && buffer.isEmpty()) return;
        int start = startMode == TLTSearchStart::ssAlwaysStartOver ? -1
                    : startMode == TLTSearchStart::ssLastHit       ? lastHit
                                                                   : focused;
        // A start row that the walk would skip could never be met again, and meeting it is what
        // ends the round.
        if (start >= 0 && !Counts(start)) start = -1;
        const bool forward = back ? !forwardMode : forwardMode;
        // The same letter typed twice moves on to the next row with that letter, unless the start
        // row already begins with the doubled text. With "a" typed, a second "a" on "aab" extends
        // the buffer to "aa", while on "ab" it looks for another "a" row. The comparison is exact:
        // "A" after "a" always extends.
        bool repeat = buffer.size() == 1 && !back && buffer.at(0) == ch;
        if (repeat && start >= 0 && Match(start, buffer + ch)) repeat = false;
        int run = start;
        // A fresh, repeated or shortened search leaves the start row first; a longer text begins
        // on it, so "ab" typed on "abc" stays there.
        if (buffer.isEmpty() || start < 0 || repeat || back) {
            run = start >= 0 ? Step(start, forward) : -1;
            if (run < 0) run = First(forward);
        }
        QString text;
        if (repeat) {
            text = buffer;
        } else if (back) {
            // Backspace shortens the buffer whether or not a row is found; a typed letter is kept
            // only on a hit.
            buffer.chop(1);
            text = buffer;
        } else {
            text = buffer + ch;
        }
        int found = -1, last = -1;
        bool wrapped = false;
        while (run >= 0) {
            last = run;
            if (Match(run, text)) {
                found = run;
                break;
            }
            int next = Step(run, forward);
            // Only a walk with a start row wraps. Without one it began at the end of the list and
            // has seen all counted rows, so next stays -1 and a miss makes no beep.
            if (next < 0 && start >= 0) {
                if (wrapped) break;
                wrapped = true;
                next = First(forward);
            }
            // Back at the start node the walk ends; the start is looked at after the loop (the walk
            // began one step past it).
            if (next < 0 || next == start) {
                // For rows "ab" and "b", start 0 and a fresh "a", the walk tries row 1, wraps to
                // row 0 and stops with last = 0, which then matches and is the hit.
                last = next;
                break;
            }
            run = next;
        }
        // A start that matches at the end of the round is the hit; any other match spares the beep.
        if (found < 0 && last >= 0 && Match(last, text)) {
            if (last == start)
                found = start;
            else
                last = -1;
        }
        if (found >= 0) {
            selected.clear();
            buffer = text;
            lastHit = found;
            focused = found;
            selected = {found};
        } else if (last >= 0) {
            // Removing the only letter also beeps when there is a start row, as an empty text
            // matches nothing.
            ++beeps;
        }
    }
    // Backspace is a navigation key first: the single selection follows the focus.
    void BackspaceKey() {
        if (selected.size() != 1) {
            selected.clear();
            if (focused >= 0) selected.insert(focused);
        }
        // Before the first letter, or after a timeout, Backspace only settles the selection.
        if (searching) Search(QChar(8));
    }
    void Timeout() {
        searching = false;
        buffer.clear();
        // The next ssLastHit search then begins from an end of the list; focus and selection stay.
        lastHit = -1;
    }
};

std::string Describe(const SearchModel& m) {
    std::string s = "focus " + std::to_string(m.focused) + " buffer '" + m.buffer.toStdString() + "' beeps " +
                    std::to_string(m.beeps) + " selected";
    for (int r : m.selected) s += " " + std::to_string(r);
    return s;
}

}  // namespace

TEST(LazyTreeSearchModel, TypedLettersBackspacesAndPausesAgreeWithTheSearchSteps) {
    const TLTSearchStart starts[] = {TLTSearchStart::ssAlwaysStartOver, TLTSearchStart::ssLastHit,
                                     TLTSearchStart::ssFocusedNode};
    for (unsigned seed = 1; seed <= 80; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        // Takes the generator's output directly, because the standard fixes the sequence of
        // mt19937 but not the results of its distributions: a seed gives the same case with each
        // library. k must be above zero.
        auto pick = [&](int k) { return int(rng() % unsigned(k)); };
        testing_support::RecordingBeeps beeps;
        SearchModel m;
        const QString alphabet = QStringLiteral("abAB c");
        for (int r = 1 + pick(8); r > 0; --r) {
            QString s;
            for (int k = 1 + pick(4); k > 0; --k) s += alphabet.at(pick(int(alphabet.size())));
            m.texts.push_back(s);
        }
        TLazyStringTree tree;
        tree.OnGetText = [&](auto*, PLazyNode node, TColumnIndex, TVSTTextType, QString& s) {
            s = m.texts[size_t(node->Index)];
        };
        tree.SetRootNodeCount(uint32_t(m.n()));
        std::vector<PLazyNode> rows;
        // Position in rows is the model's row number, which index() relies on below.
        for (PLazyNode r = tree.GetFirst(); r; r = r->NextSibling) rows.push_back(r);
        m.shown.assign(size_t(m.n()), true);
        for (int r = 0; r < m.n(); ++r) {
            if (pick(5) == 0) {
                tree.SetVisible(rows[size_t(r)], false);
                m.shown[size_t(r)] = false;
            }
        }
        m.visibleOnly = pick(2) == 1;
        tree.SetIncrementalSearch(m.visibleOnly ? TLTIncrementalSearch::isVisibleOnly : TLTIncrementalSearch::isAll);
        m.startMode = starts[pick(3)];
        tree.IncrementalSearchStart = m.startMode;
        m.forwardMode = pick(3) != 0;
        tree.IncrementalSearchDirection = m.forwardMode ? TLTSearchDirection::sdForward : TLTSearchDirection::sdBackward;
        tree.resize(300, 300);
        tree.show();
        QApplication::processEvents();
        auto index = [&](PLazyNode p) {
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i] == p) return int(i);
            return -1;
        };
        if (pick(2)) {
            const int r = pick(m.n());
            tree.SetFocusedNode(rows[size_t(r)]);
            // Focus, and the selection below, are read back from the tree, so the model assumes
            // nothing about how focusing a row, perhaps a hidden one, turns out.
            m.focused = index(tree.FocusedNode());
        }
        for (PLazyNode p : rows)
            if (tree.Selected(p)) m.selected.insert(index(p));
        std::string typed;
        for (int step = 0; step < 30; ++step) {
            const int what = pick(10);
            if (what == 0) {
                typed += "<pause>";
                // The timeout is delivered by hand, so the test waits for no real time.
                static_cast<TLazyTreeCore&>(tree).TimerExpired(7);
                m.Timeout();
            } else if (what == 1) {
                typed += "<bs>";
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(QChar(8)));
                QApplication::sendEvent(&tree, &press);
                m.BackspaceKey();
            } else {
                const QChar ch = alphabet.at(pick(int(alphabet.size())));
                typed += ch.toLatin1();
                // Qt's letter keys have the codes of the capitals; the case travels in the event's
                // text and the Shift modifier.
                const Qt::Key key = ch == QChar(' ') ? Qt::Key_Space : Qt::Key(ch.toUpper().unicode());
                QKeyEvent press(QEvent::KeyPress, key, ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(ch));
                QApplication::sendEvent(&tree, &press);
                m.Search(ch);
            }
            // The copy only supplies the type: the four fields that Describe prints are
            // overwritten from the tree.
            SearchModel real = m;
            real.focused = index(tree.FocusedNode());
            real.buffer = tree.SearchBuffer;
            real.beeps = int(beeps.beeps.size());
            real.selected.clear();
            for (PLazyNode p : rows)
                if (tree.Selected(p)) real.selected.insert(index(p));
            std::string texts;
            for (size_t i = 0; i < m.texts.size(); ++i)
                texts += "'" + m.texts[i].toStdString() + (m.shown[i] ? "'" : "'(hidden)") + " ";
            // Stops at the first difference, since later keys would start from states that already
            // disagree.
            ASSERT_EQ(Describe(real), Describe(m))
                << "typed " << typed << " texts " << texts << " visible only " << m.visibleOnly << " start "
                << int(m.startMode) << " forward " << m.forwardMode;
        }
        tree.OnGetText = nullptr;
    }
}
