// The MQTT access list as a user meets it, offscreen with recorded message boxes and a stand-in
// for the gateway's template editor: its layout and texts, the topics of both tables and the
// positions the file keeps for them, the template editor, the rows that end a list, Insert Row,
// and the Ethernet twin that is only built.
#include "fieldbus/UMQTT_Set_Access.h"
#include "controls/FadeButton.h"
#include "grid/ExCGrid.h"
#include "platform/Files.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>

using testing_support::readAll;
using testing_support::RecordingDialogs;
using testing_support::TempAppDir;
using testing_support::writeAll;

namespace {

// Reads a saved file with a separate XML tool, so a test sees what is on disk and not what the
// form still holds. One newline is cut off at the end, the one xmllint prints after its result. If
// the tool gives no output the result is empty, which equals none of the values expected in this
// file.
QString xpath(const QString& file, const QString& expression) {
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
    p.waitForFinished(60000);  // xmllint sets the time; the bound only ends a run that hangs
    QString v = QString::fromUtf8(p.readAllStandardOutput());
    if (v.endsWith(u'\n')) v.chop(1);
    return v;
}

// The section counts from 0, as Topic_Item does, and the row from 1, as in the grid. XPath counts
// both from 1, hence the + 1 on the section alone: section 0 is the publish list, 1 the subscribe
// list.
QString indexTopic(int section, int row) {
    return xpath(g_MQTTSetAccessFile, QStringLiteral("string(/MQTT_Set_Access/*[%1]/row[%2]/@Index_Topic)")
                                          .arg(section + 1)
                                          .arg(row));
}

// The order of the arguments matters: the place of a topic in its list, from 0, is what
// Index_Topic in the access file refers to. The texts go in unescaped, so a topic with a quote, an
// ampersand or a less-than sign would break the file.
QByteArray topicFile(std::initializer_list<const char*> publish, std::initializer_list<const char*> subscribe) {
    QByteArray f = "<MQTT_Set_Topic><MQTT_Publish>";
    for (const char* t : publish) f += QByteArray("<row Topic=\"") + t + "\" Retained=\"N\" QoS=\"0\"/>";
    f += "</MQTT_Publish><MQTT_Subscribe>";
    for (const char* t : subscribe) f += QByteArray("<row Topic=\"") + t + "\" QoS=\"1\"/>";
    return f + "</MQTT_Subscribe></MQTT_Set_Topic><!--SW_VERSION = 1.003-->";
}

// The index is the text of a position in the topic table and not a topic name. It is a string so
// that a test can write forms such as "0x0". The cells are not escaped, and the template is the
// same for each row.
QByteArray row(const char* enable, const char* index, const char* type, const char* dim, const char* pos,
               const char* mnemonic) {
    return QByteArray("<row Enable=\"") + enable + "\" Index_Topic=\"" + index + "\" DataType=\"" + type +
           "\" Dimension=\"" + dim + "\" Position=\"" + pos + "\" Template=\"$VALUE$\" Mnemonic=\"" + mnemonic +
           "\"/>";
}

// Takes any number of joined row() results per section; an empty array gives an empty section. The
// version comment at the end is the one the form writes too.
QByteArray accessFile(const QByteArray& publish, const QByteArray& subscribe) {
    return "<MQTT_Set_Access><MQTT_Publish>" + publish + "</MQTT_Publish><MQTT_Subscribe>" + subscribe +
           "</MQTT_Subscribe></MQTT_Set_Access><!--SW_VERSION = 1.111-->";
}

// Stands in for the gateway's editor: records what it was handed and closes as scripted.
class EditorStandIn final : public TTopicTemplateLink {
public:
    // Kept apart from the editor because the form takes the editor over. The test goes on reading
    // and scripting this record, so it has to outlive the form.
    struct Log {
        // Starts at a value no test expects, so an editor that was not given a mode is noticed.
        int mode = -1;
        QString handed;
        int shown = 0;
        // The test sets this and the text below before the double click; the other members are
        // filled in by the editor.
        int result = plat::mrOk;
        QString returned;
    };
    explicit EditorStandIn(Log& log) : log_(log) {}
    void Set_TopicTemplate(int mode) override { log_.mode = mode; }
    void Set_Text(const QString& text) override { log_.handed = text; }
    QString Text() const override { return log_.returned; }
    // Returns at once without a window, so the form carries on as if the user had closed the
    // editor with the scripted button.
    int ShowModal() override {
        ++log_.shown;
        return log_.result;
    }

private:
    Log& log_;
};

class MQTTAccessWindow : public ::testing::Test {
protected:
    // Set_Files comes after the project path is set, since the list files the tests write and read
    // have to lie in this test's temporary folder. The row clipboard is global and is emptied so
    // that no row copied in an earlier test can be pasted here.
    void SetUp() override {
        Load_Default_Language();
        g_SWCode = QStringLiteral("KS73632");
        g_ProjectPath = app.path();
        Set_Files();
        g_RowClipboard.clear();
    }
    // These globals outlive the fixture. The path is cleared and the file names are built again,
    // so nothing keeps pointing into the temporary folder; the sizing option is one that a test
    // below turns on.
    void TearDown() override {
        g_ProjectPath.clear();
        Set_Files();
        g_DoubleClickAutoSize = 0;
    }
    // Showing the form is what loads the topic table and the access list. A test may therefore
    // change the files and call this again on the same form after it has closed, to see the new
    // content.
    static void open(QWidget& form) {
        form.show();
        QApplication::processEvents();
    }
    // Fills from column 1 on and leaves the row number in column 0 alone. SetCells takes the
    // column first and then the row.
    static void setRow(TExColumnGrid& g, int r, std::initializer_list<const char*> cells) {
        int c = 1;
        for (const char* t : cells) g.SetCells(c++, r, QString::fromUtf8(t));
    }

