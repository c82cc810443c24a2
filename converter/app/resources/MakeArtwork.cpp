// Draws the program's pictures at build time: the window icons, the icon theme (PNG sizes and an SVG)
// and the splash picture. The motif is a book page with a coloured binding whose lower half carries
// the angle brackets of HTML. Sizes from 32 up, the SVG and the splash share one vector drawing laid
// out on a 32-cell grid, so at 32, 64, 128 and 256 every edge falls on a pixel boundary (48 snaps to
// its grid); 22 and 24 have layouts of their own with "<>" set in whole pixels; 16 is drawn pixel by
// pixel. Nothing depends on the time, the screen or the DPI: every build makes the same files.
//
//   papyrant_make_artwork OUTPUT_FOLDER VERSION
//
// OUTPUT_FOLDER receives WinZIcon.png (32x32), WinZSmallIcon.png (16x16), SPLASH_BMP.bmp (495x200,
// 24 bits per pixel), hicolor/<N>x<N>/apps/papyrant.png and hicolor/scalable/apps/papyrant.svg.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// The palette: calm paper and slate, a teal binding and a warm accent for the brackets.
const QColor kInk(0x2e, 0x3b, 0x47);
const QColor kPaper(0xfc, 0xf8, 0xef);
const QColor kFold(0xe4, 0xda, 0xc6);
const QColor kBinding(0x1f, 0x6e, 0x7e);
const QColor kBindingLight(0x3a, 0x8c, 0x9b);
const QColor kTextLine(0xa7, 0xb2, 0xbb);
const QColor kAccent(0xd0, 0x65, 0x2c);

const int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The icon on a 32-cell grid: the page, its folded corner, the binding band, three lines of text
// and the brackets "</>".
struct IconLayout {
    double left = 5, top = 2, right = 28, bottom = 30; // page outline, outer edges
    double fold = 7;                                   // folded corner, along each edge
    double outline = 1;                                // width of the page outline
    double bindingRight = 11;                          // the binding runs from the left edge to here
    double textLeft = 14;
    double textTop = 7, textPitch = 3, textHeight = 1.5; // three lines of text
    double textRights[3] = {20, 24, 22};
    // The brackets: "<" tip at (lessTip, mid), ">" tip at (greaterTip, mid), arms reaching halfHeight
    // up and down; the slash leans between them.
    double lessTip = 13, greaterTip = 25, armWidth = 3.5, mid = 22.5, halfHeight = 4;
    double slashTop = 17.5, slashBottom = 27.5, slashLean = 2.5;
    double stroke = 2;
    // Small sizes: "<>" without the slash, set pixel by pixel with arms stroke pixels wide.
    bool pixelBrackets = false;
};

// Scales the layout to size pixels. When snapped, edges go to whole pixels and widths to at least
// one pixel, so the page's edges stay crisp instead of blurring across pixel boundaries.
IconLayout scaledLayout(int size, bool snapped) {
    IconLayout l;
    const double k = size / 32.0;
    auto at = [&](double v) { return snapped ? std::round(v * k) : v * k; };
    auto width = [&](double v) { return snapped ? std::max(1.0, std::round(v * k)) : v * k; };
    l.left = at(l.left);
    l.top = at(l.top);
    l.right = at(l.right);
    l.bottom = at(l.bottom);
    l.fold = at(l.fold);
    l.outline = width(l.outline);
    l.bindingRight = at(l.bindingRight);
    l.textLeft = at(l.textLeft);
    l.textTop = at(l.textTop);
    l.textPitch = width(l.textPitch);
    l.textHeight = width(l.textHeight);
    for (double& right : l.textRights) right = at(right);
    l.lessTip *= k;
    l.greaterTip *= k;
    l.armWidth *= k;
    l.mid *= k;
    l.halfHeight *= k;
    l.slashTop *= k;
    l.slashBottom *= k;
    l.slashLean *= k;
    l.stroke *= k;
    return l;
}

// 22 and 24 pixels: the page fills more of the square, and the brackets are pixel runs.
IconLayout smallLayout(int size) {
    IconLayout l;
    l.pixelBrackets = true;
    l.outline = 1;
    l.textHeight = 1;
    l.textPitch = 3;
    if (size == 22) {
        l.left = 2, l.top = 1, l.right = 20, l.bottom = 21, l.fold = 5, l.bindingRight = 6;
        l.textLeft = 8, l.textTop = 4;
        l.textRights[0] = 13, l.textRights[1] = 17, l.textRights[2] = 15;
        l.lessTip = 7, l.greaterTip = 17, l.mid = 16, l.halfHeight = 2, l.stroke = 2;
    } else {
        l.left = 2, l.top = 1, l.right = 22, l.bottom = 23, l.fold = 6, l.bindingRight = 7;
        l.textLeft = 9, l.textTop = 5;
        l.textRights[0] = 15, l.textRights[1] = 19, l.textRights[2] = 17;
        l.lessTip = 8, l.greaterTip = 19, l.mid = 17, l.halfHeight = 3, l.stroke = 2;
    }
    return l;
}

