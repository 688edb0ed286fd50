#include "platform/UserDialogs.h"
#include "platform/CallOut.h"

#include "platform/XmlDoc.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>
#include <typeinfo>

namespace plat {
namespace {

QWidget* activeParent() { return QApplication::activeWindow(); }

Answer run(BoxIcon icon, BoxButtons buttons, const QString& text) {
    std::unique_ptr<QMessageBox> box = makeMessageBox(icon, buttons, text);
    // The box's loop runs pending events; the caller watches what it holds. The box is a child of
    // the active window: when a pending event frees that window, the box goes with it and its
    // loop ends with no answer, which reads as closing it.
    int answer = 0;
    if (!plat::runOut(box.get(), [&] { answer = box->exec(); })) (void)box.release();
    switch (answer) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        // Closing a Yes/No box counts as No; an OK box has nothing else to say.
        return buttons == BoxButtons::YesNo ? Answer::No : buttons == BoxButtons::Ok ? Answer::Ok : Answer::Cancel;
    }
}

class QtDialogs final : public UserDialogs {
public:
    std::optional<QString> chooseFolder(const QString& title, const QString& folder, const QString&) override {
        const QString d = QFileDialog::getExistingDirectory(activeParent(), title, folder);
        if (d.isEmpty()) return std::nullopt;
        return d;
    }
    void error(const QString& text) override { run(BoxIcon::Error, BoxButtons::Ok, text); }
    void warning(const QString& text) override { run(BoxIcon::Warning, BoxButtons::Ok, text); }
    void information(const QString& text) override { run(BoxIcon::Information, BoxButtons::Ok, text); }
    Answer questionYesNo(const QString& text) override { return run(BoxIcon::Question, BoxButtons::YesNo, text); }
    Answer warningYesNo(const QString& text) override { return run(BoxIcon::Warning, BoxButtons::YesNo, text); }
    Answer questionYesNoCancel(const QString& text) override {
        return run(BoxIcon::Question, BoxButtons::YesNoCancel, text);
    }
    std::optional<QString> openFile(const QString& title, const QString& folder, const QString& filter) override {
        const QString f = QFileDialog::getOpenFileName(activeParent(), title, folder, filter);
        if (f.isEmpty()) return std::nullopt;
        return f;
    }
    std::optional<QString> saveFile(const QString& title, const QString& folder, const QString& fileName,
                                    const QString& filter) override {
        const QString start = fileName.isEmpty() ? folder : folder + u'/' + fileName;
        // The callers ask their own overwrite question.
        const QString f = QFileDialog::getSaveFileName(activeParent(), title, start, filter, nullptr,
                                                       QFileDialog::DontConfirmOverwrite);
        if (f.isEmpty()) return std::nullopt;
        return f;
    }
};

}  // namespace

int captionWidth(const QString& caption) {
    // Title bars commonly set their text in the bold system font; the window icon and the three
    // buttons beside it take about five text heights more.
    QFont f = QApplication::font();
    f.setBold(true);
    const QFontMetrics m(f);
    return m.horizontalAdvance(caption) + 5 * (m.height() + 8);
}

std::unique_ptr<QMessageBox> makeMessageBox(BoxIcon icon, BoxButtons buttons, const QString& text) {
    static constexpr QMessageBox::Icon icons[] = {QMessageBox::Critical, QMessageBox::Warning,
                                                  QMessageBox::Information, QMessageBox::Question};
    QMessageBox::StandardButtons shown = QMessageBox::Ok;
    QMessageBox::StandardButton first = QMessageBox::Ok;
    if (buttons == BoxButtons::YesNo) {
        shown = QMessageBox::Yes | QMessageBox::No;
        first = QMessageBox::No;  // a question about the user's work defaults to leaving it alone
    } else if (buttons == BoxButtons::YesNoCancel) {
        shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        first = QMessageBox::Cancel;
    }
    const QString caption = QApplication::applicationDisplayName();
    auto box = std::make_unique<QMessageBox>(icons[static_cast<int>(icon)], caption, text, shown, activeParent());
    // Messages carry file names and the user's own texts: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(first);
    if (buttons == BoxButtons::YesNoCancel) box->setEscapeButton(QMessageBox::Cancel);
    // The box sizes itself to its text and buttons; a spacer across its grid holds it at least as
    // wide as its caption (up to the screen's width).
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        int width = captionWidth(caption);
        if (const QScreen* screen = box->screen()) width = std::min(width, screen->availableGeometry().width() - 40);
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

std::optional<QString> UserDialogs::chooseFolder(const QString& title, const QString& folder,
                                                 const QString& fileName) {
    const std::optional<QString> f = saveFile(title, folder, fileName, QStringLiteral("(%1)").arg(fileName));
    if (!f) return std::nullopt;
    return QFileInfo(*f).absolutePath();
}

namespace {

UserDialogs*& current() {
    static UserDialogs* service = nullptr;
    return service;
}

}  // namespace

UserDialogs& dialogs() {
    static QtDialogs real;
    UserDialogs* s = current();
    return s ? *s : real;
}

void setDialogs(UserDialogs* service) { current() = service; }

void showException(const std::exception& e) {
#if CONF_CALLOUT_INJECTION
    injection::ExceptionLeftEvent(e.what(), dynamic_cast<const void*>(&e), typeid(e).name());
#endif
    if (const auto* pe = dynamic_cast<const Error*>(&e)) {
        dialogs().error(pe->message());
        return;
    }
    dialogs().error(QString::fromLocal8Bit(e.what()));
}

void showUnknownException() {
#if CONF_CALLOUT_INJECTION
    injection::ExceptionLeftEvent("an exception of unknown type", nullptr);
#endif
    dialogs().error(QStringLiteral("Unknown error"));
}

}  // namespace plat