    TempAppDir app;
    RecordingDialogs rec;
};

TEST_F(MQTTAccessWindow, LayoutAndTexts) {
    // The form is not shown here: sizes, captions, columns and hints are already in place once it
    // is constructed.
    TFMQTT_Set_Access f;
    EXPECT_EQ(f.ClientWidth(), 760);
    EXPECT_EQ(f.ClientHeight(), 337);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("MQTT Set Access"));
    EXPECT_EQ(f.L_SW_Code()->text(), QStringLiteral("KS73632"));
    EXPECT_EQ(f.PageControl1->tabText(0), QStringLiteral("MQTT Publish"));
    EXPECT_EQ(f.PageControl1->tabText(1), QStringLiteral("MQTT Subscribe"));
    EXPECT_EQ(f.TS_MQTT_Publish->objectName(), QStringLiteral("TS_MQTT_Publish"));
    EXPECT_EQ(f.Btn_OK->toolTip(), QStringLiteral("Confirm and save the MQTT Set Topics List"));
    const QStringList headers = {"N", "Enable", "Topic", "Data Type", "Dimension", "Position", "Template", "Mnemonic"};
    for (TExColumnGrid* g : {f.CG_Pub, f.CG_Sub}) {
        // Row 0 holds the headers, which leaves 1024 rows for rules on each page.
        EXPECT_EQ(g->RowCount(), 1025);
        EXPECT_EQ(g->ColCount(), 8);
        for (int c = 0; c < 8; ++c) EXPECT_EQ(g->Cells(c, 0), headers[c]) << c;
        EXPECT_EQ(g->Columns().Items(1).Editor(), edDataCheckBox);
        EXPECT_EQ(g->Columns().Items(3).ComboItems(), (QStringList{"Int", "Float", "String"}));
        EXPECT_EQ(g->Columns().Items(6).Editor(), edComboEdit);
        EXPECT_EQ(g->Columns().Items(6).ComboItems(), QStringList{"$VALUE$"});
        EXPECT_EQ(g->Columns().Items(7).Width(), 199);
    }
    // The row number column has no entry in the hint lists, so entry i belongs to column i + 1:
    // the seventh text is the one shown for column 7.
    EXPECT_EQ(f.Hint_MQTT_Set_Access_Pub,
              (QStringList{Text_Table[1424], Text_Table[1425], Text_Table[1426], Text_Table[1427], Text_Table[1428],
                           Text_Table[1429], Text_Table[1444]}));
    // Entry 4 is column 5, Position. The wording is that of the subscribe side, where the value is
    // written to the area.
    EXPECT_EQ(f.Hint_MQTT_Set_Access_Sub[4], QStringLiteral("Insert the Position Where Write the Value"));
    // CellHint takes the row first and then the column, the reverse of Cells, so this is the
    // header of the Template column.
    EXPECT_EQ(f.CG_Sub->CellHint(0, 6), Text_Table[1443]);
    EXPECT_EQ(f.CG_Pub->CellHint(0, 7), Text_Table[1444]);

