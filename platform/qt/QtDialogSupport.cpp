/*
 * Holds helpers shared by the Qt dialog backend. They tag widgets with their control kind through
 * a property, show tooltips as plain text, and give controls accessible names taken from nearby
 * labels, group boxes or the window title. They also turn hyperlink text into escaped HTML, load
 * artwork from Qt resources, map system icon ids, and measure screens and captions. Functions that
 * take a window work only on its direct children tagged as controls. dispatchTo() forwards events
 * to the dialog object found on the window.
 */
#include "platform/qt/QtDialogSupport.h"

#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QToolTip>

#include <climits>

namespace platform {
namespace {

// Tooltips are plain text. Qt would take a tooltip with "<DIR>" in its first line for markup (and
// wrap it into a narrow box), so the control's tooltip stays the plain text that screen readers get,
// and the box shows it through Qt's own plain-to-markup conversion, on one line as written.
class PlainToolTip final : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true for ToolTip events stops Qt's own tooltip handling. An empty tooltip hides
    // any box already shown.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->toolTip().isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        // Markup wraps in Qt's tooltip box at a width of its own choosing (a sentence became four
        // short lines); with its spaces kept as written the text stays on its line.
        QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(widget->toolTip(), Qt::WhiteSpacePre), widget,
                           {}, widget->toolTipDuration());
        return true;
    }
};

} // namespace

ControlKind kindOf(const QObject* widget) {
    const QVariant kind = widget->property(kKindProperty);
    // Widgets without the kind property count as DrawnText.
    return kind.isValid() ? ControlKind(kind.toInt()) : ControlKind::DrawnText;
}
bool isControl(const QObject* widget) { return widget->property(kKindProperty).isValid(); }

void setPlainToolTip(QWidget* widget, const std::string& text) {
    // The marker property means the filter is installed once, however often the tooltip is set.
    // The filter is parented to the widget and goes with it.
    static const char* const filtered = "papyrantPlainToolTip";
    if (!widget->property(filtered).toBool()) {
        widget->installEventFilter(new PlainToolTip(widget));
        widget->setProperty(filtered, true);
    }
    widget->setToolTip(displayText(text));
}

QString withoutMnemonics(QString text) {
    // Each '&' is removed, and the search resumes after the character that moved into its place,
    // so "&File" becomes "File" and "a&&b" becomes "a&b".
    for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0; at = text.indexOf(QLatin1Char('&'), at + 1))
        text.remove(at, 1);
    return text;
}

// Each edit, combo box, progress bar, slider or text view is named after the nearest non-empty
// fixed text label on its row or just above it. Failing that, it takes the smallest titled group
// box containing its centre, then the window title.
void nameControlsByLabels(QWidget* window) {
    if (!window) return;
    QList<QWidget*> controls;
    for (QObject* child : window->children())
        if (child->isWidgetType() && isControl(child)) controls.push_back(static_cast<QWidget*>(child));
    for (QWidget* control : controls) {
        const ControlKind kind = kindOf(control);
        if (kind != ControlKind::Edit && kind != ControlKind::ComboBox && kind != ControlKind::ProgressBar &&
            kind != ControlKind::Slider && kind != ControlKind::TextView)
            continue;
        const QRect place = control->geometry();
        QString name;
        QLabel* nearestLabel = nullptr;
        int nearest = INT_MAX;
        for (QWidget* other : controls) {
            auto* label = qobject_cast<QLabel*>(other);
            if (!label || kindOf(other) != ControlKind::FixedText || label->text().isEmpty()) continue;
            const QRect at = other->geometry();
            int gap = INT_MAX;
            // On the row, the label's vertical span covers the control's centre, and the gap is
            // the horizontal distance, 0 when they overlap. Example: a label ending at x=60 and an
            // edit starting at x=70 give a gap of 10.
            if (at.top() <= place.center().y() && at.bottom() >= place.center().y()) // on the row
                gap = std::max({at.left() - place.right(), place.left() - at.right(), 0});
            else if (at.center().y() < place.top() && at.bottom() < place.center().y() && at.right() >= place.left() &&
                     at.left() <= place.right() && place.top() - at.bottom() <= place.height()) // just above
                gap = std::max(0, place.top() - at.bottom());
            // A strict comparison keeps the first label in child order when gaps tie.
            if (gap < nearest) {
                nearest = gap;
                nearestLabel = label;
                name = label->text();
            }
        }
        // The label is also the control's label relation (a list's name is its choice on Linux).
        if (nearestLabel && nearestLabel->buddy() != control) nearestLabel->setBuddy(control);
        if (name.isEmpty()) {
            // The smallest area wins, so nested group boxes give the innermost title.
            qint64 smallest = LLONG_MAX;
            for (QWidget* other : controls) {
                auto* box = qobject_cast<QGroupBox*>(other);
                if (!box || box->title().isEmpty() || !other->geometry().contains(place.center())) continue;
                const qint64 area = qint64(other->width()) * other->height();
                if (area < smallest) {
                    smallest = area;
                    name = box->title();
                }
            }
        }
        // window() reaches the top-level widget, so controls on a page take the dialog's caption.
        if (name.isEmpty()) name = window->window()->windowTitle();
        control->setAccessibleName(withoutMnemonics(name));
    }
}

