#include "shell/UNew_Project.h"

#include "controls/FadeButton.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/XmlDoc.h"
#include "shell/DialogFrame.h"
#include "shell/TextLooks.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <vector>

#include <unistd.h>

bool Is_Valid_Project_Name(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    // A separator would put the project outside the projects folder; control characters make
    // folder names nobody can type again.
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    // The name is kept in the settings file, which cannot hold every character a folder name can.
    return plat::xmlUnholdableAt(name) < 0;
}

QString Project_Name_Code(const QString& name, qsizetype at) {
    return QStringLiteral("U+%1").arg(QString::number(name[at].unicode(), 16).toUpper().rightJustified(4, u'0'));
}

namespace {

// Characters that take no room at all where they stand: format characters (zero-width space and
// joiners, direction marks, word joiner, byte-order mark) and the other default-ignorables.
bool Is_Zero_Width(char32_t c) {
    if (QChar::category(c) == QChar::Other_Format) return true;
    return c == 0x034F || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Characters drawn as empty room: spaces of every width and the fillers that render as one.
bool Is_Wide_Blank(char32_t c) {
    return QChar::isSpace(c) || c == 0x115F || c == 0x1160 || c == 0x2800 || c == 0x3164 || c == 0xFFA0;
}

}  // namespace

bool Is_Name_Blank(char32_t c) { return Is_Zero_Width(c) || Is_Wide_Blank(c); }

bool Has_Name_Blanks_At_Ends(const QString& name) {
    const QList<uint> cps = name.toUcs4();
    return !cps.isEmpty() && (Is_Name_Blank(cps.front()) || Is_Name_Blank(cps.back()));
}

QString Project_Name_Look(const QString& name) {
    // What a reader sees: invisible characters gone, every run of blanks one space, none at the ends.
    QString look;
    bool pendingSpace = false;
    for (const uint c : name.toUcs4()) {
        if (Is_Zero_Width(c)) continue;
        if (Is_Wide_Blank(c)) {
            pendingSpace = !look.isEmpty();
            continue;
        }
        if (pendingSpace) look += u' ';
        pendingSpace = false;
        const char32_t one[] = {c};
        look += QString::fromUcs4(one, 1);
    }
    return look;
}

int Project_Name_Limit() {
    const long max = ::pathconf(QFile::encodeName(g_ProjectsRootPath).constData(), _PC_NAME_MAX);
    return max > 0 ? static_cast<int>(max) : 255;
}

bool Is_Project_Name_Too_Long(const QString& name) {
    // The file system counts the bytes of the encoded name, not its characters.
    return QFile::encodeName(name).size() > Project_Name_Limit();
}

TFNew_Project::TFNew_Project(QWidget* parent) : plat::TForm(parent) {
    setObjectName(QStringLiteral("FNew_Project"));
    SetClientSize(331, 162);
    const DialogFrame frame = Build_Dialog_Frame(this, 69);
    Btn_OK = frame.ok;
    Btn_Cancel = frame.cancel;
    Label1 = new QLabel(this);
    Label1->setGeometry(16, 76, 300, 16);
    E_New_Proj = new QLineEdit(this);
    E_New_Proj->setObjectName(QStringLiteral("E_New_Proj"));
    E_New_Proj->setGeometry(16, 94, 299, 22);
    E_New_Proj->installEventFilter(this);
    plat::onSignal(Btn_OK, &TFadeButton::clicked, this, [this]() { Btn_OKClick(); });
    plat::onSignal(Btn_Cancel, &TFadeButton::clicked, this, [this]() { SetModalResult(plat::mrCancel); });
    // Esc does what Cancel does.
    SetCancelButton(Btn_Cancel);
    Set_Lang();
}

void TFNew_Project::Set_Lang() {
    setWindowTitle(Text_Table[100]);
    L_SW_Desc()->setText(Text_Table[101]);
    Label1->setText(Text_Table[102]);
    Btn_OK->SetCaption(Text_Table[103]);
    Btn_Cancel->SetCaption(Text_Table[104]);
    E_New_Proj->setToolTip(Text_Table[108]);
    Btn_OK->SetHint(Text_Table[109]);
    Btn_Cancel->SetHint(Text_Table[110]);
}

void TFNew_Project::FormShow() {
    E_New_Proj->clear();
    E_New_Proj->setFocus();
}

bool TFNew_Project::eventFilter(QObject* watched, QEvent* event) {
    if (watched == E_New_Proj && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            plat::guarded([this] { Btn_OKClick(); });
            return true;
        }
    }
    return plat::TForm::eventFilter(watched, event);
}

