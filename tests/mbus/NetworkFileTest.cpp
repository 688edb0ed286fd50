// "M_Bus.xml": the exact bytes the network writer produces, the reading rules, and what a file that
// stops part-way or is not XML gives.
#include "mbus/MBusNetwork.h"
#include "platform/XmlDoc.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

using namespace mbus;

namespace {

// Checks how a node list turns into the bytes of "M_Bus.xml" and back. Network_To_Bytes and
// Network_From_Bytes work on memory, while Write_Network and Read_Network do the same through a
// path in a temporary folder. sampleNetwork is the list shared by the exact-bytes, round-trip and
// failed-save tests; readNode and readText feed hand-written XML to the reader. A read is judged
// by its Status (Whole, Partial, Refused or NoFile) together with the nodes kept and the message.
// A renamed attribute, a changed default or a new attribute order shows up here first.
TVariabile variable(const char* desc) {
    TVariabile v;
    v.Description = QString::fromUtf8(desc);
    return v;
}

// A wired node addressed by primary address, one by secondary address, and a wireless node with
// its key: every field away from its default somewhere.
TNodiList sampleNetwork() {
    // The three nodes start with their default values, and the expected bytes in the golden test
    // spell those defaults out too. Changing a default in TNodo or TVariabile therefore changes
    // that literal as well.
    TNodiList nodes(3);

    TNodo& a = nodes[0];
    // Holds the characters that XML treats specially. The golden bytes show <, & and the quotes
    // escaped, while > stays as it is.
    a.Description = QStringLiteral("Heat <1> & \"A\"");
    a.Node_ID_Primary = 5;
    a.Node_ID_Secondary = 1;
    // Attribute names differ from field names in places: this one is written as Send_SND_NKE, and
    // Swap_Ident further down as Swap_IN.
    a.Send_SNK = 1;
    a.Cut_After = 2;
    TVariabile energy = variable("Energy");
    energy.Dimension = 2;
    energy.Topic = 3;
    TVariabile ascii = variable("Text unit");
    ascii.Enable = false;
    ascii.Type_Of_Data = 21;
    ascii.VIF_ASCII = QStringLiteral("kWh");
    ascii.Function_Field = 2;
    ascii.Dimension = 7;
    ascii.Length = 12;
    ascii.Unita = 10;
    // The largest unsigned 32-bit value. Going through a signed integer on the way out or back
    // would turn it into -1, and the reader stops at a negative StoNumber.
    ascii.Storage_Number = 4294967295u;
    // Twenty set bits, written in decimal as 1048575.
    ascii.Tariff = 0xFFFFF;
    ascii.VIFE = 151;
    ascii.BCDtoINT = true;
    ascii.Position = 100;
    // A negative topic has to survive both directions, so the field and its conversion must stay
    // signed.
    ascii.Topic = -1;
    ascii.Post_Operation = 12;
    // List order is file order: Energy has to come before Text unit in the written node.
    a.Var_List = {energy, ascii};

    // This node gets no variables, so the writer closes its element at once with "/>" in place of
    // a separate end tag.
    TNodo& b = nodes[1];
    b.Enable = false;
    b.Description = QStringLiteral("Water");
    // Both addresses are written whatever Node_ID_Type says: this node also gets ID_Primary="1",
    // its default, beside ID_Secondary="12345678".
    b.Node_ID_Secondary = 12345678;
    b.Reset_App = 1;
    b.Node_State = 3;
    b.Ident_Num = 4;
    b.BCDtoINT_IN = 1;
    b.Swap_Ident = 1;
    b.Access_Number = 7;
    b.Node_ID_Type = 1;
    b.Var_List_Type = 1;
    b.Cut_After = 249;
    b.NS_Topic = 2;
    b.IN_Topic = 5;
    b.AN_Topic = 6;

    TNodo& c = nodes[2];
    c.Description = QStringLiteral("Radio");
    // 0 marks the node as wireless; the default is 1, wired, which the two nodes before keep.
    c.MBus_Type = 0;
    // The wireless identity fields are texts, so the prefixes 0x and $ are written out unchanged
    // and not turned into numbers.
    c.wMBus_ManID = QStringLiteral("0x2C2D");
    c.wMBus_Add = QStringLiteral("12345678");
    c.wMBus_Ver = QStringLiteral("$1B");
    c.wMBus_DevType = QStringLiteral("7");
    c.wMBus_En_Key = 1;
    // Sixteen different values, "0", "17" up to "255", so that a swapped or skipped key shows. The
    // array counts from 0 and the attributes from 1: index 15 is written as wMBus_Key_16.
    for (int k = 0; k < 16; ++k) c.wMBus_Key[size_t(k)] = QString::number(k * 17);
    c.wMBus_RSSI = 1;
    c.wMBus_RSSI_Topic = 9;
    TVariabile pos = variable("Third");
    pos.Position = 3;
    c.Var_List = {pos};
    return nodes;
}

// Leaves the status unchecked, because its callers also expect Partial and Refused reads.
TNetworkRead readText(const char* xml) { return Network_From_Bytes(QByteArray(xml)); }

// One node read from a root holding `node`.
TNodo readNode(const char* node) {
    // EXPECT is used here since gtest's ASSERT macros return without a value and do not compile in
    // a function that returns one.
    const TNetworkRead r = Network_From_Bytes(QByteArray("<M-Bus_Network>") + node + "</M-Bus_Network>");
    EXPECT_EQ(r.Status, TNetworkReadStatus::Whole) << r.Message.toStdString();
    EXPECT_EQ(r.Nodes.size(), 1u);
    // Falls back to a default node so that front() is not called on an empty list. The size check
    // above has already failed the test by then.
    return r.Nodes.empty() ? TNodo{} : r.Nodes.front();
}

}  // namespace

