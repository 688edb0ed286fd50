/*
 * Checks how plat::XmlDocument reads, writes and refuses XML, and that plat::XmlCompactDocument
 * builds the same tree for the documents it accepts. Tests build a tree or parse bytes, then
 * compare values read back, serialised bytes, error texts or whole trees rendered by xmlTreeText.
 * Those that use the disk work in the fixture's temporary folder, so a save can be checked against
 * the file that stood there before. A few change state of the whole process (the file-size limit,
 * a signal handler, stderr, pugixml's allocators) and must put it back, or later tests would run
 * under it.
 */
#include "platform/Files.h"
#include "platform/XmlDoc.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XmlTreeText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using testing_support::readAll;
using testing_support::writeAll;

namespace {

// GoogleTest builds a new fixture for each test, so a test starts with an empty folder of its own,
// and QTemporaryDir removes it with its contents when the fixture goes.
class XmlDocTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Joins the name to the folder without creating anything; a name such as "nope/x.xml"
    // therefore points into a folder that does not exist. Names are taken as Latin-1.
    QString path(const char* name) const { return dir.path() + u'/' + QString::fromLatin1(name); }
};

// Two values that a plain XML round trip tends to lose: text made of blanks alone, which parsers
// often drop as indentation, and CR LF, which a parser must fold to LF when it stands raw in the
// file.
TEST_F(XmlDocTest, WhitespaceOnlyTextSurvivesSaveAndLoad) {
    plat::XmlDocument doc;
    plat::XmlElement root = doc.createRoot(QStringLiteral("Par_Gen"));
    root.appendTextChild(QStringLiteral("e"), QStringLiteral("   "));
    root.appendTextChild(QStringLiteral("multi"), QStringLiteral("a\r\nb"));
    ASSERT_TRUE(doc.save(path("a.xml")));

    plat::XmlDocument back;
    ASSERT_TRUE(back.load(path("a.xml")));
    EXPECT_EQ(back.root().child(QStringLiteral("e")).text(), QStringLiteral("   "));
    EXPECT_EQ(back.root().child(QStringLiteral("multi")).text(), QStringLiteral("a\r\nb"));
}

// The names are set in the order Z, A, M, which is neither ascending nor descending, so a writer
// that sorted them either way would fail the position checks.
TEST_F(XmlDocTest, AttributesKeepOrderAndControlCharacters) {
    plat::XmlDocument doc;
    plat::XmlElement row = doc.createRoot(QStringLiteral("r")).appendChild(QStringLiteral("row"));
    row.setAttribute(QStringLiteral("Z"), QStringLiteral("a\r\nb"));
    row.setAttribute(QStringLiteral("A"), QStringLiteral("tab\there"));
    row.setAttribute(QStringLiteral("M"), QStringLiteral("<&\"é>"));
    ASSERT_TRUE(doc.save(path("b.xml")));
    const QByteArray bytes = readAll(path("b.xml"));
    EXPECT_LT(bytes.indexOf("Z="), bytes.indexOf("A="));
    EXPECT_LT(bytes.indexOf("A="), bytes.indexOf("M="));
    EXPECT_FALSE(bytes.contains('\r'));  // escaped, so no parser folds it into a blank
    // LF is missing for two reasons: the one inside the value of Z is escaped, and the writer adds
    // no line ends or indentation of its own.
    EXPECT_FALSE(bytes.contains('\n'));

    plat::XmlDocument back;
    ASSERT_TRUE(back.load(path("b.xml")));
    const plat::XmlElement r = back.root().child(QStringLiteral("row"));
    EXPECT_EQ(r.attribute(QStringLiteral("Z")), QStringLiteral("a\r\nb"));
    EXPECT_EQ(r.attribute(QStringLiteral("A")), QStringLiteral("tab\there"));
    EXPECT_EQ(r.attribute(QStringLiteral("M")), QStringLiteral("<&\"é>"));
    EXPECT_FALSE(r.hasAttribute(QStringLiteral("missing")));
    // The fallback is returned because the attribute is absent; the one-argument call has no such
    // way to tell absent from empty, which is what hasAttribute is for.
    EXPECT_EQ(r.attribute(QStringLiteral("missing"), QStringLiteral("N")), QStringLiteral("N"));
}

TEST_F(XmlDocTest, WritesNoDeclarationAndTheCommentAfterTheRoot) {
    plat::XmlDocument doc;
    doc.createRoot(QStringLiteral("Par_Gen")).appendTextChild(QStringLiteral("x"), QStringLiteral("1"));
    doc.appendComment(QStringLiteral("SW_VERSION = 1.003"));
    // Comparing the whole output fixes the layout as well: no blanks between elements, no line end
    // after the root or after the comment, and the comment's text padded by nothing.
    EXPECT_EQ(doc.toBytes(), QByteArray("<Par_Gen><x>1</x></Par_Gen><!--SW_VERSION = 1.003-->"));
}

