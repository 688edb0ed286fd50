/*
 * Builds a gateway's parameter dialog from tables of rows and lets the user edit what the
 * parameter file holds. buildPanels turns the rows into widgets registered by name, and the
 * layout, language and check steps find them again through those names. FormShow reads the file
 * into the controls; Btn_OKClick runs Controllo_Dati and only then writes the values back. Changes
 * of certain boxes and lists call Move_GroupBoxs, which reruns the RePosition routine of each
 * panel of the model. bound_ runs parallel to pargen::elements(), and held_ keeps file texts
 * longer than an edit shows.
 */
#include "gateway/UParGen.h"

#include "gateway/MQTTTopicFile.h"

#include "controls/FadeButton.h"
#include "platform/CategoryPanels.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/IntConv.h"
#include "platform/UserDialogs.h"
#include "platform/XmlDoc.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QValidator>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>

namespace {

// An index outside the table gives an empty text, so the -1 that marks "no text" in the row tables
// can be passed without a test. The table is read at each call, which is why Set_Lang only has to
// ask again.
QString T(int index) { return (index >= 0 && index < Text_Table.size()) ? Text_Table.at(index) : QString(); }

// ---------------------------------------------------------------------------------------------
// Controls with the dialog's own input rules.

// An edit lays its whole text out at every change and paints all of it, so a text of megabytes (from
// the file or pasted) would hold the window for seconds: an edit holds at most this many characters,
// a few thousand times what it shows. A longer value from the file is shown by its start and kept
// whole beside the edit.
constexpr int kEditChars = 4096;

// The start of a value that an edit shows: no more than it holds, a surrogate pair kept whole.
QString shownPart(const QString& value) {
    // A value of exactly 4096 characters comes back whole, so a result shorter than the value is a
    // sure sign that something was left out; SetValues relies on that.
    if (value.size() <= kEditChars) return value;
    // Index 4095 is the last character that would be kept. When it is the first half of a
    // surrogate pair, its second half lies at index 4096 and would be cut off, so the part ends
    // one earlier, at 4095 characters.
    return value.left(value[kEditChars - 1].isHighSurrogate() ? kEditChars - 1 : kEditChars);
}

// Refuses a typed, pasted or dropped text that would make the edit hold more than it can, and has
// the refusal told once the edit is done with its change (the check runs inside it).
class LengthRefusal : public QValidator {
public:
    // The edit is the validator's parent: it deletes the validator with itself, and it serves as
    // the context of the delayed message below.
    explicit LengthRefusal(QLineEdit* edit) : QValidator(edit) {}
    // Set by buildPanels once the captions can be looked up. Until then a text that is too long is
    // refused without a message.
    void setRefused(std::function<void()> refused) { refused_ = std::move(refused); }
    State validate(QString& input, int&) const override {
        // buildPanels gives the edits a maximum length of kEditChars + 1, so a huge paste gets
        // here as 4097 characters and fails this test, while 4096 still pass.
        if (input.size() <= kEditChars) return Acceptable;
        // The zero timer runs the callback from the event loop, after the edit has put its old
        // text back; a message box opened right here would run inside the edit's own change. The
        // callback is copied into the lambda, and with the edit as context the call is dropped if
        // the edit is deleted first.
        if (refused_) QTimer::singleShot(0, parent(), [refused = refused_] { plat::guarded([&] { refused(); }); });
        // On Invalid a QLineEdit undoes the user's change and keeps the text it had before.
        return Invalid;
    }

private:
    // Empty until setRefused is called, hence the test before the timer is started.
    std::function<void()> refused_;
};

// Limits what the user types (length, digits only) without touching texts set by the program or
// cutting what is pasted: a file may hold a longer text and a paste may bring one, which is kept
// whole and refused at OK, never cut without a word (a 9-digit PIN saved as its first 8 digits).
class TypingLimit : public LengthRefusal {
public:
    // last_ starts as the edit's present text, so the first change already has something to be
    // compared with.
    TypingLimit(QLineEdit* edit, int maxLength, bool digitsOnly)
        : LengthRefusal(edit), max_(maxLength), digits_(digitsOnly), last_(edit->text()) {
        // textChanged comes after the validator has run, so during validate last_ still holds the
        // text before the change. That makes it possible to tell what was inserted.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { last_ = t; });
        edit->installEventFilter(this);
    }
    // The most characters the field takes; 0: no limit.
    int maxLength() const { return max_; }
    // Texts the program sets are taken whole.
    void setTextUnchecked(QLineEdit* edit, const QString& text) {
        // setText calls the validator while it runs. Without the flag the digit filter would
        // silently strip a file's "12-34" to "1234"; with it the text stays as read, and the flag
        // needs to last no longer than this one call.
        unchecked_ = true;
        edit->setText(text);
        unchecked_ = false;
    }
    // The length limit max_ is not tested here, since a longer paste must stay whole: typing is
    // stopped in eventFilter and the rest is refused by Controllo_Dati. The size check comes first
    // so that the digit filter does not have to work through an oversized text.
    State validate(QString& input, int& pos) const override {
        if (unchecked_) return Acceptable;
        if (LengthRefusal::validate(input, pos) == Invalid) return Invalid;
        // A number pasted with blanks or dashes between its groups ("1234 5678") keeps its digits.
        if (digits_) keepInsertedDigits(input, pos);
        // The count is compared with that of the old text and not with zero. A field that got
        // "12-34" from the file can then still be edited or shortened, but it cannot gain further
        // characters that are no digits.
        if (digits_ && nonDigits(input) > nonDigits(last_)) return Invalid;
        return Acceptable;
    }

protected:
    // Typing stops at the limit: a character typed into a full field is not taken.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A limit of 0 leaves the field open. This filter looks at key presses alone, so a paste
        // from the context menu or a drop does not pass through it.
        if (max_ > 0 && event->type() == QEvent::KeyPress) {
            auto* edit = static_cast<QLineEdit*>(watched);
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            // Keys such as Backspace, Delete and the arrows carry no printable text and go through
            // even when the field is full, or the user could not shorten it.
            const bool character = !typed.isEmpty() && typed.front().isPrint();
            // A selection is replaced by what is typed, so it does not count. With a limit of 8
            // and a full field, one more character makes 8 - 0 + 1 = 9 and is swallowed; with 3
            // characters selected it makes 8 - 3 + 1 = 6 and is taken.
            if (character && edit->text().size() - edit->selectedText().size() + typed.size() > max_) return true;
        }
        return QValidator::eventFilter(watched, event);
    }

private:
    // What was inserted lies between the part the text shares with the old one at its start and
    // the part it shares at its end; the other characters of it are dropped.
    void keepInsertedDigits(QString& input, int& pos) const {
        // Example: the field held "12" and "34 56" is pasted after the 1, giving "134 562". The
        // shared start is "1", the shared end is "2", and what lies between, "34 56", loses its
        // blank, so the field gets "134562".
        qsizetype head = 0;
        while (head < input.size() && head < last_.size() && input[head] == last_[head]) ++head;
        // The start and the end must not overlap in either text, so the end may use only what the
        // start has left. When "11" becomes "111", the start takes both old characters and nothing
        // is left for the end; the inserted part is the last 1.
        qsizetype tail = 0;
        while (tail < input.size() - head && tail < last_.size() - head &&
               input[input.size() - 1 - tail] == last_[last_.size() - 1 - tail])
            ++tail;
        // Runs from back to front, so removing a character does not shift the ones still to be
        // looked at.
        for (qsizetype i = input.size() - tail; i-- > head;) {
            // Compared with '0' to '9' directly: digits of other scripts, which QChar::isDigit
            // would accept, are dropped too.
            if (input[i] >= u'0' && input[i] <= u'9') continue;
            input.remove(i, 1);
            // Keeps the cursor behind the same character. In the example above it stood at 6,
            // behind the pasted 6, and moves to 5 when the blank at index 3 goes.
            if (i < pos) --pos;
        }
    }
    // Counts by the same rule as keepInsertedDigits: whatever is not '0' to '9'.
    static int nonDigits(const QString& s) {
        int n = 0;
        for (QChar c : s)
            if (c < u'0' || c > u'9') ++n;
        return n;
    }
    int max_;
    bool digits_;
    // True while setTextUnchecked runs; validate then lets the text through untouched.
    bool unchecked_ = false;
    // The edit's text after its last completed change, whether the user or the program made it.
    QString last_;
};

// A drop-down the user picks from. The wheel never turns it: the window takes every wheel over the
// panels to scroll them, so a focused drop-down under the pointer cannot change by accident.
class TDropDown : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // An ignored event is handed on to the parent widget. QComboBox's own handler would step the
    // selection instead, which would mark the dialog as changed and could rearrange the panels.
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
};

// ---------------------------------------------------------------------------------------------
// Panel content, as data. Row k of a panel has its label at Top 12 + 28 k and its inputs 3 pixels
// higher; a gateway or diagnostic row puts its inputs 2 pixels above its check box.

enum class Row {
    Edit,     // label, edit 238 wide
    // Built as the same QLineEdit as an Edit row, with the same validator and hint; the one
    // difference is its height, 23 against 21.
    Rich,     // label, rich edit 238 wide
    Cert,     // label, rich edit 211 wide, "..." button
    Address,  // label, four octet edits with "." labels between them
    Gateway,  // check box 175 wide, four octet edits
    Check,    // check box filling the row
    CheckEdit,  // check box 175 wide, edit
    Combo,    // label, drop-down
    Heading,  // label across the row
    // The boxes are named like octets, input prefix plus 1 to 3, so octetName serves for them as
    // well.
    Versions,  // label, three check boxes "1", "2", "3" side by side
};

// The entries of a drop-down, from one of two sources: buildPanels adds the fixed ones once,
// Set_Lang refills the translated ones at each change of language. A row that sets neither, such
// as CB_MBus_Baudrate, gets an empty list here.
struct Items {
    std::span<const char* const> fixed;  // never translated
    int firstText = -1;                  // or text-table entries firstText .. firstText + count - 1
    int count = 0;
};

// Stands for "not given" in RowDef::inputOffset; resolvedOffset replaces it by the usual offset of
// the row's kind. 0 could not serve, as it is a possible offset.
constexpr int kKindOffset = 1000;

// One row of a panel. Most entries of the tables fill it by position, so a new field belongs at
// the end: one put in between would shift the values of the rows that give more than the first
// few.
struct RowDef {
    Row kind;
    const char* label;   // label or check box
    int text;            // its caption's text-table entry; -1: `fixedCaption`
    const char* input;   // input control, or the octet edits' common prefix (digits 1..4 follow)
    // Text-table entries, -1 for none. An Address row uses all four, one an octet. A Gateway row
    // uses the first alone, for its check box, and Set_Lang takes the four entries after it for
    // the octets.
    std::array<int, 4> hints{-1, -1, -1, -1};
    // The typing limit of an Edit or Rich row, 0 for none. A limit or digitsOnly makes buildPanels
    // give the edit a TypingLimit.
    int maxLength = 0;
    bool digitsOnly = false;
    Items items{};
    const char* fixedCaption = nullptr;
    // Negative values lift the inputs above the label. placeRow uses the same offset when it moves
    // the row, so a row looks alike wherever it stands.
    int inputOffset = kKindOffset;  // Top of the inputs relative to the label (or leading check box)
    const char* button = nullptr;
    int leadWidth = 0;   // 0: the usual width of the row's kind
    int inputLeft = 0;   // 0: the input column
    int inputWidth = 0;  // 0: the usual width
    int dotOffset = 0;   // Top of the "." labels relative to the label
};

// Inputs 3 pixels above a label; 2 above a check box that leads its row.
int resolvedOffset(const RowDef& r) {
    // An offset given in the table wins over the kind's own: CB_WiFi_En_Gat is a Gateway row but
    // states -3, so it does not get the -2 below.
    if (r.inputOffset != kKindOffset) return r.inputOffset;
    return (r.kind == Row::Gateway || r.kind == Row::CheckEdit) ? -2 : -3;
}

// A panel's rows from top to bottom. The position in the list sets the height at which a row is
// built, so a row inserted in the middle moves those after it down by 28. The name must also stand
// in allPanels(), where buildPanels takes the panel from.
struct PanelDef {
    const char* name;
    std::vector<RowDef> rows;
};

// The order carries meaning: RePosition_Objects_Model locks the Wi-Fi and the mobile panel by
// position 0, 1 or 2, and whereToCorrect in Controllo_Dati names entry 1 or 2 as the one that
// opens a panel.
constexpr const char* kSelectDeviceItems[] = {"Only Ethernet Cable ", "Ethernet Cable + Wi-Fi",
                                              "Ethernet Cable + Mobile Connection"};