// Fixes the written form byte for byte: attribute names, their order, the escapes, the absence of
// line breaks and the comment after the root. Attributes are written even when they hold a
// default, so a new field in the writer means a new entry in the literal for each of the three
// nodes or three variables.
TEST(NetworkFile, GoldenFileHoldsEveryAttributeInOrder) {
    // The key attributes of the wireless node, as sampleNetwork fills them with multiples of 17.
    const QByteArray keys =
        "wMBus_Key_1=\"0\" wMBus_Key_2=\"17\" wMBus_Key_3=\"34\" wMBus_Key_4=\"51\" wMBus_Key_5=\"68\" "
        "wMBus_Key_6=\"85\" wMBus_Key_7=\"102\" wMBus_Key_8=\"119\" wMBus_Key_9=\"136\" wMBus_Key_10=\"153\" "
        "wMBus_Key_11=\"170\" wMBus_Key_12=\"187\" wMBus_Key_13=\"204\" wMBus_Key_14=\"221\" "
        "wMBus_Key_15=\"238\" wMBus_Key_16=\"255\"";
    // The two wired nodes have no keys, yet the sixteen attributes are still written, with empty
    // values.
    const QByteArray noKeys =
        "wMBus_Key_1=\"\" wMBus_Key_2=\"\" wMBus_Key_3=\"\" wMBus_Key_4=\"\" wMBus_Key_5=\"\" wMBus_Key_6=\"\" "
        "wMBus_Key_7=\"\" wMBus_Key_8=\"\" wMBus_Key_9=\"\" wMBus_Key_10=\"\" wMBus_Key_11=\"\" "
        "wMBus_Key_12=\"\" wMBus_Key_13=\"\" wMBus_Key_14=\"\" wMBus_Key_15=\"\" wMBus_Key_16=\"\"";
    const QByteArray expected =
        "<M-Bus_Network>"
        "<Nodo Enable_Node=\"1\" ID_Primary=\"5\" ID_Secondary=\"1\" Descrizione=\"Heat &lt;1> &amp; &quot;A&quot;\" "
        "Send_SND_NKE=\"1\" Reset_App=\"0\" Node_State=\"0\" Ident_Num=\"0\" BCDtoINT_IN=\"0\" Swap_IN=\"0\" "
        "Node_ID_Type=\"0\" Var_List_Type=\"0\" Cut_After=\"2\" NS_Topic=\"0\" IN_Topic=\"0\" Access_Number=\"0\" "
        "AN_Topic=\"0\" IN_VarType=\"0\" MBus_Type=\"1\" wMBus_ManID=\"\" wMBus_Add=\"\" wMBus_Ver=\"\" "
        "wMBus_DevType=\"\" wMBus_En_Key=\"0\" " + noKeys + " wMBus_RSSI=\"0\" wMBus_RSSI_Topic=\"0\">"
        "<Variabile Enable=\"1\" Desc=\"Energy\" Type=\"0\" Fun_Field=\"0\" Dim=\"2\" Unit=\"0\" StoNumber=\"0\" "
        "Tariff=\"0\" VIFE=\"0\" BCDtoINT=\"0\" VIF_ASCII=\"\" Length=\"0\" Position=\"1\" Topic=\"3\" "
        "Post_Operation=\"0\"/>"
        "<Variabile Enable=\"0\" Desc=\"Text unit\" Type=\"21\" Fun_Field=\"2\" Dim=\"7\" Unit=\"10\" "
        "StoNumber=\"4294967295\" Tariff=\"1048575\" VIFE=\"151\" BCDtoINT=\"1\" VIF_ASCII=\"kWh\" Length=\"12\" "
        "Position=\"100\" Topic=\"-1\" Post_Operation=\"12\"/>"
        "</Nodo>"
        "<Nodo Enable_Node=\"0\" ID_Primary=\"1\" ID_Secondary=\"12345678\" Descrizione=\"Water\" "
        "Send_SND_NKE=\"0\" Reset_App=\"1\" Node_State=\"3\" Ident_Num=\"4\" BCDtoINT_IN=\"1\" Swap_IN=\"1\" "
        "Node_ID_Type=\"1\" Var_List_Type=\"1\" Cut_After=\"249\" NS_Topic=\"2\" IN_Topic=\"5\" "
        "Access_Number=\"7\" AN_Topic=\"6\" IN_VarType=\"0\" MBus_Type=\"1\" wMBus_ManID=\"\" wMBus_Add=\"\" "
        "wMBus_Ver=\"\" wMBus_DevType=\"\" wMBus_En_Key=\"0\" " + noKeys + " wMBus_RSSI=\"0\" "
        "wMBus_RSSI_Topic=\"0\"/>"
        "<Nodo Enable_Node=\"1\" ID_Primary=\"1\" ID_Secondary=\"1\" Descrizione=\"Radio\" Send_SND_NKE=\"0\" "
        "Reset_App=\"0\" Node_State=\"0\" Ident_Num=\"0\" BCDtoINT_IN=\"0\" Swap_IN=\"0\" Node_ID_Type=\"0\" "
        "Var_List_Type=\"0\" Cut_After=\"0\" NS_Topic=\"0\" IN_Topic=\"0\" Access_Number=\"0\" AN_Topic=\"0\" "
        "IN_VarType=\"0\" MBus_Type=\"0\" wMBus_ManID=\"0x2C2D\" wMBus_Add=\"12345678\" wMBus_Ver=\"$1B\" "
        "wMBus_DevType=\"7\" wMBus_En_Key=\"1\" " + keys + " wMBus_RSSI=\"1\" wMBus_RSSI_Topic=\"9\">"
        "<Variabile Enable=\"1\" Desc=\"Third\" Type=\"0\" Fun_Field=\"0\" Dim=\"0\" Unit=\"0\" StoNumber=\"0\" "
        "Tariff=\"0\" VIFE=\"0\" BCDtoINT=\"0\" VIF_ASCII=\"\" Length=\"0\" Position=\"3\" Topic=\"0\" "
        "Post_Operation=\"0\"/>"
        "</Nodo>"
        "</M-Bus_Network><!--SW_VERSION = 1.019-->";
    // Compared as std::string, which gtest prints as readable text when the two differ.
    EXPECT_EQ(Network_To_Bytes(sampleNetwork()).toStdString(), expected.toStdString());
}