TEST_F(XmlDocTest, ReadsFilesThatBeginWithADeclarationOrComment) {
    // The last variant starts with the three bytes of the UTF-8 byte order mark, which must be
    // skipped and not taken for text before the root.
    const QByteArray variants[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Conf_Settings><a>v</a></Conf_Settings>",
        "<!-- note --><Conf_Settings><a>v</a></Conf_Settings>",
        "\xEF\xBB\xBF<Conf_Settings><a>v</a></Conf_Settings>",
    };
    for (const QByteArray& v : variants) {
        plat::XmlDocument doc;
        QString error;
        ASSERT_TRUE(doc.loadBytes(v, &error)) << error.toStdString();
        EXPECT_EQ(doc.root().name(), QStringLiteral("Conf_Settings"));
        EXPECT_EQ(doc.root().child(QStringLiteral("a")).text(), QStringLiteral("v"));
    }
}

// Names differ by case here: "k" finds 1 and skips the element holding 2, while "K" finds 2.
// childElements("k") collects 1 and 3, hence a size of two, and a name not found gives a null
// element instead of an error.
TEST_F(XmlDocTest, FirstChildOfANameCountsAndLookupIsExact) {
    plat::XmlDocument doc;
    ASSERT_TRUE(doc.loadBytes("<r><k>1</k><K>2</K><k>3</k></r>"));
    EXPECT_EQ(doc.root().child(QStringLiteral("k")).text(), QStringLiteral("1"));
    EXPECT_EQ(doc.root().child(QStringLiteral("K")).text(), QStringLiteral("2"));
    EXPECT_TRUE(doc.root().child(QStringLiteral("missing")).isNull());
    EXPECT_EQ(doc.root().childElements(QStringLiteral("k")).size(), 2u);
}

