/*
 * Runs the gateway update dialog in a serial and an Ethernet form, chosen by Form_Type, which must
 * be set before the window is shown because FormShow() lays out the panels from it. An update
 * click in the Ethernet form reads the typed address once, pings it, stores the choices in the g_
 * globals, writes the parameter file and then starts the updater; a failure at one step stops the
 * ones after it. The flags busy_, pinging_ and cancelWait_ tie the click to the Cancel button and
 * to closing the window, which can arrive while the ping is still waiting.
 */
#include "gateway/UBoot.h"

#include "controls/FadeButton.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

constexpr int kClientWidth = 449;
constexpr int kIPHeight = 49;
constexpr int kOptionsHeight = 72;
constexpr int kSerialHeight = 49;
constexpr int kSearchHeight = 160;
constexpr int kButtonHeight = 40;
constexpr int kEchoTimeoutMs = 400;
constexpr int kEchoPacketSize = 1024;
// Tested only after an echo has finished, so a wait can overrun it. If no echo is answered and
// each takes the full 400 ms plus the 10 ms pause, twelve rounds end at 4920 ms, a thirteenth
// still starts, and the loop ends at 5330 ms.
constexpr int kPingWindowMs = 5000;

QWidget* panel(QWidget* parent, const char* name) {
    auto* p = new QWidget(parent);
    p->setObjectName(QString::fromLatin1(name));
    return p;
}

// One memory write of the updater, column by column as the updater reads it.
struct Operation {
    QString fileName;
    // The three char pointers are not owned: they point to string literals, which live as long as
    // the program. Text built at run time would need a QString, as fileName has.
    const char* startAddress;
    const char* bankType;
    const char* writeCss;
    // Set on the last operation of a run only, so that the application is not started while
    // further writes are still to come.
    bool goToAppAfter;
};

}  // namespace

