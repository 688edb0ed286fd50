/*
 * Edits the language, internet, update and table options in a dialog and hands them to the
 * program's globals when OK is pressed. FormShow fills the controls from the globals, the handlers
 * work on the controls and Language_In_Use, and Btn_OKClick copies the result back. The language
 * files found are cut into pages of six slots; Show_Page and SL_Languages together turn a clicked
 * slot into a language name. A chosen language is loaded at once, so the windows show it before it
 * is accepted. Ask_Version fetches the server's version text and Conv_Version makes it and the
 * program's own version comparable integers.
 */
#include "shell/USoftOptions.h"

#include "controls/FadeButton.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/HttpGet.h"
#include "platform/IntConv.h"
#include "platform/Process.h"
#include "platform/XmlDoc.h"
#include "shell/DialogFrame.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QBitmap>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

// Must stay equal to the length of I_L and L_L and to the 6 and 5 written out in Page_Count, all
// in the header; a change here alone would run past the arrays or miscount the pages.
constexpr int kSlots = 6;
constexpr int kFlagSize = 48;

// Picture left, top and label left, top of each language slot: three down the left column, three
// down the right.
constexpr struct {
    // In slot 1 the label starts 56 pixels right of the picture and 16 below its top, which leaves
    // 8 pixels beside a 48-pixel flag.
    int pictureLeft, pictureTop, labelLeft, labelTop;
} kSlotPlaces[kSlots] = {
    {24, 40, 80, 56}, {26, 94, 80, 110}, {24, 148, 80, 164}, {254, 40, 310, 56}, {254, 94, 310, 110}, {254, 148, 310, 164},
};

// Four characters long: the chopped(4) calls and the size test in Create_Lang_List count on that
// length.
const char* const kLanguageExtension = ".lng";

// A flag picture drawn transparently: the colour of its bottom-left pixel is the background.
QPixmap Load_Flag(const QString& path) {
    QImage image(path);
    // A file that cannot be read as a picture gives an empty pixmap; without this return the
    // corner pixel below would be read from an image that has none.
    if (image.isNull()) return QPixmap();
    QPixmap picture = QPixmap::fromImage(image);
    const QColor background = image.pixelColor(0, image.height() - 1);
    // MaskInColor makes each pixel of exactly this colour transparent, so the same colour inside
    // the flag shows through as well.
    picture.setMask(picture.createMaskFromColor(background, Qt::MaskInColor));
    return picture;
}

}  // namespace

QString Download_Page_Address() { return g_MakerWebServer + QStringLiteral("/Home/download/download.asp#KG73632"); }