// A caller must be able to tell a damaged file from one with absent values, so load returns false
// and leaves a null root, with no part of the tree kept. For "<r><a>1</a>" this means the readable
// element a is not offered either.
TEST_F(XmlDocTest, NotWellFormedIsAnErrorNotDefaults) {
    const QByteArray bad[] = {"<r><a>1</a>", "", "just text", "<r></x>", "<a/><b/>"};
    for (const QByteArray& b : bad) {
        writeAll(path("bad.xml"), b);
        plat::XmlDocument doc;
        QString error;
        EXPECT_FALSE(doc.load(path("bad.xml"), &error)) << b.toStdString();
        // load knows the path and puts it in the message, so a user can see which file was
        // refused.
        EXPECT_TRUE(error.contains(QStringLiteral("bad.xml"))) << error.toStdString();
        EXPECT_TRUE(doc.root().isNull());
    }
    plat::XmlDocument doc;
    QString error;
    EXPECT_FALSE(doc.load(path("missing.xml"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A write that fails half-way (the file-size limit stands in for a full disk; it also binds root).
TEST_F(XmlDocTest, WriteFailingHalfWayLeavesTheOldFile) {
    const QString file = path("ParGen.xml");
    writeAll(file, "<old/>");
    plat::XmlDocument doc;
    plat::XmlElement root = doc.createRoot(QStringLiteral("new"));
    // 100000 characters are far more than the 4096 bytes allowed below, so the save can start
    // writing but cannot finish.
    root.appendTextChild(QStringLiteral("big"), QString(100000, u'x'));
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error instead, and save gets the chance to report it.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The soft limit alone is lowered. The hard limit stays, so a process without privileges may
    // raise the soft one again afterwards.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    QString error;
    const bool saved = doc.save(file, &error);
    // Limit and handler are restored before any expectation runs, because a failed check returns
    // or prints and must do so under normal conditions. The limit goes first: with the handler
    // back and the limit still low, a larger write could end the test program.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(file), QByteArray("<old/>"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ParGen.xml")});  // no leftovers
}

// Here the save cannot even begin. The old file keeps its own permissions, but its folder refuses
// new entries, so the expected failure shows that save needs write access to the folder and does
// not fall back to overwriting the file in place.
TEST_F(XmlDocTest, FailedSaveLeavesTheOldFileAndReports) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions (the size-limit test covers it)";
    const QString sub = dir.path() + QStringLiteral("/ro");
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString file = sub + QStringLiteral("/ParGen.xml");
    writeAll(file, "<old/>");
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner);
    plat::XmlDocument doc;
    doc.createRoot(QStringLiteral("new"));
    QString error;
    EXPECT_FALSE(doc.save(file, &error));
    EXPECT_FALSE(error.isEmpty());
    // Write permission is given back so that QTemporaryDir can empty the folder at the end. The
    // checks before this line use EXPECT, not ASSERT, so a failure there does not skip it.
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readAll(file), QByteArray("<old/>"));
}

// save does not create folders on the way to its target; the caller has to make them first.
TEST_F(XmlDocTest, SaveIntoAMissingFolderFailsWithoutAPartialFile) {
    plat::XmlDocument doc;
    doc.createRoot(QStringLiteral("r"));
    QString error;
    EXPECT_FALSE(doc.save(path("nope/x.xml"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(plat::fileExists(path("nope/x.xml")));
}

}  // namespace

// Each document breaks one rule of XML 1.0; each is refused with the parser's reason and a position.
TEST_F(XmlDocTest, RefusesEveryDocumentThatIsNotWellFormed) {
    // The label identifies the failing row in test output. The bytes come from C strings, which
    // end at the first NUL, so the NUL row has to use the reference &#0; and not the byte itself.
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;  // a piece of the parser's message
    };
    // Some rows need care when edited. "a\x01" "b" is split because a hex escape swallows
    // following hex digits, and b is one. The second byte order mark is reported at offset 3 since
    // the first fills offsets 0 to 2. The surrogate D800 appears as 55296 when given as a
    // reference and as 0xD800 when its UTF-8 form ED A0 80 stands in the text.
    const Case cases[] = {
        {"invalid UTF-8", "<r><SSID>caf\xE9</SSID></r>", "UTF-8"},
        {"overlong UTF-8", "<r>\xC0\xAF</r>", "UTF-8"},
        {"duplicate attribute", "<r a=\"1\" a=\"2\"/>", "redefined"},
        {"undefined entity", "<r>&e;</r>", "Entity 'e' not defined"},
        {"'<' in an attribute", "<r a=\"<\"/>", "<"},
        {"control character", "<r>a\x01" "b</r>", "invalid Char value 1"},
        {"control character in an attribute", "<r a=\"\x02\"/>", "invalid"},
        {"character reference to NUL", "<r><Topic>plant&#0;/x</Topic></r>", "value 0"},
        {"text after the root", "<r/>junk", "Extra content"},
        {"text before the root", "junk<r/>", "not a valid project file, it does not begin as an XML document"},
        {"second byte order mark", "\xEF\xBB\xBF\xEF\xBB\xBF<r/>", "(byte 0xef at offset 3)"},
        {"UTF-8 mark, windows-1252 declared", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\xC3\xA9</r>",
         "does not match"},
        {"UTF-16 declared, UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>x</r>", "UTF-16"},
        {"byte the declared encoding lacks", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x81</r>", "input conversion failed"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-set\"?><r/>", "no-such-set"},
        {"non-character U+FFFE", "<r>\xEF\xBF\xBE</r>", "0xFFFE"},
        {"external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"/etc/hostname\">]><r>&e;</r>", "external entity 'e'"},
        {"entity loop", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>", "loop"},
        {"entity to an external subset", "<!DOCTYPE r SYSTEM \"x.dtd\"><r>&e;</r>", "'e'"},
        {"unclosed element", "<r><a>1</a>", "end"},
        {"no root", "", "root"},
        {"'--' in a comment", "<r><!-- a -- b --></r>", "Double hyphen"},
        {"']]>' in text", "<r>a]]>b</r>", "']]>'"},
        {"name starting with a digit", "<r><1a/></r>", "invalid element name"},
        {"no blank between attributes", "<r x=\"1\"y=\"2\"/>", "attributes construct error"},
        {"reference to a surrogate", "<r>&#xD800;</r>", "55296"},
        {"reference to a control character in an attribute", "<r a=\"&#1;\"/>", "value 1"},
        {"surrogate written in UTF-8", "<r>\xED\xA0\x80</r>", "0xD800"},
        {"reference without ';'", "<r>&amp</r>", "expecting ';'"},
        {"end tag of another name", "<r><a></b></r>", "mismatch"},
        {"second root", "<r/><r/>", "Extra content"},
    };
    for (const Case& c : cases) {
        // A new document per row keeps the null root below meaningful: it cannot be left over from
        // an earlier row.
        plat::XmlDocument doc;
        QString error;
        EXPECT_FALSE(doc.loadBytes(c.bytes, &error)) << c.what;
        // The common prefix, the reason and the word "offset " are checked apart, so the wording
        // between them may change without breaking the test.
        EXPECT_TRUE(error.startsWith(QStringLiteral("XML not well-formed: "))) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("offset "))) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(doc.root().isNull()) << c.what;
    }
}

// Writes each UTF-16 code unit low byte first, so 'r' becomes 72 00, and a character beyond U+FFFF
// becomes two units of two bytes. No byte order mark is added; the caller puts U+FEFF at the
// front, which comes out as FF FE.
QByteArray utf16le(const QString& s) {
    QByteArray out;
    for (const QChar c : s) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

TEST_F(XmlDocTest, ReadsTheDeclaredEncodingEntitiesAndLineEnds) {
    struct Case {
        const char* what;
        QByteArray bytes;
        // Expected text of the SSID child; the next field is the expected value of attribute a on
        // the root.
        QString text;
        QString attribute;
    };
    // In the line-end row, raw CR LF and a lone CR become LF, in CDATA too, while &#13; stays a
    // CR: a\r\nb\rc&#13;d with CDATA e\r\nf gives a\nb\nc\rde\nf. In the entity row, e expands to
    // 1&2, so using it twice gives 1&21&2. In the last row the blanks before <x/> are dropped as
    // indentation, but " t " keeps its blanks because it is not blank throughout.
    const Case cases[] = {
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\x80\"><SSID>caf\xE9</SSID></r>",
         QStringLiteral("caf\u00E9"), QStringLiteral("\u20AC")},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xFF\"><SSID>caf\xE9</SSID></r>",
         QStringLiteral("caf\u00E9"), QStringLiteral("\u00FF")},
        {"UTF-8 mark and declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><r a=\"\xC3\xA9\"><SSID>x</SSID></r>",
         QStringLiteral("x"), QStringLiteral("\u00E9")},
        {"UTF-16 with its mark", utf16le(QStringLiteral("\uFEFF<r a=\"b\"><SSID>x</SSID></r>")),
         QStringLiteral("x"), QStringLiteral("b")},
        {"internal entity expanded", "<!DOCTYPE r [<!ENTITY e \"1&amp;2\">]><r a=\"&e;\"><SSID>&e;&e;</SSID></r>",
         QStringLiteral("1&21&2"), QStringLiteral("1&2")},
        {"line ends normalised", "<r a=\"x\"><SSID>a\r\nb\rc&#13;d<![CDATA[e\r\nf]]></SSID></r>",
         QStringLiteral("a\nb\nc\rde\nf"), QStringLiteral("x")},
        {"blanks kept, comments around", "<!--c--><r a=\"  \"><SSID>  </SSID>  </r><!--SW_VERSION = 1.003-->",
         QStringLiteral("  "), QStringLiteral("  ")},
        {"indentation is no value", "<r a=\"1\">\r\n  <SSID>\r\n  <x/> t </SSID>\r\n</r>", QStringLiteral(" t "),
         QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        plat::XmlDocument doc;
        QString error;
        ASSERT_TRUE(doc.loadBytes(c.bytes, &error)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(doc.root().name(), QStringLiteral("r")) << c.what;
        EXPECT_EQ(doc.root().child(QStringLiteral("SSID")).text(), c.text) << c.what;
        EXPECT_EQ(doc.root().attribute(QStringLiteral("a")), c.attribute) << c.what;
        // Entities are expanded while reading. The output must not refer to one, since a reference
        // without its declaration could not be read again.
        EXPECT_FALSE(doc.toBytes().contains("&e;")) << c.what;
    }
}

// Plain documents are read by a quicker way than those with a DTD: both give the same tree. The DTD
// names no entity, so it changes nothing but the way the document is read.
TEST_F(XmlDocTest, PlainDocumentsReadAsWithADtd) {
    // No expected trees are listed: each document is read a second time with a DTD, and that
    // reading supplies the expectation. A new row needs nothing more than well-formed bytes.
    const QByteArray docs[] = {
        "<r a=\"x\r\ny\tz\nw\" b='q\"' c=\"&#10;&#13;&#9;\"><SSID>a\r\nb\rc&#13;d</SSID></r>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xFF\x85\"><SSID>caf\xE9</SSID></r>",
        "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone='yes' ?><r a=\"\x80\"><SSID>\x85\xE9</SSID></r>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><r a=\"\xC3\xA9\xF0\x9F\x98\x80\"><SSID>x</SSID></r>",
        "<!--c--><r>\r\n  <SSID>  </SSID>\r\n  <x> <!--c--> </x>\r\n  <y>t<!--c-->u</y>\r\n</r >\r\n<!--v-->\r\n",
        "<r><SSID>&lt;&gt;&amp;&quot;&apos;&#x10FFFF;&#x20AC;]]</SSID><e/><e></e></r>",
        "<r><SSID>&#32;<x/></SSID><t>&#32;</t></r>",
        "<\xC3\xA9l\xC3\xA9 \xC3\xA9 = \"1\"><SSID>\t\n</SSID></\xC3\xA9l\xC3\xA9>",
        // CDATA: joined to the text beside it, blanks beside other content dropped after the joining.
        "<r><a>x<![CDATA[y]]>z</a><b> <![CDATA[ ]]> </b><c><![CDATA[\r\n]]>\r\n<d/></c></r>",
        "<r>\r\n <a><![CDATA[<&>]]]]></a>\r\n <b><![CDATA[]]></b><e><![CDATA[ ]]><f/></e><g> <!--c--><![CDATA[q]]> "
        "</g><h> <![CDATA[q]]></h></r>",
        "<r><a><![CDATA[caf\xC3\xA9 a\rb\r\nc]]>&amp;&#13;<![CDATA[\xF0\x9F\x98\x80]]></a><b><![CDATA[]]></b></r>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><a><![CDATA[\xE9]]>\xE9</a></r>",
    };
    for (const QByteArray& d : docs) {
        const qsizetype declared = d.indexOf("?>");
        // A DOCTYPE has to follow the byte order mark and the declaration but come before the
        // root. With a declaration the place is just past its "?>": in the first ISO-8859-1 row
        // that stands at 41, so the insertion is at 43. A mark without a declaration gives 3,
        // anything else 0. The declaration is tested first, because its position already counts a
        // mark before it.
        const qsizetype at = d.contains("<?xml") ? declared + 2 : d.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        const QByteArray withDtd = d.left(at) + "<!DOCTYPE r>" + d.mid(at);
        plat::XmlDocument plain, full;
        QString error;
        ASSERT_TRUE(plain.loadBytes(d, &error)) << d.toStdString() << ": " << error.toStdString();
        ASSERT_TRUE(full.loadBytes(withDtd, &error)) << d.toStdString() << ": " << error.toStdString();
        // Equal bytes also show that the DOCTYPE is not written back. They could not show
        // everything, since two neighbouring text nodes serialise like a single joined one, so the
        // node trees are compared as well.
        EXPECT_EQ(plain.toBytes(), full.toBytes()) << d.toStdString();
        EXPECT_EQ(testing_support::xmlTreeText(plain.root().node()), testing_support::xmlTreeText(full.root().node()))
            << d.toStdString();
        EXPECT_EQ(plain.errorCode(), 0);
        EXPECT_EQ(plain.errorLine(), 0);
    }
}

// Random documents of texts, blanks, CDATA sections, comments and elements read alike both ways:
// joined texts and the blanks dropped beside other content are the general reading's.
TEST_F(XmlDocTest, RandomDocumentsWithCdataReadAsWithADtd) {
    // The seed is fixed, so a failure can be repeated. mt19937 yields the same numbers with any
    // standard library, and the plain modulo in pick keeps that, which uniform_int_distribution
    // would not promise.
    const unsigned seed = 129;
    std::mt19937 random(seed);
    // These pieces are markup source, not values, so '&' appears as a reference. None contains '<'
    // or '>', so that joining them in any order, such as "]" after "]", cannot form a tag or a
    // forbidden "]]>".
    const char* const texts[] = {"a", " ", "\t", "\r\n", "\r", "&amp;", "&#32;", "\xC3\xA9", "]", "x y"};
    // The piece "]]" is allowed inside a section: followed by the closing mark it reads "]]]]>",
    // and the section ends at the last three characters, leaving "]]" as its content.
    const char* const sections[] = {"", " ", "q", "\r\n", "]", "<&>", "\xE2\x82\xAC", "]]"};
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // A std::function is used because the lambda has to call itself by name, which a plain auto
    // lambda cannot do.
    std::function<void(QByteArray&, int)> element = [&](QByteArray& out, int depth) {
        out += "<e>";
        for (int i = pick(6); i > 0; --i) {
            // The fourth choice, a nested element, is open at depths 0 to 2. At depth 3 pick
            // returns 0 to 2, so the recursion ends after at most four levels.
            switch (pick(depth < 3 ? 4 : 3)) {
            case 0: out += texts[pick(int(std::size(texts)))]; break;
            case 1: out += QByteArray("<![CDATA[") + sections[pick(int(std::size(sections)))] + "]]>"; break;
            case 2: out += "<!--c-->"; break;
            default: element(out, depth + 1); break;
            }
        }
        out += "</e>";
    };
    for (int round = 0; round < 400; ++round) {
        QByteArray d;
        element(d, 0);
        plat::XmlDocument plain, full;
        QString error;
        ASSERT_TRUE(plain.loadBytes(d, &error)) << "seed " << seed << ": " << d.toStdString() << ": " << error.toStdString();
        // The DOCTYPE can simply go in front, as the generated documents have no byte order mark
        // and no declaration.
        ASSERT_TRUE(full.loadBytes("<!DOCTYPE e>" + d, &error)) << d.toStdString() << ": " << error.toStdString();
        ASSERT_EQ(testing_support::xmlTreeText(plain.root().node()), testing_support::xmlTreeText(full.root().node()))
            << "seed " << seed << ", round " << round << ": " << d.toStdString();
    }
}

// The compact reading of a plain document makes the tree the general one makes: blanks kept only as
// an element's whole content, comments splitting texts, references, line ends in texts and values,
// code pages. What it does not vouch for (a DTD, CDATA, an instruction, a namespace, blanks written as
// references, a document that is not well-formed) it declines, leaving the general reading to decide.
TEST_F(XmlDocTest, CompactReadingMakesTheGeneralTree) {
    // Each row must be one the compact reader accepts, because a refusal fails the test here.
    // Documents it leaves to the general reader belong in the list of declined ones below.
    const QByteArray plainDocs[] = {
        "<r a=\"x\r\ny\tz\nw\rv\" b='q\"' c=\"&#10;&#13;&#9;\"><SSID>a\r\nb\rc&#13;d</SSID></r>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xFF\x85\"><SSID>caf\xE9</SSID></r>",
        "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone='yes' ?><r a=\"\x80\"><SSID>\x85\xE9</SSID></r>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><r a=\"\xC3\xA9\xF0\x9F\x98\x80\"><SSID>x</SSID></r>",
        "<!--c--><r>\r\n  <SSID>  </SSID>\r\n  <x> <!--c--> </x>\r\n  <y>t<!--c-->u</y>\r\n</r >\r\n<!--v-->\r\n",
        "<r><SSID>&lt;&gt;&amp;&quot;&apos;&#x10FFFF;&#x20AC;&#0065;&#xe9;]]</SSID><e/><e></e><e a='1' b=\"\"/></r>",
        "<r><u> \r\n\t</u><v> <w/> </v><w>a <b/> c</w><x>&#32;a</x></r>",
        "<\xC3\xA9l\xC3\xA9 \xC3\xA9 = \"1\"><SSID>\t\n</SSID></\xC3\xA9l\xC3\xA9>",
        "<LIST>\r\n<REC>\r\n<FIELD0>cell 0.0</FIELD0>\r\n<FIELD1>\"\"</FIELD1>\r\n<FIELD2></FIELD2>\r\n</REC>\r\n</LIST>\r\n",
        "<r><a><b><c>deep</c>x</b></a>tail</r>",
    };
    for (const QByteArray& d : plainDocs) {
        plat::XmlDocument general;
        plat::XmlCompactDocument compact;
        ASSERT_TRUE(general.loadBytes(d)) << d.toStdString();
        ASSERT_TRUE(compact.load(d)) << d.toStdString();
        EXPECT_EQ(testing_support::xmlTreeText(compact), testing_support::xmlTreeText(general.root().node()))
            << d.toStdString();
    }
    // Sound and broken documents stand side by side: the DOCTYPE, CDATA, instruction and namespace
    // rows are well-formed, the unclosed element and the repeated attribute are not. A false from
    // the compact load therefore says nothing about whether the document is valid; that takes the
    // general reading.
    const QByteArray declined[] = {
        "<!DOCTYPE r><r/>",
        "<r><![CDATA[x]]></r>",
        "<r><?pi x?></r>",
        "<r xmlns:a=\"u\"><a:b/></r>",
        "<r><a></r>",
        "<r a='1' a='2'/>",
        "<r>&e;</r>",
        "",
        "<r/><s/>",
        "<r><t>&#32;</t></r>",  // blanks written as references: kept or dropped by the general reading's rules
    };
    for (const QByteArray& d : declined) {
        plat::XmlCompactDocument compact;
        EXPECT_FALSE(compact.load(d)) << d.toStdString();
        // After a refusal the root index is 0, so a caller that goes on to the general reader
        // finds no half-built tree here.
        EXPECT_EQ(compact.root(), 0u) << d.toStdString();
    }
    // The document given stays as it was: texts are decoded over the compact document's own bytes.
    const QByteArray shared = "<r a=\"&amp;\">&lt;x&gt;</r>";
    const QByteArray before = shared;
    plat::XmlCompactDocument compact;
    ASSERT_TRUE(compact.load(shared));
    EXPECT_EQ(shared, before);
    // The root's first child is its text node, and chars gives the decoded form: &lt;x&gt; is read
    // as <x>. Attributes are addressed by position, so 0 is a.
    EXPECT_EQ(compact.chars(compact.firstChild(compact.root())), "<x>");
    EXPECT_EQ(compact.attributeValue(compact.root(), 0), "&");
}

// What the program writes reads back unchanged, CR included, and writing it again gives the same bytes.
TEST_F(XmlDocTest, WrittenTextRoundTripsByteForByte) {
    plat::XmlDocument doc;
    plat::XmlElement root = doc.createRoot(QStringLiteral("r"));
    const QString texts[] = {QStringLiteral("a\r\nb"), QStringLiteral("\r"), QStringLiteral("x\ry\n\tz"),
                             QStringLiteral("<&>\"' ]]> caf\u00E9 \u20AC"), QStringLiteral(" \r\n ")};
    // The same string goes into a text and an attribute because they need different escaping. A
    // raw LF or TAB survives in text, but a parser turns it into a blank inside an attribute
    // value, so there it has to be written as a reference.
    for (const QString& t : texts) root.appendTextChild(QStringLiteral("t"), t).setAttribute(QStringLiteral("v"), t);
    root.appendChild(QStringLiteral("empty"));
    doc.appendComment(QStringLiteral("SW_VERSION = 1.003"));
    const QByteArray bytes = doc.toBytes();
    // A raw CR would come back as LF, so its absence is what makes the comparisons below possible.
    EXPECT_FALSE(bytes.contains('\r'));

    plat::XmlDocument back;
    QString error;
    ASSERT_TRUE(back.loadBytes(bytes, &error)) << error.toStdString();
    const auto read = back.root().childElements(QStringLiteral("t"));
    // This must stop the test on a mismatch, since the loop indexes texts by the number of
    // elements read.
    ASSERT_EQ(read.size(), std::size(texts));
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].text(), texts[i]) << i;
        EXPECT_EQ(read[i].attribute(QStringLiteral("v")), texts[i]) << i;
    }
    EXPECT_EQ(back.toBytes(), bytes);
}

