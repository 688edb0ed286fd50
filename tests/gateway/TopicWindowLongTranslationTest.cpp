// The MQTT topic window has a fixed size (narrower only where the screen is): a long translation
// of the check box's caption must not widen it, past its own size and the screen, taking its
// right-hand part out of reach. The caption is cut to the room the box has, from its beginning.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>

#include "gateway/UMQTT_Set_Topic.h"
#include "shell/ULanguage.h"

namespace {

struct Shown {
    int clientWidth;
    QString caption;   // as the check box shows it
    int captionNeeds;  // what the box needs across for it
    int captionRoom;   // what the window gives the box
};

Shown shown() {
    TFMQTT_Set_Topic dlg;
    dlg.Set_Lang();
    dlg.show();
    QApplication::processEvents();
    return {dlg.ClientWidth(), dlg.CB_Allow_CR_LF->text(), dlg.CB_Allow_CR_LF->sizeHint().width(),
            dlg.CB_Allow_CR_LF->width()};
}

TEST(TopicWindowWithALongTranslation, KeepsItsWidth) {
    Load_Default_Language();
    const int builtIn = shown().clientWidth;
    ASSERT_LE(builtIn, 1100);
    const struct {
        const char* name;
        QString caption;
    } cases[] = {
        {"a long translation",
         QStringLiteral("Consenti i caratteri di ritorno a capo (CR) e di avanzamento riga (LF) all'interno del "
                        "modello dell'argomento")},
        {"a caption far wider than any screen", QString(400, QChar(u'W'))},
    };
    for (const auto& c : cases) {
        Text_Table[799] = c.caption;
        const Shown s = shown();
        EXPECT_LE(s.clientWidth, builtIn) << c.name;
        EXPECT_LE(s.captionNeeds, s.captionRoom) << c.name;
        // Cut at its end, the rest marked by an ellipsis, or nothing where not even that fits.
        const QString kept = s.caption.endsWith(QChar(0x2026)) ? s.caption.chopped(1) : s.caption;
        EXPECT_TRUE(c.caption.startsWith(kept)) << c.name << ": " << s.caption.toStdString();
        EXPECT_LT(s.caption.size(), c.caption.size()) << c.name;
    }
    Load_Default_Language();
}

}  // namespace
