// Writes the application icon's artwork as the PNG the bundle carries, at build time: the Finder
// and the Dock show the program's own icon before it has run and set its tile.
#include "Ombrisk/Widgets/NativeAppIconArtwork.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrin-icon-art <AppIcon.png>\n");
        return 2;
    }
    // Drawn without a display: only the image is wanted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // The size the Dock-icon audit renders at: a smaller picture would be drawn small, not scaled.
    constexpr int side = 1024;
    const QImage image = Ombrisk::NativeAppIconArtwork::baseIcon().pixmap(side, side).toImage();
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "tavrin-icon-art: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