// The page outline with its corner cut, inset by inset from the outer edges.
QPolygonF pageShape(const IconLayout& l, double inset) {
    // The cut is a 45-degree line: moved inward by inset, it meets the top and right edges
    // inset * (sqrt 2 - 1) farther from the corner than the outer cut does.
    const double shift = inset * (std::sqrt(2.0) - 1);
    return QPolygonF({QPointF(l.left + inset, l.top + inset), QPointF(l.right - l.fold - shift, l.top + inset),
                      QPointF(l.right - inset, l.top + l.fold + shift), QPointF(l.right - inset, l.bottom - inset),
                      QPointF(l.left + inset, l.bottom - inset)});
}

// "<" (direction 1) or ">" (direction -1) as whole pixels: one run of width pixels per row, moving a
// pixel sideways per row, so the arms are clean 45-degree steps.
void drawPixelChevron(QPainter& p, int tipX, int midY, int halfHeight, int width, int direction) {
    for (int dy = -halfHeight; dy <= halfHeight; ++dy) {
        const int x = direction > 0 ? tipX + std::abs(dy) : tipX - std::abs(dy) - width + 1;
        p.fillRect(QRect(x, midY + dy, width, 1), kAccent);
    }
}

void drawIcon(QPainter& p, const IconLayout& l) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);

    // Outline as the outer shape, paper as the inner one: edges stay exactly where the layout says.
    p.setBrush(kInk);
    p.drawPolygon(pageShape(l, 0));
    p.setBrush(kPaper);
    p.drawPolygon(pageShape(l, l.outline));

    // The binding: a band down the left side, with a lighter stripe where the cover meets the page.
    const double o = l.outline;
    p.setBrush(kBinding);
    p.drawRect(QRectF(l.left + o, l.top + o, l.bindingRight - l.left - o, l.bottom - l.top - 2 * o));
    const double stripe = std::max(1.0, std::round(o));
    p.setBrush(kBindingLight);
    p.drawRect(QRectF(l.bindingRight - stripe, l.top + o, stripe, l.bottom - l.top - 2 * o));

    // The folded corner: a flap framed in the outline colour.
    const QPointF corner(l.right - l.fold, l.top + l.fold);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({QPointF(l.right - l.fold, l.top), corner, QPointF(l.right, l.top + l.fold)}));
    p.setBrush(kFold);
    const double s2 = std::sqrt(2.0);
    p.drawPolygon(QPolygonF({QPointF(l.right - l.fold + o, l.top + o * (1 + s2)), corner + QPointF(o, -o),
                             QPointF(l.right - o * (1 + s2), l.top + l.fold - o)}));

    p.setBrush(kTextLine);
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(l.textLeft, l.textTop + i * l.textPitch, l.textRights[i] - l.textLeft, l.textHeight));

    if (l.pixelBrackets) {
        const int h = int(l.halfHeight), w = int(l.stroke);
        drawPixelChevron(p, int(l.lessTip), int(l.mid), h, w, 1);
        drawPixelChevron(p, int(l.greaterTip), int(l.mid), h, w, -1);
        return;
    }
    p.setPen(QPen(kAccent, l.stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double h = l.halfHeight, a = l.armWidth;
    p.drawPolyline(
        QPolygonF({QPointF(l.lessTip + a, l.mid - h), QPointF(l.lessTip, l.mid), QPointF(l.lessTip + a, l.mid + h)}));
    p.drawPolyline(QPolygonF(
        {QPointF(l.greaterTip - a, l.mid - h), QPointF(l.greaterTip, l.mid), QPointF(l.greaterTip - a, l.mid + h)}));
    const double slashMid = (l.lessTip + l.greaterTip) / 2;
    p.drawLine(QPointF(slashMid + l.slashLean / 2, l.slashTop), QPointF(slashMid - l.slashLean / 2, l.slashBottom));
}

// The 16-pixel icon, pixel by pixel: the same page, binding and fold, two lines of text and "< >".
QImage smallIcon() {
    static const char* const rows[16] = {
        // 0123456789012345
        ".KKKKKKKKKK.....", //  0
        ".KBbPPPPPPKK....", //  1
        ".KBbPPPPPPKFK...", //  2
        ".KBbPLLLLPKFFK..", //  3
        ".KBbPPPPPPKKKKK.", //  4
        ".KBbPLLLLLLLPPK.", //  5
        ".KBbPPPPPPPPPPK.", //  6
        ".KBbPPPPPPPPPPK.", //  7
        ".KBbPPPAPPAPPPK.", //  8
        ".KBbPPAPPPPAPPK.", //  9
        ".KBbPAPPPPPPAPK.", // 10
        ".KBbPPAPPPPAPPK.", // 11
        ".KBbPPPAPPAPPPK.", // 12
        ".KBbPPPPPPPPPPK.", // 13
        ".KBbPPPPPPPPPPK.", // 14
        ".KKKKKKKKKKKKKK.", // 15
    };
    static const std::pair<char, QColor> palette[] = {{'K', kInk},   {'B', kBinding}, {'b', kBindingLight},
                                                      {'P', kPaper}, {'F', kFold},    {'L', kTextLine},
                                                      {'A', kAccent}};
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (const auto& [key, color] : palette)
                if (rows[y][x] == key) image.setPixelColor(x, y, color);
    return image;
}

QImage icon(int size) {
    if (size == 16) return smallIcon();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    drawIcon(p, size < 32 ? smallLayout(size) : scaledLayout(size, true));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The largest pixel size at which text fits in width, starting from pixelSize.
QFont fitted(QFont font, const QString& text, int width) {
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

QFont font(const QString& family, int pixelSize, bool bold = false) {
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return f;
}

QImage splash(const QString& version) {
    constexpr int kWidth = 495, kHeight = 200, kFooter = 30;
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    QLinearGradient paper(0, 0, 0, kHeight - kFooter);
    paper.setColorAt(0, QColor(0xfd, 0xfa, 0xf3));
    paper.setColorAt(1, QColor(0xf3, 0xec, 0xdc));
    p.fillRect(QRect(0, 0, kWidth, kHeight - kFooter), paper);
    p.fillRect(QRect(0, kHeight - kFooter, kWidth, kFooter), QColor(0xe8, 0xdf, 0xcb));
    p.fillRect(QRect(0, kHeight - kFooter, kWidth, 2), kBinding);
    p.setPen(QPen(QColor(0xb4, 0xa8, 0x90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));

    // The icon motif, at five times the 32-pixel grid.
    constexpr int kIcon = 160;
    p.save();
    p.translate(14, (kHeight - kFooter - kIcon) / 2);
    drawIcon(p, scaledLayout(kIcon, true));
    p.restore();

    const int textLeft = 180, textWidth = kWidth - textLeft - 20;
    const QString sans = QStringLiteral("Liberation Sans");

    const QFont title = font(sans, 48, true);
    const QFont versionFont = font(sans, 22, true);
    const QString name = QStringLiteral("Papyrant");
    p.setFont(title);
    p.setPen(kInk);
    const int titleBaseline = 74;
    p.drawText(QPoint(textLeft - 2, titleBaseline), name);
    p.setFont(versionFont);
    p.setPen(kAccent);
    p.drawText(QPoint(textLeft + QFontMetrics(title).horizontalAdvance(name) + 10, titleBaseline), version);

    p.fillRect(QRectF(textLeft, 88, textWidth, 2), kBinding);

    const QString line1 = QStringLiteral("FB2 e-books to HTML, layout kept");
    const QString line2 = QStringLiteral("Конвертор книг FB2 в HTML");
    p.setPen(kInk);
    p.setFont(fitted(font(sans, 19), line1, textWidth));
    p.drawText(QPoint(textLeft, 120), line1);
    p.setPen(QColor(0x55, 0x61, 0x6c));
    p.setFont(fitted(font(sans, 17), line2, textWidth));
    p.drawText(QPoint(textLeft, 145), line2);

    const QString credits = QStringLiteral("The Papyrant developers \u00b7 uses the Kelmora library");
    p.setPen(QColor(0x4a, 0x55, 0x60));
    const QFont creditsFont = fitted(font(sans, 13), credits, kWidth - 28);
    p.setFont(creditsFont);
    const int creditsWidth = QFontMetrics(creditsFont).horizontalAdvance(credits);
    p.drawText(QPoint((kWidth - creditsWidth) / 2, kHeight - 10), credits);
    p.end();
    return image;
}

bool save(const QImage& image, const QString& path, const char* format) {
    QDir().mkpath(QFileInfo(path).path());
    QImageWriter writer(path, format);
    if (writer.write(image)) return true;
    std::fprintf(stderr, "papyrant_make_artwork: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(writer.errorString()));
    return false;
}

bool saveSvg(const QString& path) {
    QBuffer buffer;
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setResolution(72);
    svg.setTitle(QStringLiteral("Papyrant"));
    svg.setDescription(QStringLiteral("The Papyrant program icon"));
    QPainter p(&svg);
    drawIcon(p, scaledLayout(256, false));
    p.end();

    // The generator gives the size in millimetres; an icon theme wants plain pixels.
    QByteArray text = buffer.data();
    static const QRegularExpression size(QStringLiteral("<svg width=\"[0-9.]+mm\" height=\"[0-9.]+mm\""));
    const QRegularExpressionMatch match = size.match(QString::fromUtf8(text));
    if (match.hasMatch()) text.replace(match.captured().toUtf8(), "<svg width=\"256\" height=\"256\"");

    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush()) return true;
    std::fprintf(stderr, "papyrant_make_artwork: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(file.errorString()));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER VERSION\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const QString version = QString::fromLocal8Bit(argv[2]);

    bool ok = save(icon(32), folder + "WinZIcon.png", "png");
    ok = save(icon(16), folder + "WinZSmallIcon.png", "png") && ok;
    for (int size : kThemeSizes)
        ok = save(icon(size), folder + QStringLiteral("hicolor/%1x%1/apps/papyrant.png").arg(size), "png") && ok;
    ok = saveSvg(folder + "hicolor/scalable/apps/papyrant.svg") && ok;
    ok = save(splash(version), folder + "SPLASH_BMP.bmp", "bmp") && ok;
    return ok ? 0 : 1;
}