// Builds all panels and controls once, with fixed positions inside each panel; FormShow() later
// decides which panels show and where they are stacked. The height set here is the title plus 49 +
// 72 + 40 = 161, which is also what FormShow() arrives at for either form.
TFBoot::TFBoot(QWidget* parent) : plat::TForm(parent) {
    setObjectName(QStringLiteral("FBoot"));
    SetClientSize(kClientWidth, kTitleHeight + kIPHeight + kOptionsHeight + kButtonHeight);
    SetTitleHeight(kTitleHeight);

    P_IP_Address = panel(this, "P_IP_Address");
    L_IP_Address = new QLabel(P_IP_Address);
    L_IP_Address->setGeometry(12, 4, 420, 16);
    for (int i = 0; i < 4; ++i) {
        E_IP[i] = new QLineEdit(QStringLiteral("0"), P_IP_Address);
        E_IP[i]->setObjectName(QStringLiteral("E_IP%1").arg(i + 1));
        // Octets stand 56 apart and are 40 wide, which leaves a gap of 16 for the dot: the first
        // edit ends at 52, its dot covers 56 to 64, and the next edit begins at 68.
        E_IP[i]->setGeometry(12 + i * 56, 22, 40, 22);
        E_IP[i]->setAlignment(Qt::AlignCenter);
        // Needed for the "." key: eventFilter() sees the key presses of these four edits before
        // the edits do.
        E_IP[i]->installEventFilter(this);
        if (i < 3) {
            auto* dot = new QLabel(QStringLiteral("."), P_IP_Address);
            dot->setGeometry(12 + i * 56 + 44, 26, 8, 16);
        }
    }
    L_Waiting = new QLabel(P_IP_Address);
    L_Waiting->setObjectName(QStringLiteral("L_Waiting"));
    L_Waiting->setTextFormat(Qt::PlainText);
    // Takes the room right of the last octet: left edge 12 + 224 = 236, width 449 - 236 - 8 = 205.
    L_Waiting->setGeometry(12 + 4 * 56, 22, kClientWidth - 12 - 4 * 56 - 8, 22);
    L_Waiting->hide();

    P_Eth_Search = panel(this, "P_Eth_Search");
    L_List_Device = new QLabel(P_Eth_Search);
    L_List_Device->setGeometry(12, 4, 300, 16);
    Btn_Search = NewHouseButton(P_Eth_Search);
    Btn_Search->setGeometry(330, 2, 105, 24);
    CG_List_Devices = new QTableWidget(0, 2, P_Eth_Search);
    CG_List_Devices->setGeometry(12, 28, 423, 100);
    CG_List_Devices->verticalHeader()->hide();
    CB_Find_All_Quorim = new QCheckBox(P_Eth_Search);
    CB_Find_All_Quorim->setGeometry(12, 134, 300, 20);

    P_Options = panel(this, "P_Options");
    L_Update_Option = new QLabel(P_Options);
    L_Update_Option->setGeometry(12, 4, 420, 16);
    CB_Update_Options = new QComboBox(P_Options);
    CB_Update_Options->setObjectName(QStringLiteral("CB_Update_Options"));
    CB_Update_Options->setGeometry(12, 22, 260, 22);
    CB_Update_Option_Read_Back = new QCheckBox(P_Options);
    CB_Update_Option_Read_Back->setGeometry(12, 48, 260, 20);
    CB_Update_Option_Read_Back->setChecked(true);

    P_Serial = panel(this, "P_Serial");
    L_COM_Port = new QLabel(QStringLiteral("COM Port"), P_Serial);
    L_COM_Port->setGeometry(12, 4, 200, 16);
    CB_COM_Port = new QComboBox(P_Serial);
    CB_COM_Port->setGeometry(12, 22, 200, 22);
    Btn_COM_List = NewHouseButton(QStringLiteral("..."), P_Serial, {30, 22, bsEncarta, clFadeOrange, plat::clYellow, blGlyphRight});
    Btn_COM_List->setGeometry(220, 22, 30, 22);
    plat::onSignal(Btn_COM_List, &TFadeButton::clicked, this, [this]() { update_ComPort(); });

    P_Button = panel(this, "P_Button");
    Btn_Cancel = NewHouseButton(P_Button);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Update = NewHouseButton(P_Button);
    Btn_Update->setObjectName(QStringLiteral("Btn_Update"));
    // The integer half of 449 is 224, so Update covers 48 to 218 and Cancel starts at 230, with a
    // gap of 12 around the middle.
    Btn_Update->setGeometry(kClientWidth / 2 - 176, 6, 170, 28);
    Btn_Cancel->setGeometry(kClientWidth / 2 + 6, 6, 110, 28);
    plat::onSignal(Btn_Cancel, &TFadeButton::clicked, this, [this]() { cancelClick(); });
    SetCancelButton(Btn_Cancel);  // Esc does what Cancel does
    plat::onSignal(Btn_Update, &TFadeButton::clicked, this, [this]() { Btn_UpdateClick(); });

    systemPinger_ = plat::makeSystemPinger();
    // Ping only borrows the object; systemPinger_ owns it and keeps it alive as long as the
    // dialog. Whoever points Ping elsewhere keeps ownership of that other object.
    Ping = systemPinger_.get();
    // Has to come after all controls are created, since it writes to them through member pointers
    // that have no value until then.
    Set_Lang();
}

// Runs from the constructor, while Form_Type is still 0, and again from FormShow(), when the real
// form is known; without the second call the Ethernet form would keep the serial title and
// description.
void TFBoot::Set_Lang() {
    const bool serial = Form_Type == 0;
    setWindowTitle(Text_Table[serial ? 1000 : 1002]);
    L_SW_Desc()->setText(Text_Table[serial ? 1001 : 1003]);
    L_IP_Address->setText(Text_Table[1006]);
    L_List_Device->setText(Text_Table[1009]);
    Btn_Search->SetCaption(Text_Table[1010]);
    Btn_Search->SetHint(Text_Table[1029]);
    CG_List_Devices->setHorizontalHeaderLabels({Text_Table[1011], Text_Table[1012]});
    CG_List_Devices->setToolTip(Text_Table[1030]);
    CB_Find_All_Quorim->setText(Text_Table[1013]);
    CB_Find_All_Quorim->setToolTip(Text_Table[1031]);
    L_Update_Option->setText(Text_Table[1014]);
    // Refilling the list loses the selection and falls back to entry 0, which is why FormShow()
    // restores the stored option only after this call. The order of the three entries matters:
    // their index is what g_UpdateOption stores and what Compile_XML_Parameter_New_Boot() tests.
    CB_Update_Options->clear();
    CB_Update_Options->addItems({Text_Table[1015], Text_Table[1016], Text_Table[1017]});
    CB_Update_Options->setCurrentIndex(0);
    CB_Update_Options->setToolTip(Text_Table[1032]);
    CB_Update_Option_Read_Back->setText(Text_Table[1018]);
    CB_Update_Option_Read_Back->setToolTip(Text_Table[1033]);
    Btn_Cancel->SetCaption(Text_Table[1019]);
    Btn_Cancel->SetHint(Text_Table[1034]);
    Btn_Update->SetCaption(Text_Table[1020]);
    Btn_Update->SetHint(Text_Table[1035]);
    for (int i = 0; i < 4; ++i) E_IP[i]->setToolTip(Text_Table[1021 + i]);
}

