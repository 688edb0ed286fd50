// The standard glyphs read straight from the style's files are the pictures the style's own icon
// gives, pixel for pixel and at the same pixel ratio, at every side and on every screen.
#include "platform/StandardGlyph.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

TEST(StandardGlyph, IsTheStylesOwnPictureAtEverySideAndRatio) {
    // Without an icon theme the style's icon is made of its own files, as the glyphs are.
    const QString theme = QIcon::themeName();
    QIcon::setThemeName(QString());
    const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_FileIcon,         QStyle::SP_DirOpenIcon,           QStyle::SP_DialogCloseButton,
        QStyle::SP_FileDialogDetailedView, QStyle::SP_ComputerIcon,    QStyle::SP_FileDialogContentsView,
        QStyle::SP_DialogSaveButton, QStyle::SP_ArrowUp,               QStyle::SP_DriveNetIcon,
        // Not read directly: asked of the style.
        QStyle::SP_MessageBoxInformation, QStyle::SP_TrashIcon,
    };
    for (QStyle::StandardPixmap picture : pictures)
        for (int side : {8, 16, 20, 24, 32, 48, 128, 200})
            for (qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
                SCOPED_TRACE(testing::Message() << "picture " << int(picture) << ", side " << side << ", ratio "
                                                << ratio);
                const QImage expected =
                    QApplication::style()->standardIcon(picture).pixmap(QSize(side, side), ratio).toImage();
                const QImage glyph = plat::StandardGlyph(picture, side, ratio);
                ASSERT_FALSE(expected.isNull());
                EXPECT_EQ(glyph.size(), expected.size());
                EXPECT_DOUBLE_EQ(glyph.devicePixelRatio(), expected.devicePixelRatio());
                EXPECT_TRUE(glyph.convertToFormat(QImage::Format_ARGB32) ==
                            expected.convertToFormat(QImage::Format_ARGB32));
            }
    // The screens' own ratio when none is named.
    EXPECT_TRUE(plat::StandardGlyph(QStyle::SP_FileIcon, 24) ==
                plat::StandardGlyph(QStyle::SP_FileIcon, 24, qApp->devicePixelRatio()));
    QIcon::setThemeName(theme);
}

}  // namespace