// The parser's complaints reach the caller only: nothing is printed on the way.
TEST_F(XmlDocTest, RefusalsPrintNothing) {
    const QString log = path("stderr.txt");
    // Output still buffered from before would otherwise land in the log once the descriptor is
    // switched.
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    FILE* sink = fopen(log.toLocal8Bit().constData(), "w");
    ASSERT_NE(sink, nullptr);
    // Redirecting the descriptor, and not just the stream object, also catches what a C library
    // writes to standard error by itself. The duplicate taken above is the way back.
    dup2(fileno(sink), STDERR_FILENO);
    QString errors;
    for (const QByteArray& bad : {QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x81</r>"),
                                  QByteArray("<r>&e;</r>"), QByteArray("<r a=\"1\" a=\"1\"/>"),
                                  QByteArray("<!DOCTYPE r SYSTEM \"x.dtd\"><r>&e;</r>")}) {
        plat::XmlDocument doc;
        QString error;
        EXPECT_FALSE(doc.loadBytes(bad, &error));
        errors += error;
    }
    // Flushing before the descriptor is restored sends anything still buffered to the log, where
    // the check for an empty file can see it.
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    fclose(sink);
    EXPECT_EQ(readAll(log), QByteArray());
    // Silence alone could mean that the complaints were lost; this shows that the parser's words
    // did arrive in the caller's error string.
    EXPECT_TRUE(errors.contains(QStringLiteral("input conversion failed"))) << errors.toStdString();
}