TEST(NetworkFile, EmptyNetworkIsTheRootAndTheComment) {
    // With no nodes the root shrinks to a self-closing element, but the version comment still
    // follows it.
    EXPECT_EQ(Network_To_Bytes({}), QByteArray("<M-Bus_Network/><!--SW_VERSION = 1.019-->"));
    // The comment behind the root must not disturb the reader: XML allows comments there, and the
    // result is Whole with no nodes, not Refused.
    const TNetworkRead r = Network_From_Bytes(Network_To_Bytes({}));
    EXPECT_EQ(r.Status, TNetworkReadStatus::Whole);
    EXPECT_TRUE(r.Nodes.empty());
}

TEST(NetworkFile, WrittenFileReadsBackToTheSameValues) {
    // The folder and its contents are removed when this object goes out of scope, so the path is
    // valid only inside the test.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("M_Bus.xml"));
    const TNodiList nodes = sampleNetwork();
    Write_Network(nodes, path);
    const TNetworkRead r = Read_Network(path);
    EXPECT_EQ(r.Status, TNetworkReadStatus::Whole);
    EXPECT_TRUE(r.Message.isEmpty());
    // Compares the whole lists through the equality of TNodo, which covers order and nested
    // variables along with the values.
    EXPECT_EQ(r.Nodes, nodes);
    // Ties the saved file to the in-memory writer, so that the exact bytes fixed by the golden
    // test also hold for what lands on disk.
    EXPECT_EQ(testing_support::readAll(path), Network_To_Bytes(nodes));
}

