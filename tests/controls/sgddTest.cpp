// Drag and drop: the payload readers over hostile bytes, the drop target driven by the drag events
// of a widget, the data object a drag from the grid offers, and the drop source with a scripted loop.
#include "controls/sgdd.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDropEvent>
#include <QWidget>
#include <memory>
#include <vector>

namespace {

using Payloads = std::vector<std::pair<QString, QByteArray>>;

// The map is filled in list order, and ColumnDragOffersFourFormats and its neighbours compare
// formats() as an ordered list in the same way. The events and TEnumFormats below receive a bare
// pointer to the result, so the caller has to keep it until they are done.
std::unique_ptr<QMimeData> mime(const Payloads& payloads) {
    auto data = std::make_unique<QMimeData>();
    for (const auto& [format, bytes] : payloads) data->setData(format, bytes);
    return data;
}

// Shifts pick the bytes, least significant first, so the result does not depend on the byte order
// of the machine. le32(261) gives 05 01 00 00. A negative column is cast to uint32_t by the
// caller: -7 becomes F9 FF FF FF.
QByteArray le32(uint32_t v) {
    // The casts to char are written out because brace initialisation refuses an implicit narrowing
    // from uint32_t.
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(b, 4);
}

// A block is an 8-byte head, the stream's length and four reserved bytes, followed by the stream.
// "CELLS" becomes 05 00 00 00, four zero bytes and the five letters, 13 bytes in all.
QByteArray cellsBlock(const QByteArray& stream) { return le32(uint32_t(stream.size())) + le32(0) + stream; }

// Text as the browsers put it into "text/x-moz-url": UTF-16, little-endian.
QByteArray utf16(const QString& s) {
    // Two bytes per code unit, low byte first: "h" becomes 68 00. No byte order mark and no
    // closing zero are added.
    QByteArray out;
    for (QChar ch : s) out.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    return out;
}

// Switches rich text for the length of a scope. The switch is global to the program, so without
// the destructor a test that turns it on would change what later tests see, StartsWithRichTextOff
// among them.
class RtfFlag {
public:
    explicit RtfFlag(bool on) { SetDropRTFEnabled(on); }
    // Sets the switch to off, not to the value it had before, so an inner guard would end the
    // setting of one around it. The tests hold one guard at a time.
    ~RtfFlag() { SetDropRTFEnabled(false); }
};

// A target that writes down every hand-over, in order.
class RecordingTarget : public TSGDropTarget {
public:
    using TSGDropTarget::TSGDropTarget;
    // Shared by the hand-overs, the moves, the enter and the leave, so one list shows their order
    // relative to each other.
    QStringList log;
    // Set by note(), that is by moves and hand-overs. Enter and leave bring no point and leave it
    // as it was.
    QPoint lastPt;
    // When set, DragMouseMove refuses a drag that the target's own flags would take.
    bool veto = false;

protected:
    TDropTaken DropText(QPoint Pt, const QString& S) override { return note(Pt, "DropText(" + S + ")"); }
    // The buffer is owned here and ends with this call. It has to arrive open and positioned at
    // its start, or readAll() would miss bytes. Latin-1 maps one byte to one character, so no byte
    // of the stream is lost in the log.
    TDropTaken DropStream(QPoint Pt, std::unique_ptr<QBuffer> Ms) override {
        return note(Pt, "DropStream(" + QString::fromLatin1(Ms->readAll()) + ")");
    }
    TDropTaken DropCol(QPoint Pt, int32_t Col) override { return note(Pt, QStringLiteral("DropCol(%1)").arg(Col)); }
    TDropTaken DropRTF(QPoint Pt, const QString& S) override { return note(Pt, "DropRTF(" + S + ")"); }
    TDropTaken DropFiles(QPoint Pt, const QStringList& Files) override {
        return note(Pt, "DropFiles(" + Files.join(';') + ")");
    }
    TDropTaken DropURL(QPoint Pt, const QString& S) override { return note(Pt, "DropURL(" + S + ")"); }
    void DragMouseMove(QPoint Pt, bool& Allow, TDropFormats) override {
        // Logged before the veto is applied, so the entry shows the answer the target itself came
        // to: Move(1) for a drag it would take, Move(0) for one it refuses.
        note(Pt, QStringLiteral("Move(%1)").arg(Allow));
        // The veto can only turn a yes into a no. It never makes a refused drag acceptable.
        if (veto) Allow = false;
    }
    void DragMouseEnter() override { log << "Enter"; }
    void DragMouseLeave() override { log << "Leave"; }

private:
    // Common end of the hand-overs and the move. Answering Taken leaves the effect of a drop to
    // the keys, so these tests see no influence from the hand-overs; the move ignores the answer.
    TDropTaken note(QPoint pt, const QString& entry) {
        lastPt = pt;
        log << entry;
        return TDropTaken::Taken;
    }
};

// The widget a target serves, and the drag events a drag over it brings.
struct DropFixture {
    // Declared before the target, which is built on its address. Members are destroyed in reverse
    // order, so the target goes first, while its widget still exists.
    QWidget widget;
    RecordingTarget target{&widget};
    // In widget coordinates. The constructor places the widget at (100, 50), so the target should
    // report the screen point (110, 57).
    QPoint local{10, 7};
    DropFixture() { widget.setGeometry(100, 50, 200, 100); }

