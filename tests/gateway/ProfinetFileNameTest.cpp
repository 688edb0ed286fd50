/*
 * Checks how a PROFINET XML file name is put together from a fixed start, a user part and a fixed
 * end, and how the form around it behaves. Compose_Name is tested alone first, then through the
 * form, where OK either stores the name and closes or reports an error and stays open. ShowModal
 * blocks, so each interaction is queued on a zero timer beforehand and runs inside the modal loop;
 * it must finish with a click that closes the form.
 */
#include "gateway/UProfinetFileName.h"

#include "controls/FadeButton.h"
#include "tests/gateway/WriterTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

using writer_test::Dialogs;
using writer_test::Project;

namespace {
const QString kFix1 = QStringLiteral("GSDML-V2.31-Quorim-KG73632");
// Carries the same day as the QDate handed to the forms below, so both must change together.
const QString kFix2 = QStringLiteral("-20260305.xml");
}  // namespace

TEST(ProfinetFileName, ComposesTheThreeParts) {
    const struct {
        const char* why;
        QString user;
        QString name;  // empty: refused
    } cases[] = {
        {"empty user part adds nothing", QString(), kFix1 + kFix2},
        {"blank user part adds nothing", QStringLiteral("   "), kFix1 + kFix2},
        {"leading underscore is not doubled", QStringLiteral("_x"), kFix1 + QStringLiteral("_x") + kFix2},
        {"plain part gets an underscore", QStringLiteral("x"), kFix1 + QStringLiteral("_x") + kFix2},
        {"blanks are kept", QStringLiteral(" x y "), kFix1 + QStringLiteral("_ x y ") + kFix2},
        {"underscore after a blank is not leading", QStringLiteral(" _x"), kFix1 + QStringLiteral("_ _x") + kFix2},
        {"non-ASCII letters are fine", QStringLiteral("Linea-é"), kFix1 + QStringLiteral("_Linea-é") + kFix2},
        {"slash refused", QStringLiteral("a/b"), QString()},
        {"parent folder refused", QStringLiteral("../x"), QString()},
        {"backslash refused", QStringLiteral("a\\b"), QString()},
        {"tab inside refused", QStringLiteral("a\tb"), QString()},
        {"control character refused", QStringLiteral("a") + QChar(0x01), QString()},
        {"DEL refused", QStringLiteral("a") + QChar(0x7F), QString()},
        {"zero-width space refused", QString::fromUtf16(u"Line\u200B4"), QString()},
        {"zero-width space alone refused", QString::fromUtf16(u"\u200B"), QString()},
        {"right-to-left override refused", QString::fromUtf16(u"\u202Elmx"), QString()},
        {"accented letters are fine", QString::fromUtf16(u"Line\u0301a"),
         kFix1 + QString::fromUtf16(u"_Line\u0301a") + kFix2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFProfinetFileName::Compose_Name(kFix1, c.user, kFix2), c.name) << c.why;
}

TEST(ProfinetFileName, CreationSetsFixedPartsSizeAndTexts) {
    Project project;
    // The date is passed in, which keeps the expected file name independent of the day the test
    // runs.
    TFProfinetFileName form(nullptr, QDate(2026, 3, 5));
    EXPECT_EQ(form.L_XML_Fix1->text(), kFix1);
    EXPECT_EQ(form.L_XML_Fix2->text(), kFix2);
    EXPECT_EQ(form.ClientWidth(), 540);
    EXPECT_EQ(form.ClientHeight(), 205);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("PROFINET XML File Name"));
    EXPECT_EQ(form.L_SW_Desc()->text(), QStringLiteral("Create the PROFINET XML GSD File"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Select the PROFINET XML File Name"));
    EXPECT_EQ(form.Label4->text(), QStringLiteral("User Part"));
    EXPECT_EQ(form.Btn_Cancel->toolTip(), QStringLiteral("Exit without save the GSDML File"));
    EXPECT_EQ(form.E_XML_User->toolTip(), QStringLiteral("Insert here the User part of GSDML file"));

    // A language change relabels the window.
    Text_Table[3406] = QStringLiteral("Parte Utente");
    // The table is changed after the form was built, so the new label proves that Set_Lang reads
    // the texts again.
    form.Set_Lang();
    EXPECT_EQ(form.Label4->text(), QStringLiteral("Parte Utente"));
}

TEST(ProfinetFileName, OkClosesWithTheNameOrRefusesAndStaysOpen) {
    Project project;
    Dialogs dialogs;
    TFProfinetFileName form(nullptr, QDate(2026, 3, 5));

    // Queued before ShowModal, which does not return until the form closes. EXPECT is used inside,
    // as an ASSERT would leave the lambda early and the form open.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.focusWidget(), form.E_XML_User);  // opens on the part the user types
        form.E_XML_User->setText(QStringLiteral("a/b"));
        form.Btn_OK->click();
        // Refused: still open, the name not set.
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(dialogs.errors.size(), 1);
        form.E_XML_User->setText(QStringLiteral("Line4"));
        form.Btn_OK->click();
    });
    // Returns after the second OK click; the first one, with "a/b", only added an error.
    EXPECT_EQ(form.ShowModal(), plat::mrOk);
    EXPECT_EQ(form.Name_File_XML, kFix1 + QStringLiteral("_Line4") + kFix2);

    // Shown again: the user part is still there; Cancel keeps the last name.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.E_XML_User->text(), QStringLiteral("Line4"));
        form.E_XML_User->setText(QStringLiteral("other"));
        // Cancel must not compose "other" into a name.
        form.Btn_Cancel->click();
    });
    EXPECT_EQ(form.ShowModal(), plat::mrCancel);
    EXPECT_EQ(form.Name_File_XML, kFix1 + QStringLiteral("_Line4") + kFix2);
}

