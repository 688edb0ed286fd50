/*
 * Run takes a Bytes stream and lets step draw one action from it, which reaches the grid mostly as
 * Qt events. The grid's handlers call mutate, which draws from the same stream, and check then
 * compares the grid with the values kept in accepted_. Since steps and handlers share one stream,
 * what a byte means depends on which handlers ran before it, so adding or reordering a draw
 * changes what a saved input does. CountingDialogs gathers the boxes shown meanwhile, and check
 * reads them. A QApplication must exist before a Walk is built, because a Walk creates widgets.
 */
#pragma once
// A walk over a shown string grid driven by a stream of bytes: keys, typed words, clicks, double
// clicks, wheel notches and focus changes, while the grid's event handlers change the grid at
// random (row and column counts, Clear, rows removed, inserted, sorted, hidden and shown again).
// After every step the walk checks what no handler may break: the cursor and the selection lie
// inside the grid, no exception left an event (the general error handler saw none), and every
// edited value the validation accepted stands in the record it was typed into. Shared by the
// bounded random test and the fuzz target; it needs no test framework.
#include "grid/ExGrid.h"
#include "platform/Error.h"
#include "platform/InplaceEdit.h"
#include "platform/UserDialogs.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace gridwalk {

// The choices of one walk; past the end every choice is 0.
class Bytes {
public:
    // The bytes are not copied, so Data must outlive this object.
    Bytes(const uint8_t* Data, size_t Size) : p_(Data), n_(Size) {}
    uint8_t Next() { return i_ < n_ ? p_[i_++] : 0; }
    // A K of 1 or less answers 0 without taking a byte. Otherwise one byte is reduced modulo K:
    // byte 200 with K 11 gives 2. One byte also means that a K above 256 could not reach its upper
    // values.
    int Below(int K) { return K <= 1 ? 0 : int(Next() % unsigned(K)); }
    bool Done() const { return i_ >= n_; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t i_ = 0;
};

// Counts what the general error handler is shown: every box is an exception that left an event.
class CountingDialogs final : public plat::UserDialogs {
public:
    // The destructor sets the dialogs to null and does not bring back an earlier object, so two of
    // these should not overlap in time.
    CountingDialogs() { plat::setDialogs(this); }
    ~CountingDialogs() override { plat::setDialogs(nullptr); }
    QStringList shown;
    void error(const QString& t) override { shown << t; }
    void warning(const QString& t) override { shown << t; }
    void information(const QString& t) override { shown << t; }
    // Questions are answered at once, so the walk does not wait for a user, but they are recorded
    // like errors and check ends the walk on them too.
    plat::Answer questionYesNo(const QString& t) override {
        shown << t;
        return plat::Answer::No;
    }
    plat::Answer questionYesNoCancel(const QString& t) override {
        shown << t;
        return plat::Answer::Cancel;
    }
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&, const QString&) override {
        return {};
    }
};