// The position in the list equals the QoS itself, so a stored index can be used as the value.
constexpr const char* kQoSItems[] = {"0", "1", "2"};
constexpr const char* kMaxClientItems[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
constexpr const char* kAuthItems[] = {"None", "PAP", "CHAP", "PAP or CHAP"};
constexpr const char* kSimItems[] = {"SIM 1", "SIM 2"};
// Position 0 shows the IP rows in both BACnet panels; another position shows the MS/TP rows.
constexpr const char* kBACnetTypes[] = {"BACnet/IP", "BACnet MS/TP"};
// RePosition_Object_SNMP_Agent goes by the position: 0 hides the authority and the privacy rows, 1
// shows the authority rows, 2 shows both.
constexpr const char* kSecurityLevels[] = {"NoAuthority NoPrivacy", "Authority NoPrivacy", "Authority Privacy"};

using H = std::array<int, 4>;
constexpr H kNoHints{-1, -1, -1, -1};
// One hint, for rows with a single input or for the check box of a Gateway row.
constexpr H h1(int a) { return {a, -1, -1, -1}; }
// Four entries in a row, one an octet: h4(4259) stands for 4259, 4260, 4261 and 4262. Where the
// entries do not follow each other, the row lists them itself, as E_ModbusTCPSlave_SM does with
// 697, 698, 699 and 1800.
constexpr H h4(int a) { return {a, a + 1, a + 2, a + 3}; }

// The content of every panel: this gateway's nine in display order, then those of the other models.
const std::vector<PanelDef>& panelDefs() {
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. buildPanels and Set_Lang both walk this one table, which keeps the widgets and their
    // texts in step.
    static const std::vector<PanelDef> defs = {
        {"CP_Select_Device",
         {{Row::Combo, "L_Select_Device_Device", 4248, "CB_Select_Device_Device", h1(4249), 0, false, {kSelectDeviceItems}}}},
        {"CP_Ethernet_Connection",
         {
             {Row::Edit, "L_EthConn_Device_Name", 4251, "E_EthConn_Device_Name", h1(4252), 31},
             {Row::Check, "CB_EthConn_En_DHCP_Cable", 4253, nullptr, h1(4254)},
             {Row::Check, "CB_EthConn_En_DHCP_WiFi", 4255, nullptr, h1(4256)},
             {Row::Check, "CB_EthConn_Enable_DNS", 4257, nullptr, h1(4258)},
             {Row::Address, "L_EthConn_Primary_DNS", 4263, "E_EthConn_Pri_DNS_IP", h4(4259)},
             {Row::Address, "L_EthConn_Secondary_DNS", 4264, "E_EthConn_Sec_DNS_IP", h4(4265)},
         }},
        {"CP_PROFINET",
         {
             {Row::Address, "L_PROFINET_IP", 1915, "E_PROFINET_IP", h4(1916)},
             {Row::Address, "L_PROFINET_SM", 1920, "E_PROFINET_SM", h4(1921)},
             {Row::Gateway, "CB_PROFINET_GAT", 1925, "E_PROFINET_GAT", h1(1926)},
             {Row::Edit, "L_PROFINET_TunnelPort", 1931, "E_PROFINET_TunnelPort", h1(1932)},
             {Row::Edit, "L_PROFINET_NameStation", 1933, "E_PROFINET_NameStation", h1(1934), 31},
             {Row::Edit, "L_PROFINET_NByte_In", 1935, "E_PROFINET_NByte_In", h1(1936)},
             {Row::Edit, "L_PROFINET_NByte_Out", 1937, "E_PROFINET_NByte_Out", h1(1938)},
             {Row::CheckEdit, "CB_PROFINET_Diagnostic", 1939, "E_PROFINET_Diagnostic", {1940, 1941, -1, -1}},
         }},
        {"CP_MQTT",
         {
             {Row::Edit, "L_MQTT_Server", 429, "E_MQTT_Server", h1(430)},
             {Row::Edit, "L_MQTT_Server_Port", 431, "E_MQTT_Server_Port", h1(432)},
             {Row::Edit, "L_MQTT_Client_ID", 433, "E_MQTT_Client_ID", h1(434)},
             {Row::Edit, "L_MQTT_Keep_Alive", 435, "E_MQTT_Keep_Alive", h1(436)},
             {Row::Check, "CB_MQTT_Clean_Session", 437, nullptr, h1(438)},
             {Row::Check, "CB_MQTT_WillFlag", 439, nullptr, h1(440)},
             {Row::Edit, "L_MQTT_Will_TopicName", 441, "E_MQTT_Will_TopicName", h1(442)},
             {Row::Edit, "L_MQTT_Will_Message", 443, "E_MQTT_Will_Message", h1(444)},
             {Row::Check, "CB_MQTT_Will_Retained", 445, nullptr, h1(446)},
             {Row::Combo, "L_MQTT_Will_QoS", 447, "CB_MQTT_Will_QoS", h1(448), 0, false, {kQoSItems}},
             {Row::Check, "CB_MQTT_PublishTopicConnection", 4226, nullptr, h1(4227)},
             {Row::Edit, "L_MQTT_Connection_TopicName", 4228, "E_MQTT_Connection_TopicName", h1(4229)},
             {Row::Edit, "L_MQTT_Connection_Message", 4230, "E_MQTT_Connection_Message", h1(4231)},
             {Row::Check, "CB_MQTT_Connection_Retained", 4232, nullptr, h1(4233)},
             {Row::Edit, "L_MQTT_Username", 449, "E_MQTT_Username", h1(450)},
             {Row::Rich, "L_MQTT_Password", 451, "E_MQTT_Password", h1(452)},
             {Row::Edit, "L_MQTT_ASync_Send_Time", 453, "E_MQTT_ASync_Send_Time", h1(454)},
             {Row::Edit, "L_MQTT_TopicDALIAns", 4234, "E_MQTT_TopicDALIAns", h1(4235)},
             {Row::Check, "CB_MQTT_Enable_ReProgram", 4236, nullptr, h1(4237)},
             {Row::Edit, "L_MQTT_Reprogram_Topic", 4238, "E_MQTT_Reprogram_Topic", h1(4239)},
             {Row::Edit, "L_MQTT_Reproram_Value", 4240, "E_MQTT_Reproram_Value", h1(4241)},
         }},
        {"CP_Ethernet",
         {
             {Row::Address, "L_Ethernet_IP", 456, "E_Ethernet_IP", h4(457)},
             {Row::Address, "L_Ethernet_SM", 461, "E_Ethernet_SM", h4(462)},
             {Row::Gateway, "CB_Ethernet_En_GAT", 466, "E_Ethernet_GAT", h1(467)},
             {Row::Gateway, "CB_Ethernet_En_DNS", -1, "E_Ethernet_DNS", kNoHints, 0, false, {}, "DNS"},
             {Row::Edit, "L_Ethernet_TCP_Port", -1, "E_Ethernet_TCP_Port", kNoHints, 0, false, {}, "TCP Port"},
             {Row::Edit, "L_Ethernet_UDP_Port", -1, "E_Ethernet_UDP_Port", kNoHints, 0, false, {}, "UDP Port"},
             {Row::Check, "CB_Ethernet_Reset_24h", 4243, nullptr, h1(4244)},
         }},
        {"CP_TLS",
         {
             {Row::Check, "CB_TLS_Enable", 555, nullptr, h1(556)},
             {Row::Check, "CB_TLS_En_Server_Auth", 557, nullptr, h1(558)},
             {Row::Cert, "L_TLS_Server_Cert", 559, "E_TLS_Server_Cert", h1(560), 0, false, {}, nullptr, -5,
              "Btn_TLS_Server_Cert"},
             {Row::Check, "CB_TLS_En_Client_Auth", 561, nullptr, h1(562)},
             {Row::Cert, "L_TLS_CA_Cert", 5246, "E_TLS_CA_Cert", h1(5247), 0, false, {}, nullptr, -3, "Btn_TLS_CA_Cert"},
             {Row::Cert, "L_TLS_Client_Cert", 563, "E_TLS_Client_Cert", h1(564), 0, false, {}, nullptr, -3,
              "Btn_TLS_Client_Cert"},
             {Row::Cert, "L_TLS_Client_Cert_Key", 565, "E_TLS_Client_Cert_Key", h1(566), 0, false, {}, nullptr, -3,
              "Btn_TLS_Client_Cert_Key"},
             {Row::Edit, "L_TLS_Client_Cert_Key_Pass", 567, "E_TLS_Client_Cert_Key_Pass", h1(568)},
         }},
        {"CP_NTP",
         {
             {Row::Edit, "L_NTP_Server_URL", 570, "E_NTP_Server_URL", h1(571)},
             {Row::Edit, "L_NTP_Poll_Time", 572, "E_NTP_Poll_Time", h1(573)},
         }},
        {"CP_WiFi2",
         {
             {Row::Combo, "L_WiFi2_Type", 5101, "CB_WiFi2_Type", h1(5102), 0, false, {{}, 5103, 2}},
             {Row::Heading, "L_WiFi2_IP1", 5105, nullptr},
             {Row::Address, "L_WiFi2_IP1_IP", 5106, "E_WiFi2_IP1_IP", h4(5107)},
             {Row::Address, "L_WiFi2_IP1_SM", 5111, "E_WiFi2_IP1_SM", h4(5112)},
             {Row::Gateway, "CB_WiFi2_IP1_En_GAT", 5116, "E_WiFi2_IP1_GAT", h1(5117)},
             {Row::Heading, "L_WiFi2_IP2", 5122, nullptr},
             {Row::Address, "L_WiFi2_IP2_IP", 5123, "E_WiFi2_IP2_IP", h4(5124)},
             {Row::Address, "L_WiFi2_IP2_SM", 5128, "E_WiFi2_IP2_SM", h4(5129)},
             {Row::Gateway, "CB_WiFi2_IP2_En_GAT", 5133, "E_WiFi2_IP2_GAT", h1(5134)},
             {Row::Edit, "L_WiFi2_SSID", 5139, "E_WiFi2_SSID", h1(5140)},
             {Row::Edit, "L_WiFi2_Password", 5141, "E_WiFi2_Password", h1(5142)},
             {Row::Combo, "L_WiFi2_Secure_Type", 5143, "CB_WiFi2_Secure_Type", h1(5144), 0, false, {{}, 5145, 4}},
             {Row::Check, "CB_WiFi2_En_DHCP", 5149, nullptr, h1(5150)},
             {Row::Address, "L_WiFi2_DHCP_First_IP", 5151, "E_WiFi2_DHCP_First_IP", h4(5152)},
             {Row::Address, "L_WiFi2_DHCP_SM", 5156, "E_WiFi2_DHCP_SM", h4(5157)},
             {Row::Edit, "L_WiFi2_Lease_Time", 5161, "E_WiFi2_Lease_Time", h1(5162)},
             {Row::Combo, "L_WiFi2_Max_Client", 5163, "CB_WiFi2_Max_Client", h1(5164), 0, false, {kMaxClientItems}},
             {Row::Combo, "L_WiFi2_Channel", 5165, "CB_WiFi2_Channel", h1(5166), 0, false, {{}, 5167, 12}},
         }},
        {"CP_GSM_GPRS",
         {
             {Row::Edit, "L_GSM_GPRS_PIN", 4151, "E_GSM_GPRS_PIN", h1(4152), 8, true},
             {Row::Edit, "L_GSM_GPRS_APN", 4153, "E_GSM_GPRS_APN", h1(4154)},
             {Row::Combo, "L_GSM_GPRS_AuthType", 4220, "CB_GSM_GPRS_AuthType", h1(4221), 0, false, {kAuthItems}},
             {Row::Edit, "L_GSM_GPRS_UserName", 4222, "E_GSM_GPRS_UserName", h1(4223), 32},
             {Row::Edit, "L_GSM_GPRS_Password", 4224, "E_GSM_GPRS_Password", h1(4225), 32},
             {Row::Check, "CB_GSM_GPRS_En_Second_SIM", 5232, nullptr, h1(5233)},
             {Row::Edit, "L_GSM_GPRS_PIN2", 5234, "E_GSM_GPRS_PIN2", h1(5235), 8, true},
             {Row::Edit, "L_GSM_GPRS_APN2", 5236, "E_GSM_GPRS_APN2", h1(5237)},
             {Row::Combo, "L_GSM_GPRS_AuthType2", 5238, "CB_GSM_GPRS_AuthType2", h1(5239), 0, false, {kAuthItems}},
             {Row::Edit, "L_GSM_GPRS_UserName2", 5240, "E_GSM_GPRS_UserName2", h1(5241), 32},
             {Row::Edit, "L_GSM_GPRS_Password2", 5242, "E_GSM_GPRS_Password2", h1(5243), 32},
             {Row::Combo, "L_GSM_GPRS_Main_SIM", 5244, "CB_GSM_GPRS_Main_SIM", h1(5245), 0, false, {kSimItems}},
         }},

        // Panels that only the other models of the family show.
        {"CP_Working_Mode",
         {{Row::Combo, "L_WorkMode_WorkMode", 620, "CB_WorkMode_WorkMode", h1(623), 0, false, {{}, 621, 2}}}},
        {"CP_MBus",
         {
             {Row::Combo, "L_MBus_OnWire_Present", 407, "CB_MBus_OnWire_Present", h1(410), 0, false, {{}, 408, 2}},
             {Row::Combo, "L_MBus_Baudrate", 411, "CB_MBus_Baudrate", h1(412)},
             {Row::Combo, "L_MBus_Parity", 413, "CB_MBus_Parity", h1(414)},
             {Row::Edit, "L_MBus_CyclicDelay", 415, "E_MBus_CyclicDelay", h1(416)},
             {.kind = Row::Edit, .label = "L_MBus_NodeState", .text = 417, .input = "E_MBus_NodeState", .hints = h1(418),
              .inputLeft = 328, .inputWidth = 101},
             {Row::Check, "CB_MBus_Request_on_MQTT", 4245, nullptr, h1(4246)},
         }},
        {"CP_wMBus",
         {
             {Row::Combo, "L_wMBus_Wireless_Present", 420, "CB_wMBus_Wireless_Present", h1(423), 0, false, {{}, 421, 2}},
             {Row::Combo, "L_wMBus_Mode", 424, "CB_wMBus_Mode", h1(425)},
             {Row::Combo, "L_wMBus_Radio_Channel", 426, "CB_wMBus_Radio_Channel", h1(427)},
         }},
        {"CP_WiFi",
         {
             {Row::Combo, "L_WiFi_Type", 479, "CB_WiFi_Type", h1(480), 0, false, {{}, 481, 3}},
             {Row::Check, "CB_WiFi_IP_Auto", 484, nullptr, h1(485)},
             {Row::Address, "L_WiFi_IP", 486, "E_WiFi_IP", h4(487)},
             {Row::Address, "L_WiFi_SM", 491, "E_WiFi_SM", h4(492)},
             // Here the octets sit 3 above the check box and the "." labels 1 below its Top.
             {.kind = Row::Gateway, .label = "CB_WiFi_En_Gat", .text = 496, .input = "E_WiFi_GAT", .hints = h1(497),
              .inputOffset = -3, .dotOffset = 1},
             {.kind = Row::Gateway, .label = "CB_WiFi_En_DNS", .text = 502, .input = "E_WiFi_DNS", .hints = h1(503),
              .inputOffset = -3, .dotOffset = 1},
             {Row::Edit, "L_WiFi_Port", 508, "E_WiFi_Port", h1(509)},
             {Row::Check, "CB_WiFi_En_WPS", 510, nullptr, h1(511)},
             {Row::Edit, "L_WiFi_SSID", 512, "E_WiFi_SSID", h1(513)},
             {Row::Edit, "L_WiFi_Password", 514, "E_WiFi_Password", h1(515)},
             {Row::Combo, "L_WiFi_Secure_Type", 516, "CB_WiFi_Secure_Type", h1(517), 0, false, {{}, 518, 4}},
             {Row::Check, "CB_WiFi_En_DHCP", 522, nullptr, h1(523)},
             {Row::Address, "L_WiFi_DHCP_First_IP", 524, "E_WiFi_DHCP_First_IP", h4(525)},
             {Row::Address, "L_WiFi_DHCP_SM", 529, "E_WiFi_DHCP_SM", h4(530)},
             {Row::Edit, "L_WiFi_Lease_Time", 534, "E_WiFi_Lease_Time", h1(535)},
             {Row::Edit, "L_WiFi_Name", 536, "E_WiFi_Name", h1(537)},
             {Row::Combo, "L_WiFi_Max_Client", 538, "CB_WiFi_Max_Client", h1(539)},
             {Row::Combo, "L_WiFi_Channel", 540, "CB_WiFi_Channel", h1(541), 0, false, {{}, 542, 12}},
         }},
        {"CP_Serial",
         {
             {Row::Combo, "L_Serial_Serial", 4137, "CB_Serial_Serial", h1(4138)},
             {Row::Combo, "L_Serial_Baudrate", 4139, "CB_Serial_Baudrate", h1(4140)},
             {Row::Combo, "L_Serial_Parity", 4141, "CB_Serial_Parity", h1(4142)},
             {Row::Combo, "L_Serial_StopBits", 4143, "CB_Serial_StopBits", h1(4144)},
             {Row::Combo, "L_Serial_DataBits", -1, "CB_Serial_DataBits", kNoHints, 0, false, {}, "Data Bits"},
         }},
        {"CP_Modbus_Master",
         {
             {Row::Combo, "L_ModbusMaster_Serial", 625, "CB_ModbusMaster_Serial", h1(626)},
             {Row::Combo, "L_ModbusMaster_Baudrate", 627, "CB_ModbusMaster_Baudrate", h1(628)},
             {Row::Combo, "L_ModbusMaster_Parity", 629, "CB_ModbusMaster_Parity", h1(630)},
             {Row::Combo, "L_ModbusMaster_StopBits", 631, "CB_ModbusMaster_StopBits", h1(632)},
             {Row::Edit, "L_ModbusMaster_TimeOut", 633, "E_ModbusMaster_TimeOut", h1(634)},
             {Row::Edit, "L_ModbusMaster_CyclicDelay", 635, "E_ModbusMaster_CyclicDelay", h1(636)},
         }},
        {"CP_Modbus_Slave",
         {
             {Row::Combo, "L_ModbusSlave_Serial", 680, "CB_ModbusSlave_Serial", h1(681)},
             {Row::Combo, "L_ModbusSlave_Baudrate", 682, "CB_ModbusSlave_Baudrate", h1(683)},
             {Row::Combo, "L_ModbusSlave_Parity", 684, "CB_ModbusSlave_Parity", h1(685)},
             {Row::Combo, "L_ModbusSlave_StopBits", 686, "CB_ModbusSlave_StopBits", h1(687)},
             {Row::Edit, "L_ModbusSlave_ID_Device", 688, "E_ModbusSlave_ID_Device", h1(689)},
             {Row::Check, "CB_ModbusSlave_ReadInput", 1970, nullptr, h1(1971)},
         }},
        {"CP_Modbus_TCP_Master",
         {
             {Row::Address, "L_ModbusTCPMaster_IP", 645, "E_ModbusTCPMaster_IP", h4(646)},
             {Row::Address, "L_ModbusTCPMaster_SM", 650, "E_ModbusTCPMaster_SM", h4(651)},
             {Row::Gateway, "CB_ModbusTCPMaster_En_GAT", 655, "E_ModbusTCPMaster_GAT", h1(656)},
             {Row::Edit, "L_ModbusTCPMaster_TimeOut", 661, "E_ModbusTCPMaster_TimeOut", h1(662)},
             {Row::Edit, "L_ModbusTCPMaster_CyclicDelay", 663, "E_ModbusTCPMaster_CyclicDelay", h1(664)},
         }},
        {"CP_Modbus_TCP_Slave",
         {
             {Row::Address, "L_ModbusTCPSlave_IP", 691, "E_ModbusTCPSlave_IP", h4(692)},
             {Row::Address, "L_ModbusTCPSlave_SM", 696, "E_ModbusTCPSlave_SM", {697, 698, 699, 1800}},
             {Row::Gateway, "CB_ModbusTCPSlave_En_GAT", 1801, "E_ModbusTCPSlave_GAT", h1(1802)},
             {Row::Edit, "L_ModbusTCPSlave_Port", 1807, "E_ModbusTCPSlave_Port", h1(1808)},
         }},
        {"CP_BACnet_Master",
         {
             {Row::Combo, "L_BACnet_Master_Type", 4157, "CB_BACnet_Master_Type", h1(4158), 0, false, {kBACnetTypes}},
             {Row::Address, "L_BACnet_IP_Master_IP", 4159, "E_BACnet_IP_Master_IP", h4(4160)},
             {Row::Address, "L_BACnet_IP_Master_SM", 4164, "E_BACnet_IP_Master_SM", h4(4165)},
             {Row::Gateway, "CB_BACnet_IP_Master_GAT", 4169, "E_BACnet_IP_Master_GAT", h1(4170)},
             {Row::Edit, "L_BACnet_IP_Master_Port", 4175, "E_BACnet_IP_Master_Port", h1(4176)},
             {Row::Edit, "L_BACnet_IP_Master_Device_Name", 4177, "E_BACnet_IP_Master_Device_Name", h1(4178)},
             {Row::Edit, "L_BACnet_IP_Master_Device_Identifier", 4179, "E_BACnet_IP_Master_Device_Identifier", h1(4180)},
             {Row::Edit, "L_BACnet_IP_Master_TimeOut_Polling", 4181, "E_BACnet_IP_Master_TimeOut_Polling", h1(4182)},
             {Row::Combo, "L_BACnet_MSTP_Master_Baudrate", 4183, "CB_BACnet_MSTP_Master_Baudrate", h1(4184)},
             {Row::Combo, "L_BACnet_MSTP_Master_Parity", 4185, "CB_BACnet_MSTP_Master_Parity", h1(4186)},
             {Row::Edit, "L_BACnet_MSTP_Master_Device_Name", 4187, "E_BACnet_MSTP_Master_Device_Name", h1(4188)},
             {Row::Edit, "L_BACnet_MSTP_Master_MAC", 4189, "E_BACnet_MSTP_Master_MAC", h1(4190)},
             {Row::Edit, "L_BACnet_MSTP_Master_Max_Master", 4191, "E_BACnet_MSTP_Master_Max_Master", h1(4192)},
             {Row::Edit, "L_BACnet_MSTP_Master_Max_Info_Frame", 4193, "E_BACnet_MSTP_Master_Max_Info_Frame", h1(4194)},
             {Row::Edit, "L_BACnet_MSTP_Master_Device_Instance", 4195, "E_BACnet_MSTP_Master_Device_Instance", h1(4196)},
         }},
        {"CP_BACnet_Slave",
         {
             {Row::Combo, "L_BACnet_Slave_Type", 2074, "CB_BACnet_Slave_Type", h1(2075), 0, false, {kBACnetTypes}},
             {Row::Address, "L_BACnet_IP_Slave_IP", 2076, "E_BACnet_IP_Slave_IP", h4(2077)},
             {Row::Address, "L_BACnet_IP_Slave_SM", 2081, "E_BACnet_IP_Slave_SM", h4(2082)},
             {Row::Gateway, "CB_BACnet_IP_Slave_GAT", 2086, "E_BACnet_IP_Slave_GAT", h1(2087)},
             {Row::Edit, "L_BACnet_IP_Slave_Port", 2092, "E_BACnet_IP_Slave_Port", h1(2093)},
             {Row::Edit, "L_BACnet_IP_Slave_Device_Name", 2094, "E_BACnet_IP_Slave_Device_Name", h1(2095)},
             {Row::Edit, "L_BACnet_IP_Slave_Device_Identifier", 2096, "E_BACnet_IP_Slave_Device_Identifier", h1(2097)},
             {Row::Combo, "L_BACnet_MSTP_Slave_Baudrate", 2098, "CB_BACnet_MSTP_Slave_Baudrate", h1(2099)},
             {Row::Combo, "L_BACnet_MSTP_Slave_Parity", 4100, "CB_BACnet_MSTP_Slave_Parity", h1(4101)},
             {Row::Edit, "L_BACnet_MSTP_Slave_Device_Name", 4102, "E_BACnet_MSTP_Slave_Device_Name", h1(4103)},
             {Row::Edit, "L_BACnet_MSTP_Slave_MAC", 4104, "E_BACnet_MSTP_Slave_MAC", h1(4105)},
             {Row::Edit, "L_BACnet_MSTP_Slave_Max_Master", 4106, "E_BACnet_MSTP_Slave_Max_Master", h1(4107)},
             {Row::Edit, "L_BACnet_MSTP_Slave_Max_Info_Frame", 4108, "E_BACnet_MSTP_Slave_Max_Info_Frame", h1(4109)},
             {Row::Edit, "L_BACnet_MSTP_Slave_Device_Instance", 4110, "E_BACnet_MSTP_Slave_Device_Instance", h1(4111)},
             {Row::Edit, "L_BACnet_MSTP_Slave_Network", 4112, "E_BACnet_MSTP_Slave_Network", h1(4113)},
             {Row::Check, "CB_BACnet_Slave_Desc_32_Chars", 4114, nullptr, h1(4115)},
         }},
        {"CP_CAN", {{Row::Combo, "L_CAN_Baudrate", 1825, "CB_CAN_Baudrate", h1(1826)}}},
        {"CP_CANopen",
         {
             {Row::Edit, "L_CANopen_ID_Device", 1828, "E_CANopen_ID_Device", h1(1829)},
             {Row::Combo, "L_CANopen_Baudrate", 1830, "CB_CANopen_Baudrate", h1(1831)},
             {Row::Check, "CB_CANopen_Operational", 1832, nullptr, h1(1833)},
             {.kind = Row::CheckEdit, .label = "CB_CANopen_NetworkStart", .text = 1834, .input = "E_CANopen_NetworkStart_Delay",
              .hints = {1835, 1836, -1, -1}, .leadWidth = 295, .inputLeft = 313, .inputWidth = 116},
             {.kind = Row::Edit, .label = "L_CANopen_SDO_Timeout", .text = 1837, .input = "E_CANopen_SDO_Timeout",
              .hints = h1(1838), .inputLeft = 252, .inputWidth = 177},
         }},
        {"CP_DALI",
         {
             {Row::Edit, "L_DALI_Console_Port", 4147, "E_DALI_Console_Port", h1(4148)},
             {Row::Check, "CB_DALI_Disable_Scan", 4216, nullptr, h1(4217)},
             {Row::Check, "CB_DALI_En_DALI2", 4218, nullptr, h1(4219)},
         }},
        {"CP_DeviceNet_Master",
         {
             {Row::Edit, "L_DeviceNet_Master_ID_Device", 1854, "E_DeviceNet_Master_ID_Device", h1(1855)},
             {Row::Combo, "L_DeviceNet_Master_Baudrate", 1856, "CB_DeviceNet_Master_Baudrate", h1(1857)},
         }},
        {"CP_DeviceNet_Slave",
         {
             {Row::Edit, "L_DeviceNet_Slave_ID_Device", 1860, "E_DeviceNet_Slave_ID_Device", h1(1861)},
             {Row::Combo, "L_DeviceNet_Slave_Baudrate", 1862, "CB_DeviceNet_Slave_Baudrate", h1(1863)},
             {Row::Edit, "L_DeviceNet_Slave_NumByteIn", 1864, "E_DeviceNet_Slave_NumByteIn", h1(1865)},
             {Row::Edit, "L_DeviceNet_Slave_NumByteOut", 1866, "E_DeviceNet_Slave_NumByteOut", h1(1867)},
         }},
        {"CP_DMX",
         {
             {Row::Combo, "L_DMX_Type", 1981, "CB_DMX_Type", h1(1982)},
             {Row::Edit, "L_DMX_ChannelNum", 1983, "E_DMX_ChannelNum", h1(1984)},
         }},
        {"CP_EtherNetIP",
         {
             {Row::Address, "L_EtherNetIP_IP", 1872, "E_EtherNetIP_IP", h4(1873)},
             {Row::Address, "L_EtherNetIP_SM", 1877, "E_EtherNetIP_SM", h4(1878)},
             {Row::Gateway, "CB_EtherNetIP_GAT", 1882, "E_EtherNetIP_GAT", h1(1883)},
             {Row::Edit, "L_EtherNetIP_TunnelPort", 1888, "E_EtherNetIP_TunnelPort", h1(1889)},
             {Row::Edit, "L_EtherNetIP_NByte_In", 1890, "E_EtherNetIP_NByte_In", h1(1891)},
             {Row::Edit, "L_EtherNetIP_NByte_Out", 1892, "E_EtherNetIP_NByte_Out", h1(1893)},
         }},
        {"CP_J1939",
         {
             {Row::Combo, "L_J1939_Baudrate", 1843, "CB_J1939_Baudrate", h1(1844)},
             {Row::Edit, "L_J1939_TimeOut", 1845, "E_J1939_TimeOut", h1(1846)},
             {Row::Check, "CB_J1939_Peer_To_Peer", 1847, nullptr, h1(1848)},
             {Row::Edit, "L_J1939_ID_Device", 1849, "E_J1939_ID_Device", h1(1850)},
         }},
        {"CP_KNX",
         {
             {Row::Combo, "L_KNX_Type", 1987, "CB_KNX_Type", h1(1988)},
             {Row::Edit, "L_KNX_IDDevice", 1989, "E_KNX_IDDevice", h1(1990)},
         }},
        {"CP_NMEA2000",
         {
             {Row::Combo, "L_NMEA2000_Baudrate", 1973, "CB_NMEA2000_Baudrate", h1(1974)},
             {Row::Edit, "L_NMEA2000_TimeOut", 1975, "E_NMEA2000_TimeOut", h1(1976)},
             {Row::Check, "CB_NMEA2000_Peer_To_Peer", 1977, nullptr, h1(1978)},
         }},
        {"CP_PROFIBUS",
         {
             {Row::Edit, "L_PROFIBUS_ID_Device", 1959, "E_PROFIBUS_ID_Device", h1(1960)},
             {Row::Combo, "L_PROFIBUS_Baudrate", 1961, "CB_PROFIBUS_Baudrate", h1(1962)},
             {Row::Edit, "L_PROFIBUS_NByte_In", 1963, "E_PROFIBUS_NByte_In", h1(1964)},
             {Row::Edit, "L_PROFIBUS_NByte_Out", 1965, "E_PROFIBUS_NByte_Out", h1(1966)},
         }},
        {"CP_SNMP_Manager",
         {
             {Row::Address, "L_SNMP_Manager_IP", 2044, "E_SNMP_Manager_IP", h4(2045)},
             {Row::Address, "L_SNMP_Manager_SM", 2049, "E_SNMP_Manager_SM", h4(2050)},
             {Row::Gateway, "CB_SNMP_Manager_GAT", 2054, "E_SNMP_Manager_GAT", h1(2055)},
             {Row::Edit, "L_SNMP_Manager_NameStation", 2060, "E_SNMP_Manager_NameStation"},
         }},
        {"CP_SNMP_Agent",
         {
             {Row::Address, "L_SNMP_Agent_IP", 1993, "E_SNMP_Agent_IP", h4(1994)},
             {Row::Address, "L_SNMP_Agent_SM", 1998, "E_SNMP_Agent_SM", h4(1999)},
             {Row::Gateway, "CB_SNMP_Agent_GAT", 2003, "E_SNMP_Agent_GAT", h1(2004)},
             {Row::Edit, "L_SNMP_Agent_NameStation", 2009, "E_SNMP_Agent_NameStation", h1(2010)},
             {Row::Edit, "L_SNMP_Agent_Contact", 2011, "E_SNMP_Agent_Contact", h1(2012)},
             {Row::Edit, "L_SNMP_Agent_Location", 2013, "E_SNMP_Agent_Location", h1(2014)},
             // Three check boxes "1", "2", "3" one pixel above their label.
             {.kind = Row::Versions, .label = "L_SNMP_Agent_Version", .text = 2015, .input = "CB_SNMP_Agent_Version",
              .hints = {2016, 2017, 2018, -1}, .inputOffset = -1},
             {Row::Edit, "L_SNMP_Agent_User", 2019, "E_SNMP_Agent_User", h1(2020)},
             {Row::Combo, "L_SNMP_Agent_SecurityLevel", 2021, "CB_SNMP_Agent_SecurityLevel", h1(2022), 0, false,
              {kSecurityLevels}},
             {Row::Edit, "L_SNMP_Agent_Authority", 2023, "E_SNMP_Agent_Authority", h1(2024)},
             {Row::Combo, "L_SNMP_Agent_AuthorityMode", 2025, "CB_SNMP_Agent_AuthorityMode", h1(2026)},
             {Row::Edit, "L_SNMP_Agent_Privacy", 2027, "E_SNMP_Agent_Privacy", h1(2028)},
             {Row::Combo, "L_SNMP_Agent_PrivacyMode", 2029, "CB_SNMP_Agent_PrivacyMode", h1(2030)},
         }},
    };
    return defs;
}

// Chains along which "." moves the focus; each lists the octet-edit prefixes in order.
const std::vector<std::vector<const char*>>& dotChains() {
    // Within a chain the last octet of one address leads to the first of the next: "." in
    // E_Ethernet_IP4 goes to E_Ethernet_SM1. The last octet of a chain leads nowhere. Octets whose
    // prefix is in no chain, such as E_WiFi_IP, still swallow the "." but keep the focus.
    static const std::vector<std::vector<const char*>> chains = {
        {"E_Ethernet_IP", "E_Ethernet_SM", "E_Ethernet_GAT"},
        {"E_EthConn_Pri_DNS_IP", "E_EthConn_Sec_DNS_IP"},
        {"E_WiFi2_IP1_IP", "E_WiFi2_IP1_SM", "E_WiFi2_IP1_GAT"},
        {"E_WiFi2_IP2_IP", "E_WiFi2_IP2_SM", "E_WiFi2_IP2_GAT"},
        {"E_WiFi2_DHCP_First_IP", "E_WiFi2_DHCP_SM"},
        {"E_PROFINET_IP", "E_PROFINET_SM", "E_PROFINET_GAT"},
    };
    return chains;
}

// Every panel of the dialog, with the text of its caption and its routine in the re-layout.
struct PanelInfo {
    // The key that ties this table to panelDefs(), to the model lists and to the panel widgets; it
    // must be spelled alike in all of them.
    const char* name;
    int caption;
    // A member function called by RePosition_Objects_Model on the dialog. A null entry would
    // simply be skipped there.
    void (TFParGen::*routine)();
};

const std::vector<PanelInfo>& allPanels() {
    // The order here has no effect on the display: it is the order in which buildPanels creates
    // the panels, while their place on screen comes from the model's own list.
    static const std::vector<PanelInfo> panels = {
        {"CP_Select_Device", 4247, &TFParGen::RePosition_Object_Select_Device},
        {"CP_Ethernet_Connection", 4250, &TFParGen::RePosition_Object_Ethernet_Connection},
        {"CP_Working_Mode", 619, &TFParGen::RePosition_Object_WorkMode},
        {"CP_MBus", 406, &TFParGen::RePosition_Object_MBus},
        {"CP_wMBus", 419, &TFParGen::RePosition_Object_wMBus},
        {"CP_MQTT", 428, &TFParGen::RePosition_Object_MQTT},
        {"CP_Ethernet", 455, &TFParGen::RePosition_Object_Ethernet},
        {"CP_WiFi", 478, &TFParGen::RePosition_Object_WiFi},
        {"CP_WiFi2", 478, &TFParGen::RePosition_Object_WiFi2},
        {"CP_TLS", 554, &TFParGen::RePosition_Object_TLS},
        {"CP_NTP", 569, &TFParGen::RePosition_Object_NTP},
        {"CP_GSM_GPRS", 4150, &TFParGen::RePosition_Object_GSM_GPRS},
        {"CP_Serial", 4136, &TFParGen::RePosition_Object_Serial},
        {"CP_Modbus_Master", 624, &TFParGen::RePosition_Object_Modbus_Master},
        {"CP_Modbus_Slave", 679, &TFParGen::RePosition_Object_Modbus_Slave},
        {"CP_Modbus_TCP_Master", 644, &TFParGen::RePosition_Object_Modbus_TCP_Master},
        {"CP_Modbus_TCP_Slave", 690, &TFParGen::RePosition_Object_Modbus_TCP_Slave},
        {"CP_BACnet_Master", 4156, &TFParGen::RePosition_Object_BACnet_Master},
        {"CP_BACnet_Slave", 2073, &TFParGen::RePosition_Object_BACnet_Slave},
        {"CP_CAN", 1824, &TFParGen::RePosition_Object_CAN},
        {"CP_CANopen", 1827, &TFParGen::RePosition_Object_CANopen},
        {"CP_DALI", 4146, &TFParGen::RePosition_Object_DALI},
        {"CP_DeviceNet_Master", 1853, &TFParGen::RePosition_Object_DeviceNet_Master},
        {"CP_DeviceNet_Slave", 1859, &TFParGen::RePosition_Object_DeviceNet_Slave},
        {"CP_DMX", 1980, &TFParGen::RePosition_Object_DMX},
        {"CP_EtherNetIP", 1871, &TFParGen::RePosition_Object_EtherNetIP},
        {"CP_J1939", 1842, &TFParGen::RePosition_Object_J1939},
        {"CP_KNX", 1986, &TFParGen::RePosition_Object_KNX},
        {"CP_NMEA2000", 1972, &TFParGen::RePosition_Object_NMEA2000},
        {"CP_PROFIBUS", 1958, &TFParGen::RePosition_Object_PROFIBUS},
        {"CP_PROFINET", 1914, &TFParGen::RePosition_Object_PROFINET},
        {"CP_SNMP_Manager", 2043, &TFParGen::RePosition_Object_SNMP_Manager},
        {"CP_SNMP_Agent", 1992, &TFParGen::RePosition_Object_SNMP_Agent},
    };
    return panels;
}

// Compares the characters, not the pointers: the names come from literals in different tables,
// whose addresses need not be equal. Returns nullptr for a name that is not listed.
const PanelInfo* panelInfo(const char* name) {
    for (const PanelInfo& p : allPanels())
        if (std::strcmp(p.name, name) == 0) return &p;
    return nullptr;
}
// The name has to be one from allPanels(), here and in panelRoutine, because the result of the
// search is used without a null test. A panel added to a model's list therefore needs its entry
// there as well.
int panelCaption(const char* name) { return panelInfo(name)->caption; }
auto panelRoutine(const char* name) { return panelInfo(name)->routine; }

// i counts from 0 while the names count from 1: prefix "E_Ethernet_IP" with i = 0 gives
// "E_Ethernet_IP1".
QString octetName(const char* prefix, int i) { return QLatin1StringView(prefix) + QString::number(i + 1); }
QString dotName(const char* prefix, int i) {
    // "E_Ethernet_IP" -> "L_Dot_Ethernet_IP_1"
    QString p = QLatin1StringView(prefix);
    if (p.startsWith(u"E_")) p = p.mid(2);
    return QStringLiteral("L_Dot_") + p + u'_' + QString::number(i + 1);
}

constexpr int kLeft = 14;
constexpr int kInputLeft = 191;
// The inputs of the different rows end at one right edge, 429: an edit at 191 + 238, the last
// octet at 374 + 55, the certificate button at 406 + 23 and a full-width check box at 14 + 415.
// Changing one width means changing the others.
constexpr int kInputWidth = 238;
constexpr int kOctetLefts[4] = {191, 252, 313, 374};
// The gaps between the octets: the first octet ends at 191 + 55 = 246, its dot takes 247 to 252,
// and the next octet starts at 252.
constexpr int kDotLefts[3] = {247, 308, 369};
constexpr int kOctetWidth = 55;
constexpr int kEditHeight = 21;
constexpr int kComboHeight = 22;
constexpr int kRichHeight = 23;
constexpr int kCheckHeight = 17;
constexpr int kLabelHeight = 16;

const char* const kCertQuestion = "This file is already present in Certificates folder. Do you want to overwrite?";

}  // namespace