    // Enter and the move that always follows it; the effect the move shows (Ignore: refused).
    Qt::DropAction enter(const QMimeData& data, Qt::KeyboardModifiers mods = {},
                         Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction) {
        // The event is built by hand and delivered synchronously, so no real drag or visible
        // window is needed. It only points at the data, which must live until sendEvent returns.
        QDragEnterEvent e(local, allowed, &data, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(&widget, &e);
        EXPECT_TRUE(e.isAccepted()) << "the enter is always taken, so the leave arrives";
        // The effect comes from the move, because the enter is accepted even for a drag the target
        // refuses and says nothing about the answer.
        return move(data, mods, allowed);
    }
    Qt::DropAction move(const QMimeData& data, Qt::KeyboardModifiers mods = {},
                        Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction) {
        QDragMoveEvent e(local, allowed, &data, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(&widget, &e);
        // The two ways an event can say no must agree: a refused move is both unaccepted and set
        // to IgnoreAction.
        EXPECT_EQ(e.isAccepted(), e.dropAction() != Qt::IgnoreAction);
        return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    }
    Qt::DropAction drop(const QMimeData& data, Qt::KeyboardModifiers mods = {},
                        Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction) {
        // No button is held any more, since the release is what causes the drop.
        QDropEvent e(QPointF(local), allowed, &data, Qt::NoButton, mods);
        QCoreApplication::sendEvent(&widget, &e);
        // Qt gives an event a proposed action from the start, so the action counts only if the
        // event was accepted as well.
        return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    }
    void leave() {
        QDragLeaveEvent e;
        QCoreApplication::sendEvent(&widget, &e);
    }
    // The hand-overs only, without the enter and move bookkeeping.
    QStringList drops() const {
        // Filters by the prefix "Drop", which the hand-over entries share and "Enter", "Leave" and
        // "Move(...)" lack. A new hand-over in RecordingTarget needs the same prefix to be seen
        // here.
        QStringList out;
        for (const QString& s : target.log)
            if (s.startsWith("Drop")) out << s;
        return out;
    }
};

const QByteArray kCells = cellsBlock("CELLS");
// The second address holds an escape, so a reader has to turn "b%20c.txt" into "b c.txt" to pass.
const QByteArray kFiles = "file:///tmp/a.csv\r\nfile:///tmp/b%20c.txt\r\n";
// Ends with a line break, as kFiles does, so the two can be joined in either order and still form
// a list with one address per line.
const QByteArray kWebUrl = "https://example.org/x\r\n";

TEST(sgdd, StartsWithRichTextOff) { EXPECT_FALSE(DropRTFEnabled()); }

// Runs each row through an enter and a drop on a new target and compares three separate things:
// whether the drag is accepted, which formats were recognised, and what was handed over. They can
// differ. A refused text still appears among the formats, and an address that cannot be read is
// accepted on entry but hands nothing over.
TEST(sgdd, AcceptanceAndWhatADropHandsOver) {
    struct Case {
        const char* name;
        Payloads payloads;
        // In the order of the values in the rows. The first four go to the target's own setters,
        // the last to the program-wide rich text switch.
        bool acceptText, acceptFiles, acceptCols, acceptURLs, rtfFlag;
        bool accepted;
        // What the target recognised in the payloads, whether or not its flags let it accept them.
        // A malformed cells block or column is not recognised at all and leaves the set empty.
        TDropFormats formats;
        QStringList drops;
    } cases[] = {
        {"only grid cells with every accept flag off",
         {{sgdd::MimeGridCells, kCells}}, false, false, false, false, false,
         true, {dfGridCells}, {"DropStream(CELLS)"}},
        {"text and files with text off and files on: both handed over",
         {{sgdd::MimeUnicodeText, "abc"}, {sgdd::MimeUriList, kFiles}}, false, true, false, true, false,
         true, {dfText, dfFile}, {"DropText(abc)", "DropFiles(/tmp/a.csv;/tmp/b c.txt)"}},
        {"text with text off", {{sgdd::MimeUnicodeText, "abc"}}, false, true, true, true, true,
         false, {dfText}, {}},
        {"files with files off", {{sgdd::MimeUriList, kFiles}}, true, false, true, true, false,
         false, {dfFile}, {}},
        {"rich text with the flag off: refused, though named among the formats",
         {{sgdd::MimeRTF, "{\\rtf1 x}"}}, true, true, true, true, false,
         false, {dfRTF}, {}},
        {"rich text with the flag on", {{sgdd::MimeRTF, "{\\rtf1 \xE9}"}}, true, true, true, true, true,
         true, {dfRTF}, {QString::fromUtf8("DropRTF({\\rtf1 é})")}},
        {"a column with columns off", {{sgdd::MimeGridColumn, le32(3)}}, true, true, false, true, false,
         false, {dfCol}, {}},
        {"a column with columns on", {{sgdd::MimeGridColumn, le32(3)}}, false, false, true, false, false,
         true, {dfCol}, {"DropCol(3)"}},
        {"an address reaches DropURL as the list names it, not as its text",
         {{sgdd::MimeUriList, kWebUrl}, {sgdd::MimeUnicodeText, "Example page"}}, false, false, false, true,
         false, true, {dfText, dfURL}, {"DropText(Example page)", "DropURL(https://example.org/x)"}},
        {"an address without any text", {{sgdd::MimeUriList, kWebUrl}}, false, false, false, true, false, true,
         {dfURL}, {"DropURL(https://example.org/x)"}},
        {"an address of the browsers' own format",
         {{sgdd::MimeMozUrl, utf16("http://a.b\nA title")}, {sgdd::MimeUnicodeText, "other"}}, false, false, false,
         true, false, true, {dfText, dfURL}, {"DropText(other)", "DropURL(http://a.b)"}},
        {"a browsers' address that is none: the text stands for it",
         {{sgdd::MimeMozUrl, QByteArray("h\0t", 3)}, {sgdd::MimeUnicodeText, "http://a.b"}}, false, false, false,
         true, false, true, {dfText, dfURL}, {"DropText(http://a.b)", "DropURL(http://a.b)"}},
        {"a browsers' address that is none, and no text: nothing to drop",
         {{sgdd::MimeMozUrl, QByteArray("h\0t", 3)}}, false, false, false, true, false, true, {dfURL}, {}},
        {"an address with addresses off", {{sgdd::MimeUriList, kWebUrl}}, true, true, true, false, false,
         false, {dfURL}, {}},
        {"a cells block whose size exceeds its payload is no grid cells",
         {{sgdd::MimeGridCells, le32(6) + le32(0) + "CELLS"}}, true, true, true, true, true,
         false, {}, {}},
        {"a cells block of 7 bytes", {{sgdd::MimeGridCells, QByteArray(7, '\0')}}, true, true, true, true, true,
         false, {}, {}},
        {"a 3-byte column payload", {{sgdd::MimeGridColumn, QByteArray(3, '\1')}}, true, true, true, true, true,
         false, {}, {}},
        {"nothing known", {{"application/x-other", "zz"}}, true, true, true, true, true, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must stand before the enter, which already decides about rich text. Being local to the
        // loop body, it is off again before the next row.
        RtfFlag flag(c.rtfFlag);
        DropFixture f;
        // The four flags are set in every row, so the result never rests on the defaults of a new
        // target.
        f.target.SetAcceptText(c.acceptText);
        f.target.SetAcceptFiles(c.acceptFiles);
        f.target.SetAcceptCols(c.acceptCols);
        f.target.SetAcceptURLs(c.acceptURLs);
        const auto data = mime(c.payloads);
        // The enter has to come first: Ok() and DropFormats() below report what it found, and the
        // drop follows on from it.
        EXPECT_EQ(f.enter(*data) != Qt::IgnoreAction, c.accepted);
        EXPECT_EQ(f.target.Ok(), c.accepted);
        EXPECT_EQ(f.target.DropFormats().bits(), c.formats.bits());
        // A drop is one when something was handed over: an address that names none is nothing.
        EXPECT_EQ(f.drop(*data) != Qt::IgnoreAction, !c.drops.isEmpty());
        EXPECT_EQ(f.drops(), c.drops);
    }
}

// The drop's effect follows what the hand-overs did with their parts: nothing taken is no drop, a
// part only read (a file loaded) makes it a copy whatever the keys said, else the keys decide.
TEST(sgdd, TheDropsEffectFollowsWhatTheHandOversTook) {
    // A target whose answers are set from outside. Two overrides are enough, since the payloads
    // below hold only text and files.
    struct Answering : TSGDropTarget {
        using TSGDropTarget::TSGDropTarget;
        TDropTaken text = TDropTaken::Taken, files = TDropTaken::Taken;
        TDropTaken DropText(QPoint, const QString&) override { return text; }
        TDropTaken DropFiles(QPoint, const QStringList&) override { return files; }
    };
    const struct {
        const char* name;
        // Without files the file answer is never asked for, so the None in those rows has no
        // influence.
        bool withFiles;
        TDropTaken text, files;
        Qt::KeyboardModifiers mods;
        Qt::DropAction effect;
    } cases[] = {
        {"text taken", false, TDropTaken::Taken, TDropTaken::None, {}, Qt::MoveAction},
        {"text taken, Ctrl held", false, TDropTaken::Taken, TDropTaken::None, Qt::ControlModifier, Qt::CopyAction},
        {"text refused", false, TDropTaken::None, TDropTaken::None, {}, Qt::IgnoreAction},
        {"a file read", true, TDropTaken::None, TDropTaken::Read, {}, Qt::CopyAction},
        {"text taken and a file read", true, TDropTaken::Taken, TDropTaken::Read, {}, Qt::CopyAction},
        {"text taken and the file refused", true, TDropTaken::Taken, TDropTaken::None, {}, Qt::MoveAction},
        {"both refused", true, TDropTaken::None, TDropTaken::None, {}, Qt::IgnoreAction},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget widget;
        Answering target(&widget);
        target.text = c.text;
        target.files = c.files;
        Payloads payloads{{sgdd::MimeUnicodeText, "t"}};
        // kFiles names files only, so no address is handed over whose answer could mix into the
        // effect.
        if (c.withFiles) payloads.push_back({sgdd::MimeUriList, kFiles});
        const auto data = mime(payloads);
        // Both copy and move are offered, so the effect tells the cases apart: without Ctrl the
        // keys alone would give a move, and a copy can then only come from a part that was read.
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, c.mods);
        QCoreApplication::sendEvent(&widget, &enter);
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::NoButton, c.mods);
        QCoreApplication::sendEvent(&widget, &drop);
        // An unaccepted drop is counted as IgnoreAction, whatever action the event still carries.
        EXPECT_EQ(drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction, c.effect);
    }
}

// These defaults matter to other tests: DropOrder has to switch columns on itself, while
// DropEffect and DragMouseMoveVetoGivesNone rely on text being accepted without a setting.
TEST(sgdd, NewTargetsAcceptTextFilesAndAddressesButNotColumns) {
    TSGDropTarget t;
    EXPECT_TRUE(t.AcceptText());
    EXPECT_TRUE(t.AcceptFiles());
    EXPECT_TRUE(t.AcceptURLs());
    EXPECT_FALSE(t.AcceptCols());
}

// Checks the rule twice, first as a plain function of keys and allowed actions, then through the
// events of a widget.
TEST(sgdd, DropEffect) {
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    struct Case {
        const char* name;
        Qt::KeyboardModifiers mods;
        // What the source offers. The rule may still answer with an action outside this set: with
        // only a link offered it gives copy.
        Qt::DropActions allowed;
        Qt::DropAction effect;
    } cases[] = {
        {"Ctrl gives copy", Qt::ControlModifier, both, Qt::CopyAction},
        {"Ctrl with Shift gives copy", Qt::ControlModifier | Qt::ShiftModifier, both, Qt::CopyAction},
        {"move when allowed", {}, both, Qt::MoveAction},
        {"move when only move is allowed", Qt::ShiftModifier, Qt::MoveAction, Qt::MoveAction},
        {"copy when move is not allowed", {}, Qt::CopyAction, Qt::CopyAction},
        {"copy when neither is allowed", {}, Qt::LinkAction, Qt::CopyAction},
        {"Ctrl gives copy even when only move is allowed", Qt::ControlModifier, Qt::MoveAction, Qt::CopyAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This runs for all rows, including the two whose effect is not offered: copy with only a
        // link allowed, and copy by Ctrl with only a move allowed. Those two skip the event part
        // below.
        EXPECT_EQ(DropEffect(plat::ShiftStateOf(c.mods, Qt::LeftButton), c.allowed), c.effect);
        // The events carry it where Qt lets an event show it (an action the source offers).
        if (!(c.allowed & c.effect)) continue;
        DropFixture f;
        const auto data = mime({{sgdd::MimeUnicodeText, "t"}});
        // The move and the drop must show the same effect, so the feedback during a drag matches
        // what the drop then does.
        EXPECT_EQ(f.enter(*data, c.mods, c.allowed), c.effect);
        EXPECT_EQ(f.drop(*data, c.mods, c.allowed), c.effect);
    }
}

TEST(sgdd, DragMouseMoveVetoGivesNone) {
    DropFixture f;
    const auto data = mime({{sgdd::MimeUnicodeText, "t"}});
    EXPECT_EQ(f.enter(*data), Qt::MoveAction);
    // Set after an accepted enter, which shows that the answer is worked out anew on each move and
    // not kept from the enter.
    f.target.veto = true;
    EXPECT_EQ(f.move(*data), Qt::IgnoreAction);
    // A refused drag still asks, with Allow already false.
    f.target.veto = false;
    // With the veto cleared, the refusal below can only come from the accept flag.
    f.target.SetAcceptText(false);
    f.target.log.clear();
    EXPECT_EQ(f.enter(*data), Qt::IgnoreAction);
    // The 0 is the value of Allow on arrival. The program's handler is called for a drag that is
    // already refused, so it still learns where the pointer is.
    EXPECT_EQ(f.target.log, (QStringList{"Enter", "Move(0)"}));
}

// Which parts of a mixed payload are handed over, and in what order. Where a row holds text it is
// listed first, so an order taken from the payload instead of from the target's own ranking would
// show.
TEST(sgdd, DropOrder) {
    struct Case {
        const char* name;
        Payloads payloads;
        QStringList drops;
    } cases[] = {
        {"cells win over rich text and text",
         {{sgdd::MimeUnicodeText, "t"}, {sgdd::MimeRTF, "{\\rtf1 r}"}, {sgdd::MimeGridCells, kCells}},
         {"DropStream(CELLS)"}},
        {"rich text wins over text", {{sgdd::MimeUnicodeText, "t"}, {sgdd::MimeRTF, "{\\rtf1 r}"}},
         {"DropRTF({\\rtf1 r})"}},
        {"a column goes to DropCol only",
         {{sgdd::MimeUnicodeText, "t"}, {sgdd::MimeGridCells, kCells}, {sgdd::MimeUriList, kFiles + kWebUrl},
          {sgdd::MimeGridColumn, le32(uint32_t(-7))}},
         {"DropCol(-7)"}},
        {"files and the address follow the cells",
         {{sgdd::MimeUnicodeText, "t"}, {sgdd::MimeGridCells, kCells}, {sgdd::MimeUriList, kWebUrl + kFiles}},
         {"DropStream(CELLS)", "DropFiles(/tmp/a.csv;/tmp/b c.txt)", "DropURL(https://example.org/x)"}},
        {"files without anything else", {{sgdd::MimeUriList, "# list\nfile:///x\n"}}, {"DropFiles(/x)"}},
    };
    // Held around the whole loop, because the rows with rich text need it and the others offer
    // none.
    RtfFlag flag(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropFixture f;
        // Columns are off on a new target, and the column row would hand over nothing without
        // this.
        f.target.SetAcceptCols(true);
        const auto data = mime(c.payloads);
        // The effect is not looked at here, but the enter is needed before the drop can hand
        // anything over.
        f.enter(*data);
        f.drop(*data);
        EXPECT_EQ(f.drops(), c.drops);
        EXPECT_FALSE(f.target.log.contains("Leave")) << "a drop is no leave";
        // Taken from the last hand-over: (10, 7) in a widget at (100, 50) gives (110, 57).
        EXPECT_EQ(f.target.lastPt, QPoint(110, 57)) << "screen coordinates";
    }
}

// A hand-over is the program's code: it may switch drops off, which frees the target, in the middle
// of a drop. Nothing after it runs on the freed target; the drop still ends with its effect.
TEST(sgdd, TargetFreedByAHandOver) {
    // Deletes itself inside the hand-over named by freeIn. It therefore has to be created with
    // new, and the test must not touch or delete it after the drop.
    struct SelfFreeing : TSGDropTarget {
        using TSGDropTarget::TSGDropTarget;
        // Points at a list outside the target, so the entries can still be read once the target is
        // gone.
        QStringList* log = nullptr;
        const char* freeIn = "";
        TDropTaken handOver(const char* what) {
            *log << what;
            // After the delete no member may be used. The entry is written before it, and what
            // follows only returns a constant.
            if (qstrcmp(what, freeIn) == 0) delete this;
            return TDropTaken::Taken;
        }
        TDropTaken DropText(QPoint, const QString&) override { return handOver("DropText"); }
        TDropTaken DropStream(QPoint, std::unique_ptr<QBuffer>) override { return handOver("DropStream"); }
        TDropTaken DropFiles(QPoint, const QStringList&) override { return handOver("DropFiles"); }
        // No row frees the target here. The override is present so that an address handed over
        // after the delete would add an entry to the log.
        TDropTaken DropURL(QPoint, const QString&) override { return handOver("DropURL"); }
    };
    struct Case {
        const char* freeIn;
        // The complete log, ending with the hand-over that frees the target.
        QStringList log;
    } cases[] = {
        {"DropText", {"DropText"}},
        {"DropStream", {"DropStream"}},
        {"DropFiles", {"DropText", "DropFiles"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeIn);
        QWidget widget;
        QStringList log;
        auto* target = new SelfFreeing(&widget);
        target->log = &log;
        target->freeIn = c.freeIn;
        // Files and an address share one list, so each row has something left to hand over after
        // the delete. In the DropFiles row that is the address: DropURL must not appear.
        Payloads payloads{{sgdd::MimeUnicodeText, "t"}, {sgdd::MimeUriList, kFiles + kWebUrl}};
        // Cells are added for this row only. They win over text, so in the other rows they would
        // keep DropText from being called.
        if (qstrcmp(c.freeIn, "DropStream") == 0) payloads.push_back({sgdd::MimeGridCells, kCells});
        const auto data = mime(payloads);
        // Only a copy is offered, so the drop must end as a copy although the target that would
        // decide it no longer exists.
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(&widget, &enter);
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, data.get(), Qt::NoButton, {});
        QCoreApplication::sendEvent(&widget, &drop);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        // The widget outlives its freed target and takes drag events as before.
        QDragEnterEvent again(QPoint(1, 1), Qt::CopyAction, data.get(), Qt::LeftButton, {});
        // There is no expectation on the result. The point is that the widget no longer passes
        // events to the freed target.
        QCoreApplication::sendEvent(&widget, &again);
    }
}

// A payload with no known format still brings the full sequence of enter, move and leave, so a
// program that shows something on enter can rely on the leave to remove it.
TEST(sgdd, LeaveAfterEnter) {
    DropFixture f;
    const auto data = mime({{"application/x-other", "zz"}});
    f.enter(*data);
    f.leave();
    EXPECT_EQ(f.target.log, (QStringList{"Enter", "Move(0)", "Leave"}));
    // A drop after a refused enter hands nothing over and shows no effect.
    EXPECT_EQ(f.drop(*data), Qt::IgnoreAction);
    EXPECT_TRUE(f.drops().isEmpty());
}

// ---- payload readers

// The bytes in a heap block of exactly their size, so a read past them shows under AddressSanitizer.
struct Exact {
    // Owned by this object. Views from view() point into it, so the Exact must stay in scope as
    // long as a result that refers to those bytes is used.
    std::unique_ptr<char[]> bytes;
    qsizetype size;
    // An empty array gets one byte of storage, so the pointer refers to a real block, while size
    // stays 0 and the view is empty.
    explicit Exact(const QByteArray& b) : bytes(new char[size_t(b.size()) + (b.isEmpty() ? 1 : 0)]), size(b.size()) {
        std::copy(b.begin(), b.end(), bytes.get());
    }
    QByteArrayView view() const { return {bytes.get(), size}; }
};

// Checks the length in the head against the bytes that follow it, first through the bare reader
// and then through a drag's data object, which must agree.
TEST(sgdd, GridCellsBlocks) {
    struct Case {
        const char* name;
        // The rows sit on the limits of the check. With "abc" behind the head, n = 3 fits and n =
        // 4 does not. 0xFFFFFFFF plus the 8 bytes of the head would wrap to 7 in 32 bits and seem
        // to fit, and 0x80000001 would be negative as a signed number, so both guard against a
        // comparison done in too narrow a type.
        QByteArray block;
        // No value means the block is refused. An empty array means a valid block whose stream is
        // empty, as with a head alone and n = 0.
        std::optional<QByteArray> stream;
    } cases[] = {
        {"empty", {}, std::nullopt},
        {"7 bytes", QByteArray(7, '\0'), std::nullopt},
        {"head only, n = 0", QByteArray(8, '\0'), QByteArray()},
        {"n exactly the rest", le32(3) + le32(0) + "abc", QByteArray("abc")},
        {"bytes after the stream ignored", le32(2) + le32(0) + "abc", QByteArray("ab")},
        {"reserved bytes not checked", le32(1) + le32(99) + "a", QByteArray("a")},
        {"n one past the payload", le32(4) + le32(0) + "abc", std::nullopt},
        {"n as large as 32 bits go", le32(0xFFFFFFFF) + le32(0) + "abc", std::nullopt},
        {"n with the sign bit set", le32(0x80000001) + le32(0) + "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exact exact(c.block);
        const auto got = sgdd::ReadGridCellsBlock(exact.view());
        // An assertion that stops the test, since the next line reads the stream of both sides.
        ASSERT_EQ(got.has_value(), c.stream.has_value());
        if (got) EXPECT_EQ(got->toByteArray(), *c.stream);
        // The reader of a drag says the same.
        const auto data = mime({{sgdd::MimeGridCells, c.block}});
        // Reads through the bare pointer, so data has to outlive it.
        const TEnumFormats ef(data.get());
        EXPECT_EQ(ef.HasGridCells(), c.stream.has_value());
        const auto stream = ef.Stream();
        // A refused block gives a null stream, not an empty one, which keeps it distinct from n =
        // 0.
        ASSERT_EQ(stream != nullptr, c.stream.has_value());
        if (stream) EXPECT_EQ(stream->readAll(), *c.stream);
    }
}

TEST(sgdd, ColumnPayloads) {
    struct Case {
        const char* name;
        QByteArray payload;
        // -1 stands for no column. The payload 05 01 00 00 reads as 5 + 1 * 256 = 261.
        int32_t col;
    } cases[] = {
        {"absent", {}, -1},
        {"3 bytes", QByteArray("\x05\x00\x00", 3), -1},
        {"4 bytes, little-endian", QByteArray("\x05\x01\x00\x00", 4), 261},
        {"negative", le32(0xFFFFFFFE), -2},
        {"the first four of more", le32(9) + "xyz", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exact exact(c.payload);
        // value_or folds a missing column into -1. The row with -2 shows that a negative number as
        // such is a value and not a refusal.
        EXPECT_EQ(sgdd::ReadGridColumn(exact.view()).value_or(-1), c.col);
        const auto data = mime({{sgdd::MimeGridColumn, c.payload}});
        const TEnumFormats ef(data.get());
        EXPECT_EQ(ef.Col(), c.col);
        // Presence depends on the length alone, at least four bytes, and not on the number read.
        // Bytes after the fourth are ignored.
        EXPECT_EQ(ef.HasCol(), c.payload.size() >= 4);
    }
}

TEST(sgdd, UriLists) {
    struct Case {
        const char* name;
        QByteArray payload;
        QStringList files;
        QString url;  // the first address
    } cases[] = {
        {"files and addresses, CR LF", "file:///a/b.csv\r\nhttp://x.y/z\r\nhttp://second\r\n", {"/a/b.csv"},
         "http://x.y/z"},
        {"bare LF, no final break, escapes", "file:///a\nfile:///b%20c", {"/a", "/b c"}, ""},
        {"comments and blanks skipped", "# c\r\n\r\n   \r\nfile:///a\r\n#file:///b\r\n", {"/a"}, ""},
        {"only an address, kept as written", "ftp://h/p%20q", {}, "ftp://h/p%20q"},
        {"no scheme or not a URL counts as nothing", "just words\r\n::::\r\nhttp://[bad\r\n", {}, ""},
        {"empty", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exact exact(c.payload);
        const sgdd::TUriList got = sgdd::ParseUriList(exact.view());
        EXPECT_EQ(got.Files, c.files);
        EXPECT_EQ(got.HasURL, !c.url.isEmpty());
        EXPECT_EQ(got.URL, c.url);
        const auto data = mime({{sgdd::MimeUriList, c.payload}});
        const TEnumFormats ef(data.get());
        // Starts with an entry that belongs to no row, so the comparison below fails if
        // GetFileList adds to the list or leaves it alone when there are no files.
        QStringList list{"stale"};
        EXPECT_EQ(ef.GetFileList(list), !c.files.isEmpty());
        EXPECT_EQ(list, c.files);
        EXPECT_EQ(ef.HasFile(), !c.files.isEmpty());
        EXPECT_EQ(ef.HasURL(), !c.url.isEmpty());
        EXPECT_EQ(ef.URL(), c.url);
    }
}

TEST(sgdd, TextsEndAtAZero) {
    // The lengths are given because a zero inside a literal would otherwise end it. The first has
    // 2 letters, 2 bytes for é, the zero and 4 letters, 9 in all; the second counts its closing
    // zero as the tenth.
    const auto data = mime({{sgdd::MimeUnicodeText, QByteArray("ab\xC3\xA9\0junk", 9)},
                            {sgdd::MimeRTF, QByteArray("{\\rtf1 \x80}\0", 10)}});
    const TEnumFormats ef(data.get());
    EXPECT_EQ(ef.Text(), QString::fromUtf8("abé"));
    // Rich text is read as single bytes of Windows-1252, where 80 is the euro sign. The plain text
    // above is UTF-8, where C3 A9 is é.
    EXPECT_EQ(ef.RTF(), QString::fromUtf8("{\\rtf1 €}"));
    // A reader over no data at all must answer no to each question and give -1 for the column,
    // without following the pointer.
    const TEnumFormats none(nullptr);
    EXPECT_FALSE(none.HasText() || none.HasFile() || none.HasRTF() || none.HasCol() || none.HasURL() ||
                 none.HasGridCells());
    EXPECT_EQ(none.Col(), -1);
}

// ---- the data object and the drop source

// A source that writes down its virtuals.
class RecordingSource : public TSGDropSource {
public:
    QStringList log;

protected:
    void DragEnded() override { log << "DragEnded"; }
    // Logged as Qt's number for the action: 0 for ignore, 1 for copy, 2 for move.
    void CurrentEffect(Qt::DropAction Effect) override { log << QStringLiteral("Effect(%1)").arg(int(Effect)); }
    void QueryDrag() override { log << "QueryDrag"; }
};

// A drag loop that keeps the data object, plays the feedback and ends as told.
struct ScriptedLoop {
    // Stands in for the system's drag loop, so a drag runs to its end without a mouse or a window.
    ScriptedLoop(std::vector<Qt::DropAction> f, Qt::DropAction o) : feedback(std::move(f)), outcome(o) {}
    std::vector<Qt::DropAction> feedback;
    Qt::DropAction outcome;
    // Holds the data object after the run, so a test can look at what was offered once the drag is
    // over.
    std::unique_ptr<QMimeData> data;
    Qt::DropActions allowed;

    // The returned function refers to this object, which must therefore outlive the run it is
    // passed to.
    TDragLoop loop() {
        return [this](TSGDropSource&, std::unique_ptr<QMimeData> d, Qt::DropActions a, const TDragFeedback& fb) {
            // Takes over the data object. Left in the parameter, it would be destroyed when the
            // loop returns.
            data = std::move(d);
            allowed = a;
            // Played before the outcome is returned, as a real drag would show its effects before
            // the button is released.
            for (Qt::DropAction e : feedback) fb(e);
            return outcome;
        };
    }
};

TEST(sgdd, ColumnDragOffersFourFormatsAndServesTheColumn) {
    RtfFlag flag(true);
    RecordingSource src;
    ScriptedLoop script{{Qt::MoveAction}, Qt::MoveAction};
    // Starts at a value other than the one expected, so a run that leaves it unset fails.
    Qt::DropAction effect = Qt::IgnoreAction;
    EXPECT_EQ(RunColumnDragDrop(src, 5, Qt::CopyAction | Qt::MoveAction, effect, script.loop()), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, Qt::MoveAction);
    EXPECT_EQ(script.allowed, Qt::CopyAction | Qt::MoveAction);
    // Stops the test here if the loop was never called, before the pointer is followed.
    ASSERT_TRUE(script.data);
    const QMimeData& d = *script.data;
    // A column drag names the text formats too, although it has no text to serve. The loop below
    // finds them empty, even with rich text switched on.
    EXPECT_EQ(d.formats(),
              (QStringList{sgdd::MimeAnsiText, sgdd::MimeUnicodeText, sgdd::MimeRTF, sgdd::MimeGridColumn}));
    EXPECT_EQ(d.data(sgdd::MimeGridColumn), le32(5));
    for (const QString& f : {sgdd::MimeAnsiText, sgdd::MimeUnicodeText, sgdd::MimeRTF, sgdd::MimeGridCells})
        EXPECT_TRUE(d.data(f).isEmpty()) << f.toStdString();
}

TEST(sgdd, TextDragServesTheTexts) {
    // Chosen to tell the encodings apart: ü and ß are one byte in Windows-1252 and two in UTF-8,
    // and the euro sign is one byte there and three in UTF-8.
    const QString text = QString::fromUtf8("Grüße €\t1");
    for (const bool rtf : {false, true}) {
        SCOPED_TRACE(rtf ? "rich text on" : "rich text off");
        RtfFlag flag(rtf);
        TSGDropSource src;
        ScriptedLoop script{{Qt::CopyAction}, Qt::CopyAction};
        Qt::DropAction effect = Qt::IgnoreAction;
        EXPECT_EQ(RunTextDragDrop(src, text, "{\\rtf1 \xC3\xBC}", effect, Qt::CopyAction, nullptr, script.loop()),
                  DRAGDROP_S_DROP);
        EXPECT_EQ(effect, Qt::CopyAction);
        // The cast reaches QueryGetData, which QMimeData does not have. It holds because the run
        // creates its data object as a TSourceDataObject.
        const auto* d = static_cast<TSourceDataObject*>(script.data.get());
        // Rich text is listed in both rounds, also with the switch off. Whether it can really be
        // fetched is answered by QueryGetData and data() below.
        EXPECT_EQ(d->formats(), (QStringList{sgdd::MimeAnsiText, sgdd::MimeUnicodeText, sgdd::MimeRTF}));
        // The literal is split after DF because the letter e is a hexadecimal digit and would be
        // read as part of the escape.
        EXPECT_EQ(d->data(sgdd::MimeAnsiText), QByteArray("Gr\xFC\xDF" "e \x80\t1"));
        EXPECT_EQ(d->data(sgdd::MimeUnicodeText), text.toUtf8());
        EXPECT_EQ(d->text(), text);
        EXPECT_EQ(d->QueryGetData(sgdd::MimeRTF), rtf);
        // The rich text is passed in with ü as the UTF-8 bytes C3 BC and leaves as the single byte
        // FC.
        EXPECT_EQ(d->data(sgdd::MimeRTF), rtf ? QByteArray("{\\rtf1 \xFC}") : QByteArray());
        EXPECT_FALSE(d->QueryGetData(sgdd::MimeGridColumn) || d->QueryGetData(sgdd::MimeGridCells) ||
                     d->QueryGetData("text/html"));
        // A drop target of this program reads back what was sent.
        const TEnumFormats ef(d);
        EXPECT_EQ(ef.Text(), text);
        // The receiving side goes by what can be fetched, not by the list of formats, so it sees
        // no rich text while the switch is off.
        EXPECT_EQ(ef.HasRTF(), rtf);
    }
}

TEST(sgdd, TextDragWithAStreamAddsTheCellsLast) {
    // The length is given because the stream holds a zero byte, which would otherwise cut it to
    // two bytes.
    const QByteArray stream("\x01\x02\x00\x03grid", 8);
    TSGDropSource src;
    QStringList formats;
    QByteArray block;
    std::unique_ptr<QMimeData> kept;
    // Written out in place of ScriptedLoop because the cells must be fetched while the drag is
    // running. After the run the data object no longer serves them.
    const TDragLoop loop = [&](TSGDropSource&, std::unique_ptr<QMimeData> d, Qt::DropActions, const TDragFeedback&) {
        formats = d->formats();
        block = d->data(sgdd::MimeGridCells);
        // Comes after the two reads, since d is empty once it has been moved.
        kept = std::move(d);
        return Qt::MoveAction;
    };
    Qt::DropAction effect;
    ASSERT_EQ(RunTextDragDrop(src, "t", "", effect, Qt::CopyAction | Qt::MoveAction, &stream, loop), DRAGDROP_S_DROP);
    EXPECT_EQ(formats,
              (QStringList{sgdd::MimeAnsiText, sgdd::MimeUnicodeText, sgdd::MimeRTF, sgdd::MimeGridCells}));
    // The stream goes out with the head that ReadGridCellsBlock expects: its length 8, four
    // reserved bytes, then the bytes unchanged.
    EXPECT_EQ(block, le32(8) + le32(0) + stream);
    // The stream is only borrowed for the drag: a data object that outlives it no longer names it.
    auto* d = static_cast<TSourceDataObject*>(kept.get());
    EXPECT_FALSE(d->QueryGetData(sgdd::MimeGridCells));
    EXPECT_FALSE(d->formats().contains(sgdd::MimeGridCells));

    // Built directly, without a drag, with a column and a stream at once and no text. It borrows
    // the stream, which has to outlive it.
    TSourceDataObject live("", "", 2, &stream);
    EXPECT_EQ(live.formats().last(), sgdd::MimeGridCells) << "the cells come after the column";
    EXPECT_FALSE(live.QueryGetData(sgdd::MimeUnicodeText)) << "no text, no text formats";
    const TEnumFormats ef(&live);
    ASSERT_TRUE(ef.HasGridCells());
    EXPECT_EQ(ef.Stream()->readAll(), stream);
    EXPECT_EQ(ef.Col(), 2);
}

TEST(sgdd, QueryContinueDragAndFeedback) {
    struct Case {
        const char* name;
        bool escape;
        // The keys and buttons held at that moment. A drop is recognised by the left button
        // missing, so Ctrl alone counts as a release.
        TShiftState keys;
        int32_t result;
        // QueryDrag is called on each query, DragEnded only on one that ends the drag, and then
        // before QueryDrag.
        QStringList log;
    } cases[] = {
        {"Esc cancels", true, {plat::ssLeft}, DRAGDROP_S_CANCEL, {"DragEnded", "QueryDrag"}},
        {"a released button drops", false, {plat::ssCtrl}, DRAGDROP_S_DROP, {"DragEnded", "QueryDrag"}},
        {"a held button goes on", false, {plat::ssLeft, plat::ssShift}, S_OK, {"QueryDrag"}},
        {"Esc wins over a release", true, {}, DRAGDROP_S_CANCEL, {"DragEnded", "QueryDrag"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSource src;
        EXPECT_EQ(src.QueryContinueDrag(c.escape, c.keys), c.result);
        EXPECT_EQ(src.log, c.log);
    }
    RecordingSource src;
    EXPECT_FALSE(src.NoAccept());
    // The source remembers whether the last feedback was a refusal. The return value is the same
    // either way and leaves the cursor to the system.
    EXPECT_EQ(src.GiveFeedback(Qt::IgnoreAction), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_TRUE(src.NoAccept());
    EXPECT_EQ(src.GiveFeedback(Qt::CopyAction), DRAGDROP_S_USEDEFAULTCURSORS);
    // An accepted feedback clears the mark again, so only the latest one counts.
    EXPECT_FALSE(src.NoAccept());
    EXPECT_EQ(src.log, (QStringList{"Effect(0)", "Effect(1)"}));
}

// How the loop's outcome and the feedback before it combine. In the first row the loop reports a
// move, but the last feedback was a refusal, so the result is a cancel and the effect becomes
// IgnoreAction. In the second the refusal is followed by a copy and the drop stands.
TEST(sgdd, DragOutcome) {
    struct Case {
        const char* name;
        std::vector<Qt::DropAction> feedback;
        Qt::DropAction outcome;
        int32_t result;
        Qt::DropAction effect;
    } cases[] = {
        {"a drop after a none feedback answers cancel", {Qt::MoveAction, Qt::IgnoreAction}, Qt::MoveAction,
         DRAGDROP_S_CANCEL, Qt::IgnoreAction},
        {"none, then accepted: the drop stands", {Qt::IgnoreAction, Qt::CopyAction}, Qt::CopyAction, DRAGDROP_S_DROP,
         Qt::CopyAction},
        {"the loop cancels", {Qt::MoveAction}, Qt::IgnoreAction, DRAGDROP_S_CANCEL, Qt::IgnoreAction},
        {"a drop without any feedback", {}, Qt::MoveAction, DRAGDROP_S_DROP, Qt::MoveAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSource src;
        // A none left from an earlier drag of the same source does not count.
        src.GiveFeedback(Qt::IgnoreAction);
        // Removes the entry the feedback above has just made, so the counts below cover this drag
        // alone.
        src.log.clear();
        ScriptedLoop script{c.feedback, c.outcome};
        // No row expects a link, so an effect the run fails to set shows up in each of them.
        Qt::DropAction effect = Qt::LinkAction;
        EXPECT_EQ(RunTextDragDrop(src, "t", "", effect, Qt::CopyAction | Qt::MoveAction, nullptr, script.loop()),
                  c.result);
        EXPECT_EQ(effect, c.effect);
        // The scripted loop never calls QueryContinueDrag, so the run itself has to see to it that
        // the source hears of the end, and exactly once.
        EXPECT_EQ(src.log.count("DragEnded"), 1);
        EXPECT_EQ(src.log.count("QueryDrag"), 1);
        // One entry for each feedback, plus DragEnded and QueryDrag: the first row gives 2 + 2 =
        // 4, the row without feedback 0 + 2 = 2.
        EXPECT_EQ(src.log.size(), qsizetype(c.feedback.size()) + 2);
    }
}

}  // namespace