class Walk {
public:
    // Column 1 names each record ("t<n>") and is never edited; column 4 is edited in a list combo,
    // column 5 holds check boxes, the others are edited as text.
    Walk() : g_(new TExStringGrid(&form_)), other_(new QLineEdit(&form_)) {
        form_.resize(560, 380);
        g_->setGeometry(0, 0, 520, 300);
        other_->setGeometry(0, 320, 120, 24);
        second_.resize(160, 80);
        g_->SetColCount(6);
        g_->SetRowCount(14);
        plat::TGridOptions o = g_->Options();
        o.include(plat::goEditing);
        o.include(plat::goTabs);
        o.include(plat::goRangeSelect);
        g_->SetOptions(o);
        // Row 0 gets no tag, so a value accepted there is not recorded.
        for (int r = 1; r < g_->RowCount(); ++r) tagRow(r);
        // The text tells where the cell started: column 2 of row 3 holds "v32".
        for (int c = 2; c < 5; ++c)
            for (int r = 1; r < g_->RowCount(); ++r) g_->SetCells(c, r, QStringLiteral("v%1").arg(r * 10 + c));
        for (int r = 1; r < g_->RowCount(); ++r) g_->AddCheckBox(5, r, r % 2 == 0, false);
        // The list is emptied before it is filled, as this may be asked many times. It offers
        // "bad" so that a choice from the combo can be refused as well as typed text.
        g_->OnGetEditorType = [this](QObject*, int ACol, int, TEditorType& E) {
            if (ACol != 4) return;
            E = edComboList;
            g_->ClearComboString();
            for (const char* item : {"p", "q", "bad"}) g_->AddComboString(item);
        };
        g_->SetInvalidEntryText("No");
        // The column comes second here but first in OnCellValidate. Both are integers, so the
        // compiler would not notice a swap. Column 1 stays closed because its tag is the key of
        // accepted_.
        g_->OnCanEditCell = [](QObject*, int32_t, int32_t ACol, bool& Can) { Can = Can && ACol != 1; };
        g_->OnCellValidate = [this](QObject*, int ACol, int ARow, QString& Value, bool& Valid) {
            Valid = !Value.contains(QStringLiteral("bad"));
            // The tag is read before mutate runs, since a change there can move or remove the row
            // and ARow would then name another record.
            const QString tag = ARow >= 0 && ARow < g_->RowCount() ? g_->Cells(1, ARow) : QString();
            const int clears = clears_;
            mutate("validate");
            // A value is expected later only if it was valid, its row had a tag, no Clear happened
            // during mutate and its column still exists. Typing "ok7" into column 2 of the row
            // tagged "t5" gives accepted_["t5"][2] = "ok7".
            if (Valid && clears == clears_ && !tag.isEmpty() && ACol < g_->ColCount()) accepted_[tag][ACol] = Value;
        };
        g_->OnKeyDown = [this](QObject*, uint16_t&, plat::TShiftState) { mutate("key down"); };
        g_->OnKeyPress = [this](QObject*, QChar&) { mutate("key press"); };
        g_->OnSelectCell = [this](QObject*, int, int, bool&) { mutate("select cell"); };
        g_->OnRowChanging = [this](QObject*, int32_t, int32_t, bool&) { mutate("row changing"); };
        g_->OnEditCellDone = [this](QObject*, int32_t, int32_t) { mutate("edit done"); };
        g_->OnClickCell = [this](QObject*, int32_t, int32_t) { mutate("click cell"); };
        g_->OnCheckBoxClick = [this](QObject*, int32_t, int32_t, bool) { mutate("check box"); };
        g_->OnClipboardBeforePasteCell = [this](QObject*, int32_t, int32_t, QString&, bool&) { mutate("paste"); };
        // The result is set before the grid is changed, so the answer belongs to the two strings
        // as they were passed, while the change falls in the middle of a comparison.
        g_->OnCustomCompare = [this](QObject*, const QString& a, const QString& b, int32_t& Res) {
            Res = a.compare(b);
            mutate("compare");
        };
        g_->OnGetFormat = [](QObject*, int32_t ACol, TSortStyle& Style, QString&, QString&) {
            if (ACol == 3) Style = ssCustom;
        };
        g_->SetIntelliPan(ipBoth);
        g_->SetHintShowCells(true);
        // Hint is read and written after the change, so the string the grid passes has to outlast
        // whatever mutate does to the cells.
        g_->OnGridHint = [this](QObject*, int, int, QString& Hint) {
            mutate("hint");
            Hint = QStringLiteral("<b>hint</b> ") + Hint;
        };
        form_.show();
        QApplication::setActiveWindow(&form_);
        g_->viewport()->setFocus();
    }

    TExStringGrid& Grid() { return *g_; }
    const std::string& Fault() const { return fault_; }
    int Steps() const { return steps_; }

    // Runs the walk to the end of its bytes (at most MaxSteps steps); false at the first broken
    // invariant, named in Fault.
    bool Run(Bytes& In, int MaxSteps) {
        in_ = &In;
        for (int i = 0; i < MaxSteps && !In.Done() && fault_.empty(); ++i) {
            step();
            ++steps_;
            // Posted events are handled before the check, so what they do to the grid counts
            // towards this step. Their handlers may draw bytes too.
            QApplication::processEvents();
            if (trace_)
                std::fprintf(stderr, "step %d %s -> %d,%d editing %d cell '%s'\n", steps_, lastStep_.c_str(), g_->Col(),
                             g_->Row(), int(editing()), qPrintable(g_->Cells(g_->Col(), g_->Row())));
            check();
        }
        // In belongs to the caller and may be gone after Run. With in_ null, mutate returns at
        // once, so later events leave the grid alone.
        in_ = nullptr;
        return fault_.empty();
    }

private:
    // The counter goes up with each tag and is not set back, so a new row cannot be mistaken for a
    // removed one.
    void tagRow(int Row) { g_->SetCells(1, Row, QStringLiteral("t%1").arg(++tags_)); }