// Descrizione is the one attribute a node cannot do without; the others may be absent. The
// expected values are those of the reader, and the round trip relies on them matching what the
// writer puts out for an untouched node.
TEST(NetworkFile, NodeWithOnlyADescriptionTakesEveryDefault) {
    const TNodo n = readNode("<Nodo Descrizione=\"Meter\"/>");
    EXPECT_EQ(n.Description, "Meter");
    EXPECT_TRUE(n.Enable);
    EXPECT_EQ(n.MBus_Type, 1);  // wired
    // Both addresses default to 1, unlike the zeros checked further down.
    EXPECT_EQ(n.Node_ID_Primary, 1);
    EXPECT_EQ(n.Node_ID_Secondary, 1);
    EXPECT_EQ(n.Node_ID_Type, 0);
    EXPECT_EQ(n.Var_List_Type, 0);
    EXPECT_EQ(n.Cut_After, 0);
    // The casts give the braced list a single element type, which the loop needs in order to
    // deduce it from fields of different widths.
    for (int flag : {int(n.Send_SNK), int(n.Reset_App), int(n.Node_State), int(n.Ident_Num), int(n.BCDtoINT_IN),
                     int(n.Swap_Ident), int(n.Access_Number), n.NS_Topic, n.IN_Topic, n.AN_Topic,
                     int(n.wMBus_En_Key), int(n.wMBus_RSSI), n.wMBus_RSSI_Topic})
        EXPECT_EQ(flag, 0);
    EXPECT_TRUE(n.wMBus_ManID.isEmpty() && n.wMBus_Add.isEmpty() && n.wMBus_Ver.isEmpty() && n.wMBus_DevType.isEmpty());
    for (const QString& k : n.wMBus_Key) EXPECT_TRUE(k.isEmpty());
    EXPECT_TRUE(n.Var_List.empty());
}

