// The MQTT topic window has a fixed size (narrower only where the screen is): a long translation
// of the check box's caption must not widen it, past its own size and the screen, taking its
// right-hand part out of reach.
#include "gateway/UMQTT_Set_Topic.h"
#include "shell/ULanguage.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

int shownClientWidth() {
    TFMQTT_Set_Topic dlg;
    dlg.Set_Lang();
    dlg.show();
    QApplication::processEvents();
    return dlg.ClientWidth();
}

TEST(TopicWindowWithALongTranslation, KeepsItsWidth) {
    Load_Default_Language();
    const int builtIn = shownClientWidth();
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
        EXPECT_LE(shownClientWidth(), builtIn) << c.name;
    }
    Load_Default_Language();
}

}  // namespace