// Prepares the window for each showing: texts first, then panel layout and tab order, then the
// stored values. The values must follow Set_Lang(), which resets the update option.
void TFBoot::FormShow() {
    Set_Lang();
    L_SW_Code()->setText(g_SWCode);
    P_Eth_Search->hide();
    // Panels stacked from the top in their order, hidden ones taking no room.
    QWidget* order[] = {P_IP_Address, P_Eth_Search, P_Serial, P_Options};
    const bool ethernet = Form_Type == 1;
    P_IP_Address->setVisible(ethernet);
    P_Serial->setVisible(!ethernet);
    const int heights[] = {kIPHeight, kSearchHeight, kSerialHeight, kOptionsHeight};
    int top = kTitleHeight;
    // Each visible panel starts where the previous one ended. In the Ethernet form the address
    // panel takes 49 and the options 72, so the buttons begin 121 below the title; the serial form
    // gives the same sum with the port panel in place of the address. The order and heights arrays
    // are read with the same index and must be kept in step.
    for (int i = 0; i < 4; ++i) {
        if (!plat::ownVisible(order[i])) continue;
        order[i]->setGeometry(0, top, kClientWidth, heights[i]);
        top += heights[i];
    }
    SetClientSize(kClientWidth, top + kButtonHeight);
    P_Button->setGeometry(0, top, kClientWidth, kButtonHeight);
    // Each call puts the second widget right after the first, so the pairs form a chain and must
    // stay in this sequence.
    setTabOrder(E_IP[0], E_IP[1]);
    setTabOrder(E_IP[1], E_IP[2]);
    setTabOrder(E_IP[2], E_IP[3]);
    setTabOrder(E_IP[3], CB_Update_Options);
    setTabOrder(CB_Update_Options, CB_Update_Option_Read_Back);
    // The buttons in the order they are drawn, left to right.
    setTabOrder(CB_Update_Option_Read_Back, Btn_Update);
    setTabOrder(Btn_Update, Btn_Cancel);

    if (ethernet) {
        QString p[4];
        // When the stored address does not split into four parts, the edits keep what they held,
        // which is "0" in each on a first showing.
        if (Check_IP_Parts(g_LastIPAddress, p[0], p[1], p[2], p[3]))
            for (int i = 0; i < 4; ++i) E_IP[i]->setText(p[i]);
    } else {
        update_ComPort();
    }
    // A stored option outside 0 to 2 selects entry 0, so the list is never left without a
    // selection by a bad setting.
    CB_Update_Options->setCurrentIndex(g_UpdateOption >= 0 && g_UpdateOption < 3 ? g_UpdateOption : 0);
    CB_Update_Option_Read_Back->setChecked(g_UpdateReadBack != 0);
    (ethernet ? static_cast<QWidget*>(E_IP[0]) : CB_COM_Port)->setFocus();
}

// Reads the port list anew, on showing the serial form and on the "..." button. An earlier choice
// is not kept: the first port is selected, or none if the list is empty.
void TFBoot::update_ComPort() {
    CB_COM_Port->clear();
    CB_COM_Port->addItems(Get_COM_Port_List());
    if (CB_COM_Port->count() > 0) CB_COM_Port->setCurrentIndex(0);
}

bool TFBoot::eventFilter(QObject* watched, QEvent* event) {
    // The event type is tested first because the cast to QKeyEvent is valid only for key events.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QLatin1String(".")) {
        for (int i = 0; i < 4; ++i) {
            if (watched != E_IP[i]) continue;
            // "." moves on to the next octet and is never typed.
            // Reached as by Tab, the next octet has its text selected, so typing replaces it.
            if (i < 3) E_IP[i + 1]->setFocus(Qt::TabFocusReason);
            // Returning true ends the handling of the key, so in the fourth octet a "." is
            // swallowed without moving the focus.
            return true;
        }
    }
    return plat::TForm::eventFilter(watched, event);
}