// What is drawn as nothing, or turns the order of what follows, is named by its code and place.
TEST(ProfinetFileName, OkNamesTheCharacterAUserPartCannotHold) {
    Project project;
    Dialogs dialogs;
    TFProfinetFileName form(nullptr, QDate(2026, 3, 5));
    const struct {
        QString user;
        const char* message;
    } cases[] = {
        {QString::fromUtf16(u"Line\u200B4"),
         "Error! The User Part holds an invisible character (U+200B) at its character 5, which the file name would "
         "carry unseen: remove it."},
        {QString::fromUtf16(u"ab\u202Ecd"),
         "Error! The User Part holds a character that changes the writing direction (U+202E) at its character 3, "
         "which the file name would carry unseen: remove it."},
        {QString(QChar(0xFEFF)),
         "Error! The User Part holds an invisible character (U+FEFF) at its character 1, which the file name would "
         "carry unseen: remove it."},
        {QStringLiteral("a/b"), "Error! The User Part must not contain \"/\", \"\\\" or control characters"},
    };
    QTimer::singleShot(0, &form, [&] {
        for (const auto& c : cases) {
            // Cleared for each case, so the comparison below also shows that a click reports
            // exactly one error.
            dialogs.errors.clear();
            form.E_XML_User->setText(c.user);
            form.Btn_OK->click();
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(dialogs.errors, QStringList{QString::fromUtf8(c.message)});
        }
        // None of the texts is accepted, so Cancel is what ends the modal loop.
        form.Btn_Cancel->click();
    });
    EXPECT_EQ(form.ShowModal(), plat::mrCancel);
}

TEST(ProfinetFileName, Screenshot) {
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    // Skipping leaves the test at once, before any window is created.
    if (dir.isEmpty()) GTEST_SKIP() << "set SCREENSHOT_DIR to save a picture of the window";
    Project project;
    const QString savedCode = g_SWCode;
    g_SWCode = QStringLiteral("KS73632");
    TFProfinetFileName form(nullptr, QDate(2026, 3, 5));
    // Put back as soon as the form is built, so that later tests find the former code.
    g_SWCode = savedCode;
    // The picture is taken inside the modal loop, while the form is shown with its user part
    // filled in.
    QTimer::singleShot(0, &form, [&] {
        form.E_XML_User->setText(QStringLiteral("Line4"));
        EXPECT_TRUE(form.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/profinet-name.png")));
        form.Btn_Cancel->click();
    });
    form.ShowModal();
}
