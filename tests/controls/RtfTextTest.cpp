// The RTF layer: the reader, the writer, the text document they fill and read, measuring and drawing.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

#include "controls/RtfRead.h"
#include "controls/RtfTextDocument.h"
#include "controls/RtfWrite.h"

namespace {

// Decodes a literal as UTF-8, so "€" in a table becomes one character and the emoji a surrogate
// pair. The "\xEF\xBF\xBD" literals below are likewise one character, U+FFFD, only because of this
// decoding.
QString S(const char* s) {
    return QString::fromUtf8(s);
}

// A run as "text" or "text:format words": b i ul strike fsN fN c#rrggbb h#rrggbb upN (twips) sub super.
QString describe(const TRtfRun& run) {
    const TRtfCharFormat& f = run.Format;
    QStringList w;
    if (f.Bold) w << QStringLiteral("b");
    if (f.Italic) w << QStringLiteral("i");
    if (f.Underline) w << QStringLiteral("ul");
    if (f.Strike) w << QStringLiteral("strike");
    if (f.FontSize) w << QStringLiteral("fs%1").arg(f.FontSize);
    // Font 0, the document's default, and -1, no font at all, both print nothing, so a test that
    // must tell them apart has to look at Format.Font itself.
    if (f.Font > 0) w << QStringLiteral("f%1").arg(f.Font);
    // A negative colour means none, and 0 is a real black, hence the >= 0 here where size and
    // offset use non-zero. Padding to six digits keeps 0x0000ff as "0000ff" rather than "ff".
    if (f.Color >= 0) w << QStringLiteral("c#%1").arg(f.Color, 6, 16, QChar(u'0'));
    if (f.Highlight >= 0) w << QStringLiteral("h#%1").arg(f.Highlight, 6, 16, QChar(u'0'));
    if (f.Offset) w << QStringLiteral("up%1").arg(f.Offset);
    if (f.Script == rsSubscript) w << QStringLiteral("sub");
    if (f.Script == rsSuperscript) w << QStringLiteral("super");
    // A run without any format has no colon. The text is not escaped, so test text holding a colon
    // or a bar would make the result ambiguous.
    return w.isEmpty() ? run.Text : run.Text + u':' + w.join(u',');
}

// Paragraphs joined by " / ", runs by "|".
QString describe(const TRtfDocument& doc) {
    QStringList paras;
    for (const TRtfParagraph& p : doc.Paragraphs) {
        QStringList runs;
        for (const TRtfRun& r : p.Runs) runs << describe(r);
        // The bars also show where runs begin and end: "az" in an expected string says that two
        // stretches of equal format came back as one run, where "a|z" would be two.
        paras << runs.join(u'|');
    }
    return paras.join(QStringLiteral(" / "));
}

TRtfDocument read(const char* rtf) {
    // The string behind the view is a temporary that dies when this returns, so the document must
    // own its text. A reader that kept views into the input would leave them dangling here.
    return ReadRtf(QStringView(S(rtf)));
}

// ---------------------------------------------------------------- reader: text

TEST(RtfRead, PlainTextOfSmallDocuments) {
    struct Case {
        const char* name;
        const char* rtf;
        // The text expected, in which both a new paragraph and a line break inside one stand as
        // "\r\n".
        const char* plain;
    };
    const Case cases[] = {
        {"unicode escape skips its fallback", "{\\rtf1\\uc1\\u8364?x}", "€x"},
        {"two fallback characters", "{\\rtf1\\uc2\\u1046ab c}", "Ж c"},
        {"no fallback", "{\\rtf1\\uc0\\u1046 x}", "Жx"},
        {"default fallback count is one", "{\\rtf1 \\u1046?x}", "Жx"},
        {"a hex escape is one fallback character", "{\\rtf1\\uc1\\u233\\'e9x}", "éx"},
        {"a control word is one fallback character", "{\\rtf1\\uc1\\u233\\tab x}", "éx"},
        {"the fallback ends at a group", "{\\rtf1\\uc3\\u1046{}x}", "Жx"},
        {"fallback count is scoped to its group", "{\\rtf1{\\uc0 \\u1046}\\u1046?}", "ЖЖ"},
        {"negative escapes and a surrogate pair", "{\\rtf1\\uc0\\u-10179\\u-8704 !}", "😀!"},
        {"a lone surrogate is replaced", "{\\rtf1\\uc0\\u-10179 x}", "\xEF\xBF\xBDx"},
        {"hex escape in Windows-1252", "{\\rtf1\\ansi\\'e9\\'80\\'9f\\'A0}", "é€Ÿ\xC2\xA0"},
        {"other code pages read as Windows-1252", "{\\rtf1\\ansi\\ansicpg1251 \\'e9}", "é"},
        {"text above 0x7F stands as it is", "{\\rtf1 Жук 日本}", "Жук 日本"},
        {"optional destination leaves nothing", "{\\rtf1 a{\\*\\foo x}b}", "ab"},
        {"picture leaves nothing", "{\\rtf1 a{\\pict\\pngblip 89504e47}b}", "ab"},
        {"information and style sheet leave nothing",
         "{\\rtf1{\\info{\\title t}{\\author w}}{\\stylesheet{\\s0 Normal;}}a}", "a"},
        {"binary data may hold braces", "{\\rtf1 a{\\pict\\bin3 }}x}b}", "ab"},
        {"binary data outside a picture", "{\\rtf1 a\\bin2 zzb}", "ab"},
        {"field result kept, instruction dropped",
         "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}} end}", "link end"},
        {"field instruction without the star", "{\\rtf1 {\\field{\\fldinst PAGE}{\\fldrslt 7}}}", "7"},
        {"paragraphs and lines", "{\\rtf1 a\\par b\\line c}", "a\r\nb\r\nc"},
        {"a last paragraph mark opens no paragraph", "{\\rtf1 a\\par}", "a"},
        {"an empty paragraph before it stays", "{\\rtf1 a\\par\\par}", "a\r\n"},
        {"backslash before a line end is a paragraph", "{\\rtf1 a\\\r\nb}", "a\r\nb"},
        {"tab", "{\\rtf1 a\\tab b}", "a\tb"},
        {"escaped braces and backslash", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
        {"line ends of the file are layout", "{\\rtf1 a\r\nb\rc\nd}", "abcd"},
        {"unknown words and their parameters", "{\\rtf1 \\foo123 a\\bar-5 b\\baz-x}", "ab-x"},
        {"blank after a word is its delimiter", "{\\rtf1 \\b  two}", " two"},
        {"font and colour tables are no text",
         "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl ;\\red1\\green2\\blue3;}x}", "x"},
        {"text after the document's group", "{\\rtf1 a}b{c}", "a"},
        {"a document cut off in a group", "{\\rtf1 {\\b abc", "abc"},
        {"cut off after a backslash", "{\\rtf1 a\\", "a"},
        {"cut off in a hex escape", "{\\rtf1 a\\'4", "a4"},
        {"cut off in binary data", "{\\rtf1 a\\bin999999999 xyz", "a"},
        {"stray closing braces before the document", "}}a", "a"},
        {"unbalanced opening braces", "{{{{a{b", "ab"},
        {"empty input", "", ""},
    };
    // This overload takes the markup and reads it itself. Both sides are compared as UTF-8 bytes,
    // which lets a failure print the text legibly.
    for (const Case& c : cases) EXPECT_EQ(RtfPlainText(QStringView(S(c.rtf))).toStdString(), c.plain) << c.name;
}

TEST(RtfRead, Windows1252Mapping) {
    struct Case {
        uint8_t byte;
        char16_t ch;
    };
    // The samples take each kind of byte: ASCII, those in 0x80 to 0x9F that map elsewhere, those
    // from 0xA0 up that keep their number, and the five undefined ones, which read as the control
    // character of the same number.
    const Case cases[] = {{0x41, u'A'},   {0x80, 0x20AC}, {0x82, 0x201A}, {0x8A, 0x0160},
                          {0x8C, 0x0152}, {0x96, 0x2013}, {0x99, 0x2122}, {0x9F, 0x0178},
                          {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x81, 0x0081},
                          {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}};
    // The cast makes the message show a number, since a uint8_t would be streamed as a character.
    for (const Case& c : cases) EXPECT_EQ(Windows1252ToUnicode(c.byte), c.ch) << int(c.byte);
    // Back: every defined byte from its character; no byte for the undefined ones or for others.
    for (int b = 0; b < 256; ++b) {
        const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        // Going there and back must return the same byte, which also proves that no two defined
        // bytes share a character.
        EXPECT_EQ(UnicodeToWindows1252(Windows1252ToUnicode(uint8_t(b))), undefined ? -1 : b) << b;
    }
    EXPECT_EQ(UnicodeToWindows1252(u'Ж'), -1);
    EXPECT_EQ(UnicodeToWindows1252(0x2028), -1);

    // Bytes read as Windows-1252 text, in the body and in "\'hh" alike.
    const QByteArray bytes("{\\rtf1 \x80\xe9\\'80}");
    // The byte overload must be used here: the raw 0x80 and 0xE9 are not valid UTF-8, so passing
    // them through S would lose them before the reader saw them.
    EXPECT_EQ(RtfPlainText(ReadRtf(QByteArrayView(bytes))), S("€é€"));
}

// ---------------------------------------------------------------- reader: formats

TEST(RtfRead, CharacterFormats) {
    struct Case {
        const char* name;
        const char* rtf;
        // The expected runs in the notation of describe, with offsets in twips and colours as
        // rrggbb.
        const char* runs;
    };
    // The semicolon right after the table's name closes an empty entry 0, the automatic colour, so
    // \cf1 is red and \cf2 blue. An index past the end, such as \cf7, also gives no colour.
    const char* colors = "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
    const Case cases[] = {
        {"a nested group's bold ends with the group", "{\\rtf1 a{\\b b}c}", "a|b:b|c"},
        {"toggles on and off", "{\\rtf1 \\b\\i\\ul\\strike x\\b0\\i0\\ulnone\\strike0 y}", "x:b,i,ul,strike|y"},
        {"underline off by a zero", "{\\rtf1 \\ul x\\ul0 y}", "x:ul|y"},
        {"bold with a non-zero parameter", "{\\rtf1 \\b2 x}", "x:b"},
        {"font sizes in half-points", "{\\rtf1 \\fs36 x\\fs y\\fs0 z}", "x:fs36|y:fs24|z"},
        {"a huge size is bounded", "{\\rtf1 \\fs99999999999999999999 x}", "x:fs3276"},
        {"raised and lowered, in twips", "{\\rtf1 \\up4 a\\dn4 b\\up0 c\\up d\\dn e}",
         "a:up40|b:up-40|c|d:up60|e:up-60"},
        {"subscript and superscript", "{\\rtf1 \\super a\\sub b\\nosupersub c}", "a:super|b:sub|c"},
        {"plain resets the characters", "{\\rtf1 \\b\\fs40\\super\\up2 x\\plain y}", "x:b,fs40,up20,super|y"},
        {"text colours from the table", "{\\rtf1 %C\\cf1 r\\cf2 b\\cf0 a\\cf7 z}", "r:c#ff0000|b:c#0000ff|az"},
        {"highlight and background", "{\\rtf1 %C\\highlight2 x\\highlight0 y\\cb1 z\\cb0 w}",
         "x:h#0000ff|y|z:h#ff0000|w"},
        {"an empty colour entry is automatic", "{\\rtf1{\\colortbl\\red9\\green9\\blue9;;}\\cf0 a\\cf1 b}",
         "a:c#090909|b"},
        {"colour components are bounded", "{\\rtf1{\\colortbl;\\red999\\green-5\\blue7;}\\cf1 a}", "a:c#ff0007"},
    };
    for (const Case& c : cases) {
        QString rtf = S(c.rtf);
        // Cases without the mark pass unchanged, which lets some of them bring a colour table of
        // their own.
        rtf.replace(QStringLiteral("%C"), S(colors));
        EXPECT_EQ(describe(ReadRtf(QStringView(rtf))).toStdString(), c.runs) << c.name;
    }
}

TEST(RtfRead, FontTable) {
    struct Case {
        const char* name;
        const char* rtf;
        // The names in the order of the document's own indexes, which need not be the order of the
        // table in the RTF.
        std::vector<const char*> fonts;
        const char* runs;
    };
    // A run's font is an index into Fonts, not the number in the RTF, and the \deff font takes
    // index 0. With \deff1, Times moves to 0 and Arial to 1, so "\f0 b" comes out as "b:f1" and
    // "\f1 c" without a font word.
    const Case cases[] = {
        {"fonts by number, unknown ones the default",
         "{\\rtf1\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}\\f1 x\\f0 y\\f9 z}",
         {"Arial", "Courier New"},
         "x:f1|yz"},
        {"the default font comes first",
         "{\\rtf1\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Times;}}a\\f0 b\\f1 c}",
         {"Times", "Arial"},
         "a|b:f1|c"},
        {"numbers need not count from zero",
         "{\\rtf1\\deff7{\\fonttbl{\\f7 A;}{\\f3 B;}}a\\f3 b}",
         {"A", "B"},
         "a|b:f1"},
        {"entries without their own groups", "{\\rtf1{\\fonttbl\\f0 A;\\f1 B;}\\f1 b}", {"A", "B"}, "b:f1"},
        {"escaped and alternative names", "{\\rtf1{\\fonttbl{\\f0 \\u1046?\\'e9{\\*\\falt X};}}a}", {"Жé"}, "a"},
        {"no table, no fonts", "{\\rtf1 \\f1 a}", {}, "a"},
    };
    for (const Case& c : cases) {
        const TRtfDocument doc = read(c.rtf);
        std::vector<QString> fonts;
        for (const char* f : c.fonts) fonts.push_back(S(f));
        EXPECT_EQ(doc.Fonts, fonts) << c.name;
        EXPECT_EQ(describe(doc).toStdString(), c.runs) << c.name;
        // Every run names a font of the table, or none when there is no table.
        for (const TRtfParagraph& p : doc.Paragraphs) {
            for (const TRtfRun& r : p.Runs) {
                // The strings of describe cannot show this, because they leave out index 0 and -1
                // alike.
                if (doc.Fonts.empty())
                    EXPECT_EQ(r.Format.Font, -1) << c.name;
                else
                    EXPECT_TRUE(r.Format.Font >= 0 && std::size_t(r.Format.Font) < doc.Fonts.size()) << c.name;
            }
        }
    }
}

TEST(RtfRead, ParagraphFormats) {
    struct Para {
        TRtfAlign align;
        // All three in twips; first is relative to the left indent, so a negative value hangs the
        // first line.
        int left, right, first;
    };
    struct Case {
        const char* name;
        const char* rtf;
        std::vector<Para> paras;
    };
    // Alignment is taken when \par is met, not when the text is. In "{\qr c}\par" the group has
    // already closed and restored left alignment, so c is not right-aligned, while "{\qc a\par}"
    // ends its paragraph inside the group and is centred. Indents are held within 31680 twips, 22
    // inches, either way.
    const Case cases[] = {
        {"alignments, kept until pard",
         "{\\rtf1 \\qc a\\par b\\par\\pard c\\par\\qr d\\par\\qj e}",
         {{raCenter, 0, 0, 0}, {raCenter, 0, 0, 0}, {raLeft, 0, 0, 0}, {raRight, 0, 0, 0}, {raJustify, 0, 0, 0}}},
        {"indents in twips",
         "{\\rtf1 \\li300\\ri200\\fi-100 a\\par\\pard\\ql b}",
         {{raLeft, 300, 200, -100}, {raLeft, 0, 0, 0}}},
        {"properties in force at the paragraph mark",
         "{\\rtf1 {\\qc a\\par}b\\par{\\qr c}\\par}",
         {{raCenter, 0, 0, 0}, {raLeft, 0, 0, 0}, {raLeft, 0, 0, 0}}},
        {"huge indents are bounded", "{\\rtf1 \\li2147483647\\fi-99999999999 a}", {{raLeft, 31680, 0, -31680}}},
        {"an empty document is one empty paragraph", "{\\rtf1 }", {{raLeft, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        const TRtfDocument doc = read(c.rtf);
        // Has to be an ASSERT: the loop below indexes the document's paragraphs by the expected
        // count and would read past the end if there were fewer.
        ASSERT_EQ(doc.Paragraphs.size(), c.paras.size()) << c.name;
        for (std::size_t i = 0; i < c.paras.size(); ++i) {
            const TRtfParagraph& p = doc.Paragraphs[i];
            EXPECT_EQ(p.Align, c.paras[i].align) << c.name << " " << i;
            EXPECT_EQ(p.LeftIndent, c.paras[i].left) << c.name << " " << i;
            EXPECT_EQ(p.RightIndent, c.paras[i].right) << c.name << " " << i;
            EXPECT_EQ(p.FirstIndent, c.paras[i].first) << c.name << " " << i;
        }
    }
}

// ---------------------------------------------------------------- reader: hostile input

QString repeat(const char* unit, int n) {
    return S(unit).repeated(n);
}

TEST(RtfRead, MalformedInputEndsWithSaneOutput) {
    struct Case {
        const char* name;
        QString rtf;
        QString plain;
    };
    // Deep enough that a reader calling itself once for each brace would need 200000 nested calls,
    // so groups have to be kept in a structure on the heap.
    const int n = 200000;
    const Case cases[] = {
        {"deep nesting, never closed", repeat("{", n) + u'x', QStringLiteral("x")},
        {"deep nesting, closed", u'{' + repeat("{", n) + QStringLiteral("x") + repeat("}", n) + QStringLiteral("y}"),
         QStringLiteral("xy")},
        {"deep nesting of formats", repeat("{\\b\\i\\fs30 a", n / 4), repeat("a", n / 4)},
        {"a skipped destination nested deeply", QStringLiteral("{\\rtf1 a{\\*") + repeat("{x", n) + QStringLiteral("b"),
         QStringLiteral("a")},
        {"only closing braces", repeat("}", n) + u'z', QStringLiteral("z")},
        {"a huge fallback count", QStringLiteral("{\\rtf1\\uc2147483647\\u65 ") + repeat("q", n) + QStringLiteral("}"),
         QStringLiteral("A")},
        {"a huge fallback count ends at a group", QStringLiteral("{\\rtf1\\uc99999999999\\u65 qq{}b}"),
         QStringLiteral("Ab")},
        {"escapes out of range", QStringLiteral("{\\rtf1 \\u99999999 a\\u-99999 b\\u c}"), QStringLiteral("abc")},
        {"a very long control word", QStringLiteral("{\\rtf1 \\") + repeat("b", n) + QStringLiteral(" x}"),
         QStringLiteral("x")},
        {"a very long parameter", QStringLiteral("{\\rtf1 \\fs") + repeat("9", n) + QStringLiteral(" x}"),
         QStringLiteral("x")},
        {"binary data longer than the input", QStringLiteral("{\\rtf1 a\\bin2147483647 ") + repeat("}", 10),
         QStringLiteral("a")},
        {"negative binary length", QStringLiteral("{\\rtf1 a\\bin-5 b}"), QStringLiteral("ab")},
        {"a font table that never ends", QStringLiteral("{\\rtf1{\\fonttbl{\\f0 ") + repeat("N", 1000), QString()},
    };
    for (const Case& c : cases) {
        TRtfReadStats stats;
        const TRtfDocument doc = ReadRtf(QStringView(c.rtf), &stats);
        EXPECT_EQ(RtfPlainText(doc).toStdString(), c.plain.toStdString()) << c.name;
        // Even input that yields no text must give one paragraph, the same rule as for an empty
        // document.
        EXPECT_FALSE(doc.Paragraphs.empty()) << c.name;
        // At most four steps a character, with 8 more so that very short inputs can pay their
        // fixed cost. For 200001 characters the limit is 800012.
        EXPECT_LE(stats.Steps, 4 * c.rtf.size() + 8) << c.name;
    }
}

// Work grows in proportion to the input for the shapes that could make a reader slow.
TEST(RtfRead, WorkIsLinearInTheInput) {
    // Put after the head of each shape, so that \f1 and \cf1 in the repeated units have entries to
    // look up.
    const char* tables = "{\\fonttbl{\\f0 A;}{\\f1 B;}}{\\colortbl ;\\red1\\green2\\blue3;}";
    struct Shape {
        const char* name;
        const char* head;
        // Repeated thousands of times; most shapes never close their outer group, so they also run
        // into the end of the input with groups open.
        const char* unit;
    };
    const Shape shapes[] = {
        {"nested groups", "", "{"},
        {"nested groups with formats", "{\\rtf1 ", "{\\b\\i\\ul\\fs30\\cf1\\up4\\super x"},
        {"closed groups", "{\\rtf1 ", "{\\b x}"},
        {"format toggles", "{\\rtf1 ", "\\b a\\b0 b\\f1\\cf1 c\\plain d"},
        {"escapes and fallbacks", "{\\rtf1\\uc3 ", "\\u1046abc\\'e9\\u-10179???\\u-8704???"},
        {"a huge fallback count over text", "{\\rtf1\\uc99999999 \\u65 ", "abc\\'e9\\tab "},
        {"paragraphs", "{\\rtf1 ", "\\pard\\qc\\li30 a\\par\\line"},
        {"font table entries", "{\\rtf1{\\fonttbl", "{\\f1 Name;}"},
        {"colour table entries", "{\\rtf1{\\colortbl ", "\\red1\\green2\\blue3;"},
        {"skipped destinations", "{\\rtf1 ", "{\\*\\x{\\pict\\bin1 }}a}"},
    };
    for (const Shape& s : shapes) {
        int64_t steps[2] = {0, 0};
        qsizetype sizes[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            // The second round has eight times the units, but head and tables do not grow. For "{"
            // the sizes are 5058 and 40058, a ratio of 7.92, so the steps may grow by 8.71 at
            // most; quadratic work would grow about 63 times.
            const QString rtf = S(s.head) + S(tables) + repeat(s.unit, k == 0 ? 5000 : 40000);
            TRtfReadStats stats;
            (void)ReadRtf(QStringView(rtf), &stats);
            // Counted steps are compared rather than time, so the result does not hang on how busy
            // the machine is.
            steps[k] = stats.Steps;
            sizes[k] = rtf.size();
        }
        // The bound on growth alone would let through a reader that is linear but wasteful; this
        // one limits the steps for each character.
        EXPECT_LE(steps[1], 4 * sizes[1]) << s.name;
        // Eight times the input, at most a little over eight times the work.
        EXPECT_LE(double(steps[1]) / double(steps[0]), 1.1 * double(sizes[1]) / double(sizes[0])) << s.name;
    }
}

// ---------------------------------------------------------------- writer

TRtfDocument oneRun(const QString& text) {
    TRtfDocument doc;
    doc.Fonts = {QStringLiteral("Arial")};
    TRtfRun run;
    // The reader gives each run a font index once there is a font table, so 0 must be set here for
    // the document to compare equal after being written and read back.
    run.Format.Font = 0;
    run.Text = text;
    doc.Paragraphs.push_back(TRtfParagraph{raLeft, 0, 0, 0, {run}});
    return doc;
}

TEST(RtfWrite, WholeDocument) {
    // Pins the frame the other writer tests build on: a colour table is written even when no
    // colour is used, and the last paragraph ends in \par, which the reader does not take as the
    // start of another.
    EXPECT_EQ(WriteRtf(oneRun(QStringLiteral("x"))).toStdString(),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl ;}\\pard x\\par }");
}

TEST(RtfWrite, TextEscapes) {
    struct Case {
        const char* name;
        QString text;
        // What must stand between "\pard " and "\par }" in the output.
        const char* body;
    };
    // Escapes are signed 16-bit numbers, so U+FFFD, 65533, is written as 65533 - 65536 = -3. Each
    // is followed by one "?", the single fallback character that readers skip by default.
    const Case cases[] = {
        {"ASCII as it is", QStringLiteral("Ab 1;~"), "Ab 1;~"},
        {"backslash and braces", QStringLiteral("\\{}"), "\\\\\\{\\}"},
        {"Windows-1252 as hex", S("é€Ÿ\xC2\xA0"), "\\'e9\\'80\\'9f\\'a0"},
        {"other characters as escapes", S("Ж日"), "\\u1046?\\u26085?"},
        {"high characters signed", S("\xEF\xBF\xBD"), "\\u-3?"},
        {"a pair as two escapes", S("😀"), "\\u-10179?\\u-8704?"},
        {"undefined code-page bytes as escapes", QString(QChar(0x81)), "\\u129?"},
        {"tab and line break", QStringLiteral("a\tb") + QChar(0x2028) + u'c', "a\\tab b\\line c"},
    };
    for (const Case& c : cases) {
        const QString rtf = WriteRtf(oneRun(c.text));
        // The frame on both sides is part of the search, so extra text or format words around the
        // body would fail too.
        EXPECT_TRUE(rtf.contains(QStringLiteral("\\pard ") + S(c.body) + QStringLiteral("\\par }")))
            << c.name << ": " << rtf.toStdString();
        // The output is printable ASCII without line ends, so it survives any byte encoding;
        // unrtfText below counts on this when it saves the text as Latin-1.
        for (const QChar ch : rtf) EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() < 0x7F) << c.name;
        // Compares whole documents, so a character that comes back in a run of its own or with
        // another format fails even though the text is right.
        EXPECT_EQ(ReadRtf(QStringView(rtf)), oneRun(c.text)) << c.name;
    }
}

// Everything the reader returns, the writer writes so that it reads back the same.
TEST(RtfWrite, ReadWriteReadIsStable) {
    // Awkward on purpose: one font name holds a group and an escaped backslash, another a Unicode
    // escape, and colours 1 and 3 are the same red, so a run may come back through a different
    // table index but must keep its colour value.
    const char* tables =
        "{\\fonttbl{\\f0 Arial;}{\\f1 Courier {New}\\\\;}{\\f2 \\u1046?x;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue255;\\red255\\green0\\blue0;}";
    const char* bodies[] = {
        "a{\\b b{\\i c}}{\\ul d}\\strike e\\strike0 f",
        "\\fs40 a\\plain b\\fs18 c\\fs d",
        "\\f1 a\\f2 b\\plain c\\f0 d",
        "\\cf1 a\\cf2 b\\cf3 c\\highlight2 d\\cb1 e\\cf0\\highlight0 f",
        "\\up4 a\\dn4 b\\up0 c\\super d\\sub\\up3 e\\nosupersub f",
        "\\qc a\\par\\pard\\li300\\ri20\\fi-40 b\\par\\par\\qj\\par",
        "a\\tab b\\line c \\{\\}\\\\ \\'e9\\'80\\u1046?\\u-10179?\\u-8704?\\u-10179?",
        "\\b\\par\\b0\\par x",
        "",
    };
    for (const char* body : bodies) {
        // Without tables the runs have no font and no colour, although the bodies still ask for
        // \f1 and \cf1; the writer has to cope with an empty font list.
        for (const bool withTables : {true, false}) {
            const QString rtf =
                QStringLiteral("{\\rtf1\\deff0") + (withTables ? S(tables) : QString()) + S(body) + u'}';
            // The comparison starts from what was read, not from the RTF above, because the writer
            // chooses its own spelling. A lone surrogate, for one, has already become U+FFFD by
            // now.
            const TRtfDocument doc = ReadRtf(QStringView(rtf));
            const QString written = WriteRtf(doc);
            EXPECT_EQ(ReadRtf(QStringView(written)), doc) << body << "\n" << written.toStdString();
            EXPECT_EQ(RtfPlainText(QStringView(written)), RtfPlainText(doc)) << body;
        }
    }
}

// ---------------------------------------------------------------- the text document

QTextCharFormat fragmentFormat(const QTextDocument& doc, const QString& text) {
    // A fragment is a stretch of one block with a single character format, so the text given must
    // be the whole stretch, trailing blank included: "o40 " is found, "o40" is not. The first
    // match wins, so each text should occur once.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text() == text) return it.fragment().charFormat();
    // The failure does not stop the test; the caller goes on with an empty format.
    ADD_FAILURE() << "no fragment " << text.toStdString();
    return {};
}

TEST(RtfTextDocument, FillsTheDocument) {
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    RtfToTextDocument(
        S("{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 DejaVu Serif;}}{\\colortbl;\\red255\\green0\\blue0;}"
          "a{\\b\\fs36\\cf1 b}\\line{\\f1\\highlight1 c}\\par\\qc\\li300\\fi-150{\\super d}{\\up4 e}{\\dn4 f}}"),
        doc);
    // An ASSERT, since the checks below go on to the second block.
    ASSERT_EQ(doc.blockCount(), 2);
    // \line stays inside the block as U+2028; only \par opens a new one.
    EXPECT_EQ(doc.begin().text(), QStringLiteral("ab") + QChar(0x2028) + u'c');
    const QTextBlockFormat second = doc.begin().next().blockFormat();
    // The flags can carry a vertical part as well, which is masked off before comparing.
    EXPECT_EQ(second.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Margins are in pixels at 96 to the inch, 15 twips each: 300 / 15 = 20, and the first line's
    // -150 / 15 = -10.
    EXPECT_DOUBLE_EQ(second.leftMargin(), 20.0);
    EXPECT_DOUBLE_EQ(second.textIndent(), -10.0);

    const QTextCharFormat a = fragmentFormat(doc, QStringLiteral("a")), b = fragmentFormat(doc, QStringLiteral("b"));
    EXPECT_EQ(a.fontWeight(), QFont::Normal);
    EXPECT_FALSE(a.hasProperty(QTextFormat::FontPointSize));  // the document's default size
    EXPECT_EQ(b.fontWeight(), QFont::Bold);
    // \fs36 is in half-points, so 18 points.
    EXPECT_DOUBLE_EQ(b.fontPointSize(), 18.0);
    EXPECT_EQ(b.foreground().color(), QColor(255, 0, 0));
    const QTextCharFormat c = fragmentFormat(doc, QStringLiteral("c"));
    EXPECT_EQ(c.fontFamilies().toStringList(), QStringList{QStringLiteral("DejaVu Serif")});
    EXPECT_EQ(c.background().color(), QColor(255, 0, 0));
    EXPECT_EQ(fragmentFormat(doc, QStringLiteral("d")).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    const QTextCharFormat e = fragmentFormat(doc, QStringLiteral("e")), f = fragmentFormat(doc, QStringLiteral("f"));
    EXPECT_EQ(CharOffsetTwips(e), 40);
    EXPECT_EQ(CharOffsetTwips(f), -40);
    EXPECT_GT(e.baselineOffset(), 0);  // drawn raised
    EXPECT_LT(f.baselineOffset(), 0);  // drawn lowered
    EXPECT_EQ(e.verticalAlignment(), QTextCharFormat::AlignNormal);
}

// A document as an editor leaves it: formats set on the characters by a cursor.
void buildEdited(QTextDocument& doc) {
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    // The document must come in empty, as the cursor starts at its beginning and the first text
    // goes into the block already there.
    QTextCursor cur(&doc);
    cur.insertText(QStringLiteral("plain "));
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    cur.insertText(QStringLiteral("bold "), f);
    // Starts from an empty format each time; otherwise the formats would pile up and "italic "
    // would be bold as well.
    f = {};
    f.setFontItalic(true);
    cur.insertText(QStringLiteral("italic "), f);
    f = {};
    f.setFontPointSize(18);
    cur.insertText(QStringLiteral("big "), f);
    f = {};
    f.setForeground(QColor(0, 128, 255));
    cur.insertText(QStringLiteral("blue "), f);
    // The empty format is passed on purpose: without one the cursor would go on in the format of
    // the text before it, here blue.
    cur.insertText(S("Ж€ "), {});
    f = {};
    f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    cur.insertText(QStringLiteral("sup"), f);
    cur.insertText(QString(QChar(0x2028)), {});
    for (const int twips : {40, -40, 0}) {
        f = {};
        // The 9 is the size of the default font set above, which this text has because f sets no
        // size. A shift of 0 is included to see that it reads back as no shift.
        SetCharOffsetTwips(f, twips, 9);
        cur.insertText(QStringLiteral("o%1 ").arg(twips), f);
    }
    QTextBlockFormat bf;
    bf.setAlignment(Qt::AlignRight);
    // In pixels, 300 twips in the RTF.
    bf.setLeftMargin(20);
    cur.insertBlock(bf);
    f = {};
    f.setFontUnderline(true);
    f.setFontStrikeOut(true);
    f.setBackground(QColor(255, 255, 0));
    f.setFontFamilies({QStringLiteral("DejaVu Serif")});
    // Braces and a backslash have to be escaped by the writer, and the backslash is the very last
    // character, right before the paragraph mark.
    cur.insertText(QStringLiteral("tail {x} \\"), f);
}

TEST(RtfTextDocument, DocumentRoundTrip) {
    QTextDocument doc;
    buildEdited(doc);
    // The comparison is made on this form, which is free of the details of how Qt stores formats.
    const TRtfDocument before = RtfFromTextDocument(doc);
    const QString rtf = TextDocumentToRtf(doc);
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 DejaVu Sans;}")));
    // 40 twips go out as 4 half-points, with the shift as the last word before the text.
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\up4 o40"))) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\dn4 o-40"))) << rtf.toStdString();

    QTextDocument back;
    // Text without a size of its own takes the document's default, so both documents need the same
    // default font to be comparable.
    back.setDefaultFont(doc.defaultFont());
    RtfToTextDocument(QStringView(rtf), back);
    EXPECT_EQ(RtfFromTextDocument(back), before);
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    EXPECT_EQ(CharOffsetTwips(fragmentFormat(back, QStringLiteral("o40 "))), 40);
    EXPECT_EQ(CharOffsetTwips(fragmentFormat(back, QStringLiteral("o-40 "))), -40);
    EXPECT_EQ(CharOffsetTwips(fragmentFormat(back, QStringLiteral("o0 "))), 0);
    EXPECT_EQ(fragmentFormat(back, QStringLiteral("sup")).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_DOUBLE_EQ(fragmentFormat(back, QStringLiteral("big ")).fontPointSize(), 18.0);
    EXPECT_EQ(fragmentFormat(back, QStringLiteral("blue ")).foreground().color(), QColor(0, 128, 255));
    // A second pass writes the very same text.
    EXPECT_EQ(TextDocumentToRtf(back), rtf);
}

// unrtf, an RTF reader of its own (Debian package unrtf), finds the same words in what we write.
QString unrtfText(const QString& rtf, QString* error) {
    // Must outlive the process below: the directory and the file in it are deleted when it goes
    // out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.rtf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf.toLatin1()) < 0) {
        *error = QStringLiteral("cannot write ") + path;
        return {};
    }
    // Flushes the file; without this the other program could find it empty or cut short.
    file.close();
    QProcess p;
    p.start(QStringLiteral("unrtf"), {QStringLiteral("--text"), path});
    // Waiting also fails when the program could not be started, so a missing unrtf ends here along
    // with a crash, a non-zero exit and a run of over a minute.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("unrtf could not run (Debian package unrtf)");
        return {};
    }
    // Its text follows a banner that ends in a line of dashes.
    const QString out = QString::fromLatin1(p.readAllStandardOutput());
    // The newline in the search makes a longer line of dashes match at its end. The 18 added below
    // is the length of this search text, so the two must change together.
    const qsizetype dashes = out.indexOf(QStringLiteral("-----------------\n"));
    return dashes < 0 ? out : out.mid(dashes + 18);
}