    // A click in column 0 selects no row here.
    f.ClickCell(f.CG_Pub, 3, 0);
    EXPECT_FALSE(f.CG_Pub->GetRowSelect(3));
}

TEST_F(MQTTAccessWindow, TheEthernetTwinIsOnlyBuilt) {
    // Changes a text of the language table before the form is built, to show that the title does
    // not follow it. The next test of the fixture loads the default texts again.
    Text_Table[1400] = QStringLiteral("Accesso MQTT");
    TFMQTT_SetAccess_Eth e;
    EXPECT_EQ(e.windowTitle(), QStringLiteral("MQTT Set Access"));
    EXPECT_EQ(e.ClientWidth(), 860);
    EXPECT_EQ(e.ClientHeight(), 337);
    EXPECT_EQ(e.CG_Pub->RowCount(), 1025);
    EXPECT_EQ(e.CG_Sub->RowCount(), 1025);
    const QStringList pub = {"N", "Enable", "Topic", "IP Address", "Ethernet Data Form", "Template MQTT", "Mnemonic"};
    const QStringList sub = {"N",    "Enable",        "Topic",
                             "IP Address", "Port", "Type", "Template MQTT", "Ethernet Data Form", "Mnemonic"};
    // The loops below run over the header lists, so both column counts are settled first.
    ASSERT_EQ(e.CG_Pub->ColCount(), pub.size());
    ASSERT_EQ(e.CG_Sub->ColCount(), sub.size());
    for (int c = 0; c < pub.size(); ++c) EXPECT_EQ(e.CG_Pub->Cells(c, 0), pub[c]) << c;
    for (int c = 0; c < sub.size(); ++c) EXPECT_EQ(e.CG_Sub->Cells(c, 0), sub[c]) << c;
    EXPECT_EQ(e.CG_Sub->Columns().Items(5).ComboItems(), (QStringList{"TCP", "UDP"}));
    EXPECT_EQ(e.Btn_PasteRow->Caption(), QStringLiteral("Paste Row"));
    EXPECT_EQ(e.Btn_PasteRow->geometry(), QRect(606, 6, 110, 28));
    // Its buttons do nothing and it writes nothing.
    e.Btn_OK->click();
    // The temporary folder starts without this file, so its absence after the click shows that OK
    // saved nothing.
    EXPECT_FALSE(plat::fileExists(g_MQTTSetAccessFile));
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(MQTTAccessWindow, TopicsOfBothTablesAndThePositionsTheFileKeeps) {
    // The publish table has "t" twice, at positions 0 and 1. The text in the cell cannot tell the
    // two apart, which is what this test turns on.
    writeAll(g_MQTTSetTopicFile, topicFile({"t", "t", "u"}, {"s0", "s1"}));
    // The first publish rule points to the second "t" and the second rule to the first one, so
    // neither order nor text can yield the right positions by chance. "0x0" is position 0 written
    // in hexadecimal.
    writeAll(g_MQTTSetAccessFile,
             accessFile(row("Y", "1", "Int", "2", "0", "second t") + row("Y", "0", "Int", "2", "2", "first t") +
                            row("N", "2", "Float", "4", "4", "u"),
                        row("Y", "1", "String", "20", "100", "s1") + row("Y", "0x0", "Int", "1", "3", "s0")));
    TFMQTT_Set_Access f;
    open(f);
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(f.Topic_Pub, (QStringList{"t", "t", "u"}));
    EXPECT_EQ(f.Topic_Sub, (QStringList{"s0", "s1"}));
    EXPECT_EQ(f.CG_Pub->Columns().Items(2).ComboItems(), f.Topic_Pub);
    EXPECT_EQ(f.CG_Sub->Columns().Items(2).ComboItems(), f.Topic_Sub);
    EXPECT_EQ(f.CG_Pub->Cells(2, 1), QStringLiteral("t"));
    // The form remembers the table position behind each row's topic, by page and row. Row 1 is
    // bound to position 1 although the lookup by text below answers 0.
    EXPECT_EQ(f.Topic_Item(0, 1), 1);
    EXPECT_EQ(f.CG_Pub->Cells(2, 3), QStringLiteral("u"));
    EXPECT_EQ(f.CG_Sub->Cells(2, 1), QStringLiteral("s1"));
    EXPECT_EQ(f.CG_Sub->Cells(2, 2), QStringLiteral("s0"));
    EXPECT_EQ(f.CG_Pub->Cells(7, 2), QStringLiteral("first t"));
    // The four conversions: the first equal entry, each in its own table.
    EXPECT_EQ(f.Topic_Pub_from_String_to_Index(QStringLiteral("t")), 0);
    EXPECT_EQ(f.Topic_Pub_from_String_to_Index(QStringLiteral("s1")), -1);
    EXPECT_EQ(f.Topic_Sub_from_String_to_Index(QStringLiteral("s1")), 1);
    EXPECT_EQ(f.Topic_Pub_from_Index_to_String(2), QStringLiteral("u"));
    // The subscribe table has two entries, so 2 is the first position past its end. A position
    // outside the table gives an empty text.
    EXPECT_TRUE(f.Topic_Sub_from_Index_to_String(2).isEmpty());
    EXPECT_TRUE(f.Topic_Sub_from_Index_to_String(-1).isEmpty());

    // A text no table entry reads (as a row pasted before the table changed) is stored "-1"; a row
    // choosing the second "t" keeps it.
    f.CG_Sub->SetCells(2, 2, QStringLiteral("gone"));
    f.CG_Pub->SetCells(2, 3, QStringLiteral("t"));
    // Writing the cell alone would leave just the text "t", whose first match is position 0. The
    // combo event carries the chosen item, 1, and that is the position saved for this row.
    f.CG_Pub->ComboChange(2, 3, 1, QStringLiteral("t"));
    f.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(f.ModalResult(), plat::mrOk);
    // Rows 1 and 2 both read "t" and are still saved as 1 and 0, each with the position it was
    // loaded with.
    EXPECT_EQ(indexTopic(0, 1), QStringLiteral("1"));
    EXPECT_EQ(indexTopic(0, 2), QStringLiteral("0"));
    EXPECT_EQ(indexTopic(0, 3), QStringLiteral("1"));
    EXPECT_EQ(indexTopic(1, 1), QStringLiteral("1"));
    EXPECT_EQ(indexTopic(1, 2), QStringLiteral("-1"));
    // A disabled rule is saved along with the others and keeps its flag.
    EXPECT_EQ(xpath(g_MQTTSetAccessFile, QStringLiteral("string(//MQTT_Publish/row[3]/@Enable)")), QStringLiteral("N"));
    EXPECT_EQ(xpath(g_MQTTSetAccessFile, QStringLiteral("/comment()")), QStringLiteral("<!--SW_VERSION = 1.111-->"));

    // The topic table renamed its first entry: the row stored at that position shows the new name.
    writeAll(g_MQTTSetTopicFile, topicFile({"renamed", "t", "u"}, {"s0", "s1"}));
    // Shown again after OK closed it, the form reads both files afresh. Row 2 was saved with
    // position 0 and follows the new name, while row 1 at position 1 still shows "t".
    open(f);
    EXPECT_EQ(f.CG_Pub->Cells(2, 2), QStringLiteral("renamed"));
    EXPECT_EQ(f.CG_Pub->Cells(2, 1), QStringLiteral("t"));
    EXPECT_TRUE(f.CG_Sub->Cells(2, 2).isEmpty());  // "-1" finds nothing
}

TEST_F(MQTTAccessWindow, ATableRowWithoutTopicIsReportedAndKeepsItsPlace) {
    // The first subscribe row has no Topic attribute at all. It must still take up position 0: if
    // it were skipped, "b" would move from 1 to 0 and each rule bound to it would show another
    // topic.
    writeAll(g_MQTTSetTopicFile,
             "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\"/></MQTT_Publish><MQTT_Subscribe><row QoS=\"0\"/>"
             "<row Topic=\"b\"/></MQTT_Subscribe></MQTT_Set_Topic>");
    TFMQTT_Set_Access f;
    open(f);
    EXPECT_EQ(rec.errors(), QStringList{QStringLiteral(
                                "Error in \"MQTT_Set_Topic.xml\": section \"MQTT_Subscribe\", row 1: the attribute "
                                "\"Topic\" is missing (1 row in all). Such a row is listed as an empty topic.")});
    EXPECT_EQ(f.Topic_Sub, (QStringList{QString(), QStringLiteral("b")}));
    rec.clear();
    f.Btn_Cancel->click();
    // The file breaks off inside a section, so it cannot be parsed. The form is closed first, so
    // that opening it loads the file again.
    writeAll(g_MQTTSetTopicFile, "<MQTT_Set_Topic><MQTT_Publish>");
    open(f);
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_TRUE(rec.errors()[0].startsWith(QStringLiteral("Error in \"MQTT_Set_Topic.xml\": ")));
    // The topic "a" from the first opening is gone: a table that cannot be read leaves an empty
    // list and not the previous one.
    EXPECT_TRUE(f.Topic_Pub.isEmpty());
}

TEST_F(MQTTAccessWindow, RowsBelowADisabledRowWithoutTopicRefuseOK) {
    writeAll(g_MQTTSetTopicFile, topicFile({"a", "b"}, {}));
    // Kept as bytes so that the refusals below can be checked against the exact file: a refused OK
    // must not write a part of the list.
    const QByteArray before = accessFile(row("Y", "0", "Int", "2", "0", "kept"), "");
    writeAll(g_MQTTSetAccessFile, before);
    TFMQTT_Set_Access f;
    open(f);
    // Disabled and without a topic but with values left in it, so this row itself would be lost.
    // That is reported ahead of row 3 below it.
    setRow(*f.CG_Pub, 2, {"N", "", "Int", "3", "", "", "off"});
    setRow(*f.CG_Pub, 3, {"Y", "b", "Int", "2", "8", "", "below"});
    f.Btn_OK_Click();
    EXPECT_EQ(rec.errors(),
              QStringList{QStringLiteral("Error row 2!! [MQTT Publish] The Topic of this row is empty, which ends "
                                         "the list: this row and every row below it would not be saved. Fill in the "
                                         "Topic or delete the row.")});
    EXPECT_EQ(readAll(g_MQTTSetAccessFile), before);
    // With just the flag left, row 2 has nothing to lose, and the error moves to row 3, the first
    // rule that would be cut off.
    setRow(*f.CG_Pub, 2, {"N", "", "", "", "", "", ""});
    rec.clear();
    f.Btn_OK_Click();
    EXPECT_EQ(rec.errors(),
              QStringList{QStringLiteral("Error row 3!! [MQTT Publish] The Topic of row 2 above is empty, which ends "
                                         "the list: this row and every row below row 2 would not be saved. Fill in "
                                         "the Topic of row 2 or delete that row.")});
    EXPECT_EQ(readAll(g_MQTTSetAccessFile), before);
    EXPECT_NE(f.ModalResult(), plat::mrOk);
    // Deleting the row without a topic: both rules are saved, the disabled one unchecked.
    rec.clear();
    // Delete works on the current row, and the scripted Yes answers its question. Afterwards the
    // rule from row 3 stands in row 2.
    f.CG_Pub->SetRow(2);
    rec.answers = {plat::Answer::Yes};
    f.Btn_DelRow_Click();
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Are you sure to delete the Row number 2")});
    rec.clear();
    // An enabled Int rule with Dimension 7 would be refused. Switched off, it is saved with the 7
    // as it stands.
    f.CG_Pub->SetCells(1, 1, QStringLiteral("N"));
    f.CG_Pub->SetCells(4, 1, QStringLiteral("7"));
    f.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(xpath(g_MQTTSetAccessFile, QStringLiteral("count(//MQTT_Publish/row)")), QStringLiteral("2"));
    EXPECT_EQ(xpath(g_MQTTSetAccessFile, QStringLiteral("string(//MQTT_Publish/row[1]/@Dimension)")),
              QStringLiteral("7"));
    // This topic was typed into the cell and not picked from the combo, so its position comes from
    // the text: "b" is entry 1 of the publish table.
    EXPECT_EQ(indexTopic(0, 2), QStringLiteral("1"));

    // Rows emptied by hand keep nothing the file would lose: their topic binding is no data.
    open(f);
    // Makes sure that row 2 is bound to a topic before its cells are cleared; without a binding
    // the check that follows would show nothing.
    ASSERT_EQ(f.Topic_Item(0, 2), 1);
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 7; ++c) f.CG_Pub->SetCells(c, r, QString());
    f.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    // A list with no rows left is a valid one: OK writes an empty section and so removes the two
    // rules saved before.
    EXPECT_EQ(xpath(g_MQTTSetAccessFile, QStringLiteral("count(//MQTT_Publish/row)")), QStringLiteral("0"));
}