// -------------------------------------------------------------------------------------------------

TFParGen::TFParGen(QWidget* parent) : plat::TForm(parent) {
    setObjectName(QStringLiteral("FParGen"));
    // With CustomizeWindowHint the frame has just the parts listed: a title and a close button,
    // without buttons to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);

    QWidget* title = TitleStrip();
    // resizeEvent reads this height back from the strip and starts the panel area below it.
    title->resize(title->width(), 69);
    QFont codeFont = font();
    codeFont.setPixelSize(26);
    codeFont.setBold(true);
    L_SW_Code()->setFont(codeFont);
    L_SW_Code()->setStyleSheet(QStringLiteral("color: rgb(128,128,128)"));
    L_SW_Code()->setGeometry(12, 6, 430, 34);
    L_SW_Desc()->setGeometry(14, 42, 430, 18);
    L_SW_Code()->setText(g_SWCode);

    CPG = new plat::TCategoryPanelGroup(this);
    CPG->setObjectName(QStringLiteral("CPG"));
    // The colour goes to the scroll area, to its viewport and to the widget inside it, since each
    // of them can show between and below the panels.
    QPalette pal = CPG->palette();
    pal.setColor(QPalette::Window, HouseColor());
    CPG->setPalette(pal);
    CPG->viewport()->setPalette(pal);
    CPG->widget()->setPalette(pal);

    P_Button = new QWidget(this);
    P_Button->setObjectName(QStringLiteral("P_Button"));
    Btn_OK = NewHouseButton(P_Button);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_Cancel = NewHouseButton(P_Button);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    plat::onSignal(Btn_OK, &TFadeButton::clicked, this, [this]() { Btn_OKClick(); });
    plat::onSignal(Btn_Cancel, &TFadeButton::clicked, this, [this]() { SetModalResult(plat::mrCancel); });
    SetCancelButton(Btn_Cancel);  // Esc does what Cancel does

    // Has to come before the signal loops below: findChildren connects just the controls that
    // exist by then.
    buildPanels();
    SetClientSize(460, 700);
    // Only the height follows the user; the width stays 460.
    setMinimumSize(460, 200);
    setMaximumSize(460, QWIDGETSIZE_MAX);

    // Connected after buildPanels has filled the fixed lists, so building does not count as a
    // change. TDropDown derives from QComboBox and is found too. The control itself is passed on,
    // as On_Change decides by its object name.
    for (QComboBox* cb : findChildren<QComboBox*>())
        plat::onSignal(cb, &QComboBox::currentIndexChanged, this, [this, cb](int) { On_Change(cb); });
    for (QLineEdit* e : findChildren<QLineEdit*>())
        plat::onSignal(e, &QLineEdit::textChanged, this, [this, e](const QString&) { On_Change(e); });
    for (QCheckBox* cb : findChildren<QCheckBox*>())
        plat::onSignal(cb, &QCheckBox::toggled, this, [this, cb](bool) { On_Click(cb); });
    // Expanding this panel lays the rows out again, because its rows move with two of its check
    // boxes.
    plat::onSignal(Panel(QStringLiteral("CP_MQTT")), &plat::TCategoryPanel::expanded, this, [this] { Move_GroupBoxs(); });

    // Start with no panel shown; the next call shows those of the model. The other panels stay in
    // existence with their controls, so lookups by name keep working for fields the user does not
    // see.
    for (plat::TCategoryPanel* p : panels_) p->hide();
    Order_TAB_Panels();
    Move_GroupBoxs();
    Set_Lang();
}