TEST(RtfTextDocument, AnotherReaderReadsTheSameText) {
    QTextDocument doc;
    buildEdited(doc);
    const QString rtf = TextDocumentToRtf(doc);
    QString error;
    // unrtf's text shows a "\u" escape by its fallback "?" and a Windows-1252 character as one byte
    // of its own choice: with every character outside ASCII as "?", the words must be the same.
    const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Takes the text by value and changes its own copy. It works on UTF-16 units, so a character
    // beyond U+FFFF would become two "?"; buildEdited has none.
    const auto masked = [](QString t) {
        for (QChar& c : t)
            if (c.unicode() >= 0x80) c = u'?';
        return t;
    };
    const QString ours = masked(RtfPlainText(ReadRtf(QStringView(rtf))));
    const QString theirs = masked(unrtfText(rtf, &error));
    // A program that is missing or fails makes the test fail with the reason, instead of comparing
    // against an empty text.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Only the words are compared: runs of blanks and line ends collapse to one space, as the
    // other reader may break lines differently.
    EXPECT_EQ(theirs.split(blanks, Qt::SkipEmptyParts).join(u' ').toStdString(),
              ours.split(blanks, Qt::SkipEmptyParts).join(u' ').toStdString());
}

TEST(RtfTextDocument, ContentSize) {
    const QFont font(QStringLiteral("DejaVu Sans"), 9);
    // Fills a new document on each call, so no layout width or format carries over from one
    // measurement to the next. A width of -1 asks for the size without wrapping.
    auto size = [&](const char* rtf, int width) {
        QTextDocument doc;
        doc.setDefaultFont(font);
        RtfToTextDocument(QStringView(S(rtf)), doc);
        return RtfContentSize(doc, width);
    };
    const QSize plain = size("{\\rtf1 Wide words here}", -1), bold = size("{\\rtf1 \\b Wide words here}", -1);
    EXPECT_GT(bold.width(), plain.width());
    EXPECT_EQ(bold.height(), plain.height());
    EXPECT_GT(size("{\\rtf1 \\fs48 Wide words here}", -1).height(), plain.height());
    // Laid out narrower than its text, it wraps into more lines and no wider than the width.
    const QSize wrapped = size("{\\rtf1 Wide words here}", plain.width() / 2);
    EXPECT_GE(wrapped.height(), 2 * plain.height());
    EXPECT_LE(wrapped.width(), plain.width() / 2);
    // \par and \line each add exactly one line, so no space is added between paragraphs.
    EXPECT_EQ(size("{\\rtf1 a\\par b\\line c}", -1).height(), 3 * size("{\\rtf1 a}", -1).height());
    // An empty paragraph is as high as the text before it (at the start, the default font), a
    // paragraph with text as its own text.
    const int big = size("{\\rtf1 \\fs48 W}", -1).height();
    // \fs48 ended with its group, yet the empty paragraph still takes the height of the big W
    // before it; only the last W is back at the default.
    EXPECT_EQ(size("{\\rtf1 {\\fs48 W}\\par\\par W}", -1).height(), 2 * big + plain.height());
    EXPECT_EQ(size("{\\rtf1 \\par\\par{\\fs48 W}}", -1).height(), 2 * plain.height() + big);
}

