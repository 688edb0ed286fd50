#include "platform/UserDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A box with a short text is still as wide as its caption with the title bar's icon and buttons,
// so the window manager shows the caption whole; a box whose text needs more keeps its own width.
TEST(MessageBoxes, WideEnoughForTheirCaption) {
    const QString previous = QApplication::applicationName();
    QApplication::setApplicationName(QStringLiteral("Configurator KS73632"));
    const QString caption = QApplication::applicationDisplayName();
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int captionText = QFontMetrics(bold).horizontalAdvance(caption);
    struct Case {
        const char* name;
        plat::BoxIcon icon;
        plat::BoxButtons buttons;
        QString text;
    } cases[] = {
        {"short warning", plat::BoxIcon::Warning, plat::BoxButtons::Ok, QStringLiteral("Device Not Found!")},
        {"short error", plat::BoxIcon::Error, plat::BoxButtons::Ok, QStringLiteral("Error!")},
        {"question", plat::BoxIcon::Question, plat::BoxButtons::YesNo, QStringLiteral("Overwrite it?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QMessageBox> box = plat::makeMessageBox(c.icon, c.buttons, c.text);
        EXPECT_EQ(box->windowTitle(), caption);
        EXPECT_EQ(box->text(), c.text);
        box->show();
        QApplication::processEvents();
        // The caption and at least three title-bar buttons and the window's icon beside it.
        EXPECT_GE(box->width(), captionText + 4 * QFontMetrics(bold).height()) << box->width();
        EXPECT_GE(box->width(), plat::captionWidth(caption));
        box->hide();
    }

    const QString longText(120, u'W');
    const std::unique_ptr<QMessageBox> wide = plat::makeMessageBox(plat::BoxIcon::Information, plat::BoxButtons::Ok, longText);
    wide->show();
    QApplication::processEvents();
    EXPECT_GT(wide->width(), plat::captionWidth(caption));
    wide->hide();
    QApplication::setApplicationName(previous);
}

// A message often carries a file name or the user's own text: it is shown as it is, never read as
// markup ("<i>Zulu.lng" is not "Zulu.lng" in italics).
TEST(MessageBoxes, TextIsPlain) {
    const QString text = QStringLiteral("Do you want to change the Language from English to <i>Zulu?");
    const std::unique_ptr<QMessageBox> box =
        plat::makeMessageBox(plat::BoxIcon::Question, plat::BoxButtons::YesNo, text);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), text);
}

// The buttons each kind carries, and the one Enter presses: a question defaults to leaving things
// as they are.
TEST(MessageBoxes, ButtonsAndDefaults) {
    struct Case {
        plat::BoxButtons buttons;
        QMessageBox::StandardButtons shown;
        QMessageBox::StandardButton byDefault;
    } cases[] = {
        {plat::BoxButtons::Ok, QMessageBox::Ok, QMessageBox::Ok},
        {plat::BoxButtons::YesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        {plat::BoxButtons::YesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QMessageBox> box = plat::makeMessageBox(plat::BoxIcon::Question, c.buttons, QStringLiteral("?"));
        EXPECT_EQ(box->standardButtons(), c.shown);
        EXPECT_EQ(box->defaultButton(), box->button(c.byDefault));
    }
}

}  // namespace