// Each entry is one node element and the checks on what comes out of it. The rules fall into
// groups: which of two attributes wins, how numbers convert, how flags are compared, and which
// values are cut to their width.
TEST(NetworkFile, ReadingRules) {
    const struct {
        const char* name;
        const char* node;
        // A std::function, because each lambda has a type of its own and the array needs one
        // common type.
        std::function<void(const TNodo&)> check;
    } cases[] = {
        {"ID with secondary addressing is the secondary address", "<Nodo Descrizione=\"d\" ID=\"17\" Node_ID_Type=\"1\"/>",
         [](const TNodo& n) {
             // Node_ID_Type decides where the single ID attribute goes: with 1 it fills the
             // secondary address.
             EXPECT_EQ(n.Node_ID_Secondary, 17);
             // The address not chosen by Node_ID_Type keeps its default.
             EXPECT_EQ(n.Node_ID_Primary, 1);
             EXPECT_EQ(n.Node_ID_Type, 1);
         }},
        {"ID with primary addressing wins over ID_Primary",
         "<Nodo Descrizione=\"d\" ID=\"17\" ID_Primary=\"9\" ID_Secondary=\"9\"/>",
         [](const TNodo& n) {
             // Without Node_ID_Type the type is 0, primary, so ID="17" is used and ID_Primary="9"
             // is ignored.
             EXPECT_EQ(n.Node_ID_Primary, 17);
             // A usable ID also switches off ID_Secondary: the value is the default 1 and not the
             // 9 in the file.
             EXPECT_EQ(n.Node_ID_Secondary, 1);
         }},
        {"ID that is not a number falls back", "<Nodo Descrizione=\"d\" ID=\"abc\" ID_Primary=\"4\" ID_Secondary=\"9\"/>",
         [](const TNodo& n) {
             // An ID that does not convert counts as absent, and then the two separate attributes
             // are both read.
             EXPECT_EQ(n.Node_ID_Primary, 4);
             EXPECT_EQ(n.Node_ID_Secondary, 9);
         }},
        {"hexadecimal with $ and 0x", "<Nodo Descrizione=\"d\" ID_Primary=\"$1F\" ID_Secondary=\"0x1F\" Cut_After=\"x1F\"/>",
         [](const TNodo& n) {
             // $1F, 0x1F and x1F all mean 1 * 16 + 15 = 31.
             EXPECT_EQ(n.Node_ID_Primary, 31);
             EXPECT_EQ(n.Node_ID_Secondary, 31);
             EXPECT_EQ(n.Cut_After, 31);
         }},
        {"a number that does not convert takes the default",
         "<Nodo Descrizione=\"d\" ID_Primary=\"5 \" MBus_Type=\"\" NS_Topic=\"1.5\" wMBus_En_Key=\"yes\"/>",
         [](const TNodo& n) {
             // The blank behind the 5 makes the whole text unusable: the result is the default 1,
             // not a 5 read up to the blank.
             EXPECT_EQ(n.Node_ID_Primary, 1);
             // An empty text is no number either, so the node stays wired.
             EXPECT_EQ(n.MBus_Type, 1);
             EXPECT_EQ(n.NS_Topic, 0);
             EXPECT_EQ(n.wMBus_En_Key, 0);
         }},
        {"decimal limits of the 32-bit fields",
         "<Nodo Descrizione=\"d\" Swap_IN=\"2147483647\" NS_Topic=\"-2147483648\" IN_Topic=\"2147483648\" "
         "AN_Topic=\"999999999\" ID_Secondary=\"0099999999\" ID_Primary=\"-0\" wMBus_RSSI_Topic=\"-\"/>",
         [](const TNodo& n) {
             // 2147483647 is the largest signed 32-bit value and is still taken.
             EXPECT_EQ(n.Swap_Ident, 2147483647);
             EXPECT_EQ(n.NS_Topic, INT32_MIN);
             // One more than the largest value does not wrap to a negative number; it counts as
             // not convertible and gives the default 0.
             EXPECT_EQ(n.IN_Topic, 0);
             EXPECT_EQ(n.AN_Topic, 999999999);
             // Leading zeros do not count against the range: ten digits are fine when the value
             // fits.
             EXPECT_EQ(n.Node_ID_Secondary, 99999999);
             // "-0" converts to 0. Had it been refused, the field would show its default of 1.
             EXPECT_EQ(n.Node_ID_Primary, 0);
             // A sign without digits is not a number, so the default applies.
             EXPECT_EQ(n.wMBus_RSSI_Topic, 0);
         }},
        {"a byte field keeps the low 8 bits", "<Nodo Descrizione=\"d\" Cut_After=\"300\" Send_SND_NKE=\"-1\"/>",
         [](const TNodo& n) {
             // 300 - 256 = 44. A byte field is cut after the conversion and does not fall back to
             // its default.
             EXPECT_EQ(n.Cut_After, 44);
             // -1 has its low eight bits set, which reads as 255 in an unsigned byte.
             EXPECT_EQ(n.Send_SNK, 255);
         }},
        {"empty Enable_Node is enabled", "<Nodo Enable_Node=\"\" Descrizione=\"d\"/>",
         [](const TNodo& n) { EXPECT_TRUE(n.Enable); }},
        {"Enable_Node other than exactly 0 is enabled", "<Nodo Enable_Node=\" 0\" Descrizione=\"d\"/>",
         [](const TNodo& n) { EXPECT_TRUE(n.Enable); }},
        {"Enable_Node 0 is disabled", "<Nodo Enable_Node=\"0\" Descrizione=\"d\"/>",
         [](const TNodo& n) { EXPECT_FALSE(n.Enable); }},
        {"a scan's Node_Enable 0 is disabled", "<Nodo Node_Enable=\"0\" Descrizione=\"d\"/>",
         [](const TNodo& n) { EXPECT_FALSE(n.Enable); }},
        {"Enable_Node wins over Node_Enable", "<Nodo Enable_Node=\"1\" Node_Enable=\"0\" Descrizione=\"d\"/>",
         [](const TNodo& n) { EXPECT_TRUE(n.Enable); }},
        {"wireless texts are kept as typed",
         "<Nodo Descrizione=\"d\" MBus_Type=\"0\" wMBus_Add=\" 0x10 \" wMBus_Key_16=\"zz\"/>",
         [](const TNodo& n) {
             EXPECT_EQ(n.MBus_Type, 0);
             // Neither the blanks nor the 0x prefix are touched, since this field is a text and
             // not a number.
             EXPECT_EQ(n.wMBus_Add, " 0x10 ");
             EXPECT_EQ(n.wMBus_Key[15], "zz");
         }},
        {"variable defaults and exact flags",
         "<Nodo Descrizione=\"d\"><Variabile Enable=\"\" Desc=\"v\" Type=\"1\" Fun_Field=\"2\" Dim=\"3\" "
         "BCDtoINT=\"true\"/></Nodo>",
         [](const TNodo& n) {
             // Stops this check before the element is indexed if the variable is not there.
             ASSERT_EQ(n.Var_List.size(), 1u);
             const TVariabile& v = n.Var_List[0];
             // An empty flag on a variable means disabled, the reverse of the node, where an empty
             // Enable_Node means enabled.
             EXPECT_FALSE(v.Enable);
             // The flag is compared with its written form, so "true" does not switch it on.
             EXPECT_FALSE(v.BCDtoINT);
             EXPECT_EQ(v.Type_Of_Data, 1);
             EXPECT_EQ(v.Function_Field, 2);
             EXPECT_EQ(v.Dimension, 3);
             // Position counts from 1, so its default is 1 where the other numbers left out here
             // default to 0.
             EXPECT_EQ(v.Position, 1);
             EXPECT_EQ(v.Unita, 0);
             EXPECT_EQ(v.Storage_Number, 0u);
             EXPECT_EQ(v.Topic, 0);
             EXPECT_TRUE(v.VIF_ASCII.isEmpty());
         }},
        {"largest storage number, decimal and hexadecimal; a position past a byte kept; VIFE cut",
         "<Nodo Descrizione=\"d\"><Variabile Enable=\"1\" Desc=\"v\" Type=\"0\" Fun_Field=\"0\" Dim=\"0\" "
         "StoNumber=\"4294967295\" Position=\"257\" VIFE=\"$1FF\"/>"
         "<Variabile Enable=\"1\" Desc=\"w\" Type=\"0\" Fun_Field=\"0\" Dim=\"0\" StoNumber=\"$FFFFFFFF\" "
         "Position=\"abc\"/></Nodo>",
         [](const TNodo& n) {
             ASSERT_EQ(n.Var_List.size(), 2u);
             EXPECT_TRUE(n.Var_List[0].Enable);
             EXPECT_EQ(n.Var_List[0].Storage_Number, 4294967295u);
             // Position is wider than a byte: 257 stays 257 and is not cut to 1.
             EXPECT_EQ(n.Var_List[0].Position, 257);
             // VIFE is cut to a byte: $1FF is 511, and its low eight bits are 255.
             EXPECT_EQ(n.Var_List[0].VIFE, 255);
             EXPECT_EQ(n.Var_List[1].Storage_Number, 4294967295u);
             // A text that is no number gives the default, while a number past 32 bits stops the
             // reading, as a later test shows.
             EXPECT_EQ(n.Var_List[1].Position, 1);
         }},
        {"element names are not checked", "<Meter Descrizione=\"d\"><Value Desc=\"v\" Type=\"0\" Fun_Field=\"0\" Dim=\"0\"/></Meter>",
         [](const TNodo& n) { EXPECT_EQ(n.Var_List.size(), 1u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // readNode first demands a Whole read of exactly one node, so these rules hold without any
        // Partial status.
        c.check(readNode(c.node));
    }
}

TEST(NetworkFile, RootOfAnyNameWithoutChildrenIsAnEmptyNetwork) {
    // Neither the name of the root nor text and comments inside it matter: only child elements
    // become nodes.
    for (const char* xml : {"<M-Bus_Network/>", "<Other>text<!--c--></Other><!--SW_VERSION = 1.019-->"}) {
        const TNetworkRead r = readText(xml);
        EXPECT_EQ(r.Status, TNetworkReadStatus::Whole) << xml;
        EXPECT_TRUE(r.Nodes.empty()) << xml;
    }
}

// Keeps the largest StoNumber apart from the big sample, so that a loss of width is reported on
// its own.
TEST(NetworkFile, LargestStorageNumberRoundTrips) {
    TNodiList nodes(1);
    nodes[0].Description = QStringLiteral("n");
    TVariabile v = variable("v");
    v.Storage_Number = 0xFFFFFFFFu;
    nodes[0].Var_List = {v};
    const QByteArray bytes = Network_To_Bytes(nodes);
    EXPECT_TRUE(bytes.contains("StoNumber=\"4294967295\""));
    EXPECT_EQ(Network_From_Bytes(bytes).Nodes, nodes);
}

// A variable needs Desc, Type, Fun_Field and Dim. The last two cases show that optional numbers
// can stop the reading as well when they are negative or too large for their field.
TEST(NetworkFile, ReadingStopsAtTheFirstElementWithoutARequiredValue) {
    const char* goodVar = "<Variabile Enable=\"1\" Desc=\"ok\" Type=\"0\" Fun_Field=\"0\" Dim=\"0\"/>";
    const struct {
        const char* name;
        QByteArray bad;
        // The node in which the reading stopped counts as kept: it holds the variables read before
        // the bad one.
        size_t nodes;     // nodes kept
        size_t lastVars;  // variables of the last node kept
        // What the message must quote: the attribute's name, or the value itself where that is
        // what failed, as with "1x".
        const char* mentions;
    } cases[] = {
        {"third variable of the second node without Desc",
         "<Variabile Enable=\"1\" Type=\"0\" Fun_Field=\"0\" Dim=\"0\"/>", 2, 2, "\"Desc\""},
        {"Type not a number", "<Variabile Desc=\"x\" Type=\"1x\" Fun_Field=\"0\" Dim=\"0\"/>", 2, 2, "\"1x\""},
        {"Fun_Field missing", "<Variabile Desc=\"x\" Type=\"1\" Dim=\"0\"/>", 2, 2, "\"Fun_Field\""},
        {"Dim empty", "<Variabile Desc=\"x\" Type=\"1\" Fun_Field=\"0\" Dim=\"\"/>", 2, 2, "\"Dim\""},
        {"negative storage number",
         "<Variabile Desc=\"x\" Type=\"1\" Fun_Field=\"0\" Dim=\"0\" StoNumber=\"-1\"/>", 2, 2, "\"StoNumber\""},
        {"position past 32 bits",
         "<Variabile Desc=\"x\" Type=\"1\" Fun_Field=\"0\" Dim=\"0\" Position=\"4294967297\"/>", 2, 2,
         "\"Position\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Good elements stand on both sides of the bad one. The good variable behind it and the
        // third node must be missing from the result, because nothing is read past the stop.
        const QByteArray xml = QByteArray("<M-Bus_Network><Nodo Descrizione=\"first\">") + goodVar + goodVar +
                               "</Nodo><Nodo Descrizione=\"second\">" + goodVar + goodVar + c.bad + goodVar +
                               "</Nodo><Nodo Descrizione=\"third\"/></M-Bus_Network>";
        const TNetworkRead r = Network_From_Bytes(xml);
        EXPECT_EQ(r.Status, TNetworkReadStatus::Partial);
        // Must hold before Nodes[0] and back() are used below.
        ASSERT_EQ(r.Nodes.size(), c.nodes);
        EXPECT_EQ(r.Nodes[0].Var_List.size(), 2u);
        // The last node kept is the one being read at the stop, not the complete one before it.
        EXPECT_EQ(r.Nodes.back().Description, "second");
        EXPECT_EQ(r.Nodes.back().Var_List.size(), c.lastVars);
        // Messages count nodes and variables from 1, so index 1 and index 2 appear as node 2,
        // variable 3.
        EXPECT_TRUE(r.Message.contains(QStringLiteral("Node 2, variable 3"))) << r.Message.toStdString();
        // For the value past 32 bits, 4294967297, the low 32 bits alone would be 1, a plausible
        // position. The message must name the attribute instead.
        EXPECT_TRUE(r.Message.contains(QString::fromLatin1(c.mentions))) << r.Message.toStdString();
    }

    // A node without its description is not kept; the ones before it are.
    const TNetworkRead r = readText(
        "<M-Bus_Network><Nodo Descrizione=\"first\"/><Nodo Enable_Node=\"1\"><Variabile Desc=\"v\" Type=\"0\" "
        "Fun_Field=\"0\" Dim=\"0\"/></Nodo></M-Bus_Network>");
    EXPECT_EQ(r.Status, TNetworkReadStatus::Partial);
    // The second node has a complete variable, but that does not keep it: without Descrizione the
    // node is dropped whole.
    ASSERT_EQ(r.Nodes.size(), 1u);
    EXPECT_EQ(r.Nodes[0].Description, "first");
    EXPECT_TRUE(r.Message.contains(QStringLiteral("Node 2"))) << r.Message.toStdString();
    EXPECT_TRUE(r.Message.contains(QStringLiteral("\"Descrizione\""))) << r.Message.toStdString();
}

// The four texts are a wrong end tag, an empty input, no markup at all, and two roots. Unlike a
// missing attribute, broken XML leaves no nodes behind.
TEST(NetworkFile, FileThatIsNotXmlGivesAnEmptyListAndTheParsersMessage) {
    for (const char* bytes : {"<M-Bus_Network><Nodo Descrizione=\"a\"></M-Bus_Network>", "", "plain text",
                              "<M-Bus_Network/><Second/>"}) {
        const TNetworkRead r = readText(bytes);
        EXPECT_EQ(r.Status, TNetworkReadStatus::Refused) << bytes;
        // The first text opens a valid node before its error, and even that node must not come
        // out.
        EXPECT_TRUE(r.Nodes.empty()) << bytes;
        EXPECT_TRUE(r.Message.contains(QStringLiteral("not well-formed"))) << r.Message.toStdString();
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("M_Bus.xml"));
    // Cut off inside an open node, as a file that was not written to its end would be.
    testing_support::writeAll(path, "<M-Bus_Network><Nodo Descrizione=\"a\">");
    const TNetworkRead r = Read_Network(path);
    EXPECT_EQ(r.Status, TNetworkReadStatus::Refused);
    EXPECT_TRUE(r.Nodes.empty());
    // Read_Network puts the path at the start of the message; bytes read from memory have none to
    // show.
    EXPECT_TRUE(r.Message.startsWith(path)) << r.Message.toStdString();
}

TEST(NetworkFile, MissingFileReadsNothing) {
    QTemporaryDir dir;
    const TNetworkRead r = Read_Network(dir.filePath(QStringLiteral("M_Bus.xml")));
    // A missing file has its own status and no message, so a caller can tell it from a damaged
    // one.
    EXPECT_EQ(r.Status, TNetworkReadStatus::NoFile);
    EXPECT_TRUE(r.Nodes.empty());
    EXPECT_TRUE(r.Message.isEmpty());
}

TEST(NetworkFile, FailedSaveRaises) {
    QTemporaryDir dir;
    // Unwritable: the target is a folder, which stays as it was.
    const QString folder = dir.filePath(QStringLiteral("M_Bus.xml"));
    // A folder under the file's name makes the target impossible to write as a file.
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_THROW(Write_Network(sampleNetwork(), folder), plat::Error);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The parent folder does not exist, and saving raises an error in that case too.
    EXPECT_THROW(Write_Network(sampleNetwork(), dir.filePath(QStringLiteral("missing/M_Bus.xml"))), plat::Error);
}