namespace {

// Whatever the program puts in a document, the writer never makes a file its own reader refuses:
// a character XML 1.0 cannot hold, even as a reference, refuses the whole save with a message naming
// where it stands, and the file on disk stays as it was.
TEST_F(XmlDocTest, ACharacterXmlCannotHoldRefusesTheSaveAndKeepsTheFile) {
    // Fields left as {} are empty strings, which can be written, so each refused row has a single
    // offending character and the message must point to that place. The last row is the
    // counterpart: U+10FFFF is held in a QString as two surrogates, and the check must accept the
    // pair although neither half is a character by itself.
    const struct {
        const char* what;
        QString text;       // into the text of <Will_Topic>
        QString attribute;  // into attribute Topic of <row>
        QString comment;
        const char* message;  // nullptr: written and read back
    } cases[] = {
        {"ESC in a text", QStringLiteral("plant/\x1b[0m"), {}, {},
         "the text of element \"Will_Topic\" holds the character U+001B"},
        {"U+0001 in an attribute", {}, QStringLiteral("a\x01"), {},
         "attribute \"Topic\" of element \"row\" holds the character U+0001"},
        {"U+001F in a text", QStringLiteral("\x1f"), {}, {}, "U+001F"},
        {"U+FFFE in a text", QString(QChar(0xFFFE)), {}, {}, "U+FFFE"},
        {"U+FFFF in an attribute", {}, QString(QChar(0xFFFF)), {}, "U+FFFF"},
        {"ESC in a comment", {}, {}, QStringLiteral("v\x1b"), "a comment holds the character U+001B"},
        {"TAB, LF, CR and the last characters XML holds", QStringLiteral("\t\n\r\uFFFD\U0010FFFF"),
         QStringLiteral("\t\n\r\uFFFD"), QStringLiteral("ok"), nullptr},
    };
    const QByteArray before("<old/>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written anew for each row, so that the comparison with the old bytes does
        // not depend on what an earlier row did.
        writeAll(path("f.xml"), before);
        plat::XmlDocument doc;
        plat::XmlElement root = doc.createRoot(QStringLiteral("Par_Gen"));
        root.appendTextChild(QStringLiteral("Will_Topic"), c.text);
        root.appendChild(QStringLiteral("row")).setAttribute(QStringLiteral("Topic"), c.attribute);
        doc.appendComment(c.comment);
        QString bytesError, saveError;
        // toBytes and save are both asked, as each has to refuse by itself: toBytes with an empty
        // result, save with false and the path added to the message.
        const QByteArray bytes = doc.toBytes(&bytesError);
        const bool saved = doc.save(path("f.xml"), &saveError);
        if (c.message) {
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_TRUE(bytesError.contains(QString::fromUtf8(c.message))) << bytesError.toStdString();
            EXPECT_FALSE(saved);
            EXPECT_TRUE(saveError.contains(path("f.xml")) && saveError.contains(QString::fromUtf8(c.message)))
                << saveError.toStdString();
            EXPECT_EQ(readAll(path("f.xml")), before);
            // The remaining checks read the file back, which makes sense just for the row that was
            // written.
            continue;
        }
        EXPECT_TRUE(bytesError.isEmpty());
        ASSERT_TRUE(saved) << saveError.toStdString();
        plat::XmlDocument back;
        QString error;
        ASSERT_TRUE(back.load(path("f.xml"), &error)) << error.toStdString();
        EXPECT_EQ(back.root().child(QStringLiteral("Will_Topic")).text(), c.text);
        EXPECT_EQ(back.root().child(QStringLiteral("row")).attribute(QStringLiteral("Topic")), c.attribute);
    }
}

// pugixml's allocations, counted: the tree the reader builds costs about what the document holds.
struct PugiBytes {
    // Static because pugixml takes a plain function pointer, which cannot carry an object. Sizes
    // are added and not taken off when memory is freed, so this is the sum of all requests and not
    // the peak, and repeated copying shows up even if each copy is released at once.
    static inline size_t total = 0;
    static void* allocate(size_t size) {
        total += size;
        return std::malloc(size);
    }
    // Keeps the functions in force, resets the sum and installs the counting pair. As the sum is
    // shared, two counters must not overlap.
    PugiBytes()
        : previousAllocate(pugi::get_memory_allocation_function()),
          previousFree(pugi::get_memory_deallocation_function()) {
        total = 0;
        pugi::set_memory_management_functions(allocate, std::free);
    }
    // Puts the earlier functions back, also when an ASSERT leaves the test early. A tree built
    // while counting may be freed after this, so the restored function must accept memory from
    // malloc, as pugixml's default does.
    ~PugiBytes() { pugi::set_memory_management_functions(previousAllocate, previousFree); }
    pugi::allocation_function previousAllocate;
    pugi::deallocation_function previousFree;
};

// Text that alternates with CDATA sections reads as one text, and joining the pieces costs what
// they hold, not what was joined before each of them (the reader took minutes for a large file).
TEST_F(XmlDocTest, TextBetweenCdataSectionsIsJoinedAtTheCostOfItsLength) {
    // The short run checks the joining itself; the long one makes a cost that grows with the
    // square of the number of pieces stand out.
    for (const int pieces : {3, 4000}) {
        SCOPED_TRACE(pieces);
        QByteArray bytes("<Par_Gen><a>x<!--c-->y</a><Will_Topic>");
        QByteArray expected;
        for (int i = 0; i < pieces; ++i) {
            const QByteArray piece = QByteArray::number(i).rightJustified(8, '0');
            // Even pieces are plain text with &amp;, odd ones CDATA with a bare '&'. Both read as
            // the digits and '&', so three pieces give 00000000&00000001&00000002&.
            bytes += i % 2 ? "<![CDATA[" + piece + "&]]>" : piece + "&amp;";
            expected += piece + '&';
        }
        bytes += "</Will_Topic><b>&#65;<![CDATA[B]]>C</b></Par_Gen>";
        plat::XmlDocument doc;
        QString error;
        size_t allocated;
        {
            // The counter lives for the load alone, so the lookups and the serialising below add
            // nothing to the sum.
            const PugiBytes count;
            ASSERT_TRUE(doc.loadBytes(bytes, &error)) << error.toStdString();
            allocated = PugiBytes::total;
        }
        const plat::XmlElement root = doc.root();
        EXPECT_EQ(root.child(QStringLiteral("Will_Topic")).text(), QString::fromLatin1(expected));
        EXPECT_EQ(root.child(QStringLiteral("b")).text(), QStringLiteral("ABC"));
        // A comment still parts the text around it.
        EXPECT_TRUE(doc.toBytes().startsWith("<Par_Gen><a>x<!--c-->y</a><Will_Topic>00000000&amp;"));
        // With 4000 pieces the document has about 68 KB, which allows about 610 KB. Copying the
        // joined text again for each piece of 9 characters would need about 72 MB. The fixed 64 KB
        // leaves room for the short document, where the allocator's block size outweighs the
        // content.
        EXPECT_LT(allocated, size_t(8 * bytes.size() + 64 * 1024)) << allocated;
    }
}

}  // namespace

