#include "platform/StandardGlyph.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include <initializer_list>

namespace plat {

namespace {

struct Picture {
    QStyle::StandardPixmap id;
    const char* stem;
    std::initializer_list<int> sizes;  // ascending, the sizes the style's icon holds
};

// The style's files for the pictures the program shows on its buttons. Three are kept by the style
// in their smallest size only.
const Picture kPictures[] = {
    {QStyle::SP_FileIcon, "file", {16, 32, 128}},
    {QStyle::SP_DirOpenIcon, "diropen", {16}},
    {QStyle::SP_DialogCloseButton, "standardbutton-close", {16, 32, 128}},
    {QStyle::SP_FileDialogDetailedView, "viewdetailed", {16, 32, 128}},
    {QStyle::SP_ComputerIcon, "computer", {16}},
    {QStyle::SP_FileDialogContentsView, "filecontents", {16, 32, 128}},
    {QStyle::SP_DialogSaveButton, "standardbutton-save", {16, 32, 128}},
    {QStyle::SP_ArrowUp, "up", {16, 32, 128}},
    {QStyle::SP_DriveNetIcon, "networkdrive", {16}},
};

// The picture as the style's icon makes it: the smallest size that covers the glyph (else the
// largest), scaled down smoothly to fit it, on the premultiplied pixels an icon's pixmap holds.
QImage readPicture(const Picture& p, int side) {
    int size = *(p.sizes.end() - 1);
    for (int s : p.sizes)
        if (s >= side) {
            size = s;
            break;
        }
    QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                            .arg(QLatin1String(p.stem))
                            .arg(size),
                        "png");
    // Named format only: detection would load every plugin to ask it.
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull()) return image;
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

}  // namespace

QImage StandardGlyph(QStyle::StandardPixmap picture, int side, qreal ratio) {
    // For a screen of another ratio the style picks and scales its pictures by rules of its own: it
    // is asked there.
    if (ratio == 1.0)
        for (const Picture& p : kPictures) {
            if (p.id != picture) continue;
            const QImage image = readPicture(p, side);
            if (image.isNull()) break;  // a style without that file: ask it
            return image;
        }
    return QApplication::style()->standardIcon(picture).pixmap(QSize(side, side), ratio).toImage();
}

QImage StandardGlyph(QStyle::StandardPixmap picture, int side) {
    return StandardGlyph(picture, side, qApp->devicePixelRatio());
}

}  // namespace plat
