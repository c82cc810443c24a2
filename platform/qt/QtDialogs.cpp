/*
 * Installs Qt as the program's dialog backend, file dialog presenter and print presenter, and
 * supplies the text, screen and window-frame measurements that the platform's dialog layout asks
 * the backend for. Each backend object is a single static instance whose address
 * installQtDialogs() hands over, and uninstalling sets them to null. toQFont() turns a face name
 * into an installed font for every measurement here. dialogOf() finds the dialog object through
 * the pointer a window keeps in kDialogProperty.
 */
#include "platform/qt/QtDialogs.h"

#include "platform/DialogBackend.h"
#include "platform/qt/LinkAccessible.h"
#include "platform/qt/QtDialogImpl.h"
#include "platform/qt/QtDialogSupport.h"
#include "platform/qt/QtFileDialogs.h"
#include "platform/qt/QtPrint.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TextViewEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>

namespace platform {
namespace {

class QtBackend final : public DialogBackend {
public:
    std::unique_ptr<DialogImpl> createDialog(DialogWindow& dialog, const DialogTemplate& dialogTemplate,
                                             const Window* owner) override {
        return makeQtDialogImpl(dialog, dialogTemplate, owner, dialog.mode());
    }
    TextSize baseUnits(const FontSpec& font) override {
        const QFontMetrics metrics(toQFont(font));
        // (letters / 26 + 1) / 2 is the mean width of the 52 letters rounded half up: 390 pixels
        // give (15 + 1) / 2 = 8, where 390 / 52 is 7.5.
        const int letters =
            metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        return {(letters / 26 + 1) / 2, metrics.height()};
    }
    TextSize textExtent(const std::string& text, const FontSpec& font) override {
        const QFontMetrics metrics(toQFont(font));
        return {metrics.horizontalAdvance(displayText(text)), metrics.height()};
    }
    TextSize screenClientSize() override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // With no primary screen the size is 1024 by 768.
        if (!screen) return {1024, 768};
        const QRect area = screen->availableGeometry();
        return {area.width(), area.height()};
    }
    Rect workArea(const Window* near) override {
        const QRect area = screenArea(near ? near->widget() : nullptr);
        return {area.x(), area.y(), area.width(), area.height()};
    }
    Rect frameMargins() override {
        const QStyle* style = QApplication::style();
        // The four values are the left, top, right and bottom margins, and the top one adds the
        // title bar to the border. With no style they are 4 and 24 pixels.
        const int border = style ? style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
        const int title = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 24;
        return {border, title + border, border, border};
    }
    int captionWidth(const std::string& caption) override { return captionLeastWidth(displayText(caption)); }
    Window* activeWindow() override { return dialogOf(QApplication::activeWindow()); }
    TextSize textBlockExtent(const std::string& text, const FontSpec& font, int width) override {
        const QFontMetrics metrics(toQFont(font));
        // A width of zero or less lays the text out with no width limit, so it breaks only at line
        // feeds. A quarter of INT_MAX keeps the rectangle's arithmetic from overflowing. An empty
        // text still measures one line high.
        const int limit = INT_MAX / 4;
        const QRect box = metrics.boundingRect(QRect(0, 0, width > 0 ? width : limit, limit), kDrawnTextFlags,
                                               withLineFeeds(displayText(text)));
        return {box.width(), std::max(box.height(), metrics.height())};
    }
};

QtBackend g_backend;

} // namespace

QFont toQFont(const FontSpec& font) {
    static const char* const sansFaces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Microsoft Sans Serif",
                                            "Tahoma",       "Arial",          "Segoe UI"};
    QString family = QString::fromStdString(font.face);
    QFont::StyleHint hint = QFont::AnyStyle;
    // A Windows sans face becomes Liberation Sans. A fixed-width face keeps its name when that
    // font is installed (QFontInfo reports the family actually matched), else it becomes
    // Liberation Mono.
    for (const char* face : sansFaces)
        if (font.face == face) {
            family = QStringLiteral("Liberation Sans");
            hint = QFont::SansSerif;
        }
    if (font.face == "Lucida Console" || font.face == "Courier New") {
        hint = QFont::Monospace;
        if (QFontInfo(QFont(family)).family() != family) family = QStringLiteral("Liberation Mono");
    }
    QFont qfont(family);
    qfont.setStyleHint(hint);
    qfont.setPointSizeF(font.points);
    qfont.setBold(font.bold);
    return qfont;
}

void finishTextLoading(QWidget* textView) {
    if (auto* view = dynamic_cast<TextViewEdit*>(textView)) view->finishLoading();
}

DialogWindow* dialogOf(QWidget* widget) {
    if (!widget) return nullptr;
    // A widget without the property yields an empty variant and so a null pointer.
    return static_cast<DialogWindow*>(widget->property(kDialogProperty).value<void*>());
}

void installQtDialogs(bool install) {
    // The accessibility factory is installed once, on the first call, and stays installed after
    // uninstalling.
    static const bool accessibility = [] {
        QAccessible::installFactory(accessibleControl);
        return true;
    }();
    (void)accessibility;
    setDialogBackend(install ? &g_backend : nullptr);
    setFileDialogPresenter(install ? &qtFileDialogs() : nullptr);
    installQtPrinting(install);
}

} // namespace platform