namespace {

// Files that are no project file at all are told so in the program's words, the cause after it; a
// file whose first bytes cannot begin a document is refused there, from the file as from bytes.
TEST_F(XmlDocTest, FilesThatAreNoProjectFileAreToldSo) {
    QByteArray deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    for (int i = 0; i < 5000; ++i) deep += "</a>";
    QByteArray noise(1 << 20, '\0');
    // A fixed start gives the same noise on each run. It must not be zero, because shifting and
    // xoring zero yields zero for ever.
    uint32_t x = 2463534242u;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(0x80 | (x & 0x7F));  // never a NUL, a blank or '<'
    }
    // In the last row the mark takes offsets 0 to 2, and blank, CR, LF and TAB take 3 to 6, so the
    // first byte that cannot begin a document is 'P', 0x50, at offset 7. Blanks are skipped in the
    // search but still counted in the offset.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"elements nested past the parser's depth", deep,
         "XML not well-formed: the file is not a valid project file, its elements are nested too deeply (Excessive depth"},
        {"random bytes", noise,
         "XML not well-formed: the file is not a valid project file, it does not begin as an XML document (byte 0x"},
        {"text after blanks and a mark", QByteArray("\xEF\xBB\xBF \r\n\tPar_Gen") + QByteArray(100, 'x'),
         "it does not begin as an XML document (byte 0x50 at offset 7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::XmlDocument doc;
        QString error;
        EXPECT_FALSE(doc.loadBytes(c.bytes, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.message))) << error.toStdString();
        writeAll(path("f.xml"), c.bytes);
        EXPECT_FALSE(doc.load(path("f.xml"), &error));
        // The same error string is used for both calls, so finding the path at its very start
        // shows that load replaces the old message and does not append to it.
        EXPECT_TRUE(error.startsWith(path("f.xml") + QStringLiteral(": "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.message))) << error.toStdString();
        // The code is set for a refusal at the first bytes too, so callers can rely on it without
        // looking at the text.
        EXPECT_NE(doc.errorCode(), 0);
    }
    // Other encodings are the parser's to read: a UTF-16 document still loads.
    plat::XmlDocument utf16;
    QByteArray bytes("\xFF\xFE");
    // Each ASCII character is followed by a zero byte, which is its little-endian UTF-16 form.
    // There is no declaration, so the mark FF FE is what tells the reader the encoding, and the
    // check of the first bytes must let it pass.
    for (char ch : QByteArray("<r>x</r>")) bytes += QByteArray(1, ch) + '\0';
    QString error;
    EXPECT_TRUE(utf16.loadBytes(bytes, &error)) << error.toStdString();
}

}  // namespace
