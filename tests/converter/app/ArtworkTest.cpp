/*
 * Tests the program's pictures, both embedded and installed: the window and small icons decode at
 * their sizes with a transparent corner, the splash resource carries the expected BMP header
 * fields and decodes without alpha, and the SVG paints most of a 64x64 image. It also checks that
 * each listed resource exists and that the icon theme tree has a PNG per size plus the same SVG.
 * ensureApplication runs before any decoding or rendering, while readResource and littleEndian
 * give the raw bytes for the header checks.
 */
#include "Artwork.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Fonts and the SVG renderer want a GUI application; one for the whole run.
void ensureApplication() {
    // Static because QGuiApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "artwork_test";
    static char* argv[] = {name, nullptr};
    // Each test may call this; only the first call creates the application, which is never
    // deleted.
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

QByteArray readResource(const char* path) {
    QFile file(QString::fromLatin1(path));
    // A resource that cannot be opened yields an empty array, so the size checks fail instead of
    // reading past the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

uint32_t littleEndian(const QByteArray& bytes, int at, int size) {
    uint32_t value = 0;
    // Builds the value from the highest byte down: bytes EF 01 with size 2 give 0x01EF, which is
    // 495.
    for (int i = size - 1; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) == 255;
    return count;
}

} // namespace

// The resources come from a static library: finding them proves they were linked in and registered.
TEST(Artwork, EmbeddedIconsHaveTheirSizes) {
    ensureApplication();
    const struct {
        const char* path;
        int size;
    } icons[] = {{artwork::kWindowIcon, 32}, {artwork::kSmallIcon, 16}};
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.path);
        const QImage image(QString::fromLatin1(icon.path));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(icon.size, icon.size));
        EXPECT_TRUE(image.hasAlphaChannel());
        // pixel(0, size - 1) is the bottom-left corner.
        EXPECT_EQ(qAlpha(image.pixel(0, icon.size - 1)), 0) << "the corner beside the page is transparent";
        // For the 32-pixel icon this needs more than 512 of its 1024 pixels.
        EXPECT_GT(opaquePixels(image), icon.size * icon.size / 2) << "the page covers most of the icon";
    }
}

TEST(Artwork, SplashIsA24BitBmpOf495By200) {
    ensureApplication();
    const QByteArray bmp = readResource(artwork::kSplash);
    // 54 bytes is the 14-byte file header plus the 40-byte info header, which covers every field
    // read below.
    ASSERT_GE(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), "BM");
    EXPECT_EQ(littleEndian(bmp, 2, 4), uint32_t(bmp.size()));
    EXPECT_EQ(littleEndian(bmp, 18, 4), 495u);
    EXPECT_EQ(littleEndian(bmp, 22, 4), 200u); // positive: rows stored bottom-up, the usual layout
    EXPECT_EQ(littleEndian(bmp, 28, 2), 24u);  // bits per pixel
    EXPECT_EQ(littleEndian(bmp, 30, 4), 0u);   // not compressed

    const QImage splash(QString::fromLatin1(artwork::kSplash));
    ASSERT_FALSE(splash.isNull());
    EXPECT_EQ(splash.size(), QSize(495, 200));
    EXPECT_FALSE(splash.hasAlphaChannel());
}

TEST(Artwork, ScalableIconDrawsThePage) {
    ensureApplication();
    EXPECT_FALSE(readResource(artwork::kScalableIcon).isEmpty());
    QSvgRenderer svg(QString::fromLatin1(artwork::kScalableIcon));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.defaultSize(), QSize(256, 256));
    // Filled transparent, so only what the renderer paints is opaque; the 256x256 drawing is
    // scaled to 64x64.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    EXPECT_GT(opaquePixels(image), 64 * 64 / 2);
}

TEST(Artwork, EveryEmbeddedPictureIsListed) {
    for (const char* path : artwork::resources()) EXPECT_TRUE(QFile::exists(QString::fromLatin1(path))) << path;
}

// The icon theme tree in the build folder, for installing.
TEST(Artwork, IconThemeHasEverySize) {
    ensureApplication();
    const std::string theme = PAPYRANT_ARTWORK_DIR "/hicolor/";
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // For example, size 48 gives hicolor/48x48/apps/papyrant.png.
        const std::string path = theme + std::to_string(size) + "x" + std::to_string(size) + "/apps/papyrant.png";
        const QImage image(QString::fromStdString(path));
        // A missing file gives a null image of size 0x0, which fails this comparison.
        EXPECT_EQ(image.size(), QSize(size, size)) << path;
    }
    const QByteArray svg = readResource((theme + "scalable/apps/papyrant.svg").c_str());
    EXPECT_EQ(svg, readResource(artwork::kScalableIcon)) << "the theme's SVG is the embedded one";
}