TEST_F(MQTTAccessWindow, TheTemplateEditor) {
    EditorStandIn::Log log;
    writeAll(g_MQTTSetTopicFile, topicFile({"a"}, {"s"}));
    TFMQTT_Set_Access f;
    // The form now owns the editor, while the log stays with the test. It is declared before the
    // form and so is destroyed after it, which the editor's reference relies on.
    f.Set_Template_Editor(std::make_unique<EditorStandIn>(log));
    open(f);
    setRow(*f.CG_Pub, 1, {"Y", "a", "Int", "2", "0", "{\"v\":$VALUE$}", "m"});
    setRow(*f.CG_Sub, 1, {"Y", "s", "Int", "2", "0", "old", "m"});

    // The header of the Template column: only the sizing, with its option on.
    g_DoubleClickAutoSize = 1;
    const int before = f.CG_Pub->ColWidths(6);
    // DblClickCell takes the row first, so this is row 0, the header. The column grows and no
    // editor is shown.
    f.CG_Pub->DblClickCell(0, 6);
    EXPECT_GT(f.CG_Pub->ColWidths(6), before);
    EXPECT_EQ(log.shown, 0);
    // Another column's cell: nothing.
    f.CG_Pub->DblClickCell(1, 7);
    EXPECT_EQ(log.shown, 0);

    // A table cell: the editor in template mode with the cell's text; OK brings back its text.
    log.returned = QStringLiteral("a\r\nb");
    // The result is already scripted as OK, so the call returns with the cell changed and can be
    // checked straight away.
    f.CG_Pub->DblClickCell(1, 6);
    EXPECT_EQ(log.shown, 1);
    EXPECT_EQ(log.mode, 1);
    EXPECT_EQ(log.handed, QStringLiteral("{\"v\":$VALUE$}"));
    EXPECT_EQ(f.CG_Pub->Cells(6, 1), QStringLiteral("a\r\nb"));
    // Cancel leaves the cell as it was.
    log.result = plat::mrCancel;
    // A text that must not reach the cell: after Cancel the form has to leave the editor's text
    // aside.
    log.returned = QStringLiteral("never");
    f.CG_Sub->DblClickCell(1, 6);
    EXPECT_EQ(log.shown, 2);
    EXPECT_EQ(log.handed, QStringLiteral("old"));
    EXPECT_EQ(f.CG_Sub->Cells(6, 1), QStringLiteral("old"));

    // The line breaks survive the file and come back unchanged.
    f.Btn_OK_Click();
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    // An XML parser turns a plain line break inside an attribute into a space, so CR and LF have
    // to be written as character references to come back as they were.
    EXPECT_TRUE(readAll(g_MQTTSetAccessFile).contains("Template=\"a&#13;&#10;b\""));
    EXPECT_EQ(xpath(g_MQTTSetAccessFile, QStringLiteral("string(//MQTT_Publish/row/@Template)")),
              QStringLiteral("a\r\nb"));
    // Emptied first, so that the text found after opening again can come from the file alone.
    f.CG_Pub->SetCells(6, 1, QString());
    open(f);
    EXPECT_TRUE(rec.shown.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_EQ(f.CG_Pub->Cells(6, 1), QStringLiteral("a\r\nb"));
}

TEST_F(MQTTAccessWindow, InsertRowOnThePublishPageLeavesTheNewRowUnticked) {
    TFMQTT_Set_Access f;
    open(f);
    for (int r = 1; r <= 3; ++r) {
        setRow(*f.CG_Pub, r, {"Y", "p", "Int", "2", "0", "", ""});
        // A mnemonic of its own for each row shows where the row ends up after the insertion.
        f.CG_Pub->SetCells(7, r, QStringLiteral("pub %1").arg(r));
        setRow(*f.CG_Sub, r, {"Y", "s", "Int", "2", "0", "", ""});
    }
    f.PageControl1->setCurrentIndex(0);
    // The two grids stand on different rows, 2 and 1, so an insertion at the wrong grid's position
    // would show in the checks below.
    f.CG_Pub->SetRow(2);
    f.CG_Sub->SetRow(1);
    f.Btn_InsRowClick();
    for (int c = 1; c <= 7; ++c) EXPECT_TRUE(f.CG_Pub->Cells(c, 2).isEmpty()) << c;
    // Old row 2 is now row 3 and old row 3 is row 4: the new row goes in at the current row and
    // pushes the rest down.
    EXPECT_EQ(f.CG_Pub->Cells(7, 3), QStringLiteral("pub 2"));
    EXPECT_EQ(f.CG_Pub->Cells(7, 4), QStringLiteral("pub 3"));
    EXPECT_EQ(f.CG_Sub->Cells(2, 1), QStringLiteral("s"));
    // The subscribe grid had three rows filled. Row 4 is still empty, so nothing was pushed down
    // on the page that is not in front.
    EXPECT_EQ(f.CG_Sub->Cells(2, 4), QString());
    // Starts as true, so the check below passes only if the call really reports an unticked box.
    bool ticked = true;
    f.CG_Pub->GetCheckBoxState(1, 2, ticked);
    EXPECT_FALSE(ticked);
}

TEST_F(MQTTAccessWindow, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    // Meant for looking at the window and not for checking it, so an ordinary run skips it.
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save pictures of the windows";
    writeAll(g_MQTTSetTopicFile, topicFile({"plant/line1/temp", "plant/line1/pressure"}, {"plant/cmd/start"}));
    writeAll(g_MQTTSetAccessFile, accessFile(row("Y", "0", "Int", "2", "0", "Boiler") +
                                                 row("N", "1", "Float", "4", "2", "Pump"),
                                             row("Y", "0", "String", "20", "100", "Start")));
    TFMQTT_Set_Access f;
    open(f);
    // Saving fails if the folder does not exist, since Qt does not create it, and the test then
    // fails with it.
    EXPECT_TRUE(f.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/mqtt-access-list.png")));
}

}  // namespace