// The name serves twice: as object name, by which On_Change and On_Click recognise the sender, and
// as the key for Control(). It must be unique, or one control would take the other's place in the
// lookup.
void TFParGen::register_(QWidget* w, const QString& name) {
    w->setObjectName(name);
    controls_.insert(name, w);
}

// Works in passes that build on each other: the panels, the widgets of the rows, the "." chains,
// the row records for the layout, the list of controls bound to the file, and last the length
// refusals. The later passes find their widgets by name, so they cannot run before the second one.
void TFParGen::buildPanels() {
    // The panels are created for the whole list first, so that panelDefs() may name them in
    // another order.
    for (const PanelInfo& info : allPanels()) {
        auto* panel = new plat::TCategoryPanel(CPG);
        panel->setObjectName(QLatin1StringView(info.name));
        panels_.insert(QLatin1StringView(info.name), panel);
    }
    for (const PanelDef& pd : panelDefs()) {
        plat::TCategoryPanel* panel = Panel(QLatin1StringView(pd.name));
        QWidget* c = panel->client();
        // The lowest edge of the controls placed in this panel so far; the panel's height follows
        // from it after the last row.
        int bottom = 0;
        // Places a control and takes note of its lower edge. A control positioned without it would
        // not count for the panel's height.
        auto place = [&](QWidget* w, int x, int y, int width, int height) {
            w->setGeometry(x, y, width, height);
            bottom = std::max(bottom, y + height);
        };
        auto makeLabel = [&](const char* name, int y, int width) {
            auto* l = new QLabel(c);
            register_(l, QLatin1StringView(name));
            place(l, kLeft, y, width, kLabelHeight);
            return l;
        };
        auto makeEdit = [&](const QString& name, int x, int y, int width, int height) {
            auto* e = new QLineEdit(c);
            // One more than an edit holds: the edit itself stops a longer paste there, before making
            // it whole, and the length refusal refuses it. A typing limit holds for typing only.
            e->setMaxLength(kEditChars + 1);
            register_(e, name);
            place(e, x, y, width, height);
            return e;
        };
        // Builds four edits with three dots between them, for Address and Gateway rows. The two
        // tops are separate because the dots line up with the label while the edits sit a little
        // higher.
        auto makeOctets = [&](const RowDef& r, int labelTop, int inputTop) {
            for (int i = 0; i < 4; ++i) {
                QLineEdit* e = makeEdit(octetName(r.input, i), kOctetLefts[i], inputTop, kOctetWidth, kEditHeight);
                // Sends the edit's key presses to TFParGen::eventFilter, which handles the ".".
                e->installEventFilter(this);
                // The entry itself marks the edit as an octet edit: eventFilter asks whether the
                // key exists, not whether it has a successor. The chain pass below puts in the
                // successors where there are any.
                dotSuccessor_.insert(e, nullptr);
            }
            for (int i = 0; i < 3; ++i) {
                auto* dot = new QLabel(QStringLiteral("."), c);
                register_(dot, dotName(r.input, i));
                dot->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
                place(dot, kDotLefts[i], labelTop + r.dotOffset, 5, kLabelHeight);
            }
        };
        auto makeCheck = [&](const char* name, int x, int y, int width) {
            auto* cb = new QCheckBox(c);
            register_(cb, QLatin1StringView(name));
            place(cb, x, y, width, kCheckHeight);
            return cb;
        };

        for (size_t k = 0; k < pd.rows.size(); ++k) {
            const RowDef& r = pd.rows[k];
            // Example: an Address row with k = 3 gets its label at 12 + 84 = 96 and its octets at
            // 96 - 3 = 93.
            const int top = 12 + 28 * static_cast<int>(k);
            const int inputTop = top + resolvedOffset(r);
            const int inputLeft = r.inputLeft ? r.inputLeft : kInputLeft;
            auto width = [&](int usual) { return r.inputWidth ? r.inputWidth : usual; };
            // The label ends 2 pixels before the input: 191 - 14 - 2 = 175 for the usual column,
            // 328 - 14 - 2 = 312 for L_MBus_NodeState, whose input starts further right.
            const int labelWidth = r.leadWidth ? r.leadWidth : inputLeft - kLeft - 2;
            switch (r.kind) {
            case Row::Edit:
            case Row::Rich: {
                makeLabel(r.label, top, labelWidth);
                QLineEdit* e = makeEdit(QLatin1StringView(r.input), inputLeft, inputTop, width(kInputWidth),
                                        r.kind == Row::Rich ? kRichHeight : kEditHeight);
                // Edits without a limit get no validator here; the last pass of this method gives
                // them a plain LengthRefusal. The edit owns the TypingLimit as its parent.
                if (r.maxLength > 0 || r.digitsOnly) e->setValidator(new TypingLimit(e, r.maxLength, r.digitsOnly));
                break;
            }
            case Row::Cert: {
                makeLabel(r.label, top, labelWidth);
                makeEdit(QLatin1StringView(r.input), inputLeft, inputTop, width(211), kRichHeight);
                auto* b = NewHouseButton(QStringLiteral("..."), c);
                register_(b, QLatin1StringView(r.button));
                place(b, 406, inputTop, 23, 23);
                // Tells Btn_OnCertificate which edit the button fills. The edit has to be
                // registered first, as it is looked up by name here.
                certBox_.insert(b, Edit(QLatin1StringView(r.input)));
                plat::onSignal(b, &TFadeButton::clicked, this, [this, b]() { Btn_OnCertificate(b); });
                break;
            }
            case Row::Address:
                makeLabel(r.label, top, labelWidth);
                makeOctets(r, top, inputTop);
                break;
            case Row::Gateway:
                makeCheck(r.label, kLeft, top, r.leadWidth ? r.leadWidth : 175);
                makeOctets(r, top, inputTop);
                break;
            case Row::Check:
                makeCheck(r.label, kLeft, top, r.leadWidth ? r.leadWidth : 415);
                break;
            case Row::CheckEdit:
                makeCheck(r.label, kLeft, top, r.leadWidth ? r.leadWidth : 175);
                makeEdit(QLatin1StringView(r.input), inputLeft, inputTop, width(kInputWidth), kEditHeight);
                break;
            case Row::Combo: {
                makeLabel(r.label, top, labelWidth);
                auto* cb = new TDropDown(c);
                register_(cb, QLatin1StringView(r.input));
                place(cb, inputLeft, inputTop, width(kInputWidth), kComboHeight);
                // Just the fixed entries are added here. A list with translated entries stays
                // empty until Set_Lang fills it at the end of the constructor.
                for (const char* item : r.items.fixed) cb->addItem(QString::fromLatin1(item));
                if (cb->count() > 0) cb->setCurrentIndex(0);
                break;
            }
            case Row::Heading:
                makeLabel(r.label, top, 415);
                break;
            case Row::Versions: {
                makeLabel(r.label, top, labelWidth);
                static constexpr int lefts[3] = {191, 270, 349};
                // The temporary byte array behind constData() lives until the end of the whole
                // statement, so the pointer is still good while makeCheck registers the name.
                for (int i = 0; i < 3; ++i)
                    makeCheck(octetName(r.input, i).toLatin1().constData(), lefts[i], inputTop, 70)
                        ->setText(QString::number(i + 1));
                break;
            }
            }
            // For rows whose text entry is -1, such as "DNS" or "TCP Port". Set_Lang skips the
            // captions of those rows, so what is set here stays.
            if (r.fixedCaption) {
                QWidget* w = Control(QLatin1StringView(r.label));
                if (auto* l = qobject_cast<QLabel*>(w)) l->setText(QString::fromLatin1(r.fixedCaption));
                if (auto* cb = qobject_cast<QCheckBox*>(w)) cb->setText(QString::fromLatin1(r.fixedCaption));
            }
        }
        // Design height: the lowest control, the header and a margin.
        panel->setPanelHeight(bottom + CPG->HeaderHeight() + 12);
    }

    // prev runs on from one prefix to the next within a chain, which links the fourth octet of an
    // address to the first of the following one. It starts anew for each chain, so the chains are
    // not joined.
    for (const auto& chain : dotChains()) {
        QWidget* prev = nullptr;
        for (const char* prefix : chain)
            for (int i = 0; i < 4; ++i) {
                QWidget* e = Control(octetName(prefix, i));
                if (prev) dotSuccessor_.insert(prev, e);
                prev = e;
            }
    }

    for (const PanelDef& pd : panelDefs())
        for (const RowDef& r : pd.rows) {
            // What placeRow, hideRow and showRow need to treat a row as one thing, so that the
            // layout routines can name a row by its label or leading check box alone.
            RowWidgets rw;
            rw.lead = Control(QLatin1StringView(r.label));
            rw.inputOffset = resolvedOffset(r);
            rw.dotOffset = r.dotOffset;
            switch (r.kind) {
            case Row::Address:
            case Row::Gateway:
                for (int i = 0; i < 4; ++i) rw.inputs << Control(octetName(r.input, i));
                for (int i = 0; i < 3; ++i) rw.dots << Control(dotName(r.input, i));
                break;
            case Row::Versions:
                for (int i = 0; i < 3; ++i) rw.inputs << Control(octetName(r.input, i));
                break;
            case Row::Heading:
            case Row::Check:
                break;
            // The kinds with a single input: Edit, Rich, Cert, CheckEdit and Combo.
            default:
                rw.inputs << Control(QLatin1StringView(r.input));
                break;
            }
            if (r.button) rw.button = Control(QLatin1StringView(r.button));
            // Lets fieldCaption name a field in a message by the text the user sees beside it; for
            // the four octets that is the one label or check box of their row. The lead is entered
            // under itself too, so it can be asked for directly.
            for (QWidget* w : rw.inputs) leadOf_.insert(w, rw.lead);
            leadOf_.insert(rw.lead, rw.lead);
            // Keyed by the name of the lead, which is what the layout routines pass in.
            rows_.insert(QLatin1StringView(r.label), rw);
        }

    // Disabled by the design; no routine enables them.
    for (const char* n : {"CB_KNX_Type", "CB_PROFIBUS_Baudrate", "E_EtherNetIP_TunnelPort"})
        Control(QLatin1StringView(n))->setEnabled(false);

    // Filled in the order of pargen::elements(), so bound_[i] is the control of element i. Values,
    // SetValues and Controllo_Dati depend on this pairing and cast by the element's kind, so a
    // kind must fit the type of its control.
    for (const pargen::Element& el : pargen::elements()) {
        QWidget* w = Control(QLatin1StringView(el.control));
        Q_ASSERT_X(w, "TFParGen", el.control);
        bound_.push_back(w);
    }
    // Every edit refuses a change that would make it hold more than an edit can, and says so.
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        // validator() returns a const pointer, hence the cast. A TypingLimit is a LengthRefusal as
        // well and is kept; an edit without a validator gets a plain one two lines down.
        auto* refusal = dynamic_cast<LengthRefusal*>(const_cast<QValidator*>(e->validator()));
        if (!refusal && e->validator()) continue;  // none: every edit's validator is one of ours
        if (!refusal) e->setValidator(refusal = new LengthRefusal(e));
        // The caption is looked up when the refusal happens, not now: at this point the captions
        // are not set yet, and later they follow the language.
        refusal->setRefused([this, e] {
            plat::dialogs().error(QStringLiteral("Error!! \"%1\" holds at most %2 characters: the text would be longer, "
                                                 "and is not taken")
                                      .arg(fieldCaption(e))
                                      .arg(kEditChars));
        });
    }
}

// This call and the one in Move_GroupBoxs both go to the 632 variant. One orders the panels and
// the other lays them out, so they have to be changed together.
void TFParGen::Order_TAB_Panels() { Order_TAB_Panels_632(); }