QString hyperlinkHtml(const QString& text) {
    // Only double-quoted HREF values match, in any letter case. The link text is matched
    // non-greedily, so adjacent links stay separate, and all other text is HTML-escaped.
    static const QRegularExpression link(QStringLiteral("<A\\s+HREF\\s*=\\s*\"([^\"]*)\"\\s*>(.*?)</A>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString html;
    qsizetype at = 0;
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        html += text.mid(at, match.capturedStart() - at).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(match.captured(1).toHtmlEscaped(), match.captured(2).toHtmlEscaped());
        at = match.capturedEnd();
    }
    html += text.mid(at).toHtmlEscaped();
    // Runs of spaces would collapse in HTML; "a  b" becomes "a&nbsp; b", keeping both spaces.
    return html.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
}

QPixmap loadImage(const std::string& resource) {
    // Artwork comes from the :/artwork/ resources, with PNG tried before BMP; nothing found gives
    // a null pixmap.
    const QString base = QStringLiteral(":/artwork/") + QString::fromStdString(resource);
    for (const char* extension : {".png", ".bmp"}) {
        QPixmap pixmap(base + QLatin1String(extension));
        if (!pixmap.isNull()) return pixmap;
    }
    return {};
}

QIcon loadIcon(const std::string& resource) {
    const QString base = QStringLiteral(":/artwork/") + QString::fromStdString(resource);
    for (const char* extension : {".png"}) {
        QIcon icon(base + QLatin1String(extension));
        // The size check also rejects an icon whose file yielded no pixmaps.
        if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
    }
    return {};
}

QString withLineFeeds(QString text) {
    // CRLF is replaced first so that it becomes one line feed, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QStyle::StandardPixmap systemIcon(int iconId) {
    switch (iconId) {
    case IDI_HAND:
        return QStyle::SP_MessageBoxCritical;
    case IDI_QUESTION:
        return QStyle::SP_MessageBoxQuestion;
    case IDI_EXCLAMATION:
        return QStyle::SP_MessageBoxWarning;
    case IDI_ASTERISK:
        return QStyle::SP_MessageBoxInformation;
    default:
        // Any other id maps to SP_CustomBase.
        return QStyle::SP_CustomBase;
    }
}

void dispatchTo(QWidget* window, const WindowEvent& event) {
    // Events for a null window, or one whose dialog property is cleared, are dropped.
    if (DialogWindow* dialog = dialogOf(window)) dialog->Dispatch(event);
}

void uncheck(QAbstractButton* button) {
    // Qt refuses to uncheck an auto-exclusive checked button, so exclusivity is turned off for the
    // change and then restored.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

QRect screenArea(const QWidget* widget) {
    // A hidden window uses the primary screen, and with no screen at all the area is 1024×768.
    const QScreen* screen = widget && widget->window()->isVisible() ? widget->window()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

int captionLeastWidth(const QString& caption) {
    // Window managers mostly draw titles bold; their icon and buttons are about as wide as the bar is
    // high. Measured like this, openbox shows "Information" whole above a short message.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QStyle* style = QApplication::style();
    const int title = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 24;
    // Example: with a 24-pixel title bar, 120 pixels are added to the bold text's width.
    return QFontMetrics(font).horizontalAdvance(caption) + 5 * title;
}

} // namespace platform
