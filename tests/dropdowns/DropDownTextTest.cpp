// The drop-down edit's input rules on the display-free text, each number case under a point and
// a comma as decimal separator.
#include <gtest/gtest.h>

#include <vector>

#include "dropdowns/DropDownText.h"
#include "tests/support/LocaleScope.h"

using namespace plat;
using namespace dropdowns;
using testing_support::inLocale;
using testing_support::LocaleCase;
using testing_support::LocaleScope;

namespace {

// Checks the drop-down edit's text rules without a widget: what typing, pasting, cutting, keys and
// focus loss make of the text, the caret and the change notices. Host plays the edit's part: it
// holds the clipboard and the open state, counts what the text asks of it, and can refuse a paste,
// cut or copy. Edit joins a Host to a text in a known starting state; a test then feeds it input
// and compares the display and the counters. Cases that depend on separators are written with D
// and T and run under both locales.
struct Host final : IDropDownTextHost {
    int changes = 0, userChanges = 0;
    int shows = 0, hides = 0, cancels = 0;
    bool dropped = false;
    bool allowPaste = true, allowCut = true, allowCopy = true;
    int copyEvents = 0;
    QString clipboard;
    std::vector<std::pair<uint16_t, bool>> posted;

    // Counts every notice in changes, and in userChanges just those meant for the user's handler.
    // The difference between the two shows a change that was made but not reported.
    void TextChanged(bool NotifyUser) override {
        ++changes;
        if (NotifyUser) ++userChanges;
    }
    QString ClipboardText() const override { return clipboard; }
    void SetClipboardText(const QString& Text) override { clipboard = Text; }
    bool DroppedDown() const override { return dropped; }
    // Sets the state that DroppedDown() reports back, so that a later key meets an open pop-up.
    void ShowDropDown() override {
        ++shows;
        dropped = true;
    }
    // Hiding a closed pop-up counts nothing, so hides and cancels stand for real closings. The
    // flag adds 1 to cancels when the closing was cancelled, otherwise 0.
    void HideDropDown(bool Cancelled) override {
        if (!dropped) return;
        ++hides;
        cancels += Cancelled;
        dropped = false;
    }
    bool ClipboardPaste(const QString&) override { return allowPaste; }
    bool ClipboardCut(const QString&) override { return allowCut; }
    // Counts before it answers, so a refused copy is counted too.
    bool ClipboardCopy(const QString&) override {
        ++copyEvents;
        return allowCopy;
    }
    bool HasParent() const override { return true; }
    // Keeps the keys in the order they were posted, with the direction, so that a press and its
    // release can be told apart.
    void PostKeyToParent(uint16_t Key, bool Down) override { posted.push_back({Key, Down}); }
};

const LocaleCase kLocales[] = {testing_support::kDotDecimal, testing_support::kCommaDecimal};

// An edit of the type with the given text and caret.
struct Edit {
    // Must stay before text, which is built on a reference to it: members are initialised in the
    // order they are declared.
    Host host;
    TDropDownText text{host};
    // The text is written after the type, because choosing a numeric type already puts a "0" in
    // the display. The caret follows the text it is placed in. The counters are cleared last, so a
    // test sees only the changes it makes itself.
    Edit(TDropDownEditType type, int precision, const QString& shown, int caret) {
        text.SetEditType(type);
        text.SetPrecision(precision);
        EXPECT_TRUE(text.SetTextDirect(shown));
        text.SetSelStart(caret);
        host.changes = host.userChanges = 0;
    }
    // Sends the characters one by one, so each meets the text and caret that the one before it
    // left.
    void type(const QString& chars) {
        for (QChar c : chars) text.Char(c, false);
    }
};

TEST(DropDownText, DecimalTyping) {
    // Carets count every character shown, separators included. A 5 typed at caret 1 of 1T234 makes
    // 15234, regrouped as 15T234, and the caret stays behind the 5 at 2. In a float, a T at the
    // end of 1T234 has three digits between it and the nearest separator and is taken; one place
    // earlier there are only two, and it is dropped.
    struct Case {
        const char* name;
        TDropDownEditType type;
        int precision;
        const char* text;  // D decimal, T thousand separator
        int caret;
        const char* typed;
        const char* expected;
        int expectedCaret;
    } cases[] = {
        {"precision full at the end drops a digit", etFloat, 2, "1D25", 4, "7", "1D25", 4},
        {"a digit before a full decimal overwrites it", etFloat, 2, "1D25", 2, "7", "1D75", 3},
        {"a separator after the digits", etFloat, 2, "12", 2, "D", "12D", 3},
        {"a second separator only moves the caret", etFloat, 2, "12D", 1, "D", "12D", 3},
        {"precision 0 drops the separator", etFloat, 0, "12", 2, "D", "12", 2},
        {"an empty value gets a leading 0", etFloat, 2, "", 0, "D", "0D", 2},
        {"letters are dropped", etFloat, 2, "1", 1, "a", "1", 1},
        {"unsigned drops the minus", etFloat, 2, "1", 1, "-", "1", 1},
        {"money regroups after each digit", etMoney, 0, "", 0, "1234", "1T234", 5},
        {"money keeps the caret behind the digit typed", etMoney, 0, "1T234", 1, "5", "15T234", 2},
        {"money: precision 0 drops the separator", etMoney, 0, "12", 2, "D", "12", 2},
        {"thousand separator 3 places from the nearest", etFloat, 2, "1T234", 5, "T", "1T234T", 6},
        {"thousand separator 2 places from the nearest", etFloat, 2, "1T234", 4, "T", "1T234", 4},
        {"numeric takes digits only", etNumeric, -1, "12", 2, "3x", "123", 3},
        {"range: a second mark after a mark", etRange, 0, "1-", 2, "-", "1-", 2},
        {"range: a mark at the start", etRange, 0, "1", 0, ",", "1", 0},
        {"range: marks between numbers", etRange, 0, "1", 1, "-5;7", "1-5;7", 5},
        {"hex drops g", etHex, 0, "A", 1, "gF", "AF", 2},
        {"upper case", etUppercase, 0, "", 0, "ab", "AB", 2},
        {"mixed case", etMixedCase, 0, "", 0, "ab cd", "Ab Cd", 5},
        {"alphanumeric", etAlphaNumeric, 0, "", 0, "a-1", "a1", 2},
    };
    for (const LocaleCase& lc : kLocales) {
        // Has to live through the whole inner loop: the text and the expected strings must use the
        // same separators.
        LocaleScope scope(lc);
        for (const Case& cs : cases) {
            // A new edit for each case, so no selection, caret or pending state carries over from
            // the one before.
            Edit e(cs.type, cs.precision, inLocale(cs.text, lc), cs.caret);
            e.type(inLocale(cs.typed, lc));
            EXPECT_EQ(e.text.Display(), inLocale(cs.expected, lc)) << cs.name << " / " << lc.name;
            EXPECT_EQ(e.text.SelStart(), cs.expectedCaret) << cs.name << " / " << lc.name;
        }
    }
}

TEST(DropDownText, ValidCharsAndSignedToggle) {
    Edit e(etValidChars, 0, "", 0);
    // Only x and y pass; the a and z typed around them are dropped without ending the input.
    e.text.ValidChars = QStringLiteral("xy");
    e.type(QStringLiteral("xayz"));
    EXPECT_EQ(e.text.Display(), QStringLiteral("xy"));

    Edit n(etNumeric, -1, "12", 2);
    // With Signed set, a minus typed at the end goes to the front and moves the caret along, from
    // 2 to 3. A second minus takes the sign away again.
    n.text.Signed = true;
    n.type(QStringLiteral("-"));
    EXPECT_EQ(n.text.Display(), QStringLiteral("-12"));
    EXPECT_EQ(n.text.SelStart(), 3);
    n.type(QStringLiteral("-"));
    EXPECT_EQ(n.text.Display(), QStringLiteral("12"));
    // With everything selected the minus replaces the value instead of toggling its sign.
    n.text.SelectAll();
    n.type(QStringLiteral("-"));
    EXPECT_EQ(n.text.Display(), QStringLiteral("-")) << "a minus over the whole value starts a new one";
}

TEST(DropDownText, ChangeGate) {
    // Backspace over the whole value: one OnChange.
    Edit a(etNumeric, -1, "123", 0);
    a.text.SelectAll();
    a.text.Char(QChar(8), false);
    EXPECT_EQ(a.text.Display(), QString());
    EXPECT_EQ(a.host.userChanges, 1);

    // A digit over the whole value: none, though the edit's own change work ran.
    Edit b(etNumeric, -1, "123", 0);
    b.text.SelectAll();
    b.type(QStringLiteral("4"));
    EXPECT_EQ(b.text.Display(), QStringLiteral("4"));
    EXPECT_EQ(b.host.userChanges, 0);
    EXPECT_EQ(b.host.changes, 1);
    // The block has to end with the keystroke that set it; left on, it would swallow the report of
    // the next change.
    EXPECT_FALSE(b.text.BlockChange());

    // A refused character over the whole value arms nothing: the next change is reported.
    Edit c(etHex, 0, "FF", 0);
    c.text.SelectAll();
    c.type(QStringLiteral("g"));
    EXPECT_EQ(c.text.Display(), QStringLiteral("FF"));
    // Drops the selection and puts the caret at the end, so the 1 is appended to give FF1 instead
    // of replacing the value.
    c.text.SetSelStart(2);
    c.type(QStringLiteral("1"));
    EXPECT_EQ(c.text.Display(), QStringLiteral("FF1"));
    EXPECT_EQ(c.host.userChanges, 1);

    // A plain digit: one change, reported.
    Edit d(etNumeric, -1, "12", 2);
    d.type(QStringLiteral("3"));
    EXPECT_EQ(d.host.userChanges, 1);
}

// Values set from code, not typed: each type brings them into its own format, and reading them
// back undoes the separators, prefix or hex digits.
TEST(DropDownText, ValuesAndFormats) {
    for (const LocaleCase& lc : kLocales) {
        LocaleScope scope(lc);
        Host host;
        TDropDownText t(host);
        t.SetEditType(etNumeric);
        EXPECT_EQ(t.Display(), QStringLiteral("0")) << "a new numeric edit";

        TDropDownText f(host);
        f.SetEditType(etFloat);
        f.SetPrecision(2);
        // An empty float is shown as zero with its decimals filled up, while the word Error below
        // passes through unformatted.
        EXPECT_TRUE(f.SetText(QString()));
        EXPECT_EQ(f.Display(), inLocale("0D00", lc));
        EXPECT_TRUE(f.SetText(QStringLiteral("Error")));
        EXPECT_EQ(f.Display(), QStringLiteral("Error"));
        // The thousand separator is removed and the decimals are padded to the precision: 1T234D5
        // becomes 1234D50. A text set this way is also the new old text and leaves the edit
        // unmodified, whereas SetFloatValue further down marks it modified.
        EXPECT_TRUE(f.SetText(inLocale("1T234D5", lc)));
        EXPECT_EQ(f.Display(), inLocale("1234D50", lc));
        EXPECT_EQ(f.OldText(), inLocale("1234D50", lc));
        EXPECT_FALSE(f.GetModifiedState());
        EXPECT_DOUBLE_EQ(f.GetFloatValue(), 1234.5);

        // A negative precision neither rounds nor pads.
        f.SetPrecision(-1);
        EXPECT_TRUE(f.SetFloatValue(1234567.891));
        EXPECT_EQ(f.Display(), inLocale("1234567D891", lc)) << "every digit kept";
        EXPECT_TRUE(f.GetModifiedState());

        TDropDownText m(host);
        m.SetEditType(etMoney);
        m.SetPrecision(2);
        EXPECT_TRUE(m.SetFloatValue(1234567.5));
        EXPECT_EQ(m.Display(), inLocale("1T234T567D50", lc));
        EXPECT_DOUBLE_EQ(m.GetFloatValue(), 1234567.5);

        TDropDownText s(host);
        // SetTextDirect writes the display as it is, without adding the suffix. Text() still cuts
        // off the suffix's length, one character here, so 12 reads as 1 until the suffix is
        // cleared.
        s.Suffix = QStringLiteral("%");
        EXPECT_TRUE(s.SetTextDirect(QStringLiteral("12")));
        EXPECT_EQ(s.Text(), QStringLiteral("1"));
        s.Suffix.clear();
        EXPECT_EQ(s.Text(), QStringLiteral("12"));
        // SetText puts the prefix in front of the display and Text() takes it off again, so
        // callers handle the bare 5.
        s.Prefix = QStringLiteral("$");
        EXPECT_TRUE(s.SetText(QStringLiteral("5")));
        EXPECT_EQ(s.Display(), QStringLiteral("$5"));
        EXPECT_EQ(s.Text(), QStringLiteral("5"));

        TDropDownText h(host);
        h.SetEditType(etHex);
        EXPECT_EQ(h.Display(), QStringLiteral("0"));
        EXPECT_TRUE(h.SetText(QStringLiteral("ff")));
        EXPECT_EQ(h.Display(), QStringLiteral("FF"));
        EXPECT_DOUBLE_EQ(h.GetFloatValue(), 255);
        // Negative integers appear in hex as their 32-bit two's complement, so -1 gives eight F
        // digits.
        EXPECT_TRUE(h.SetIntValue(-1));
        EXPECT_EQ(h.Display(), QStringLiteral("FFFFFFFF"));
    }
}

// Leaving the edit completes a half-typed number: 1 gets its two decimals and an empty numeric
// becomes 0. AllowNumericNullValue keeps the empty one empty.
TEST(DropDownText, FocusLossNormalises) {
    for (const LocaleCase& lc : kLocales) {
        LocaleScope scope(lc);
        Edit f(etFloat, 2, "1", 1);
        f.text.FocusLost();
        EXPECT_EQ(f.text.Display(), inLocale("1D00", lc)) << lc.name;

        Edit n(etNumeric, -1, "", 0);
        n.text.FocusLost();
        EXPECT_EQ(n.text.Display(), QStringLiteral("0")) << lc.name;

        Edit kept(etNumeric, -1, "", 0);
        kept.text.AllowNumericNullValue = true;
        kept.text.FocusLost();
        EXPECT_EQ(kept.text.Display(), QString()) << lc.name;
    }
}

TEST(DropDownText, Paste) {
    // A paste is taken or refused as a whole: 2a into a numeric edit leaves 1, not 12. Case
    // conversion covers the text already there, so x with abc pasted behind it gives XABC.
    struct Case {
        const char* name;
        TDropDownEditType type;
        const char* text;
        const char* clip;
        const char* expected;
        int selStart, selLength;
    } cases[] = {
        {"hex text is not written, the caret goes to the end", etHex, "A", "FF", "A", 1, 0},
        {"mixed case", etMixedCase, "", "hello world", "Hello World", 11, 0},
        {"upper case", etUppercase, "x", "abc", "XABC", 4, 0},
        {"numeric refuses a letter", etNumeric, "1", "2a", "1", 1, 0},
        {"numeric takes digits", etNumeric, "1", "23", "123", 3, 0},
        {"alphanumeric refuses a blank", etAlphaNumeric, "a", "b c", "a", 1, 0},
    };
    for (const Case& cs : cases) {
        // The caret starts behind the text. strlen counts bytes, which matches the characters of
        // the QString only while the cases stay ASCII.
        Edit e(cs.type, 0, QString::fromUtf8(cs.text), int(strlen(cs.text)));
        e.host.clipboard = QString::fromUtf8(cs.clip);
        e.text.Paste();
        EXPECT_EQ(e.text.Display(), QString::fromUtf8(cs.expected)) << cs.name;
        EXPECT_EQ(e.text.SelStart(), cs.selStart) << cs.name;
        EXPECT_EQ(e.text.SelLength(), cs.selLength) << cs.name;
    }

    // The paste event can refuse.
    Edit r(etString, 0, "ab", 2);
    r.host.clipboard = QStringLiteral("cd");
    r.host.allowPaste = false;
    r.text.Paste();
    EXPECT_EQ(r.text.Display(), QStringLiteral("ab"));

    // Ctrl+V typed is a paste.
    Edit v(etString, 0, "ab", 1);
    v.host.clipboard = QStringLiteral("X");
    // 22 is the control code that Ctrl+V produces. With the caret at 1 the X lands between a and
    // b.
    v.text.Char(QChar(22), true);
    EXPECT_EQ(v.text.Display(), QStringLiteral("aXb"));
}

TEST(DropDownText, CutAndCopy) {
    Edit e(etString, 0, "abcd", 0);
    // Select takes a start and an end, not a length: 1 to 3 of abcd is bc.
    e.text.Select(1, 3);
    e.text.Cut();
    EXPECT_EQ(e.text.Display(), QStringLiteral("ad"));
    EXPECT_EQ(e.host.clipboard, QStringLiteral("bc"));
    EXPECT_EQ(e.host.copyEvents, 0) << "a cut raises no copy event";

    e.text.Select(0, 1);
    e.text.Copy();
    EXPECT_EQ(e.host.clipboard, QStringLiteral("a"));
    EXPECT_EQ(e.host.copyEvents, 1);

    e.host.allowCut = false;
    e.text.Select(0, 2);
    e.text.Cut();
    EXPECT_EQ(e.text.Display(), QStringLiteral("ad"));
    // A refused cut must also leave the copy block off, or later copies would stay blocked.
    EXPECT_FALSE(e.text.BlockCopy());

    e.host.allowCopy = false;
    // Selects the d, so the a still on the clipboard shows that the refused copy wrote nothing.
    e.text.Select(1, 2);
    e.text.Copy();
    EXPECT_EQ(e.host.clipboard, QStringLiteral("a"));
}

TEST(DropDownText, PopupKeys) {
    Edit e(etString, 0, "abc", 3);
    uint16_t key = VK_DOWN;
    e.text.KeyDown(key, TShiftState{ssAlt});
    EXPECT_TRUE(e.host.dropped);
    // Alt+Up closes what Alt+Down opened and counts as accepting, so no cancel is recorded.
    key = VK_UP;
    e.text.KeyDown(key, TShiftState{ssAlt});
    EXPECT_FALSE(e.host.dropped);
    EXPECT_EQ(e.host.cancels, 0);
    EXPECT_EQ(e.text.Display(), QStringLiteral("abc"));

    // Editor disabled: typing ignored, Enter closes, Esc cancels, F4 toggles.
    Edit d(etString, 0, "abc", 3);
    d.text.EditorEnabled = false;
    key = u'X';
    EXPECT_FALSE(d.text.KeyDown(key, {}));
    d.type(QStringLiteral("x"));
    EXPECT_EQ(d.text.Display(), QStringLiteral("abc"));
    key = VK_F4;
    d.text.KeyDown(key, {});
    EXPECT_TRUE(d.host.dropped);
    key = VK_RETURN;
    d.text.KeyDown(key, {});
    EXPECT_FALSE(d.host.dropped);
    EXPECT_EQ(d.host.cancels, 0);
    // Opens the pop-up again, since Enter has just closed it and Esc needs an open one to cancel.
    key = VK_F4;
    d.text.KeyDown(key, {});
    key = VK_ESCAPE;
    d.text.KeyDown(key, {});
    EXPECT_FALSE(d.host.dropped);
    EXPECT_EQ(d.host.cancels, 1);

    // Enter without default handling goes to the parent.
    Edit p(etString, 0, "", 0);
    p.text.DefaultHandling = false;
    // The parent gets a whole keystroke, the press first and then the release.
    p.text.Char(QChar(13), false);
    EXPECT_EQ(p.host.posted, (std::vector<std::pair<uint16_t, bool>>{{VK_RETURN, true}, {VK_RETURN, false}}));
}

TEST(DropDownText, Classification) {
    for (const LocaleCase& lc : kLocales) {
        LocaleScope scope(lc);
        // As the cases show, 0 is a plain integer with an optional minus, 1 a number with
        // separators, 5 hex digits with at least one letter, and 2 anything else, the empty text
        // included. Grouping isn't checked strictly: 1T23 still gives 1, but two thousand
        // separators in a row give 2.
        struct Case {
            const char* text;
            int cls;
        } cases[] = {{"", 2},     {"12", 0}, {"-12", 0}, {"1D5", 1},   {"1T234D5", 1}, {"1T23", 1},
                     {"1TT2", 2}, {"AB", 5}, {"1f", 5},  {"1D2D3", 2}, {"--1", 2},     {"x", 2}};
        for (const Case& cs : cases)
            EXPECT_EQ(ClassifyNumberText(inLocale(cs.text, lc)), cs.cls) << cs.text << " / " << lc.name;
    }
}

}  // namespace