// The rule tells RePosition_Objects_Model what to do beyond the panel routines: ConnectionType
// locks and opens the Wi-Fi and mobile panels by the chosen device, EthernetOnlyFirst puts that
// choice on its first entry before the layout, and Nothing does neither.
const std::vector<TFParGen::ModelOrder>& TFParGen::ModelOrders() {
    using R = ModelOrder::Rule;
    // One row a model: its panels in display order (the caption number is the position).
    static const std::vector<ModelOrder> models = {
        {"610", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"611", {"CP_Select_Device", "CP_Working_Mode", "CP_MBus", "CP_wMBus", "CP_MQTT", "CP_Ethernet", "CP_WiFi", "CP_TLS", "CP_NTP", "CP_GSM_GPRS"}, R::ConnectionType},
        {"612", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_Serial", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"613", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_Working_Mode", "CP_Modbus_Master", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"614", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_Working_Mode", "CP_Modbus_Slave", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"615", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_Working_Mode", "CP_Modbus_TCP_Master", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"616", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_Modbus_TCP_Slave", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"617", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_BACnet_Master", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"618", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_BACnet_Slave", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"619", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_CAN", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"620", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_CANopen", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"621", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_DALI", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"622", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_DeviceNet_Master", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"623", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_DeviceNet_Slave", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"624", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_DMX", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"625", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_EtherNetIP", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"626", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_J1939", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"627", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_KNX", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"629", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_NMEA2000", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"631", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_PROFIBUS", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"632", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_PROFINET", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"633", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_SNMP_Manager", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"634", {"CP_Select_Device", "CP_Ethernet_Connection", "CP_SNMP_Agent", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP", "CP_WiFi2", "CP_GSM_GPRS"}, R::ConnectionType},
        {"811_R1", {"CP_Ethernet_Connection", "CP_J1939", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP"}, R::EthernetOnlyFirst},
        {"811_R2", {"CP_Ethernet_Connection", "CP_CAN", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP"}, R::EthernetOnlyFirst},
        {"811_R3", {"CP_Ethernet_Connection", "CP_Working_Mode", "CP_Modbus_Master", "CP_MQTT", "CP_Ethernet", "CP_TLS", "CP_NTP"}, R::Nothing},
    };
    return models;
}

// The whole code must match, so "811" finds nothing while "811_R1" does. Returns nullptr for an
// unknown code; the pointer otherwise stays valid, as it points into the static table.
const TFParGen::ModelOrder* TFParGen::FindModel(QStringView code) {
    for (const ModelOrder& m : ModelOrders())
        if (code == QLatin1StringView(m.code)) return &m;
    return nullptr;
}

void TFParGen::Order_TAB_Panels_Model(const ModelOrder& model) {
    // Shown, stacked, numbered and tab-ordered once; the captions stay in the language of now.
    int top = 0;
    // Counts the panels from 0: used as it is for the tab order, plus one for the number in the
    // caption. For model 632 CP_PROFINET is third and is captioned "3. " and its text.
    int i = 0;
    plat::TCategoryPanel* prev = nullptr;
    for (const char* name : model.panels) {
        plat::TCategoryPanel* p = Panel(QLatin1StringView(name));
        p->show();
        // The panels are stacked without gaps: each starts where the heights of those before it
        // end. The heights are the ones in force at this moment.
        p->setTop(top);
        top += p->panelHeight();
        p->setCaption(QString::number(i + 1) + QStringLiteral(". ") + T(panelCaption(name)));
        p->SetTabOrder(i);
        // Chains the panels pairwise, so the Tab key follows the order of the model's list and not
        // the order in which the panels were created.
        if (prev) QWidget::setTabOrder(prev, p);
        prev = p;
        ++i;
    }
}

// The one entry for a new layout: called by the constructor, by FormShow, when the MQTT panel is
// expanded and by the controls listed in On_Change and On_Click.
void TFParGen::Move_GroupBoxs() { RePosition_Objects_632(); }

void TFParGen::RePosition_Objects_Model(const ModelOrder& model) {
    // The models with this rule have no CP_Select_Device panel, so the user could not choose. The
    // hidden list is set to its first entry, which the routines that read it take as cable alone.
    if (model.rule == ModelOrder::Rule::EthernetOnlyFirst) {
        QComboBox* cb = Combo(QStringLiteral("CB_Select_Device_Device"));
        // Without the blocker the new index would reach On_Change, which calls Move_GroupBoxs and
        // so would enter this method again, besides marking the dialog as changed.
        const QSignalBlocker block(cb);
        cb->setCurrentIndex(0);
    }
    // The routines of the whole list run, not just that of the panel that changed, because some
    // read controls of other panels: the address panels, for one, depend on the DHCP box of
    // CP_Ethernet_Connection.
    for (const char* name : model.panels)
        if (const auto routine = panelRoutine(name)) (this->*routine)();
    if (model.rule != ModelOrder::Rule::ConnectionType) return;

    // Connection type: collapse before disabling, enable before expanding.
    plat::TCategoryPanel* wifi = Panel(QStringLiteral("CP_WiFi2"));
    plat::TCategoryPanel* gsm = Panel(QStringLiteral("CP_GSM_GPRS"));
    auto lock = [](plat::TCategoryPanel* p) {
        p->Collapse();
        p->setEnabled(false);
    };
    auto unlock = [](plat::TCategoryPanel* p) {
        p->setEnabled(true);
        p->Expand();
    };
    // Position 0 closes both panels, 1 opens Wi-Fi, and the rest opens the mobile one. The default
    // branch also takes -1, when nothing is selected.
    switch (position("CB_Select_Device_Device")) {
    case 0:
        lock(wifi);
        lock(gsm);
        break;
    case 1:
        unlock(wifi);
        lock(gsm);
        break;
    default:
        lock(wifi);
        unlock(gsm);
        break;
    }
}

// ---- Layout helpers -------------------------------------------------------------------------

bool TFParGen::ticked(const char* checkBox) const { return Check(QLatin1StringView(checkBox))->isChecked(); }
// Gives -1 when nothing is selected, for example after the file held an index the list does not
// have. The layout routines differ in how they treat it, so watch whether they test for 0 or for
// more than 0.
int TFParGen::position(const char* comboBox) const { return Combo(QLatin1StringView(comboBox))->currentIndex(); }

// Moves a row to y, shows it and returns the place of the next one, 28 lower; callers stack rows
// by passing the result on. The horizontal positions stay as built. An Address row placed at 96
// gets its octets at 93 and its dots at 96, and returns 124. The name must be the label or leading
// check box of a row in panelDefs().
int TFParGen::placeRow(const char* lead, int y) {
    const RowWidgets& r = rows_[QLatin1StringView(lead)];
    const int inputOffset = r.inputOffset;
    r.lead->move(r.lead->x(), y);
    r.lead->show();
    for (QWidget* w : r.inputs) {
        w->move(w->x(), y + inputOffset);
        w->show();
    }
    for (QWidget* w : r.dots) {
        w->move(w->x(), y + r.dotOffset);
        w->show();
    }
    if (r.button) {
        r.button->move(r.button->x(), y + inputOffset);
        r.button->show();
    }
    return y + 28;
}

// The row keeps its position while hidden. Some routines read the place of a hidden label to know
// where the next row goes, so hiding must not move anything.
void TFParGen::hideRow(const char* lead) {
    const RowWidgets& r = rows_[QLatin1StringView(lead)];
    r.lead->hide();
    for (QWidget* w : r.inputs) w->hide();
    for (QWidget* w : r.dots) w->hide();
    if (r.button) r.button->hide();
}

// For rows that stay where they were built. A row that can be at different heights has to go
// through placeRow, or it would reappear at its last place.
void TFParGen::showRow(const char* lead) {
    const RowWidgets& r = rows_[QLatin1StringView(lead)];
    r.lead->show();
    for (QWidget* w : r.inputs) w->show();
    for (QWidget* w : r.dots) w->show();
    if (r.button) r.button->show();
}

// Switches two addresses, the gateway's octets and its check box as one block. The gateway's
// octets do not depend here on whether its box is ticked. Controllo_Dati uses the first octet of a
// Wi-Fi block as a sign for the whole block, which holds because they are switched together.
void TFParGen::setAddressBlockEnabled(const char* ip, const char* sm, const char* gatewayCheck, const char* gat,
                                      bool enabled) {
    for (int i = 0; i < 4; ++i) {
        Control(octetName(ip, i))->setEnabled(enabled);
        Control(octetName(sm, i))->setEnabled(enabled);
        Control(octetName(gat, i))->setEnabled(enabled);
    }
    Control(QLatin1StringView(gatewayCheck))->setEnabled(enabled);
}

// Fits the panel to its lowest shown control, with the same header and margin of 12 as in
// buildPanels. Call it after the anchor has been placed. For CB_Select_Device_Device, at 9 and 22
// high, it gives 31 + 12 = 43 plus the header.
void TFParGen::setPanelHeight(const char* panel, const char* anchor) {
    const QWidget* a = Control(QLatin1StringView(anchor));
    Panel(QLatin1StringView(panel))->setPanelHeight(a->y() + a->height() + CPG->HeaderHeight() + 12);
}

// ---- Panel routines -------------------------------------------------------------------------

void TFParGen::RePosition_Object_Select_Device() { setPanelHeight("CP_Select_Device", "CB_Select_Device_Device"); }

void TFParGen::RePosition_Object_Ethernet_Connection() {
    setPanelHeight("CP_Ethernet_Connection", "E_EthConn_Sec_DNS_IP4");
    const int type = position("CB_Select_Device_Device");
    // Leaves the box enabled for position 1 and also when nothing is selected. Disabling does not
    // untick it, so the choice is still there when Wi-Fi is chosen again.
    Control(QStringLiteral("CB_EthConn_En_DHCP_WiFi"))->setEnabled(type != 0 && type != 2);
}

void TFParGen::RePosition_Object_PROFINET() {
    // While the cable side takes its address by DHCP, the fixed address cannot be edited. The
    // octets keep their contents, and Controllo_Dati checks them all the same.
    setAddressBlockEnabled("E_PROFINET_IP", "E_PROFINET_SM", "CB_PROFINET_GAT", "E_PROFINET_GAT",
                           !ticked("CB_EthConn_En_DHCP_Cable"));
    setPanelHeight("CP_PROFINET", "E_PROFINET_Diagnostic");
}

void TFParGen::RePosition_Object_MQTT() {
    static const char* const willRows[] = {"L_MQTT_Will_TopicName", "L_MQTT_Will_Message", "CB_MQTT_Will_Retained",
                                           "L_MQTT_Will_QoS"};
    int y;
    if (ticked("CB_MQTT_WillFlag")) {
        for (const char* r : willRows) showRow(r);
        // The Will rows do not move, so the next row goes 28 below the last of them: the QoS label
        // stands at 12 + 28 * 9 = 264, which gives 292.
        y = Control(QStringLiteral("L_MQTT_Will_QoS"))->y() + 28;
    } else {
        for (const char* r : willRows) hideRow(r);
        // With the Will rows hidden, what follows moves up to the place of the first of them, 12 +
        // 28 * 6 = 180. The hidden label still knows that place.
        y = Control(QStringLiteral("L_MQTT_Will_TopicName"))->y();
    }
    y = placeRow("CB_MQTT_PublishTopicConnection", y);
    static const char* const connectionRows[] = {"L_MQTT_Connection_TopicName", "L_MQTT_Connection_Message",
                                                 "CB_MQTT_Connection_Retained"};
    // Example with the Will flag off and this box ticked: the box stands at 180, its three rows at
    // 208, 236 and 264, the user name at 292 and the password at 320. With the box unticked the
    // user name follows at 208.
    for (const char* r : connectionRows) {
        if (ticked("CB_MQTT_PublishTopicConnection"))
            y = placeRow(r, y);
        else
            hideRow(r);
    }
    y = placeRow("L_MQTT_Username", y);
    placeRow("L_MQTT_Password", y);
    // Fields of other models: still loaded and saved, never shown here.
    for (const char* r : {"L_MQTT_ASync_Send_Time", "L_MQTT_TopicDALIAns", "CB_MQTT_Enable_ReProgram",
                          "L_MQTT_Reprogram_Topic", "L_MQTT_Reproram_Value"})
        hideRow(r);
    // The password is the last row shown; measured after it was placed, the height follows the
    // rows above it.
    setPanelHeight("CP_MQTT", "E_MQTT_Password");
}

void TFParGen::RePosition_Object_Ethernet() {
    setAddressBlockEnabled("E_Ethernet_IP", "E_Ethernet_SM", "CB_Ethernet_En_GAT", "E_Ethernet_GAT",
                           !ticked("CB_EthConn_En_DHCP_Cable"));
    for (const char* r : {"CB_Ethernet_En_DNS", "L_Ethernet_TCP_Port", "L_Ethernet_UDP_Port", "CB_Ethernet_Reset_24h"})
        hideRow(r);
    // With the four rows above hidden, the gateway row is the last one. Its octets reach lower
    // than its check box, so one of them is the anchor.
    setPanelHeight("CP_Ethernet", "E_Ethernet_GAT4");
}

void TFParGen::RePosition_Object_TLS() {
    static const char* const clientRows[] = {"L_TLS_CA_Cert", "L_TLS_Client_Cert", "L_TLS_Client_Cert_Key",
                                             "L_TLS_Client_Cert_Key_Pass"};
    // With TLS off, just the first box remains. The hidden boxes keep their ticks, so ticking TLS
    // again brings back the same rows.
    if (!ticked("CB_TLS_Enable")) {
        for (const char* r : {"CB_TLS_En_Server_Auth", "L_TLS_Server_Cert", "CB_TLS_En_Client_Auth"}) hideRow(r);
        for (const char* r : clientRows) hideRow(r);
        setPanelHeight("CP_TLS", "CB_TLS_Enable");
        return;
    }
    showRow("CB_TLS_En_Server_Auth");
    int y = Control(QStringLiteral("CB_TLS_En_Server_Auth"))->y() + 28;
    if (ticked("CB_TLS_En_Server_Auth")) {
        showRow("L_TLS_Server_Cert");
        // Measured from the edit, which sits 5 above its label: the label is at 68, the edit at
        // 63, so the next row goes to 91. Without the certificate row it goes to 40 + 28 = 68.
        y = Control(QStringLiteral("E_TLS_Server_Cert"))->y() + 28;
    } else {
        hideRow("L_TLS_Server_Cert");
    }
    y = placeRow("CB_TLS_En_Client_Auth", y);
    if (ticked("CB_TLS_En_Client_Auth")) {
        // The client rows follow the client box wherever it landed, at 91 or at 68, which is why
        // they are placed again at each layout and not merely shown.
        for (const char* r : clientRows) y = placeRow(r, y);
        setPanelHeight("CP_TLS", "E_TLS_Client_Cert_Key_Pass");
    } else {
        for (const char* r : clientRows) hideRow(r);
        setPanelHeight("CP_TLS", "CB_TLS_En_Client_Auth");
    }
}

void TFParGen::RePosition_Object_NTP() { setPanelHeight("CP_NTP", "E_NTP_Poll_Time"); }

void TFParGen::RePosition_Object_WiFi2() {
    static const char* const block1[] = {"L_WiFi2_IP1_IP", "L_WiFi2_IP1_SM", "CB_WiFi2_IP1_En_GAT"};
    static const char* const block2[] = {"L_WiFi2_IP2_IP", "L_WiFi2_IP2_SM", "CB_WiFi2_IP2_En_GAT"};
    // Stacks the two addresses and the gateway of one block. The parameter type accepts just
    // arrays of exactly three rows, so a block with another count does not compile.
    auto placeBlock = [this](const char* const (&rows)[3], int y) {
        y = placeRow(rows[0], y);
        y = placeRow(rows[1], y);
        return placeRow(rows[2], y);
    };
    int y = Control(QStringLiteral("L_WiFi2_Type"))->y() + 28;
    // The first type has one address block with its own DHCP range, client limit and channel. The
    // other type, below the early return, has up to two blocks and none of those rows.
    if (position("CB_WiFi2_Type") == 0) {
        hideRow("L_WiFi2_IP1");
        y = placeBlock(block1, y);
        // Enabled here whatever the Wi-Fi DHCP box says. It has to be set explicitly, because the
        // other type may have disabled the block before.
        setAddressBlockEnabled("E_WiFi2_IP1_IP", "E_WiFi2_IP1_SM", "CB_WiFi2_IP1_En_GAT", "E_WiFi2_IP1_GAT", true);
        hideRow("L_WiFi2_IP2");
        for (const char* r : block2) hideRow(r);
        y = placeRow("L_WiFi2_SSID", y);
        y = placeRow("L_WiFi2_Secure_Type", y);
        // The password is shown once a security type after the first is chosen; with the first
        // one, or with nothing selected, it is hidden. It is placed below the security type here,
        // although the table lists it above.
        if (position("CB_WiFi2_Secure_Type") > 0)
            y = placeRow("L_WiFi2_Password", y);
        else
            hideRow("L_WiFi2_Password");
        y = placeRow("CB_WiFi2_En_DHCP", y);
        // The three rows of the address range are shown while the DHCP box is ticked; otherwise y
        // does not advance and the client limit moves up.
        for (const char* r : {"L_WiFi2_DHCP_First_IP", "L_WiFi2_DHCP_SM", "L_WiFi2_Lease_Time"}) {
            if (ticked("CB_WiFi2_En_DHCP"))
                y = placeRow(r, y);
            else
                hideRow(r);
        }
        y = placeRow("L_WiFi2_Max_Client", y);
        placeRow("L_WiFi2_Channel", y);
        setPanelHeight("CP_WiFi2", "CB_WiFi2_Channel");
        return;
    }

    QString protocol1, protocol2;
    // Fills in the two protocol names and returns how many addresses the Wi-Fi side has. Headings
    // and the second block are for the case of two; a single address needs no heading to tell it
    // apart.
    const int addresses = Check_Device_IP_Address_WiFi(protocol1, protocol2);
    const bool fixedAddress = !ticked("CB_EthConn_En_DHCP_WiFi");
    if (addresses == 2) {
        // Set_Lang writes the heading without the protocol, so the name is added again at each
        // layout, giving the text of entry 5105 followed by " - PROFINET Slave".
        Label(QStringLiteral("L_WiFi2_IP1"))->setText(T(5105) + QStringLiteral(" - ") + protocol1);
        y = placeRow("L_WiFi2_IP1", y);
    } else {
        hideRow("L_WiFi2_IP1");
    }
    y = placeBlock(block1, y);
    // With Wi-Fi DHCP ticked the blocks stay visible but cannot be edited. shownEnabled in
    // Controllo_Dati then skips them.
    setAddressBlockEnabled("E_WiFi2_IP1_IP", "E_WiFi2_IP1_SM", "CB_WiFi2_IP1_En_GAT", "E_WiFi2_IP1_GAT", fixedAddress);
    if (addresses == 2) {
        Label(QStringLiteral("L_WiFi2_IP2"))->setText(T(5122) + QStringLiteral(" - ") + protocol2);
        y = placeRow("L_WiFi2_IP2", y);
        y = placeBlock(block2, y);
        setAddressBlockEnabled("E_WiFi2_IP2_IP", "E_WiFi2_IP2_SM", "CB_WiFi2_IP2_En_GAT", "E_WiFi2_IP2_GAT",
                               fixedAddress);
    } else {
        hideRow("L_WiFi2_IP2");
        for (const char* r : block2) hideRow(r);
    }
    y = placeRow("L_WiFi2_SSID", y);
    placeRow("L_WiFi2_Password", y);
    for (const char* r : {"L_WiFi2_Secure_Type", "CB_WiFi2_En_DHCP", "L_WiFi2_DHCP_First_IP", "L_WiFi2_DHCP_SM",
                          "L_WiFi2_Lease_Time", "L_WiFi2_Max_Client", "L_WiFi2_Channel"})
        hideRow(r);
    setPanelHeight("CP_WiFi2", "E_WiFi2_Password");
}

void TFParGen::RePosition_Object_GSM_GPRS() {
    // The rows of the second SIM are the last of the panel, so showing or hiding them where they
    // stand leaves no gap; the height is all that has to follow.
    const bool second = ticked("CB_GSM_GPRS_En_Second_SIM");
    for (const char* r : {"L_GSM_GPRS_PIN2", "L_GSM_GPRS_APN2", "L_GSM_GPRS_AuthType2", "L_GSM_GPRS_UserName2",
                          "L_GSM_GPRS_Password2", "L_GSM_GPRS_Main_SIM"})
        second ? showRow(r) : hideRow(r);
    setPanelHeight("CP_GSM_GPRS", second ? "CB_GSM_GPRS_Main_SIM" : "CB_GSM_GPRS_En_Second_SIM");
}

// ---- Panel routines of the other models ------------------------------------------------------

namespace {

// Panels whose rows never move: only the height follows the anchor.
struct FixedPanel {
    const char* panel;
    // The lowest control of the panel, whose lower edge sets the height. When a row is added at
    // the end of such a panel, its anchor has to be changed here.
    const char* anchor;
};
constexpr FixedPanel kFixedPanels[] = {
    {"CP_Working_Mode", "CB_WorkMode_WorkMode"},     {"CP_Serial", "CB_Serial_DataBits"},
    {"CP_Modbus_Master", "E_ModbusMaster_CyclicDelay"}, {"CP_CAN", "CB_CAN_Baudrate"},
    {"CP_CANopen", "E_CANopen_SDO_Timeout"},         {"CP_J1939", "E_J1939_ID_Device"},
    {"CP_DeviceNet_Master", "CB_DeviceNet_Master_Baudrate"}, {"CP_DeviceNet_Slave", "E_DeviceNet_Slave_NumByteOut"},
    {"CP_PROFIBUS", "E_PROFIBUS_NByte_Out"},         {"CP_NMEA2000", "CB_NMEA2000_Peer_To_Peer"},
    {"CP_DMX", "E_DMX_ChannelNum"},                  {"CP_KNX", "E_KNX_IDDevice"},
    {"CP_DALI", "CB_DALI_En_DALI2"},
};

// Panels with an address block that the cable DHCP disables, and fixed rows.
struct AddressPanel {
    const char* panel;
    const char* ip;
    const char* sm;
    const char* gatewayCheck;
    const char* gat;
    const char* anchor;  // nullptr: the routine sets the height itself
};
// The last three entries have no anchor because their lowest row depends on further choices: the
// SNMP version and security level, or the BACnet type.
constexpr AddressPanel kAddressPanels[] = {
    {"CP_Modbus_TCP_Master", "E_ModbusTCPMaster_IP", "E_ModbusTCPMaster_SM", "CB_ModbusTCPMaster_En_GAT",
     "E_ModbusTCPMaster_GAT", "E_ModbusTCPMaster_CyclicDelay"},
    {"CP_Modbus_TCP_Slave", "E_ModbusTCPSlave_IP", "E_ModbusTCPSlave_SM", "CB_ModbusTCPSlave_En_GAT",
     "E_ModbusTCPSlave_GAT", "E_ModbusTCPSlave_Port"},
    {"CP_EtherNetIP", "E_EtherNetIP_IP", "E_EtherNetIP_SM", "CB_EtherNetIP_GAT", "E_EtherNetIP_GAT",
     "E_EtherNetIP_NByte_Out"},
    {"CP_SNMP_Manager", "E_SNMP_Manager_IP", "E_SNMP_Manager_SM", "CB_SNMP_Manager_GAT", "E_SNMP_Manager_GAT",
     "E_SNMP_Manager_NameStation"},
    {"CP_SNMP_Agent", "E_SNMP_Agent_IP", "E_SNMP_Agent_SM", "CB_SNMP_Agent_GAT", "E_SNMP_Agent_GAT", nullptr},
    {"CP_BACnet_Slave", "E_BACnet_IP_Slave_IP", "E_BACnet_IP_Slave_SM", "CB_BACnet_IP_Slave_GAT",
     "E_BACnet_IP_Slave_GAT", nullptr},
    {"CP_BACnet_Master", "E_BACnet_IP_Master_IP", "E_BACnet_IP_Master_SM", "CB_BACnet_IP_Master_GAT",
     "E_BACnet_IP_Master_GAT", nullptr},
};

// A name that is not in the table is a mistake in the program, not in the input, so it is thrown
// as a logic_error that carries the name.
const FixedPanel& fixedPanel(const char* name) {
    for (const FixedPanel& f : kFixedPanels)
        if (std::strcmp(f.panel, name) == 0) return f;
    throw std::logic_error(name);
}
const AddressPanel& addressPanel(const char* name) {
    for (const AddressPanel& a : kAddressPanels)
        if (std::strcmp(a.panel, name) == 0) return a;
    throw std::logic_error(name);
}

}  // namespace

void TFParGen::layoutFixedPanel(const char* panel) { setPanelHeight(panel, fixedPanel(panel).anchor); }

// The block follows the DHCP box of the cable connection. Where the entry has no anchor, the
// calling routine has to set the height itself afterwards.
void TFParGen::layoutAddressBlock(const char* panel) {
    const AddressPanel& a = addressPanel(panel);
    setAddressBlockEnabled(a.ip, a.sm, a.gatewayCheck, a.gat, !ticked("CB_EthConn_En_DHCP_Cable"));
    if (a.anchor) setPanelHeight(panel, a.anchor);
}

void TFParGen::RePosition_Object_WorkMode() { layoutFixedPanel("CP_Working_Mode"); }
void TFParGen::RePosition_Object_Serial() { layoutFixedPanel("CP_Serial"); }
void TFParGen::RePosition_Object_Modbus_Master() { layoutFixedPanel("CP_Modbus_Master"); }
void TFParGen::RePosition_Object_CAN() { layoutFixedPanel("CP_CAN"); }
void TFParGen::RePosition_Object_CANopen() { layoutFixedPanel("CP_CANopen"); }
void TFParGen::RePosition_Object_J1939() { layoutFixedPanel("CP_J1939"); }
void TFParGen::RePosition_Object_DeviceNet_Master() { layoutFixedPanel("CP_DeviceNet_Master"); }
void TFParGen::RePosition_Object_DeviceNet_Slave() { layoutFixedPanel("CP_DeviceNet_Slave"); }
void TFParGen::RePosition_Object_PROFIBUS() { layoutFixedPanel("CP_PROFIBUS"); }
void TFParGen::RePosition_Object_NMEA2000() { layoutFixedPanel("CP_NMEA2000"); }
void TFParGen::RePosition_Object_DMX() { layoutFixedPanel("CP_DMX"); }
void TFParGen::RePosition_Object_KNX() { layoutFixedPanel("CP_KNX"); }
void TFParGen::RePosition_Object_DALI() { layoutFixedPanel("CP_DALI"); }

void TFParGen::RePosition_Object_Modbus_TCP_Master() { layoutAddressBlock("CP_Modbus_TCP_Master"); }
void TFParGen::RePosition_Object_Modbus_TCP_Slave() { layoutAddressBlock("CP_Modbus_TCP_Slave"); }
void TFParGen::RePosition_Object_EtherNetIP() { layoutAddressBlock("CP_EtherNetIP"); }
void TFParGen::RePosition_Object_SNMP_Manager() { layoutAddressBlock("CP_SNMP_Manager"); }

void TFParGen::RePosition_Object_MBus() {
    static const char* const rows[] = {"L_MBus_Baudrate", "L_MBus_Parity", "L_MBus_CyclicDelay", "L_MBus_NodeState",
                                       "CB_MBus_Request_on_MQTT"};
    // Position 0 hides the remaining rows. Anything else shows them, -1 for nothing selected
    // included.
    const bool present = position("CB_MBus_OnWire_Present") != 0;
    for (const char* r : rows) present ? showRow(r) : hideRow(r);
    setPanelHeight("CP_MBus", present ? "CB_MBus_Request_on_MQTT" : "CB_MBus_OnWire_Present");
}

void TFParGen::RePosition_Object_wMBus() {
    const bool present = position("CB_wMBus_Wireless_Present") != 0;
    for (const char* r : {"L_wMBus_Mode", "L_wMBus_Radio_Channel"}) present ? showRow(r) : hideRow(r);
    setPanelHeight("CP_wMBus", present ? "CB_wMBus_Radio_Channel" : "CB_wMBus_Wireless_Present");
}

void TFParGen::RePosition_Object_Modbus_Slave() {
    // Follows the working mode of its neighbour panel.
    const bool raw = position("CB_WorkMode_WorkMode") != 0;
    // These two are the last rows of the panel, so they can be hidden in place, and the stop bits
    // above them become the anchor.
    for (const char* r : {"L_ModbusSlave_ID_Device", "CB_ModbusSlave_ReadInput"}) raw ? showRow(r) : hideRow(r);
    setPanelHeight("CP_Modbus_Slave", raw ? "CB_ModbusSlave_ReadInput" : "CB_ModbusSlave_StopBits");
}

void TFParGen::RePosition_Object_SNMP_Agent() {
    layoutAddressBlock("CP_SNMP_Agent");
    static const char* const v3Rows[] = {"L_SNMP_Agent_User", "L_SNMP_Agent_SecurityLevel"};
    static const char* const authRows[] = {"L_SNMP_Agent_Authority", "L_SNMP_Agent_AuthorityMode"};
    static const char* const privRows[] = {"L_SNMP_Agent_Privacy", "L_SNMP_Agent_PrivacyMode"};
    // The user, authority and privacy rows belong to version 3 alone. They stand at the end of the
    // panel in this order, so each case below shows them down to a certain row and leaves no gap.
    if (!ticked("CB_SNMP_Agent_Version3")) {
        for (const auto* rows : {v3Rows, authRows, privRows})
            for (int i = 0; i < 2; ++i) hideRow(rows[i]);
        setPanelHeight("CP_SNMP_Agent", "CB_SNMP_Agent_Version3");
        return;
    }
    for (const char* r : v3Rows) showRow(r);
    // Level 0 shows the user and the level, 1 adds the authority rows, and the rest adds the
    // privacy rows too, -1 for nothing selected among them. The anchors below follow the same
    // three cases.
    const int level = position("CB_SNMP_Agent_SecurityLevel");
    for (const char* r : authRows) level == 0 ? hideRow(r) : showRow(r);
    for (const char* r : privRows) (level == 0 || level == 1) ? hideRow(r) : showRow(r);
    setPanelHeight("CP_SNMP_Agent", level == 0   ? "CB_SNMP_Agent_SecurityLevel"
                                    : level == 1 ? "CB_SNMP_Agent_AuthorityMode"
                                                 : "CB_SNMP_Agent_PrivacyMode");
}

void TFParGen::RePosition_Object_BACnet_Slave() {
    layoutAddressBlock("CP_BACnet_Slave");
    static const char* const ipRows[] = {"L_BACnet_IP_Slave_IP",   "L_BACnet_IP_Slave_SM",
                                         "CB_BACnet_IP_Slave_GAT", "L_BACnet_IP_Slave_Port",
                                         "L_BACnet_IP_Slave_Device_Name", "L_BACnet_IP_Slave_Device_Identifier"};
    static const char* const mstpRows[] = {"L_BACnet_MSTP_Slave_Baudrate",    "L_BACnet_MSTP_Slave_Parity",
                                           "L_BACnet_MSTP_Slave_Device_Name", "L_BACnet_MSTP_Slave_MAC",
                                           "L_BACnet_MSTP_Slave_Max_Master",  "L_BACnet_MSTP_Slave_Max_Info_Frame",
                                           "L_BACnet_MSTP_Slave_Device_Instance", "L_BACnet_MSTP_Slave_Network"};
    // Both sets of rows share the room below the type. The IP rows are shown at the places where
    // they were built; the MS/TP rows were built further down and have to be moved up.
    if (position("CB_BACnet_Slave_Type") == 0) {
        for (const char* r : ipRows) showRow(r);
        for (const char* r : mstpRows) hideRow(r);
        // The last row follows the visible set: with IP it goes below the device identifier, 180 +
        // 28 = 208. With MS/TP eight rows are stacked from 40, so it lands at 40 + 8 * 28 = 264.
        placeRow("CB_BACnet_Slave_Desc_32_Chars", Control(QStringLiteral("L_BACnet_IP_Slave_Device_Identifier"))->y() + 28);
    } else {
        // The MS/TP rows take the places from the address row down.
        int y = Control(QStringLiteral("L_BACnet_IP_Slave_IP"))->y();
        for (const char* r : ipRows) hideRow(r);
        for (const char* r : mstpRows) y = placeRow(r, y);
        placeRow("CB_BACnet_Slave_Desc_32_Chars", y);
    }
    setPanelHeight("CP_BACnet_Slave", "CB_BACnet_Slave_Desc_32_Chars");
}

void TFParGen::RePosition_Object_BACnet_Master() {
    layoutAddressBlock("CP_BACnet_Master");
    static const char* const ipRows[] = {"L_BACnet_IP_Master_IP",          "L_BACnet_IP_Master_SM",
                                         "CB_BACnet_IP_Master_GAT",        "L_BACnet_IP_Master_Port",
                                         "L_BACnet_IP_Master_Device_Name", "L_BACnet_IP_Master_Device_Identifier",
                                         "L_BACnet_IP_Master_TimeOut_Polling"};
    static const char* const mstpRows[] = {"L_BACnet_MSTP_Master_Baudrate",    "L_BACnet_MSTP_Master_Parity",
                                           "L_BACnet_MSTP_Master_Device_Name", "L_BACnet_MSTP_Master_MAC",
                                           "L_BACnet_MSTP_Master_Max_Master",  "L_BACnet_MSTP_Master_Max_Info_Frame",
                                           "L_BACnet_MSTP_Master_Device_Instance"};
    if (position("CB_BACnet_Master_Type") == 0) {
        for (const char* r : ipRows) showRow(r);
        for (const char* r : mstpRows) hideRow(r);
        setPanelHeight("CP_BACnet_Master", "E_BACnet_IP_Master_TimeOut_Polling");
    } else {
        // Read from the address row, which does not move in this panel: 40. The seven MS/TP rows
        // then end with a label at 208, just where the IP set ends with its polling timeout, so
        // the panel is equally high for both types.
        int y = Control(QStringLiteral("L_BACnet_IP_Master_IP"))->y();
        for (const char* r : ipRows) hideRow(r);
        for (const char* r : mstpRows) y = placeRow(r, y);
        setPanelHeight("CP_BACnet_Master", "E_BACnet_MSTP_Master_Device_Instance");
    }
}

void TFParGen::RePosition_Object_WiFi() {
    static const char* const addressRows[] = {"L_WiFi_IP", "L_WiFi_SM", "CB_WiFi_En_Gat", "CB_WiFi_En_DNS"};
    static const char* const dhcpRows[] = {"L_WiFi_DHCP_First_IP", "L_WiFi_DHCP_SM", "L_WiFi_Lease_Time"};
    // The first row below the type, at 12 + 28 = 40. The cases below stack their rows from here
    // and hide the ones they do not use, so that nothing from the other type is left in between.
    int y = Control(QStringLiteral("L_WiFi_Type"))->y() + 28;
    switch (position("CB_WiFi_Type")) {
    case 0:  // access point
        hideRow("CB_WiFi_IP_Auto");
        for (const char* r : addressRows) y = placeRow(r, y);
        y = placeRow("L_WiFi_Port", y);
        hideRow("CB_WiFi_En_WPS");
        y = placeRow("L_WiFi_SSID", y);
        y = placeRow("L_WiFi_Secure_Type", y);
        // The password is hidden when the first security type is selected; the rows after it then
        // move up.
        if (position("CB_WiFi_Secure_Type") != 0)
            y = placeRow("L_WiFi_Password", y);
        else
            hideRow("L_WiFi_Password");
        y = placeRow("CB_WiFi_En_DHCP", y);
        for (const char* r : dhcpRows) {
            if (ticked("CB_WiFi_En_DHCP"))
                y = placeRow(r, y);
            else
                hideRow(r);
        }
        hideRow("L_WiFi_Name");
        y = placeRow("L_WiFi_Max_Client", y);
        placeRow("L_WiFi_Channel", y);
        setPanelHeight("CP_WiFi", "CB_WiFi_Channel");
        break;
    case 1:  // client
        y = placeRow("CB_WiFi_IP_Auto", y);
        // With an automatic address the name takes the place of the four address rows. The order
        // is then the box at 40, the name at 68, the port at 96, the SSID at 124 and the password
        // at 152.
        if (ticked("CB_WiFi_IP_Auto")) {
            for (const char* r : addressRows) hideRow(r);
            y = placeRow("L_WiFi_Name", y);
        } else {
            for (const char* r : addressRows) y = placeRow(r, y);
            hideRow("L_WiFi_Name");
        }
        y = placeRow("L_WiFi_Port", y);
        hideRow("CB_WiFi_En_WPS");
        y = placeRow("L_WiFi_SSID", y);
        hideRow("L_WiFi_Secure_Type");
        placeRow("L_WiFi_Password", y);
        hideRow("CB_WiFi_En_DHCP");
        for (const char* r : dhcpRows) hideRow(r);
        hideRow("L_WiFi_Max_Client");
        hideRow("L_WiFi_Channel");
        setPanelHeight("CP_WiFi", "E_WiFi_Password");
        break;
    default:  // "WiFi Direct" or nothing selected: the panel stays as it was
        break;
    }
}

// ---- Handlers -------------------------------------------------------------------------------

void TFParGen::On_Change(QObject* sender) {
    // Also set when the program fills a control, since setting a text or an index sends the same
    // signal. FormShow therefore clears the flag after loading.
    Is_Change = true;
    // The lists whose selection decides which rows or panels are used. A change of another list or
    // of a text marks the dialog as changed and leaves the layout alone. A list that starts to
    // govern rows has to be added here.
    static const char* const relayout[] = {"CB_Select_Device_Device", "CB_WiFi2_Type", "CB_WiFi2_Secure_Type",
                                           "CB_MBus_OnWire_Present", "CB_wMBus_Wireless_Present", "CB_WiFi_Type",
                                           "CB_WiFi_Secure_Type"};
    for (const char* n : relayout)
        if (sender->objectName() == QLatin1StringView(n)) {
            Move_GroupBoxs();
            return;
        }
}

void TFParGen::On_Click(QObject* sender) {
    Is_Change = true;
    // The check boxes on which the layout depends, matched by object name. The two DHCP boxes are
    // here because they enable or disable address blocks, partly in other panels.
    static const char* const relayout[] = {
        "CB_EthConn_En_DHCP_Cable", "CB_EthConn_En_DHCP_WiFi", "CB_MQTT_WillFlag", "CB_MQTT_PublishTopicConnection",
        "CB_MQTT_Enable_ReProgram", "CB_TLS_Enable", "CB_TLS_En_Server_Auth", "CB_TLS_En_Client_Auth",
        "CB_WiFi2_En_DHCP", "CB_GSM_GPRS_En_Second_SIM", "CB_WiFi_IP_Auto", "CB_WiFi_En_DHCP",
        "CB_SNMP_Agent_Version3"};
    for (const char* n : relayout)
        if (sender->objectName() == QLatin1StringView(n)) {
            Move_GroupBoxs();
            return;
        }
}

void TFParGen::FormResize() {
    // Calling resize sends another resize event, which comes back here; the test ends that, since
    // the width is 460 by then.
    if (width() != 460) resize(460, height());
}

void TFParGen::Set_Lang() {
    setWindowTitle(T(400));
    L_SW_Desc()->setText(T(401));
    Btn_OK->SetCaption(T(402));
    Btn_Cancel->SetCaption(T(403));
    Btn_OK->SetHint(T(404));
    Btn_Cancel->SetHint(T(405));

    for (const PanelDef& pd : panelDefs()) {
        for (const RowDef& r : pd.rows) {
            QWidget* lead = Control(QLatin1StringView(r.label));
            // Rows without a text entry keep the fixed caption they got in buildPanels.
            if (r.text >= 0) {
                if (auto* l = qobject_cast<QLabel*>(lead)) l->setText(T(r.text));
                if (auto* cb = qobject_cast<QCheckBox*>(lead)) cb->setText(T(r.text));
            }
            switch (r.kind) {
            case Row::Edit:
            case Row::Rich:
            case Row::Combo:
                if (r.hints[0] >= 0) Control(QLatin1StringView(r.input))->setToolTip(T(r.hints[0]));
                break;
            case Row::Cert:
                Control(QLatin1StringView(r.input))->setToolTip(T(r.hints[0]));
                // The button has no hint of its own and shows that of its edit.
                Control(QLatin1StringView(r.button))->setToolTip(T(r.hints[0]));
                break;
            case Row::Address:
                for (int i = 0; i < 4; ++i)
                    if (r.hints[i] >= 0) Control(octetName(r.input, i))->setToolTip(T(r.hints[i]));
                break;
            case Row::Gateway:
                // The check box's hint, then one for each octet.
                if (r.hints[0] >= 0) {
                    lead->setToolTip(T(r.hints[0]));
                    // Example: CB_PROFINET_GAT has 1926, so its octets take 1927 to 1930. The
                    // table has to leave these four entries to them.
                    for (int i = 0; i < 4; ++i) Control(octetName(r.input, i))->setToolTip(T(r.hints[0] + 1 + i));
                }
                break;
            case Row::Check:
                lead->setToolTip(T(r.hints[0]));
                break;
            case Row::CheckEdit:
                lead->setToolTip(T(r.hints[0]));
                Control(QLatin1StringView(r.input))->setToolTip(T(r.hints[1]));
                break;
            case Row::Heading:
                break;
            case Row::Versions:
                for (int i = 0; i < 3; ++i) Control(octetName(r.input, i))->setToolTip(T(r.hints[i]));
                break;
            }
            if (r.kind == Row::Combo && r.items.firstText >= 0) {
                // Translated items: refilled, first item selected until the next show.
                QComboBox* cb = Combo(QLatin1StringView(r.input));
                // Clearing and refilling changes the index several times. Blocked, this neither
                // marks the dialog as changed nor starts a layout for each step.
                const QSignalBlocker block(cb);
                cb->clear();
                for (int i = 0; i < r.items.count; ++i) cb->addItem(T(r.items.firstText + i));
                cb->setCurrentIndex(0);
            }
        }
    }
}

// This and the three getters after it give nullptr when the control is of another type, so the
// name has to fit the getter.
QLineEdit* TFParGen::Edit(const QString& name) const { return qobject_cast<QLineEdit*>(Control(name)); }
QCheckBox* TFParGen::Check(const QString& name) const { return qobject_cast<QCheckBox*>(Control(name)); }
QComboBox* TFParGen::Combo(const QString& name) const { return qobject_cast<QComboBox*>(Control(name)); }
QLabel* TFParGen::Label(const QString& name) const { return qobject_cast<QLabel*>(Control(name)); }

// Collects the contents of the controls as texts, in the order of pargen::elements(). The kind of
// element i decides the cast, so kind and control type have to agree.
pargen::Values TFParGen::Values() const {
    pargen::Values v;
    const auto els = pargen::elements();
    for (int i = 0; i < pargen::kElementCount; ++i) {
        QWidget* w = bound_[static_cast<size_t>(i)];
        switch (els[static_cast<size_t>(i)].kind) {
        case pargen::Kind::Text:
            // Goes through fieldText so that a long value the user has not touched is written back
            // whole and not as the part on screen.
            v[i] = fieldText(static_cast<QLineEdit*>(w));
            break;
        case pargen::Kind::Check:
        case pargen::Kind::CheckInt:
            v[i] = static_cast<QCheckBox*>(w)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case pargen::Kind::Index:
            // With nothing selected this is "-1".
            v[i] = QString::number(static_cast<QComboBox*>(w)->currentIndex());
            break;
        case pargen::Kind::ItemText:
            v[i] = static_cast<QComboBox*>(w)->currentText();
            break;
        }
    }
    return v;
}

void TFParGen::SetValues(const pargen::Values& v) {
    const auto els = pargen::elements();
    // Texts held from an earlier load must not stand in for fields that now show something else.
    held_.clear();
    for (int i = 0; i < pargen::kElementCount; ++i) {
        QWidget* w = bound_[static_cast<size_t>(i)];
        switch (els[static_cast<size_t>(i)].kind) {
        case pargen::Kind::Text: {
            auto* e = static_cast<QLineEdit*>(w);
            const QString shown = shownPart(v[i]);
            // Held just when something was left out. The size comparison is enough, because
            // shownPart returns either the whole value or a shorter start of it.
            if (shown.size() < v[i].size()) held_.insert(e, v[i]);
            // An edit with a typing limit takes the file's text through the unchecked way, or its
            // digit filter would alter a PIN that holds other characters. Other edits have no such
            // filter.
            if (auto* limit = dynamic_cast<TypingLimit*>(const_cast<QValidator*>(e->validator())))
                limit->setTextUnchecked(e, shown);
            else
                e->setText(shown);
            break;
        }
        case pargen::Kind::Check:
        case pargen::Kind::CheckInt:
            // Just the exact text "1" ticks the box; another text unticks it.
            static_cast<QCheckBox*>(w)->setChecked(v[i] == u"1");
            break;
        case pargen::Kind::Index: {
            auto* cb = static_cast<QComboBox*>(w);
            // A text that is no number converts to 0 and selects the first entry. A number beyond
            // the list selects nothing: "3" for a QoS list of three entries gives -1, which
            // Controllo_Dati later refuses.
            const int pos = v[i].toInt();
            cb->setCurrentIndex(pos >= 0 && pos < cb->count() ? pos : -1);
            break;
        }
        case pargen::Kind::ItemText: {
            auto* cb = static_cast<QComboBox*>(w);
            // MatchFixedString compares the whole text without regard to case. When no entry
            // matches, the result is -1 and nothing is selected.
            cb->setCurrentIndex(cb->findText(v[i], Qt::MatchFixedString));
            break;
        }
        }
    }
}

void TFParGen::FormShow() {
    loadFailed_ = false;
    try {
        // If reading throws, SetValues has not started yet, so the controls still show what they
        // had before; the catch block replaces that with defaults.
        SetValues(pargen::readFile(g_ParGenFile));
        // Collects one phrase for each field that shows only the start of its text, so the user
        // gets one message for the whole file.
        QStringList held;
        for (QWidget* w : bound_)
            if (auto* e = qobject_cast<QLineEdit*>(w); e && held_.contains(e))
                held << QStringLiteral("\"%1\" holds %2").arg(fieldCaption(e)).arg(held_.value(e).size());
        if (!held.isEmpty())
            plat::dialogs().warning(QStringLiteral("\"ParGen.xml\": %1 characters, more than a field shows (%2). Such a "
                                                   "field shows the start of its text; the whole text is kept and "
                                                   "saved unless you change the field, which then keeps what it "
                                                   "shows.")
                                        .arg(held.join(QStringLiteral("; ")))
                                        .arg(kEditChars));
    } catch (const plat::Error& e) {
        // Never leave another project's values on screen behind an unreadable file.
        SetValues(pargen::fileMissingDefaults());
        // Makes Btn_OKClick ask before it replaces a file whose contents were not shown.
        loadFailed_ = true;
        plat::dialogs().error(e.message());
    }
    // Loading has just set the flag through the change signals. It is cleared here so that it
    // tells of changes by the user from now on.
    Is_Change = false;
    // The signals during loading may have started layouts with half of the values set; this one
    // sees the final state.
    Move_GroupBoxs();
}

void TFParGen::Btn_OKClick() {
    // The checks come first: on a refusal the message has been shown, the window stays open and
    // nothing is written.
    if (!Controllo_Dati()) return;
    // The part of the file that could be read (names, broker, user, password) is not on screen:
    // replacing the file loses it, so the user decides.
    if (loadFailed_ &&
        plat::dialogs().questionYesNo(QStringLiteral(
            "\"ParGen.xml\" could not be read when this window opened, so the window does not show what "
            "it holds. Saving replaces the file with the values shown here. Overwrite it?")) != plat::Answer::Yes)
        return;
    // If writing throws, the lines below do not run: the dialog stays open, and after a failed
    // load the question comes again at the next OK.
    pargen::writeFile(g_ParGenFile, Values());
    loadFailed_ = false;
    SetModalResult(plat::mrOk);
}

QString TFParGen::fieldText(const QLineEdit* e) const {
    // Unchanged, a field showing the start of a longer value from the file stands for all of it.
    const auto it = held_.constFind(e);
    // Example: the file held 5000 characters and the edit shows 4096. As long as the edit holds
    // exactly those, the 5000 are returned; after a change the edit's own text counts. Typing the
    // old text back brings the whole value back too.
    if (it != held_.cend() && e->text() == shownPart(*it)) return *it;
    return e->text();
}

// The text of the label or check box that leads the field's row, in the language now shown. A
// control without a known lead is named by its object name, so a message is not left without a
// name.
QString TFParGen::fieldCaption(QWidget* field) const {
    QWidget* lead = leadOf_.value(field);
    if (auto* l = qobject_cast<QLabel*>(lead)) return l->text();
    if (auto* c = qobject_cast<QCheckBox*>(lead)) return c->text();
    return field->objectName();
}

// True means that the text holds a character other than an ASCII letter or digit, so true is the
// bad case. An empty text gives false.
bool TFParGen::Check_Device_Name(const QString& text) const {
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return true;
    return false;
}

namespace {

// Number of a field: its text as an integer, -1 when it is none (which every range refuses).
int number(const QString& text) { return plat::strToIntDef(text, -1); }

// True when an integer text reaches the image unchanged in a field of `maxValue`; a text that is
// no integer is left to the image's own default, as before. The image reads the text as a signed
// 32-bit integer, so "$FFFFFFFF" is -1 there and refused like "-1".
bool fitsField(const QString& text, int32_t maxValue) {
    // With a maximum of 65535, "70000" is refused by its size and "5000000000" because it does not
    // convert to 32 bits, while "" or "abc" are no integers and pass here.
    if (!plat::tryStrToInt64(text)) return true;
    const auto v = plat::tryStrToInt(text);
    return v && *v >= 0 && *v <= maxValue;
}

}  // namespace

// Stops at the first problem, shows its message and returns false. Some checks rely on earlier
// ones having passed, as the diagnostic limit does on the number of output bytes, so their order
// matters.
bool TFParGen::Controllo_Dati() {
    // Shows the message and returns false, so that a check can refuse with a single return
    // statement.
    auto fail = [](const QString& message) {
        plat::dialogs().error(message);
        return false;
    };
    // What a field holds: a value longer than its edit is checked whole.
    auto edit = [this](const QString& name) { return fieldText(Edit(name)); };
    auto shown = [this](const char* n) { return plat::ownVisible(Control(QLatin1StringView(n))); };
    auto shownEnabled = [this](const char* n) {
        QWidget* w = Control(QLatin1StringView(n));
        return plat::ownVisible(w) && plat::ownEnabled(w);
    };
    // Four octets; the message of octet k is entry first + k.
    auto octets = [&](const char* prefix, int firstMessage) {
        // A text that is no integer counts as -1 and is refused like 256. If the third octet of
        // E_Ethernet_IP is wrong, the message is entry 576 + 2 = 578.
        for (int i = 0; i < 4; ++i) {
            const int v = number(edit(octetName(prefix, i)));
            if (v < 0 || v > 255) return fail(T(firstMessage + i));
        }
        return true;
    };
    // The ranges used below start at 0 or 1, so the -1 for a text that is no integer falls outside
    // them.
    auto inRange = [&](const char* name, int lo, int hi) {
        const int v = number(edit(QLatin1StringView(name)));
        return v >= lo && v <= hi;
    };

    // The two DNS addresses are checked while the box is ticked; otherwise their contents do not
    // matter here.
    if (ticked("CB_EthConn_Enable_DNS")) {
        if (!octets("E_EthConn_Pri_DNS_IP", 5179)) return false;
        if (!octets("E_EthConn_Sec_DNS_IP", 5183)) return false;
    }
    if (shown("E_MQTT_Reproram_Value") && !inRange("E_MQTT_Reproram_Value", 0, 255)) return fail(T(4242));
    // Checked even while DHCP has the fields disabled, so they must hold valid octets in that case
    // too.
    if (!octets("E_Ethernet_IP", 576) || !octets("E_Ethernet_SM", 580)) return false;
    if (ticked("CB_Ethernet_En_GAT") && !octets("E_Ethernet_GAT", 584)) return false;
    if (shown("CB_Ethernet_En_DNS") && ticked("CB_Ethernet_En_DNS") && !octets("E_Ethernet_DNS", 588)) return false;

    // Exactly one of the Wi-Fi steps runs, by the Wi-Fi type alone.
    if (position("CB_WiFi2_Type") == 0) {
        if (!octets("E_WiFi2_IP1_IP", 5187) || !octets("E_WiFi2_IP1_SM", 5191)) return false;
        if (ticked("CB_WiFi2_IP1_En_GAT") && !octets("E_WiFi2_IP1_GAT", 5195)) return false;
        // The address range and the lease time count just while the DHCP box is ticked, which is
        // also when the layout shows them.
        if (ticked("CB_WiFi2_En_DHCP")) {
            if (!octets("E_WiFi2_DHCP_First_IP", 5199) || !octets("E_WiFi2_DHCP_SM", 5203)) return false;
            if (!inRange("E_WiFi2_Lease_Time", 1, 99999999)) return fail(T(5207));
        }
    } else {
        // The first octet stands for the whole block, which setAddressBlockEnabled switches as
        // one. With Wi-Fi DHCP ticked the block is disabled and its contents are not checked.
        if (shownEnabled("E_WiFi2_IP1_IP1")) {
            if (!octets("E_WiFi2_IP1_IP", 5208) || !octets("E_WiFi2_IP1_SM", 5212)) return false;
            if (ticked("CB_WiFi2_IP1_En_GAT") && !octets("E_WiFi2_IP1_GAT", 5216)) return false;
        }
        if (shownEnabled("E_WiFi2_IP2_IP1")) {
            if (!octets("E_WiFi2_IP2_IP", 5220) || !octets("E_WiFi2_IP2_SM", 5224)) return false;
            if (ticked("CB_WiFi2_IP2_En_GAT") && !octets("E_WiFi2_IP2_GAT", 5228)) return false;
        }
    }

    if (!inRange("E_NTP_Poll_Time", 0, 10000000)) return fail(T(618));
    if (!octets("E_PROFINET_IP", 1942) || !octets("E_PROFINET_SM", 1946)) return false;
    if (ticked("CB_PROFINET_GAT") && !octets("E_PROFINET_GAT", 1950)) return false;
    {
        static const int reserved[] = {5000, 10000, 10001, 34962, 34963, 34964};
        // One message covers both refusals: a number outside 1 to 65535, a text that is no number
        // included, and a number from the list above.
        const int port = number(edit(QStringLiteral("E_PROFINET_TunnelPort")));
        if (port < 1 || port > 65535 || std::find(std::begin(reserved), std::end(reserved), port) != std::end(reserved))
            return fail(T(1954));
    }
    constexpr int kMaxBytes = 1438;
    if (!inRange("E_PROFINET_NByte_In", 0, kMaxBytes)) return fail(T(1955) + QString::number(kMaxBytes));
    if (!inRange("E_PROFINET_NByte_Out", 0, kMaxBytes)) return fail(T(1956) + QString::number(kMaxBytes));
    if (ticked("CB_PROFINET_Diagnostic")) {
        // The limit follows the number of output bytes, which has passed its own check two steps
        // above. With 100 bytes the largest value is 92. With fewer than 8 the limit is negative,
        // the range is empty and whatever is entered is refused.
        const int limit = number(edit(QStringLiteral("E_PROFINET_NByte_Out"))) - 8;
        if (!inRange("E_PROFINET_Diagnostic", 0, limit)) return fail(T(1957) + QString::number(limit));
    }

    // Checks beyond the table above, for what the configuration image and the file can hold. Those
    // of the image look only at fields this layout shows: a hidden value cannot be corrected here,
    // and it is written back as it was read.
    auto shownEdit = [](QLineEdit* e) { return plat::ownVisible(e); };
    // Values the configuration image stores in fields of a fixed width: refused rather than cut.
    static const struct {
        const char* edit;
        int32_t maxValue;
        const char* message;
    } widths[] = {
        {"E_MQTT_Server_Port", 65535, "Error MQTT!! Server Port must be between 0 and 65535"},
        {"E_MQTT_Keep_Alive", 65535, "Error MQTT!! Keep Alive must be between 0 and 65535 seconds"},
        {"E_MQTT_ASync_Send_Time", 2147483647, "Error MQTT!! Send Time must be between 0 and 2147483647 seconds"},
    };
    // A field that is not shown is passed over: RePosition_Object_MQTT hides the send time, so its
    // entry matters just for a layout that shows it.
    for (const auto& w : widths) {
        QLineEdit* e = Edit(QLatin1StringView(w.edit));
        if (shownEdit(e) && !fitsField(fieldText(e), w.maxValue)) return fail(QString::fromLatin1(w.message));
    }
    // The panel the connection type keeps collapsed and locked around a field, if any: its fields
    // cannot be reached until another connection type is chosen.
    auto lockedPanel = [](QWidget* e) -> plat::TCategoryPanel* {
        // Climbs from the field to the nearest panel around it and returns that panel if it is
        // disabled, else nullptr.
        for (QWidget* w = e; w; w = w->parentWidget())
            if (auto* p = qobject_cast<plat::TCategoryPanel*>(w)) return plat::ownEnabled(p) ? nullptr : p;
        return nullptr;
    };
    // Texts the image stores one byte per character. A locked panel's text is not used by the
    // device while its connection is off and is written back as it was read.
    for (const char* n : {"E_EthConn_Device_Name", "E_PROFINET_NameStation", "E_WiFi2_SSID", "E_WiFi2_Password"}) {
        QLineEdit* e = Edit(QLatin1StringView(n));
        if (!shownEdit(e) || lockedPanel(e)) continue;
        // The limit is one byte: "é" is U+00E9 and passes, the euro sign is U+20AC and is refused.
        for (QChar c : fieldText(e))
            if (c.unicode() > 0xFF)
                return fail(QStringLiteral("Error!! \"%1\" contains the character \"%2\", which the device cannot store")
                                .arg(fieldCaption(e), QString(c)));
    }
    // Where a refused text can be corrected, when that is not where it stands now.
    auto whereToCorrect = [&](QWidget* e) {
        if (plat::TCategoryPanel* panel = lockedPanel(e)) {
            QComboBox* type = Combo(QStringLiteral("CB_Select_Device_Device"));
            // Must agree with the switch in RePosition_Objects_Model: position 1 opens the Wi-Fi
            // panel, position 2 the mobile one. Those two are the panels that method locks.
            const int unlocking = panel == Panel(QStringLiteral("CP_WiFi2")) ? 1 : 2;
            return QStringLiteral(". The field's panel is locked now: choose \"%1\" as \"%2\" to correct it")
                .arg(type->itemText(unlocking).trimmed(), fieldCaption(type));
        }
        if (!plat::ownVisible(e)) return QStringLiteral(". The field is not shown now: show it again to correct it");
        return QString();
    };
    // Texts longer than their field takes: refused rather than cut, or the device would use a host
    // name, network name or password other than the one given. A limit is the field's typing limit
    // (what a paste or the file brought beyond it is kept whole until here), or the width of its
    // place in the configuration image, one byte per character.
    static const struct {
        const char* edit;
        int maxChars;
    } imageWidths[] = {{"E_WiFi2_SSID", 32}, {"E_WiFi2_Password", 64}};
    const auto els = pargen::elements();
    for (size_t i = 0; i < els.size(); ++i) {
        if (els[i].kind != pargen::Kind::Text) continue;
        auto* e = static_cast<QLineEdit*>(bound_[i]);
        const QString text = fieldText(e);
        // 0 means that no limit is known and the field is skipped. The width in the image is
        // looked up after the typing limit and wins over it.
        int maxChars = 0;
        if (const auto* limit = dynamic_cast<const TypingLimit*>(e->validator())) maxChars = limit->maxLength();
        for (const auto& w : imageWidths)
            if (e == Edit(QLatin1StringView(w.edit))) maxChars = w.maxChars;
        // Example: a PIN of 9 digits that was pasted into a field for 8 is still whole here and is
        // refused with both numbers in the message.
        if (maxChars <= 0 || !shownEdit(e) || lockedPanel(e) || text.size() <= maxChars) continue;
        return fail(QStringLiteral("Error!! \"%1\" must be at most %2 characters long (it has %3)")
                        .arg(fieldCaption(e))
                        .arg(maxChars)
                        .arg(text.size()));
    }
    // Texts that the parameter file could not hold. Every text is written, a hidden one too (a Will
    // topic typed, then its row hidden by unticking Will Flag): all are checked, or the file saved
    // would not read again.
    for (size_t i = 0; i < els.size(); ++i) {
        if (els[i].kind != pargen::Kind::Text) continue;
        auto* e = static_cast<QLineEdit*>(bound_[i]);
        const QString text = fieldText(e);
        // The index of the first character that cannot be held, negative when there is none.
        // Unlike the checks above, this loop skips neither hidden nor locked fields, so the
        // message adds where the field can be reached.
        const qsizetype bad = plat::xmlUnholdableAt(text);
        if (bad < 0) continue;
        return fail(QStringLiteral("Error!! \"%1\" contains a character that cannot be saved (U+%2)")
                        .arg(fieldCaption(e))
                        .arg(QString::number(text[bad].unicode(), 16).toUpper().rightJustified(4, u'0')) +
                    whereToCorrect(e));
    }
    // Topics and the access point names are one line of visible text, under the rule of the topic
    // tables: what a one-line box does not show (a tab, a line break shown as a blank) would go to
    // the broker or the network unseen. The two topics go into the image whether or not their rows
    // show, so they are always checked; an access point name only where the device uses it.
    static const struct {
        const char* edit;
        bool always;
    } oneLine[] = {{"E_MQTT_Will_TopicName", true},
                   {"E_MQTT_Connection_TopicName", true},
                   {"E_GSM_GPRS_APN", false},
                   {"E_GSM_GPRS_APN2", false}};
    for (const auto& o : oneLine) {
        QLineEdit* e = Edit(QLatin1StringView(o.edit));
        // The access point names count just while they are shown and their panel is open; the two
        // topics are checked in any state.
        if (!o.always && (!shownEdit(e) || lockedPanel(e))) continue;
        const QString text = fieldText(e);
        // The index of the first tab or break, negative when there is none; describeTopicBreak
        // puts it into words for the message.
        const qsizetype at = topicfile::topicBreakAt(text);
        if (at < 0) continue;
        return fail(QStringLiteral("Error!! \"%1\" holds %2, which its one-line box does not show: the value is one "
                                   "line without tabs")
                        .arg(fieldCaption(e), topicfile::describeTopicBreak(text, at)) +
                    whereToCorrect(e));
    }
    // The Will QoS goes into the image as a byte: a position the file gave that the list does not
    // have (a QoS of 3) would be written as -1 and reach the device as 255.
    if (QComboBox* qos = Combo(QStringLiteral("CB_MQTT_Will_QoS")); qos->currentIndex() < 0)
        return fail(QStringLiteral("Error MQTT!! \"%1\" must be 0, 1 or 2: choose one").arg(fieldCaption(qos)) +
                    whereToCorrect(qos));
    // Reached when no check has refused; Btn_OKClick may now write the file.
    return true;
}

// Copies the chosen file into the project's Certificates folder and enters its bare name in the
// edit beside the button. Each way out before the last line leaves the edit as it was.
void TFParGen::Btn_OnCertificate(TFadeButton* sender) {
    QLineEdit* box = certBox_.value(sender);
    if (!box) return;
    const QString folder = g_ProjectPath + QStringLiteral("/Certificates");
    // Created before the file dialog opens, since the dialog starts in this folder and the copy
    // goes there.
    if (!plat::dirExists(folder) && !plat::forceDirectories(folder))
        throw plat::Error(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));

    const std::optional<QString> chosen =
        plat::dialogs().openFile(QStringLiteral("Open"), folder, QStringLiteral("Any Files (*)"));
    // Left without a message when the user cancels the dialog.
    if (!chosen || !plat::fileExists(*chosen)) return;

    const QString name = QFileInfo(*chosen).fileName();
    // The image builder looks the file up by this name in the folder: a bare file name only.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\')) {
        plat::dialogs().error(QStringLiteral("Invalid certificate file name: \"%1\"").arg(name));
        return;
    }
    const QString target = folder + u'/' + name;
    // The canonical path resolves links and "..", so two spellings of one file compare equal. It
    // is empty for a file that does not exist, which is why an empty target is tested for below.
    const QString chosenCanon = QFileInfo(*chosen).canonicalFilePath();
    const QString targetCanon = QFileInfo(target).canonicalFilePath();
    const bool alreadyHere = !targetCanon.isEmpty() && chosenCanon == targetCanon;
    // A file chosen from the folder itself needs no copy, and the question about overwriting would
    // make no sense for it.
    if (!alreadyHere) {
        // No and Cancel both stop here: the file in the folder stays and so does the edit.
        if (plat::fileExists(target) &&
            plat::dialogs().questionYesNoCancel(QString::fromLatin1(kCertQuestion)) != plat::Answer::Yes)
            return;
        QString error;
        if (!plat::copyFileReplace(*chosen, target, &error)) {
            plat::dialogs().error(QStringLiteral("The certificate could not be copied to \"%1\": %2").arg(target, error));
            return;
        }
    }
    // Set after the copy has succeeded, so the edit does not name a file that could not be stored.
    // The new text reaches On_Change and marks the dialog as changed.
    box->setText(name);
}

// The answer is fixed here: two addresses with these names. RePosition_Object_WiFi2 puts the names
// into the headings of the two blocks and, because of the 2, shows both blocks.
int TFParGen::Check_Device_IP_Address_WiFi(QString& str_Bus_IP1, QString& str_Bus_IP2) const {
    str_Bus_IP1 = QStringLiteral("PROFINET Slave");
    str_Bus_IP2 = QStringLiteral("MQTT");
    return 2;
}

void TFParGen::KeyPress(QLineEdit* edit, QKeyEvent* event) {
    QWidget* next = dotSuccessor_.value(edit);
    // The focus moves only to a field the user can use, so it stays put at the end of a chain or
    // before a disabled gateway. With the Tab reason a QLineEdit selects its text, so the next
    // octet typed replaces the old one.
    if (next && next->isEnabled() && next->isVisibleTo(this)) next->setFocus(Qt::TabFocusReason);
    event->accept();
}

bool TFParGen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        auto* ke = static_cast<QKeyEvent*>(event);
        // An edit counts as an octet edit when it has an entry in dotSuccessor_, even an empty
        // one. Other keys, and other controls, go on to the base class.
        if (edit && dotSuccessor_.contains(edit) && ke->text() == u".") {
            plat::guarded([&] { KeyPress(edit, ke); });
            return true;  // a "." never reaches an octet edit
        }
    }
    return plat::TForm::eventFilter(watched, event);
}

void TFParGen::FormMouseWheel(QWheelEvent* event) {
    // The event's position is relative to the window and has to be mapped to the panel area before
    // it can be compared with its rectangle. Over the title or the buttons the wheel is left
    // alone.
    const QPoint p = CPG->mapFrom(this, event->position().toPoint());
    if (!CPG->rect().contains(p)) {
        event->ignore();
        return;
    }
    event->accept();
    // One event scrolls by the number of lines set in the system; of the turn itself just the
    // direction is used, not its size.
    const int lines = QApplication::wheelScrollLines();
    const bool up = event->angleDelta().y() > 0;
    for (int i = 0; i < lines; ++i) up ? CPG->scrollLineUp() : CPG->scrollLineDown();
}

void TFParGen::wheelEvent(QWheelEvent* event) {
    plat::guarded([&] { FormMouseWheel(event); });
}

void TFParGen::resizeEvent(QResizeEvent* event) {
    plat::TForm::resizeEvent(event);
    // May change the width and so cause a nested resize event. The sizes are read after it, so
    // that the layout below works with the final ones.
    FormResize();
    const int w = width();
    const int h = height();
    const int titleH = TitleStrip()->height();
    TitleStrip()->setGeometry(0, 0, w, titleH);
    P_Button->setGeometry(0, h - 40, w, 40);
    Btn_Cancel->setGeometry(w - 8 - 110, 6, 110, 28);
    // The buttons are placed from the right edge: at a width of 460 Cancel starts at 342 and OK at
    // 224, with 8 pixels between them and at the edge.
    Btn_OK->setGeometry(w - 8 - 110 - 8 - 110, 6, 110, 28);
    // The panels take what the title and the 40 pixels of the button strip leave: 591 of a height
    // of 700 when the title is 69 high.
    CPG->setGeometry(0, titleH, w, h - titleH - 40);
}