// Builds the controls without reading an option; the values come in FormShow, at each showing.
// Set_Lang runs last because it writes to controls of all three pages.
TFSoftOptions::TFSoftOptions(QWidget* parent) : plat::TForm(parent) {
    setObjectName(QStringLiteral("FSoftOptions"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    SetClientSize(509, 373);
    const DialogFrame frame = Build_Dialog_Frame(this, 69);
    Btn_OK = frame.ok;
    Btn_Cancel = frame.cancel;

    PC_Options = new QTabWidget(this);
    PC_Options->setObjectName(QStringLiteral("PC_Options"));
    // The pages fill what is left between the 69-pixel header and the 40-pixel button panel: 373 -
    // 69 - 40 = 264 pixels high.
    PC_Options->setGeometry(0, 69, 509, 373 - 69 - 40);
    TS_Language = new QWidget;
    TS_Language->setObjectName(QStringLiteral("TS_Language"));
    TS_Con_Options = new QWidget;
    TS_Con_Options->setObjectName(QStringLiteral("TS_Con_Options"));
    TS_Soft_Settings = new QWidget;
    TS_Soft_Settings->setObjectName(QStringLiteral("TS_Soft_Settings"));
    PC_Options->addTab(TS_Language, QString());
    PC_Options->addTab(TS_Con_Options, QString());
    PC_Options->addTab(TS_Soft_Settings, QString());

    // Language page.
    L_Sel_Lang = new QLabel(TS_Language);
    L_Sel_Lang->setObjectName(QStringLiteral("L_Sel_Lang"));
    L_Sel_Lang->setGeometry(24, 12, 460, 18);
    // The language is named by its file, which may hold anything a file name can.
    L_Sel_Lang->setTextFormat(Qt::PlainText);
    for (int k = 0; k < kSlots; ++k) {
        I_L[k] = new QLabel(TS_Language);
        I_L[k]->setObjectName(QStringLiteral("I_L%1").arg(k + 1));
        I_L[k]->setGeometry(kSlotPlaces[k].pictureLeft, kSlotPlaces[k].pictureTop, kFlagSize, kFlagSize);
        I_L[k]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        I_L[k]->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so eventFilter watches the picture and the text of each
        // slot for the mouse release.
        I_L[k]->installEventFilter(this);
        L_L[k] = new QLabel(TS_Language);
        L_L[k]->setObjectName(QStringLiteral("L_L%1").arg(k + 1));
        L_L[k]->setGeometry(kSlotPlaces[k].labelLeft, kSlotPlaces[k].labelTop, 160, 18);
        L_L[k]->setTextFormat(Qt::PlainText);
        L_L[k]->setCursor(Qt::PointingHandCursor);
        L_L[k]->installEventFilter(this);
    }
    L_Page_Lang = new QLabel(TS_Language);
    L_Page_Lang->setObjectName(QStringLiteral("L_Page_Lang"));
    L_Page_Lang->setGeometry(220, 212, 140, 18);
    Btn_Prev = NewHouseButton(TS_Language);
    Btn_Prev->setObjectName(QStringLiteral("Btn_Prev"));
    Btn_Prev->setGeometry(12, 204, 110, 28);
    Btn_Next = NewHouseButton(TS_Language, {110, 28, bsEncarta, clFadeOrange, plat::clYellow, blGlyphRight});
    Btn_Next->setObjectName(QStringLiteral("Btn_Next"));
    Btn_Next->setGeometry(379, 205, 110, 28);
    // One handler serves both buttons and tells them apart by the pointer, captured by value
    // because the loop variable ends with each pass.
    for (TFadeButton* b : {Btn_Prev, Btn_Next})
        plat::onSignal(b, &TFadeButton::clicked, this, [this, b]() { Btn_NextClick(b); });

    // Connection page.
    CB_En_Con = new QCheckBox(TS_Con_Options);
    CB_En_Con->setObjectName(QStringLiteral("CB_En_Con"));
    CB_En_Con->setGeometry(24, 24, 460, 20);
    CB_Update = new QCheckBox(TS_Con_Options);
    CB_Update->setObjectName(QStringLiteral("CB_Update"));
    CB_Update->setGeometry(24, 56, 460, 20);
    Btn_Check_Update = NewHouseButton(TS_Con_Options);
    Btn_Check_Update->setObjectName(QStringLiteral("Btn_Check_Update"));
    Btn_Check_Update->setGeometry(24, 96, 220, 28);
    LL_Check_Update = new QLabel(TS_Con_Options);
    LL_Check_Update->setObjectName(QStringLiteral("LL_Check_Update"));
    // Room for the reason a check could not be made.
    LL_Check_Update->setGeometry(24, 140, 460, 54);
    LL_Check_Update->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LL_Check_Update->setWordWrap(true);
    LL_Check_Update->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // With this off, a click on the link emits linkActivated instead of opening the address in Qt,
    // so that it goes through LL_Check_UpdateLinkClick.
    LL_Check_Update->setOpenExternalLinks(false);
    LL_Check_Update->hide();
    plat::onSignal(Btn_Check_Update, &TFadeButton::clicked, this, [this]() { Btn_Check_UpdateClick(); });
    plat::onSignal(LL_Check_Update, &QLabel::linkActivated, this,
                   [this](const QString& link) { LL_Check_UpdateLinkClick(link); });

    // Table settings page.
    CB_Soft_Set_Jump_Table = new QCheckBox(TS_Soft_Settings);
    CB_Soft_Set_Jump_Table->setObjectName(QStringLiteral("CB_Soft_Set_Jump_Table"));
    CB_Soft_Set_Jump_Table->setGeometry(24, 24, 460, 20);
    CB_DoubleClick_Auto_Size = new QCheckBox(TS_Soft_Settings);
    CB_DoubleClick_Auto_Size->setObjectName(QStringLiteral("CB_DoubleClick_Auto_Size"));
    CB_DoubleClick_Auto_Size->setGeometry(24, 56, 460, 20);

    // The toggled signal also comes when code changes a box, so the setChecked calls in FormShow
    // refresh the enabled states too.
    for (QCheckBox* cb : {CB_En_Con, CB_Update, CB_Soft_Set_Jump_Table, CB_DoubleClick_Auto_Size})
        plat::onSignal(cb, &QCheckBox::toggled, this, [this](bool) { Update_CheckBox(); });
    plat::onSignal(Btn_OK, &TFadeButton::clicked, this, [this]() { Btn_OKClick(); });
    plat::onSignal(Btn_Cancel, &TFadeButton::clicked, this, [this]() { SetModalResult(plat::mrCancel); });
    SetCancelButton(Btn_Cancel);  // Esc does what Cancel does

    PC_Options->setTabVisible(PC_Options->indexOf(TS_Con_Options), true);
    Set_Lang();
}

TFSoftOptions::~TFSoftOptions() {
    // Clears the global pointer only when it names this very object; destroying a second dialog
    // leaves the pointer to the first one intact.
    if (FSoftOptions == this) FSoftOptions = nullptr;
}

void TFSoftOptions::Set_Lang() {
    setWindowTitle(Text_Table[300]);
    L_SW_Desc()->setText(Text_Table[301]);
    PC_Options->setTabText(PC_Options->indexOf(TS_Language), Text_Table[302]);
    PC_Options->setTabText(PC_Options->indexOf(TS_Con_Options), Text_Table[303]);
    L_Sel_Lang->setText(Text_Table[304]);
    // Stands for page 1 of 1 until Update_Lang_Page writes the real numbers. L_Sel_Lang likewise
    // gets its text without the language name here, so a relabelling with the list on screen must
    // be followed by Update_Lang_Page.
    L_Page_Lang->setText(Text_Table[305] + u'1' + Text_Table[306] + u'1');
    Btn_Prev->SetCaption(Text_Table[307]);
    Btn_Next->SetCaption(Text_Table[308]);
    CB_En_Con->setText(Text_Table[309]);
    CB_Update->setText(Text_Table[310]);
    Btn_Check_Update->SetCaption(Text_Table[311]);
    Btn_OK->SetCaption(Text_Table[312]);
    Btn_Cancel->SetCaption(Text_Table[313]);
    PC_Options->setTabText(PC_Options->indexOf(TS_Soft_Settings), Text_Table[319]);
    CB_Soft_Set_Jump_Table->setText(Text_Table[320]);
    CB_DoubleClick_Auto_Size->setText(Text_Table[321]);
}

void TFSoftOptions::FormShow() {
    // Comes before Create_Lang_List, which shows this name through Update_Lang_Page. It also drops
    // a language picked in an earlier showing that was cancelled.
    Language_In_Use = g_LanguageName;
    Create_Lang_List();
    // Needed although the setChecked calls below trigger it: a box that already has the wanted
    // state sends no toggled signal.
    Update_CheckBox();
    LL_Check_Update->hide();
    PC_Options->setCurrentWidget(TS_Language);
    CB_En_Con->setChecked(g_EnableInternet != 0);
    CB_Update->setChecked(g_EnableUpdate != 0);
    CB_Soft_Set_Jump_Table->setChecked(g_EnableJumpFieldTables != 0);
    CB_DoubleClick_Auto_Size->setChecked(g_DoubleClickAutoSize != 0);
}

void TFSoftOptions::Create_Lang_List() {
    // The folder is read again at each showing, so language files added or removed since then are
    // taken into account.
    SL_Languages.clear();
    // The language is loaded as its name plus ".lng", so only files with exactly that ending can
    // be loaded again once chosen.
    // The name chosen is kept in the settings file: a name it cannot hold (a control character,
    // U+FFFE) would stop the settings being saved, so such a file is not offered.
    for (const QString& f : plat::listFiles(g_LanguagePath, QStringLiteral("*.lng")))
        if (f.endsWith(QLatin1String(kLanguageExtension), Qt::CaseSensitive) && f.size() > 4 &&
            plat::xmlUnholdableAt(f) < 0 && !f.contains(u'\t') && !f.contains(u'\n') && !f.contains(u'\r'))
            SL_Languages << f;
    // Back to the first page, since the page shown before may not exist in the new list.
    Show_Page = 1;
    Update_Lang_Page(Show_Page);
}

// Redraws the whole language page for Num_Page, counted from 1, from SL_Languages and
// Language_In_Use. It does not change Show_Page, so callers pass that in to keep the clicks and
// the picture in step.
void TFSoftOptions::Update_Lang_Page(int Num_Page) {
    const int languages = static_cast<int>(SL_Languages.size());
    L_Sel_Lang->setText(Text_Table[304] + Language_In_Use);
    L_Page_Lang->setText(Text_Table[305] + QString::number(Num_Page) + Text_Table[306] +
                         QString::number(Page_Count()));
    Btn_Prev->setVisible(Num_Page != 1);
    Btn_Next->setVisible(Num_Page != Page_Count());

    // The slots filled on this page: with 8 languages, page 2 has min(6, 8 - 6) = 2. An empty list
    // gives 0 and takes the early return below.
    const int used = qMin(kSlots, languages - (Num_Page - 1) * kSlots);
    for (int k = 0; k < kSlots; ++k) {
        // Slot 1 always stays, also when no language is left for it.
        const bool visible = k == 0 || k < used;
        // Also brings back a picture that was hidden on an earlier page for want of a flag file.
        I_L[k]->setVisible(visible);
        L_L[k]->setVisible(visible);
    }
    if (used <= 0) {
        // No language for slot 1: no name or flag of an earlier list stays on it.
        L_L[0]->clear();
        I_L[0]->clear();
        return;
    }
    for (int k = 0; k < used; ++k) {
        // Index of the file: slot k = 2 on page 2 reads entry 1 * 6 + 2 = 8. Dropping ".lng"
        // leaves the name that is shown and that the flag file carries too.
        const QString name = SL_Languages[(Num_Page - 1) * kSlots + k].chopped(4);
        L_L[k]->setText(name);
        const QString own = g_LanguagePath + u'/' + name + QStringLiteral(".bmp");
        const QString fallback = g_LanguagePath + QStringLiteral("/DefaultFlag.bmp");
        if (plat::fileExists(own)) {
            I_L[k]->setPixmap(Load_Flag(own));
        } else if (plat::fileExists(fallback)) {
            I_L[k]->setPixmap(Load_Flag(fallback));
        } else {
            I_L[k]->clear();
            // Without a flag only the picture goes; the label stays visible and still selects the
            // language.
            I_L[k]->hide();
        }
    }
}

// Moves one page and redraws. The limits are tested here as well as by hiding the buttons, so
// Show_Page does not go below 1 or step past the last page.
void TFSoftOptions::Btn_NextClick(TFadeButton* sender) {
    if (sender == Btn_Next) {
        if (Page_Count() >= Show_Page + 1) ++Show_Page;
    } else if (sender == Btn_Prev) {
        if (Show_Page - 1 > 0) --Show_Page;
    }
    Update_Lang_Page(Show_Page);
}

void TFSoftOptions::LangClick(int slot) {
    if (slot < 1 || slot > kSlots) return;
    const qsizetype position = qsizetype(Show_Page - 1) * kSlots + slot - 1;
    // Slot 1 stays visible with an empty list, so a click can reach a slot that has no language
    // behind it.
    if (position < 0 || position >= SL_Languages.size()) return;
    // The position was worked out from the page on screen: slot 3 of page 2 gives 1 * 6 + 3 - 1 =
    // 8, the ninth file.
    const QString name = SL_Languages[position].chopped(4);
    const QString question = Text_Table[316] + Language_In_Use + Text_Table[317] + name + Text_Table[318];
    if (plat::dialogs().questionYesNo(question) != plat::Answer::Yes) return;

    // Btn_OKClick takes the language from here; it is set before the relabelling so that the page
    // and the next question name the new one.
    Language_In_Use = name;
    {
        // The windows take the new texts now; the saved language changes only on OK.
        const QString kept = g_LanguageName;
        // Restores the name when the block ends, also if Load_Language throws. The guard refers to
        // kept, which must therefore be declared before it.
        const auto restore = qScopeGuard([&kept] { g_LanguageName = kept; });
        g_LanguageName = name;
        Load_Language();
    }
    if (Change_Language)
        Change_Language();
    else
        Set_Lang();
    // Relabelling reset the page counter to its first page; show the page that is on screen.
    Update_Lang_Page(Show_Page);
}

// Two levels: the update option needs internet access, and the check button needs both. Disabling
// CB_Update does not untick it, so the choice is still there when internet access is ticked again.
void TFSoftOptions::Update_CheckBox() {
    const bool internet = CB_En_Con->isChecked();
    CB_Update->setEnabled(internet);
    Btn_Check_Update->setEnabled(internet && CB_Update->isChecked());
}

// Copies the state of the dialog to the globals and closes it with mrOk; nothing is written to a
// file here. CB_Update is stored as ticked even while it is disabled.
void TFSoftOptions::Btn_OKClick() {
    g_LanguageName = Language_In_Use;
    g_EnableInternet = CB_En_Con->isChecked() ? 1 : 0;
    g_EnableUpdate = CB_Update->isChecked() ? 1 : 0;
    g_EnableJumpFieldTables = CB_Soft_Set_Jump_Table->isChecked() ? 1 : 0;
    g_DoubleClickAutoSize = CB_DoubleClick_Auto_Size->isChecked() ? 1 : 0;
    SetModalResult(plat::mrOk);
}

void TFSoftOptions::Btn_Check_UpdateClick() {
    const Version_Answer answer = Ask_Version();
    if (answer.kind == Version_Answer::Newer) {
        LL_Check_Update->setTextFormat(Qt::RichText);
        // Both parts are escaped, so an ampersand, quote or angle bracket in the address or the
        // translated text cannot break the link.
        LL_Check_Update->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                     .arg(Download_Page_Address().toHtmlEscaped(), Text_Table[314].toHtmlEscaped()));
    } else {
        // Set on each path because the label keeps its format from the check before; as plain
        // text, a reason that holds markup is shown literally.
        LL_Check_Update->setTextFormat(Qt::PlainText);
        // "No update" only when the server said so.
        LL_Check_Update->setText(answer.kind == Version_Answer::No_Update
                                     ? Text_Table[315]
                                     : QStringLiteral("The update check could not be made: ") + answer.reason);
    }
    LL_Check_Update->show();
}

void TFSoftOptions::LL_Check_UpdateLinkClick(const QString& link) { plat::openUrl(link); }

// Does one request and sorts the outcome into newer, no update or failed with a reason. It touches
// no control, so Check_Version can use it without the dialog being shown.
TFSoftOptions::Version_Answer TFSoftOptions::Ask_Version() const {
    plat::HttpGetOptions options;
    options.headers = {
        {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
        {"User-Agent", "Mozilla/3.0 (compatible; HTTP client)"},
    };
    options.timeoutMs = Http_Timeout_Ms;
    options.clock = Http_Clock;
    options.maxResponseBytes = Http_Max_Reply_Bytes;
    const plat::HttpGetResult answer = plat::httpGet(
        g_MakerWebServer + QStringLiteral("/home/download/GetversionSW.asp?nomesw=") + QLatin1String(kUpdateCheckCode),
        options);
    const auto failed = [](const QString& reason) { return Version_Answer{Version_Answer::Failed, reason}; };
    if (!answer.ok) {
        // A nonzero status means that the server did reply, so the status tells more than the
        // error text.
        if (answer.status != 0)
            return failed(QStringLiteral("the server answered with HTTP status %1").arg(answer.status));
        if (answer.error == QLatin1String("time-out"))
            return failed(QStringLiteral("the server did not answer within %1 s").arg((Http_Timeout_Ms + 999) / 1000));
        return failed(QStringLiteral("no answer from the server (%1)").arg(answer.error));
    }
    // Latin-1 gives each byte one character, so odd bytes in the reply cannot fail to decode; they
    // are left for Conv_Version to refuse.
    const QString reply = TrimCtl(QString::fromLatin1(answer.body));
    // The server's own way of saying that it has no version to offer.
    if (reply.toUpper() == QLatin1String("VER. 0.000")) return {Version_Answer::No_Update, {}};
    const int remote = Conv_Version(reply);
    // Tested before the comparison, because -1 would count as older than the local version and
    // pass for "no update".
    if (reply.isEmpty() || remote == -1) return failed(QStringLiteral("the server's answer is not a version"));
    const int local = Conv_Version(QString::fromLatin1(kSoftwareVersion));
    // With 1.003 as the local version, a reply of "VER. 1.004" compares 1003 < 1004 and is newer;
    // an equal or older one is no update.
    return {local < remote ? Version_Answer::Newer : Version_Answer::No_Update, {}};
}

// Takes what follows the first blank, or the whole text when there is none, and reads exactly one
// digit, a separator and three digits. Text after the fifth character is ignored. "12.003" gives
// "1.00", which is no number, hence -1.
int TFSoftOptions::Conv_Version(const QString& Ver_str) {
    const qsizetype blank = Ver_str.indexOf(u' ');
    const QString t = TrimCtl(blank < 0 ? Ver_str : Ver_str.mid(blank + 1));
    if (t.size() < 5) return -1;
    // Characters 1, 3, 4 and 5: the dot after the first digit is skipped unread.
    const QString digits = QString(t[0]) + t[2] + t[3] + t[4];
    return plat::strToIntDef(digits, -1);
}

bool TFSoftOptions::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, since only mouse events are QMouseEvent objects.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int k = 0; k < kSlots; ++k)
            if (watched == I_L[k] || watched == L_L[k]) {
                // Slots count from 1 for LangClick, the arrays from 0. The release is consumed
                // afterwards, so the label does not handle it as well.
                plat::guarded([this, k] { LangClick(k + 1); });
                return true;
            }
    }
    return plat::TForm::eventFilter(watched, event);
}
