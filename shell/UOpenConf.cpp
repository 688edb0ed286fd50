#include "shell/UOpenConf.h"

#include "controls/FadeButton.h"
#include "platform/Files.h"
#include "platform/Guard.h"
#include "platform/XmlDoc.h"
#include "shell/DialogFrame.h"
#include "shell/UComon.h"
#include "shell/ULanguage.h"
#include "shell/UNew_Project.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>

#include <dirent.h>
#include <sys/stat.h>

TFOpenConf::TFOpenConf(QWidget* parent) : plat::TForm(parent) {
    setObjectName(QStringLiteral("FOpenConf"));
    SetClientSize(377, 351);
    const DialogFrame frame = Build_Dialog_Frame(this, 69);
    Btn_OK = frame.ok;
    Btn_Cancel = frame.cancel;
    Label1 = new QLabel(this);
    Label1->setGeometry(16, 76, 345, 16);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(16, 94, 345, 211);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    plat::onSignal(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) Name_Conf = ListBox1->item(row)->text();
    });
    // A double-click or Enter on the chosen project opens it, as OK does.
    plat::onSignal(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item && ListBox1->currentItem() == item) SetModalResult(plat::mrOk);
    });
    ListBox1->installEventFilter(this);
    plat::onSignal(Btn_OK, &TFadeButton::clicked, this, [this]() { SetModalResult(plat::mrOk); });
    plat::onSignal(Btn_Cancel, &TFadeButton::clicked, this, [this]() { SetModalResult(plat::mrCancel); });
    // Esc does what Cancel does.
    SetCancelButton(Btn_Cancel);
    // The only sizeable dialog: a long project list can be given more room. The list follows all
    // four sides, the two panels the width and the bottom.
    setMinimumSize(260, 200);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);
    Set_Lang();
}

bool TFOpenConf::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && ListBox1->currentItem()) {
            SetModalResult(plat::mrOk);
            return true;
        }
    }
    return plat::TForm::eventFilter(watched, event);
}

void TFOpenConf::resizeEvent(QResizeEvent* event) {
    plat::TForm::resizeEvent(event);
    const int w = width(), h = height();
    ListBox1->setGeometry(16, 94, w - 32, h - 94 - 46);
    QWidget* panel = Btn_OK->parentWidget();
    panel->setGeometry(0, h - 40, w, 40);
    Btn_OK->move(w / 2 - 116, Btn_OK->y());
    Btn_Cancel->move(w / 2 + 6, Btn_Cancel->y());
}

void TFOpenConf::Set_Lang() {
    setWindowTitle(Text_Table[200]);
    L_SW_Desc()->setText(Text_Table[201]);
    Label1->setText(Text_Table[202]);
    Btn_OK->SetCaption(Text_Table[203]);
    Btn_Cancel->SetCaption(Text_Table[204]);
    ListBox1->setToolTip(Text_Table[205]);
    Btn_OK->SetHint(Text_Table[206]);
    Btn_Cancel->SetHint(Text_Table[207]);
}

void TFOpenConf::Load_Existing_Configuration() {
    SL.clear();
    Foreign_Names.clear();
    // Read byte for byte: a folder copied from a system with another character set has a name that
    // is not UTF-8, which the Qt listing leaves out. It is shown as the platform decodes file names,
    // so that choosing it can say why it cannot be opened instead of it being missing.
    const QByteArray root = QFile::encodeName(g_ProjectsRootPath);
    DIR* dir = ::opendir(root.constData());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..") continue;
        // Folders only (a link to a folder too); plain files in the projects folder are not projects.
        struct stat st {};
        if (::stat((root + '/' + raw).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw) Foreign_Names << name;
        SL << name;
    }
    ::closedir(dir);
}

QString TFOpenConf::Why_Not_Openable(const QString& name) const {
    if (name.isEmpty()) return QString();
    // The decoded name of a foreign folder names no folder on disk (unless one really has it).
    if (Foreign_Names.contains(name) && !plat::dirExists(g_ProjectsRootPath + u'/' + name))
        return QStringLiteral("Error! Project not Valid because the name of its folder \"%1\" is not written in the "
                              "character set of this system (UTF-8): rename the folder to open it.")
            .arg(name);
    if (Is_Valid_Project_Name(name)) return QString();
    qsizetype at = plat::xmlUnholdableAt(name);
    for (qsizetype i = 0; at < 0 && i < name.size(); ++i)
        if (name[i].unicode() < 0x20 || name[i].unicode() == 0x7F) at = i;
    if (at < 0) return QString();  // "/", "." and ".." are never folder names in the list
    QString shown = name;
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || plat::xmlUnholdableAt(QString(c)) >= 0) c = QChar(0xFFFD);
    return QStringLiteral("Error! Project not Valid because the name of its folder \"%1\" holds the character %2, "
                          "which a project name cannot hold: rename the folder to open it.")
        .arg(shown, Project_Name_Code(name, at));
}

namespace {

// Whether two paths name one folder on disk: on a file system that ignores case, "Plant" and
// "PLANT" do; where case counts they are two projects (or one of them is not there at all).
bool sameFolder(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int TFOpenConf::Search_Open_Conf(const QString& name) const {
    // The exact name first: beside "Plant Line 1", "plant line 1" is a project of its own.
    const int exact = SL.indexOf(name);
    if (exact >= 0) return exact;
    // Another case only where the file system ignores case, so that it is the same folder.
    const QString root = g_ProjectsRootPath + u'/';
    for (int i = 0; i < SL.size(); ++i)
        if (SL[i].compare(name, Qt::CaseInsensitive) == 0 && sameFolder(root + name, root + SL[i])) return i;
    return -1;
}

void TFOpenConf::FormShow() {
    Load_Existing_Configuration();
    const QSignalBlocker block(ListBox1);
    ListBox1->clear();
    ListBox1->addItems(SL);
    const QString prefix = g_ProjectsRootPath + u'/';
    const QString current = g_ProjectPath.startsWith(prefix) ? g_ProjectPath.mid(prefix.size()) : QString();
    int index = current.isEmpty() ? -1 : Search_Open_Conf(current);
    if (index < 0 && !SL.isEmpty()) index = 0;
    if (index >= 0) {
        ListBox1->setCurrentRow(index);
        Name_Conf = SL[index];
    } else {
        // An empty list leaves nothing to open, never the name shown the last time.
        Name_Conf.clear();
    }
}
