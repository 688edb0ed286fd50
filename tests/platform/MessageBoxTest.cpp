#include "platform/UserDialogs.h"
#include "tests/support/EventWait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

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

// The real service's boxes, modal over the active window: each asks with its own icon and buttons,
// and tells the button the user pressed. Closing a question (Escape) counts as No, or as Cancel
// where the box has one; Enter presses the default, which leaves things as they are.
TEST(MessageBoxes, TheRealBoxesTellTheButtonPressed) {
    using plat::Answer;
    using Ask = std::function<std::optional<Answer>(plat::UserDialogs&)>;
    const Ask yesNo = [](plat::UserDialogs& d) { return d.questionYesNo(QStringLiteral("Overwrite?")); };
    const Ask warnYesNo = [](plat::UserDialogs& d) { return d.warningYesNo(QStringLiteral("Overwrite?")); };
    const Ask yesNoCancel = [](plat::UserDialogs& d) { return d.questionYesNoCancel(QStringLiteral("Save?")); };
    const Ask error = [](plat::UserDialogs& d) -> std::optional<Answer> {
        d.error(QStringLiteral("Failed"));
        return std::nullopt;
    };
    const Ask warning = [](plat::UserDialogs& d) -> std::optional<Answer> {
        d.warning(QStringLiteral("Careful"));
        return std::nullopt;
    };
    const Ask information = [](plat::UserDialogs& d) -> std::optional<Answer> {
        d.information(QStringLiteral("Done"));
        return std::nullopt;
    };
    constexpr auto Yes = QMessageBox::Yes, No = QMessageBox::No, Cancel = QMessageBox::Cancel, Ok = QMessageBox::Ok;
    // `press`: the button clicked; NoButton: the key typed instead.
    const struct Case {
        const char* name;
        Ask ask;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
        Qt::Key key;
        std::optional<Answer> answer;
    } cases[] = {
        {"question, Yes", yesNo, QMessageBox::Question, Yes | No, Yes, Qt::Key_unknown, Answer::Yes},
        {"question, No", yesNo, QMessageBox::Question, Yes | No, No, Qt::Key_unknown, Answer::No},
        {"question, Escape", yesNo, QMessageBox::Question, Yes | No, QMessageBox::NoButton, Qt::Key_Escape, Answer::No},
        {"question, Enter", yesNo, QMessageBox::Question, Yes | No, QMessageBox::NoButton, Qt::Key_Return, Answer::No},
        {"warning question, Yes", warnYesNo, QMessageBox::Warning, Yes | No, Yes, Qt::Key_unknown, Answer::Yes},
        {"warning question, No", warnYesNo, QMessageBox::Warning, Yes | No, No, Qt::Key_unknown, Answer::No},
        {"three ways, Yes", yesNoCancel, QMessageBox::Question, Yes | No | Cancel, Yes, Qt::Key_unknown, Answer::Yes},
        {"three ways, No", yesNoCancel, QMessageBox::Question, Yes | No | Cancel, No, Qt::Key_unknown, Answer::No},
        {"three ways, Cancel", yesNoCancel, QMessageBox::Question, Yes | No | Cancel, Cancel, Qt::Key_unknown,
         Answer::Cancel},
        {"three ways, Escape", yesNoCancel, QMessageBox::Question, Yes | No | Cancel, QMessageBox::NoButton,
         Qt::Key_Escape, Answer::Cancel},
        {"three ways, Enter", yesNoCancel, QMessageBox::Question, Yes | No | Cancel, QMessageBox::NoButton,
         Qt::Key_Return, Answer::Cancel},
        {"error", error, QMessageBox::Critical, Ok, Ok, Qt::Key_unknown, std::nullopt},
        {"warning", warning, QMessageBox::Warning, Ok, Ok, Qt::Key_unknown, std::nullopt},
        {"information", information, QMessageBox::Information, Ok, Ok, Qt::Key_unknown, std::nullopt},
    };
    plat::setDialogs(nullptr);  // the real boxes, not a test's answers
    QWidget window;
    window.resize(300, 200);
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offscreen platform gives the activation back to no window when a box closes.
        window.activateWindow();
        ASSERT_TRUE(testing_support::waitForWindowActive(&window));
        // Answers the box once its loop runs: it looks for the open modal box until it finds one.
        struct Seen {
            bool box = false;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QMessageBox::StandardButtons buttons;
            QWidget* parent = nullptr;
            bool leftOpen = false;
        } seen;
        QTimer answerer;
        answerer.setInterval(5);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            answerer.stop();
            seen = {true, box->icon(), box->standardButtons(), box->parentWidget(), false};
            if (c.press != QMessageBox::NoButton) {
                if (QAbstractButton* b = box->button(c.press)) b->click();
            } else {
                QTest::keyClick(box, c.key);
            }
            // A box the press left open (a missing button, a key it ignores) is closed, so the test goes on
            // to tell it.
            seen.leftOpen = box->isVisible();
            if (seen.leftOpen) box->done(QMessageBox::Abort);
        });
        answerer.start();
        const std::optional<Answer> answer = c.ask(plat::dialogs());
        answerer.stop();
        ASSERT_TRUE(seen.box) << "no modal box was shown";
        EXPECT_FALSE(seen.leftOpen) << "the press did not end the box";
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.parent, &window) << "the box does not belong to the active window";
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a box stayed open";
    }
}

}  // namespace