TEST(RtfTextDocument, RaisedTextGetsRoomAboveWhereTheRectHasIt) {
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    RtfToTextDocument(S("{\\rtf1 Ex{\\up12 2}}"), doc);
    const QSize measured = RtfContentSize(doc, -1);
    const int above = ShiftedTextOverhang(doc).top();
    // The laid-out height can be a fraction of a pixel and is rounded up to compare with the
    // measured whole pixels.
    const int line = qCeil(doc.size().height());
    // With no overhang the checks below would hold without testing anything, so the test stops
    // here.
    ASSERT_GT(above, 0);
    EXPECT_EQ(measured.height(), line + above);
    // The first row of ink of the "E" (the text's first pixels) and of everything, in a rect of a height.
    auto inkTops = [&](int height) {
        // The rect starts at row 20, which leaves white rows above it where ink drawn outside
        // would show.
        QImage img(100, 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter p(&img);
            PaintTextDocument(p, doc, QRect(0, 20, 100, height), false);
        }
        int e = -1, all = -1;
        // Goes down row by row until the "E" is found. The first ink anywhere sets all, and the
        // first ink in the four leftmost columns sets e, since the raised digit lies further
        // right. Either stays -1 if nothing was drawn.
        for (int y = 0; y < img.height() && e < 0; ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) != Qt::white) {
                    if (all < 0) all = y;
                    if (x < 4 && e < 0) e = y;
                }
        return std::pair{e, all};
    };
    // A rect just as high as the line has no room for the overhang; the one below has exactly the
    // room measured.
    const auto [eLow, allLow] = inkTops(line);
    const auto [eTall, allTall] = inkTops(measured.height());
    // As high as its measure: all moves down by the overhang and the raised digit starts inside.
    EXPECT_EQ(eTall, eLow + above);
    // Row 20 is the top of the rect, so nothing of the digit is drawn above it.
    EXPECT_GE(allTall, 20);
    // No room below: the text keeps its place, and only the digit's top is cut.
    EXPECT_EQ(allLow, 20);
}

