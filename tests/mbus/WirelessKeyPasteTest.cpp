// A wireless key pasted into the key box longer than a key: the box keeps only what fits, and OK
// must not take a key the user never gave.
#include "controls/FadeButton.h"
#include "mbus/UInsertKeyWireless.h"
#include "shell/ULanguage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

namespace {

TEST(WirelessKeyPaste, AKeyPastedWithOneDigitTooManyIsRefusedNotCut) {
    Load_Default_Language();
    testing_support::RecordingDialogs rec;
    TFInsertKeyWireless d;
    d.show();
    d.E_Key->setFocus();
    // 33 digits: a key copied with a stray digit. The box silently keeps the first 32.
    QApplication::clipboard()->setText(QStringLiteral("0102030405060708090A0B0C0D0E0F101"));
    QTest::keyClick(d.E_Key, Qt::Key_V, Qt::ControlModifier);
    d.Btn_OK->click();
    EXPECT_NE(d.ModalResult(), plat::mrOk) << "a key cut to 32 of the 33 digits pasted was taken: "
                                           << d.E_Key->text().toStdString();
    EXPECT_FALSE(rec.shown.empty()) << "nothing told the user the pasted key was too long";
}

}  // namespace