void TFBoot::reject() {
    // No leaving while the ping or the updater runs: the click that started it is still working.
    // The ping's wait can be ended; the window closes once it has.
    if (pinging_)
        cancelWait_ = true;
    else if (!busy_)
        plat::TForm::reject();
}

// Unlike reject(), this needs no test of busy_: setBusy() disables the button whenever work is
// running that is not the ping. During the ping it only raises the flag, and Btn_UpdateClick()
// closes the window once Send_Ping() has returned.
void TFBoot::cancelClick() {
    if (pinging_)
        cancelWait_ = true;
    else
        SetModalResult(plat::mrCancel);
}

// Derives the state of both buttons from busy and pinging_, so pinging_ must be set to its new
// value before the call. Calling it again with the same busy value is how Btn_UpdateClick() turns
// Cancel off when the ping ends.
void TFBoot::setBusy(bool busy) {
    busy_ = busy;
    Btn_Update->setEnabled(!busy);
    // Cancel ends the ping's wait; the updater, once started, cannot be stopped from here.
    Btn_Cancel->setEnabled(!busy || pinging_);
}

std::optional<QString> TFBoot::Typed_Address() const {
    QStringList octets;
    for (QLineEdit* e : E_IP) {
        const QString t = e->text().trimmed();
        // Decimal only: "010" is ten, never eight, whatever reads the address later.
        if (t.isEmpty() || t.size() > 3) return std::nullopt;
        // Compared with the ASCII digits directly, so signs, inner blanks and digits of other
        // scripts are refused. With at most three digits left, toInt() cannot overflow.
        for (QChar c : t)
            if (c < u'0' || c > u'9') return std::nullopt;
        const int v = t.toInt();
        if (v > 255) return std::nullopt;
        // Writing the number back drops leading zeros: "007" becomes "7". The comparison with the
        // two excluded addresses below relies on this, as "000" in all four edits must match too.
        octets << QString::number(v);
    }
    const QString a = octets.join(u'.');
    if (a == QLatin1String("0.0.0.0") || a == QLatin1String("255.255.255.255")) return std::nullopt;
    return a;
}