void TFNew_Project::Btn_OKClick() {
    const QString name = E_New_Proj->text();
    // Blanks alone make a project nobody can see: an empty label on the main window, an empty line
    // in the open list.
    if (Project_Name_Look(name).isEmpty()) {
        plat::dialogs().error(Text_Table[107]);
        return;
    }
    if (Is_Project_Name_Too_Long(name)) {
        plat::dialogs().error(
            QStringLiteral("Error! Name project is not valid because it is too long: a project name may have at "
                           "most %1 characters (letters outside the English alphabet count as two to four).")
                .arg(Project_Name_Limit()));
        return;
    }
    // A character the settings file cannot hold (U+FFFE, U+FFFF, half of a surrogate pair) would stop
    // the settings being saved at every close while this project is open. Control characters keep
    // the plain refusal below.
    if (const qsizetype at = plat::xmlUnholdableAt(name); at >= 0 && name[at].unicode() >= 0x20) {
        plat::dialogs().error(QStringLiteral("Error! Name project is not valid because it holds the character %1, "
                                             "which cannot be saved: remove it from the name.")
                                  .arg(Project_Name_Code(name, at)));
        return;
    }
    if (!Is_Valid_Project_Name(name)) {
        plat::dialogs().error(Text_Table[105]);
        return;
    }
    // "Plant " U+202E "1 eniL" is drawn as "Plant Line 1"; an accent on "1" reads as part of the 1.
    if (const looks::Found f = looks::firstHidden(name, looks::kDirection | looks::kStrayMark); f.at >= 0) {
        plat::dialogs().error(QStringLiteral("Error! Name project is not valid because it holds %1 at its character "
                                             "%2, which makes it read as another name: remove it from the name.")
                                  .arg(looks::describe(name, f.at))
                                  .arg(looks::characterNumber(name, f.at)));
        return;
    }
    // "Plant Line 1 " beside "Plant Line 1" would be two lines nobody can tell apart in the open
    // list, and the next start could reopen the wrong one.
    if (Has_Name_Blanks_At_Ends(name)) {
        plat::dialogs().error(QStringLiteral(
            "Error! Name project is not valid because it begins or ends with a blank: remove the blanks before "
            "and after the name."));
        return;
    }
    const QString folder = g_ProjectsRootPath + u'/' + name;
    if (plat::dirExists(folder)) {
        plat::dialogs().error(Text_Table[106]);
        return;
    }
    // Names are compared in their composed form: "Café" with a composed "é" and with "e" and an
    // accent are two folders to the file system and one name to a reader.
    struct Other {
        QString name, composed, look;
    };
    std::vector<Other> others;
    for (const QString& other : QDir(g_ProjectsRootPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        others.push_back({other, looks::nfc(other), looks::nfc(Project_Name_Look(other))});
    const QString composed = looks::nfc(name);
    for (const Other& other : others)
        if (other.composed == composed) {
            plat::dialogs().error(Text_Table[106]);
            return;
        }
    // A name that only blanks or invisible characters set apart from a project already there reads
    // the same in the main window and the open list; an older folder may carry such blanks of its own.
    const QString look = looks::nfc(Project_Name_Look(name));
    for (const Other& other : others)
        if (other.look == look) {
            plat::dialogs().error(
                QStringLiteral("Error! Name project is not valid because the project \"%1\" differs from it only by "
                               "blanks (spaces or invisible characters).")
                    .arg(looks::shown(other.name)));
            return;
        }
    // Letters of another script drawn alike ("Plаnt" with a Cyrillic "а"), "rn" beside "m", "l"
    // beside "1": ICU's spoof checker judges what a reader may take for the other.
    const QString skeleton = looks::skeleton(look);
    for (const Other& other : others)
        if (looks::skeleton(other.look) == skeleton) {
            const looks::Difference d = looks::firstDifference(composed, other.composed);
            plat::dialogs().error(
                QStringLiteral("Error! Name project is not valid because it looks like the existing project \"%1\": "
                               "they differ at character %2 (%3). Choose a name that reads differently.")
                    .arg(looks::shown(other.name))
                    .arg(d.character)
                    .arg(looks::describeDifference(d, QStringLiteral("the existing project"))));
            return;
        }
    if (!plat::createDir(folder)) {
        plat::dialogs().error(Text_Table[105]);
        return;
    }
    plat::forceDirectories(folder + QStringLiteral("/bin"));
    g_ProjectName = name;
    g_ProjectPath = folder;
    Set_Files();
    SetModalResult(plat::mrOk);
}