    // The first fault is kept and later ones are dropped, as they may merely follow from it.
    void fail(const std::string& What) {
        if (fault_.empty()) fault_ = "step " + std::to_string(steps_) + ": " + What;
    }

    // A handler's change of the grid, one time in four, never deeper than one handler inside another.
    void mutate(const char* From) {
        // The depth is tested before the draw, so a handler refused for depth takes no byte. Depth
        // 0 and 1 may change the grid, depth 2 may not. Past the end of the bytes each draw is 0,
        // which passes the one in four test, so there the depth limit alone stops handlers from
        // nesting further.
        if (!in_ || depth_ > 1 || in_->Below(4) != 0) return;
        ++depth_;
        // The guard lowers depth_ even when a grid call throws; otherwise later handlers could be
        // shut out for the rest of the walk.
        struct Down {
            int& d;
            ~Down() { --d; }
        } down{depth_};
        lastMutation_ = From;
        const int rows = g_->RowCount(), cols = g_->ColCount();
        // 0 to 7 pick a change and 8 leaves the grid as it is.
        const int what = in_->Below(9);
        if (trace_) std::fprintf(stderr, "  mutate %d from %s at %d,%d\n", what, From, g_->Col(), g_->Row());
        switch (what) {
            // Sets 2 to 17 rows. Growing from 5 to 8 tags rows 5, 6 and 7; when the grid shrinks
            // the loop does not run.
            case 0: {
                const int n = 2 + in_->Below(16);
                g_->SetRowCount(n);
                for (int r = rows; r < n; ++r) tagRow(r);
                break;
            }
            case 1: {
                // Columns cut off go with what was accepted in them.
                const int n = 3 + in_->Below(5);
                // Leaves 3 to 7 columns, so the tag column and column 2 stay. With n = 4, the
                // accepted values of columns 4 and up are forgotten, and columns added again later
                // are not held to them.
                g_->SetColCount(n);
                for (auto& [tag, values] : accepted_) values.erase(values.lower_bound(n), values.end());
                break;
            }
            case 2:
                g_->Clear();
                // Tells an OnCellValidate handler that is still running that its record went with
                // the rest.
                ++clears_;
                accepted_.clear();
                break;
            // Row 0 is spared. The count may reach past the last row: with 5 rows, a start of 4
            // and a count of 3 name rows 4 to 6.
            case 3: g_->RemoveRows(1 + in_->Below(std::max(1, rows - 1)), 1 + in_->Below(3)); break;
            case 4: {
                // The position runs from 1 to rows, so rows can also be added after the last one.
                const int at = 1 + in_->Below(rows);
                const int n = 1 + in_->Below(3);
                g_->InsertRows(at, n);
                for (int r = at; r < at + n && r < g_->RowCount(); ++r) tagRow(r);
                break;
            }
            // Sorts by column 2 or higher. With 6 columns that is 2 to 5; with 3 it is 2 and no
            // byte is taken for it.
            case 5: g_->Sort(2 + in_->Below(std::max(1, cols - 2)), in_->Below(2) ? sdAscending : sdDescending); break;
            case 6:
                // Picks 1 to rows - 2, so neither row 0 nor the last row is hidden: with 4 rows,
                // row 1 or 2.
                if (rows > 3) g_->HideRow(1 + in_->Below(rows - 2));
                break;
            case 7: g_->UnHideRowsAll(); break;
            default: break;
        }
        (void)cols;
    }

    // Keys follow the focus, so they reach an open editor that has it; without a visible focus
    // widget they go to the grid's viewport.
    void key(int K, Qt::KeyboardModifiers M = Qt::NoModifier) {
        QWidget* w = QApplication::focusWidget();
        if (!w || !w->isVisible()) w = g_->viewport();
        QTest::keyClick(w, Qt::Key(K), M);
    }