QString Echo_Not_Permitted_Text(const plat::EchoNotPermitted& e) {
    // Either phrase completes the words "which %2" in the message: a range of "1 0" reads as:
    // which is now "1 0".
    const QString range = e.groupRange.isEmpty() ? QStringLiteral("cannot be read here")
                                                 : QStringLiteral("is now \"%1\"").arg(e.groupRange);
    return QStringLiteral(
               "This program may not send a ping from this computer, so it cannot check that the device "
               "answers. The address has not been tried.\n\n"
               "The system lets a program send a ping when the program's user group (here %1) lies within the "
               "system setting net.ipv4.ping_group_range, which %2, or when the program may use raw network "
               "sockets; no ping program is installed either.\n\n"
               "Ask the administrator to include the group in that setting, for example:\n"
               "sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"")
        .arg(e.group)
        .arg(range);
}

QString Network_Unreachable_Text(const plat::NetworkUnreachable& e) {
    return QStringLiteral(
               "The device's network cannot be reached from this computer: no network connection leads to %1, so "
               "the ping could not be sent. The address has not been tried.\n\n"
               "Check that the network cable is plugged in and that the computer's network connection is up.")
        .arg(e.address);
}

// Returns true if the last echo sent was answered with data. It stops early at the second answer,
// and otherwise repeats until the time window has passed, so a device that misses the first echoes
// still gets its chance. On false, ping_res, Ping_Refused and cancelWait_ tell the caller why.
bool TFBoot::Send_Ping() {
    ping_res = 0;
    Ping_Refused.clear();
    try {
        const std::optional<QString> host = Typed_Address();
        // Caught at the end of this method: ping_res is still 0 and Ping_Refused empty, which
        // leads the caller to text 1037 instead of the timeout text 1036.
        if (!host) throw std::runtime_error("not a device address");
        const int64_t t0 = Clock->nowMs();
        int answered = 0;
        do {
            const int64_t t1 = Clock->nowMs();
            const plat::EchoReply reply = Ping->echo(*host, kEchoTimeoutMs, kEchoPacketSize);
            ping_res = (reply.answered && reply.bytes > 0) ? 1 : 2;
            do {
                Clock->sleepMs(10);
            } while (ping_res == 0 && Clock->nowMs() - t1 <= kEchoTimeoutMs && !cancelWait_);
            // A cancel outweighs an answer received in the same round. The flag is left set,
            // because Btn_UpdateClick() reads it to tell a cancel from a failed ping.
            if (cancelWait_) {
                ping_res = 0;
                return false;
            }
            // The two answers need not follow each other: answered, timed out, answered also ends
            // the loop here.
            if (ping_res == 1 && ++answered == 2) break;
        } while (Clock->nowMs() - t0 <= kPingWindowMs);
    } catch (const plat::EchoNotPermitted& e) {
        // An earlier echo may already have left 1 or 2 here, which would no longer describe the
        // outcome.
        ping_res = 0;
        Ping_Refused = Echo_Not_Permitted_Text(e);
        return false;
    } catch (const plat::NetworkUnreachable& e) {
        // The address may well be right: it is the computer's own network that leads nowhere.
        ping_res = 0;
        Ping_Refused = Network_Unreachable_Text(e);
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return ping_res == 1;
}

// Builds the whole document in memory and saves it in one step at the end. The address comes in as
// a parameter and is not read from the edits, which may have changed since the ping.
bool TFBoot::Compile_XML_Parameter_New_Boot(const QString& address, QString* error) {
    plat::XmlDocument doc;
    plat::XmlElement root = doc.createRoot(QStringLiteral("Flash_Loader"));
    auto add = [](plat::XmlElement e, const char* name, const QString& text) {
        e.appendTextChild(QString::fromLatin1(name), text);
    };
    add(root, "Version", QStringLiteral("1000"));
    add(root, "Title", QStringLiteral("Quorim - KS73632 Flash Loader"));
    add(root, "IP_Address_Dev", address);
    add(root, "Application_Port", QStringLiteral("10000"));
    add(root, "Boot_Port", QStringLiteral("2008"));
    add(root, "Boot_Port_Sec", QStringLiteral("2007"));
    add(root, "Address_Protection", QStringLiteral("0x07800"));
    add(root.appendChild(QStringLiteral("Protections")), "Protection", QString::fromLatin1(kProfinetDeviceId));

    const int option = CB_Update_Options->currentIndex();
    const QString readBack = CB_Update_Option_Read_Back->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    std::vector<Operation> ops;
    // Option 0 writes all three files, 1 only the .sim file, 2 only the two bank files. The jump
    // to the application goes with whichever comes last: the .sim file for option 1, since "option
    // == 1" is false when the banks follow it, and bank2 otherwise.
    if (option == 0 || option == 1)
        ops.push_back({g_MasterPath + QStringLiteral("/Sim73632.sim"), "0x8000", "1", "1", option == 1});
    if (option == 0 || option == 2) {
        ops.push_back({g_ProjectPath + QStringLiteral("/bin/bank1.bin"), "0x07000", "2", "0", false});
        ops.push_back({g_ProjectPath + QStringLiteral("/bin/bank2.bin"), "0x80000", "2", "0", true});
    }
    plat::XmlElement list = root.appendChild(QStringLiteral("Operations"));
    for (const Operation& op : ops) {
        plat::XmlElement o = list.appendChild(QStringLiteral("Operation"));
        // Name and text of each child element, written in this order. Entries with an empty
        // QString still produce their element, without text.
        const QString fixed[][2] = {
            {QStringLiteral("Ope_Protection_Enabled"), QString()},
            {QStringLiteral("Ope_GoToBoot_Before"), QStringLiteral("0")},
            {QStringLiteral("Ope_GoToApp_Before"), QStringLiteral("0")},
            {QStringLiteral("Ope_IP_Address"), QString()},
            {QStringLiteral("Ope_Port"), QStringLiteral("2008")},
            {QStringLiteral("Ope_Port_Sec"), QStringLiteral("2007")},
            {QStringLiteral("Ope_Erase_Memory"), QStringLiteral("0")},
            {QStringLiteral("Ope_FileName"), op.fileName},
            {QStringLiteral("Ope_Start_Address"), QString::fromLatin1(op.startAddress)},
            {QStringLiteral("Ope_Memory_Type"), QStringLiteral("0")},
            {QStringLiteral("Ope_Bank_Type"), QString::fromLatin1(op.bankType)},
            {QStringLiteral("Ope_Read_Back"), readBack},
            {QStringLiteral("Ope_Write_CSS"), QString::fromLatin1(op.writeCss)},
            {QStringLiteral("Ope_Address_CSS"), QStringLiteral("0x07A00")},
            {QStringLiteral("Ope_Command_CSS"), QStringLiteral("0x02")},
            {QStringLiteral("Ope_Write_Internal_Data"), QStringLiteral("0")},
            {QStringLiteral("Ope_WID_Address"), QStringLiteral("0x07810")},
            {QStringLiteral("Ope_WID_Command"), QStringLiteral("0x02")},
            {QStringLiteral("Ope_WID_Data"), QStringLiteral("0x00, 0x00, 0x00, 0x01")},
            {QStringLiteral("Ope_GoToApp_After"), op.goToAppAfter ? QStringLiteral("1") : QStringLiteral("0")},
        };
        for (const auto& [name, text] : fixed) o.appendTextChild(name, text);
    }
    return doc.save(g_AppPath + QStringLiteral("/Flash_Loader.xml"), error);
}

void TFBoot::Btn_UpdateClick() {
    // In the serial form a click only stores the two choices; everything below belongs to the
    // Ethernet form. The busy_ test keeps a second click from starting another run inside the
    // first.
    if (busy_ || Form_Type != 1) {
        if (Form_Type == 0) {
            g_UpdateOption = CB_Update_Options->currentIndex();
            g_UpdateReadBack = CB_Update_Option_Read_Back->isChecked() ? 1 : 0;
        }
        return;
    }
    // Taken before the check: the window keeps working while it runs, so the edits may change,
    // and what is stored and handed to the updater must be the address that answered.
    const std::optional<QString> checked = Typed_Address();
    // Must precede setBusy(true), which would otherwise disable Cancel for the whole ping.
    // Clearing cancelWait_ keeps an old cancel from ending the new wait.
    pinging_ = true;
    cancelWait_ = false;
    setBusy(true);
    // Its destructor runs on every way out of the method, early returns included, so the buttons
    // cannot stay disabled. It clears pinging_ before calling setBusy(), in the order that method
    // needs.
    struct Idle {
        TFBoot* f;
        ~Idle() {
            f->pinging_ = false;
            f->setBusy(false);
        }
    } idle{this};
    if (checked) {
        L_Waiting->setText(QStringLiteral("Waiting for %1 to answer...").arg(*checked));
        L_Waiting->show();
    }
    // Override cursors are stacked, so this call needs exactly one restore, made before any
    // message box opens.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool answered = Send_Ping();
    QApplication::restoreOverrideCursor();
    L_Waiting->hide();
    pinging_ = false;
    // Still busy, but with pinging_ now false this disables Cancel for the steps that follow.
    setBusy(true);
    if (cancelWait_) {
        // The user ended the wait: nothing is said about the device, and the window closes.
        cancelWait_ = false;
        // Cleared ahead of the Idle guard, which runs only on return: reject() ignores a request
        // to close while busy_ is set.
        busy_ = false;
        SetModalResult(plat::mrCancel);
        return;
    }
    // Ping_Refused goes first because it explains that nothing was learned about the device. Next,
    // ping_res 2 means the echoes went without an answer, and whatever remains gets text 1037.
    if (!answered || !checked) {
        if (!Ping_Refused.isEmpty())
            plat::dialogs().error(Ping_Refused);
        else if (ping_res == 2)
            plat::dialogs().warning(Text_Table[1036]);
        else
            plat::dialogs().error(Text_Table[1037]);
        return;
    }
    const QString address = *checked;
    // Reached only after an answer, so a mistyped or silent address never replaces the last one
    // that worked.
    g_LastIPAddress = address;
    g_UpdateOption = CB_Update_Options->currentIndex();
    g_UpdateReadBack = CB_Update_Option_Read_Back->isChecked() ? 1 : 0;
    QString error;
    // A stale parameter file could send the update to another device: no file, no updater.
    if (!Compile_XML_Parameter_New_Boot(address, &error)) {
        plat::dialogs().error(error);
        return;
    }
    // The address is not passed here: it reaches the updater through the file saved just before,
    // so the save must have succeeded first.
    Start_Program(g_AppPath + QStringLiteral("/Flash_Loader.exe"), QString(), 0);
}