TEST(RtfTextDocument, PaintsClippedInItsColoursOrOne) {
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    // Twenty W's on the first line and three lines in all overrun the 60 by 20 rect to the right
    // and below, so the clipping has something to cut off.
    RtfToTextDocument(S("{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}\\cf1 WWWWWWWWWWWWWWWWWWWW\\par WWWW\\par WWWW}"),
                      doc);
    struct Count {
        int inside = 0, outside = 0, red = 0, blue = 0;
    };
    // Lies inside the 120 by 80 image with white on all four sides, so ink that escapes in any
    // direction is counted.
    const QRect rect(10, 5, 60, 20);
    auto paint = [&](const QColor& color) {
        QImage img(120, 80, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            PaintTextDocument(p, doc, rect, false, color);
        }
        Count c;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                // On a white ground every other pixel is ink, smoothed edges included.
                if (px == Qt::white) continue;
                (rect.contains(x, y) ? c.inside : c.outside)++;
                // The limits leave out pale edge pixels: blue blended with white gives something
                // like (150, 150, 255), which counts as neither colour, while the solid core of a
                // stroke counts as one.
                if (px.red() > 150 && px.blue() < 100) ++c.red;
                if (px.blue() > 150 && px.red() < 100) ++c.blue;
            }
        }
        return c;
    };
    // An invalid colour leaves the text in its own colours; a valid one replaces them, as for a
    // selected row.
    const Count own = paint(QColor()), selected = paint(QColor(255, 0, 0));
    EXPECT_GT(own.inside, 0);
    EXPECT_EQ(own.outside, 0);
    EXPECT_GT(own.blue, 0);
    EXPECT_EQ(own.red, 0);
    EXPECT_EQ(selected.outside, 0);
    EXPECT_GT(selected.red, 0);
    // Not one blue pixel may be left, so the given colour wins over \cf1 for all of the text.
    EXPECT_EQ(selected.blue, 0);
}

}  // namespace