    // Answers the middle of the cell, or (-1, -1) when its rectangle is empty. Callers test for a
    // negative x and skip the step.
    QPoint cellPoint(int Col, int Row) const {
        const plat::TRect r = g_->CellRect(Col, Row);
        if (r.IsEmpty()) return QPoint(-1, -1);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    void step() {
        lastStep_ = "step";
        static const int keys[] = {Qt::Key_Up,     Qt::Key_Down,     Qt::Key_Left,     Qt::Key_Right,
                                   Qt::Key_Tab,    Qt::Key_Return,   Qt::Key_Escape,   Qt::Key_F2,
                                   Qt::Key_Home,   Qt::Key_End,      Qt::Key_PageUp,   Qt::Key_PageDown,
                                   Qt::Key_Backspace};
        static const char* words[] = {"x", "bad", "ok7", "zz"};
        // Keys (0, 1) and clicks (3, 4) have two numbers each and so come twice as often as the
        // rest; 7 falls to the default. Byte 23 gives 1, a key.
        switch (in_->Below(11)) {
            case 8: {
                // A pan: a middle press, a few ticks in one direction, then a press that ends it.
                lastStep_ = "pan";
                const QPoint at = g_->viewport()->rect().center();
                QTest::mouseClick(g_->viewport(), Qt::MiddleButton, {}, at);
                // Each axis gets -20, 0 or 20, so the pointer may also rest at the starting point.
                const QPoint off((in_->Below(3) - 1) * 20, (in_->Below(3) - 1) * 20);
                for (int t = 1 + in_->Below(4); t > 0 && g_->IntelliPanning(); --t) g_->IntelliPanTick(at + off);
                // The press is sent only while the pan still runs; after it has ended, this would
                // be an ordinary click on a cell.
                if (g_->IntelliPanning()) QTest::mouseClick(g_->viewport(), Qt::LeftButton, {}, at);
                break;
            }
            case 9: {
                // A cell's hint asked for as the pointer rests on it.
                lastStep_ = "hint";
                const QPoint p = cellPoint(in_->Below(g_->ColCount()), in_->Below(g_->RowCount()));
                if (p.x() < 0) break;
                QHelpEvent help(QEvent::ToolTip, p, g_->viewport()->mapToGlobal(p));
                QApplication::sendEvent(g_->viewport(), &help);
                break;
            }
            case 10: {
                // A control put into a cell, or one taken out and deleted: the walk's end deletes
                // the window with whatever controls are left in it.
                lastStep_ = "cell control";
                const int c = 2 + in_->Below(std::max(1, g_->ColCount() - 2)), r = in_->Below(g_->RowCount());
                if (c >= g_->ColCount()) break;
                if (QWidget* old = g_->CellControls(c, r)) {
                    // The grid lets go of the control before it is deleted, so it is not left with
                    // a pointer to a freed widget.
                    g_->SetCellControls(c, r, nullptr);
                    delete old;
                } else {
                    g_->SetCellControls(c, r, new QLabel(QStringLiteral("c")));
                }
                break;
            }
            case 0:
            case 1: {
                const int k = keys[in_->Below(int(std::size(keys)))];
                lastStep_ = "key " + std::to_string(k);
                key(k, in_->Below(6) == 0 ? Qt::ShiftModifier : Qt::NoModifier);
                break;
            }
            case 2:
                lastStep_ = "typed word";
                for (const char* c = words[in_->Below(int(std::size(words)))]; *c; ++c) {
                    // The focus is looked up for each character, since the one before may have
                    // opened or closed an editor.
                    QWidget* w = QApplication::focusWidget();
                    QTest::keyClick(w && w->isVisible() ? w : g_->viewport(), *c);
                }
                break;
            case 3:
            case 4: {
                const QPoint p = cellPoint(in_->Below(g_->ColCount()), in_->Below(g_->RowCount()));
                if (p.x() < 0) break;
                if (in_->Below(3) == 0)
                    QTest::mouseDClick(g_->viewport(), Qt::LeftButton, {}, p);
                else
                    QTest::mouseClick(g_->viewport(), Qt::LeftButton, {}, p);
                break;
            }
            case 5: {
                // From -3 to 3 notches, with 120 units of angle to a notch: byte 5 gives 2
                // notches, or 240. Zero is possible and sends a wheel event without movement.
                const int notches = in_->Below(7) - 3;
                const QPoint at = g_->viewport()->rect().center();
                QWheelEvent e(at, g_->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(g_->viewport(), &e);
                break;
            }
            case 6:
                // The focus moves to another widget of the same window, back to the viewport, to a
                // second window, or back to the first window.
                switch (in_->Below(4)) {
                    case 0: other_->setFocus(Qt::MouseFocusReason); break;
                    case 1: g_->viewport()->setFocus(Qt::MouseFocusReason); break;
                    case 2:
                        second_.show();
                        QApplication::setActiveWindow(&second_);
                        break;
                    default:
                        QApplication::setActiveWindow(&form_);
                        break;
                }
                break;
            default: {
                // The program moves the cursor in code.
                const int r = in_->Below(g_->RowCount()), c = in_->Below(g_->ColCount());
                // These calls are made directly and not from an event, so an exception would leave
                // Run instead of reaching the general error handler. The row and column are drawn
                // from the current counts, so a raise counts as a fault.
                try {
                    if (in_->Below(2))
                        g_->SetRow(r);
                    else
                        g_->SetCol(c);
                } catch (const std::exception& e) {
                    fail(std::string("a cursor move in code raised: ") + e.what() + " after " + lastMutation_);
                }
                break;
            }
        }
    }

    bool editing() const {
        return g_->EditMode() || g_->EditorMode() || (g_->InplaceEditor() && g_->InplaceEditor()->isVisible());
    }

    void check() {
        if (!dialogs_.shown.isEmpty())
            fail("an exception left an event: " + dialogs_.shown.front().toStdString() + " after " + lastMutation_);
        const plat::TGridRect s = g_->Selection();
        const int cols = g_->ColCount(), rows = g_->RowCount();
        if (g_->Col() < 0 || g_->Row() < 0 || g_->Col() >= cols || g_->Row() >= rows)
            fail(std::string("cursor outside the grid after ") + lastMutation_);
        if (s.Left < 0 || s.Top < 0 || s.Right >= cols || s.Bottom >= rows || s.Left > s.Right || s.Top > s.Bottom)
            fail(std::string("selection outside the grid after ") + lastMutation_);
        // Validation records a value before its handler returns, so the cell may not hold it yet
        // while an editor is open. The comparison waits for a later step.
        if (editing()) return;
        // Records are found by tag, as sorting and inserting move them. One that is not found
        // stays in accepted_ and is compared again if its row comes back.
        for (const auto& [tag, values] : accepted_) {
            int row = -1;
            for (int r = 0; r < rows && row < 0; ++r)
                if (g_->Cells(1, r) == tag) row = r;
            if (row < 0) continue;  // removed, hidden or cut off
            for (const auto& [col, value] : values)
                if (col < cols && g_->Cells(col, row) != value)
                    fail("record " + tag.toStdString() + " column " + std::to_string(col) + " holds '" +
                         g_->Cells(col, row).toStdString() + "', accepted '" + value.toStdString() + "' (" +
                         lastStep_ + ", last change from " + lastMutation_ + ")");
        }
    }

    // Declared before the windows, so it is in place when they are built and is destroyed after
    // them.
    CountingDialogs dialogs_;
    QWidget form_;
    QWidget second_;
    // Owned by form_ as its child, like other_, so neither is deleted here.
    TExStringGrid* g_;
    QLineEdit* other_;
    Bytes* in_ = nullptr;
    int depth_ = 0;
    int tags_ = 0;
    int clears_ = 0;
    int steps_ = 0;
    std::string fault_;
    // Holds the pointer only, so mutate must be given string literals.
    const char* lastMutation_ = "nothing";
    std::string lastStep_;
    // Any value that is not empty turns the trace on, even "0".
    bool trace_ = !qEnvironmentVariableIsEmpty("GRID_WALK_TRACE");
    std::map<QString, std::map<int, QString>> accepted_;
};

}  // namespace gridwalk
