#include "platform/qt/QtDialogs.h"

#include "platform/DialogBackend.h"
#include "platform/FileDialog.h"
#include "platform/qt/QtPrint.h"
#include "platform/qt/QtText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <climits>

namespace platform {
namespace {

const char* const kDialogProperty = "papyrantDialog";
const char* const kKindProperty = "papyrantControlKind";

ControlKind kindOf(const QObject* widget) {
    const QVariant kind = widget->property(kKindProperty);
    return kind.isValid() ? ControlKind(kind.toInt()) : ControlKind::DrawnText;
}
bool isControl(const QObject* widget) { return widget->property(kKindProperty).isValid(); }

// Tooltips are plain text. Qt would take a tooltip with "<DIR>" in its first line for markup (and
// wrap it into a narrow box), so the control's tooltip stays the plain text that screen readers get,
// and the box shows it through Qt's own plain-to-markup conversion, on one line as written.
class PlainToolTip final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->toolTip().isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(widget->toolTip(), Qt::WhiteSpaceNoWrap), widget,
                           {}, widget->toolTipDuration());
        return true;
    }
};

void setPlainToolTip(QWidget* widget, const std::string& text) {
    static const char* const filtered = "papyrantPlainToolTip";
    if (!widget->property(filtered).toBool()) {
        widget->installEventFilter(new PlainToolTip(widget));
        widget->setProperty(filtered, true);
    }
    widget->setToolTip(displayText(text));
}

// Mnemonic marks are no part of a name a screen reader speaks ("&&" is a literal "&").
QString withoutMnemonics(QString text) {
    for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0; at = text.indexOf(QLatin1Char('&'), at + 1))
        text.remove(at, 1);
    return text;
}

// An edit, a list, a progress bar, a slider or a text view shows no text that names it: screen
// readers get the nearest fixed text on its row or just above it, else the title of the innermost
// frame round it, else the window's caption. Run after every control made
// and every text or caption changed, so names follow the language.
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
            if (at.top() <= place.center().y() && at.bottom() >= place.center().y()) // on the row
                gap = std::max({at.left() - place.right(), place.left() - at.right(), 0});
            else if (at.center().y() < place.top() && at.bottom() < place.center().y() && at.right() >= place.left() &&
                     at.left() <= place.right() && place.top() - at.bottom() <= place.height()) // just above
                gap = std::max(0, place.top() - at.bottom());
            if (gap < nearest) {
                nearest = gap;
                nearestLabel = label;
                name = label->text();
            }
        }
        // The label is also the control's label relation (a list's name is its choice on Linux).
        if (nearestLabel && nearestLabel->buddy() != control) nearestLabel->setBuddy(control);
        if (name.isEmpty()) {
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
        if (name.isEmpty()) name = window->window()->windowTitle();
        control->setAccessibleName(withoutMnemonics(name));
    }
}

// The hyperlink control's text: <A HREF="address">word</A> becomes a link, the rest stays as it is.
QString hyperlinkHtml(const QString& text) {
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
    return html.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
}

QPixmap loadImage(const std::string& resource) {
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
        if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
    }
    return {};
}

// A picture control shows its image as large as fits, undistorted and centred: the template sizes
// the control for the picture in the classic font, and another font changes its proportions by a few
// per cent. The strips left over repeat the picture's edge rows or columns, so a picture with plain
// edges looks as if it filled the control.
class PictureLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void setImage(const QPixmap& pixmap) {
        m_pixmap = pixmap;
        update();
    }
    // Where the picture itself is drawn.
    QRect pictureRect() const {
        if (m_pixmap.isNull()) return {};
        const QSize size = m_pixmap.size().scaled(this->size(), Qt::KeepAspectRatio);
        return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_pixmap.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect picture = pictureRect();
        const int w = m_pixmap.width(), h = m_pixmap.height();
        if (picture.left() > 0) {
            painter.drawPixmap(QRect(0, picture.top(), picture.left(), picture.height()), m_pixmap, QRect(0, 0, 1, h));
            painter.drawPixmap(
                QRect(picture.right() + 1, picture.top(), width() - picture.right() - 1, picture.height()), m_pixmap,
                QRect(w - 1, 0, 1, h));
        }
        if (picture.top() > 0) {
            painter.drawPixmap(QRect(picture.left(), 0, picture.width(), picture.top()), m_pixmap, QRect(0, 0, w, 1));
            painter.drawPixmap(
                QRect(picture.left(), picture.bottom() + 1, picture.width(), height() - picture.bottom() - 1), m_pixmap,
                QRect(0, h - 1, w, 1));
        }
        painter.drawPixmap(picture, m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

// A group box: a frame whose title sits on its top line, as in a classic dialog, not above the frame.
// A check box or radio button of the window placed on that line hides it behind its box and text
// (the frame is drawn under the other controls, and the line is left out there).
class FrameBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int line = metrics.height() / 2;
        const int right = width() - 1, bottom = height() - 1;
        // The parts of the top line that stay hidden, in this widget's coordinates.
        std::vector<std::pair<int, int>> hidden;
        if (!title().isEmpty()) hidden.emplace_back(6, 8 + metrics.horizontalAdvance(title()) + 2);
        if (parentWidget())
            for (QAbstractButton* button :
                 parentWidget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (qobject_cast<QPushButton*>(button) || !button->isVisible()) continue;
                const QRect place = button->geometry().translated(-pos());
                if (place.top() > line || place.bottom() < line) continue;
                hidden.emplace_back(place.left(), place.left() + std::min(place.width(), button->sizeHint().width()));
            }
        std::sort(hidden.begin(), hidden.end());
        painter.setPen(palette().color(QPalette::Mid));
        int x = 0;
        for (const auto& [from, to] : hidden) {
            if (from > x) painter.drawLine(x, line, std::min(from, right + 1) - 1, line);
            x = std::max(x, to);
        }
        if (x <= right) painter.drawLine(x, line, right, line);
        painter.drawLine(0, line, 0, bottom);
        painter.drawLine(right, line, right, bottom);
        painter.drawLine(0, bottom, right, bottom);
        if (title().isEmpty()) return;
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(QRect(8, 0, width() - 8, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, title());
    }
};

// Line ends of an 8-bit text as Qt draws them: CR LF and CR become LF.
QString withLineFeeds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

constexpr int kDrawnTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;

// A DrawnText control: the text on the button face, with no margins, laid out exactly as
// QtBackend::textBlockExtent() measures it, so a control of the measured size shows all of it.
class DrawnLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(rect(), kDrawnTextFlags, withLineFeeds(text()));
    }
};

// A TextView control. It takes Enter for itself (it is not a command to the dialog's default button).
// A large text is shown at once with its first part, and the rest follows in parts from the event loop:
// Qt's text document takes about 4 microseconds a line, a second for a file of 20 MB.
class TextViewEdit final : public QPlainTextEdit {
public:
    static constexpr qsizetype kFirstPart = 512 * 1024; // characters
    static constexpr qsizetype kNextPart = 256 * 1024;

    explicit TextViewEdit(QWidget* parent) : QPlainTextEdit(parent) {
        setReadOnly(true);
        setUndoRedoEnabled(false);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        // The caret moves with the keys too, so its line and column can be followed.
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }

    // Replaces the text; loading is no caret move of the user, so no notifications.
    void load(QString text) {
        m_rest.clear();
        m_restAt = 0;
        const qsizetype first = partEnd(text, 0, kFirstPart);
        {
            const QSignalBlocker quiet(this);
            setPlainText(first == text.size() ? text : text.left(first));
        }
        if (first < text.size()) {
            m_rest = std::move(text);
            m_restAt = first;
            scheduleNextPart();
        }
    }
    // The whole text in the document now (before it is printed or read back).
    void finishLoading() {
        while (appendPart()) {
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    // Where a part that starts at from ends: after a line break at or after from + size (not between CR
    // and LF), else after size characters (not inside a surrogate pair), else at the end.
    static qsizetype partEnd(const QString& text, qsizetype from, qsizetype size) {
        if (text.size() - from <= size) return text.size();
        qsizetype end = text.indexOf(QLatin1Char('\n'), from + size - 1);
        if (end < 0 || end - from > 4 * size) {
            end = from + size;
            if (text.at(end - 1).isHighSurrogate() || (text.at(end - 1) == u'\r' && text.at(end) == u'\n')) ++end;
            return end;
        }
        return end + 1;
    }
    bool appendPart() {
        if (m_rest.isEmpty()) return false;
        const qsizetype end = partEnd(m_rest, m_restAt, kNextPart);
        {
            const QSignalBlocker quiet(this);
            QTextCursor cursor(document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringView(m_rest).mid(m_restAt, end - m_restAt).toString());
        }
        m_restAt = end;
        if (m_restAt >= m_rest.size()) {
            m_rest.clear();
            m_restAt = 0;
            return false;
        }
        return true;
    }
    void scheduleNextPart() {
        QTimer::singleShot(0, this, [this] {
            if (appendPart()) scheduleNextPart();
        });
    }

    QString m_rest; // the text still to be appended, from m_restAt
    qsizetype m_restAt = 0;
};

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
        return QStyle::SP_CustomBase;
    }
}

// Sends an event to the dialog object, unless the window has gone meanwhile.
void dispatchTo(QWidget* window, const WindowEvent& event) {
    if (DialogWindow* dialog = dialogOf(window)) dialog->Dispatch(event);
}

// Qt keeps the selected one of a window's radio buttons selected; a program may still clear them all.
void uncheck(QAbstractButton* button) {
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

// The available geometry of the screen that holds the widget's window (the primary screen when it
// has none yet).
QRect screenArea(const QWidget* widget) {
    const QScreen* screen = widget && widget->window()->isVisible() ? widget->window()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

class QtControl final : public Control {
public:
    QtControl(QWidget* widget, QWidget* window, const ControlTemplate& control)
        : m_widget(widget), m_window(window), m_id(control.id), m_name(control.name), m_kind(control.kind) {}
    ~QtControl() override {
        // The control may be removed from inside its own signal (a click's event method): its widget
        // goes when the events next run, as Qt allows. It is hidden and unnamed at once, so the window
        // neither shows nor finds it. The pages of a tab control go with it; their objects see their
        // windows gone (QPointer).
        if (!m_widget) return;
        m_widget->hide();
        m_widget->setObjectName(QString());
        m_widget->setProperty(kKindProperty, QVariant());
        m_widget->deleteLater();
    }

    int id() const override { return m_id; }
    const std::string& name() const override { return m_name; }
    ControlKind kind() const override { return m_kind; }

    std::string text() const override {
        const QString shown = widgetText();
        // The bytes last set stay as they were while the widget shows them unchanged (a path in a
        // legacy code page survives the round trip).
        return shown == m_shownText ? m_text : fromDisplayText(shown);
    }

    void setText(const std::string& text) override {
        if (!m_widget) return;
        if (auto* view = dynamic_cast<TextViewEdit*>(m_widget.data())) {
            view->load(displayText(text)); // no copy is kept of a text that may be tens of MB
            return;
        }
        m_text = text;
        m_shownText = displayText(text);
        if (auto* edit = qobject_cast<QLineEdit*>(m_widget)) {
            edit->setText(m_shownText);
            edit->setCursorPosition(0);
        } else if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) {
            button->setText(m_shownText);
        } else if (auto* box = qobject_cast<QGroupBox*>(m_widget)) {
            box->setTitle(m_shownText);
        } else if (auto* label = qobject_cast<QLabel*>(m_widget)) {
            label->setText(m_kind == ControlKind::HyperLink ? hyperlinkHtml(m_shownText) : m_shownText);
        }
        m_shownText = widgetText();
        if (m_kind == ControlKind::FixedText || m_kind == ControlKind::GroupBox) nameControlsByLabels(m_window);
    }

    void setToolTip(const std::string& text) override {
        m_toolTip = text;
        if (m_widget) setPlainToolTip(m_widget, text);
    }
    std::string toolTip() const override { return m_toolTip; }
    bool isEnabled() const override { return m_widget && m_widget->isEnabled(); }
    void setEnabled(bool enabled) override {
        if (m_widget) m_widget->setEnabled(enabled);
    }
    void setFocus() override {
        if (m_widget) m_widget->setFocus(Qt::OtherFocusReason);
    }
    void setFont(const FontSpec& font) override {
        if (m_widget) m_widget->setFont(toQFont(font));
    }
    void setTextColor(int red, int green, int blue) override {
        if (!m_widget) return;
        QPalette palette = m_widget->palette();
        palette.setColor(QPalette::WindowText, QColor(red, green, blue));
        palette.setColor(QPalette::Text, QColor(red, green, blue));
        m_widget->setPalette(palette);
    }
    void setGeometry(const Rect& rect) override {
        if (!m_widget) return;
        m_widget->setGeometry(rect.x, rect.y, rect.w, rect.h);
        nameControlsByLabels(m_window); // a window laid out in code pairs its labels only now
    }
    Rect geometry() const override {
        if (!m_widget) return {};
        const QRect r = m_widget->geometry();
        return {r.x(), r.y(), r.width(), r.height()};
    }

    bool isChecked() const override {
        auto* button = qobject_cast<QAbstractButton*>(m_widget);
        return button && button->isChecked();
    }
    void setChecked(bool checked) override {
        auto* button = qobject_cast<QAbstractButton*>(m_widget);
        if (!button) return;
        if (checked)
            button->setChecked(true); // Qt unchecks the other radio buttons of the window
        else
            uncheck(button);
    }

    void selectAll() override {
        if (auto* edit = qobject_cast<QLineEdit*>(m_widget)) edit->selectAll();
    }
    void setInputRule(const std::string& regex) override {
        if (auto* edit = qobject_cast<QLineEdit*>(m_widget))
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QString::fromStdString(regex)), edit));
    }
    void setInputMask(const std::string& mask) override {
        if (auto* edit = qobject_cast<QLineEdit*>(m_widget)) edit->setInputMask(displayText(mask));
    }

    void setRange(uint32_t maximum) override {
        m_maximum = maximum;
        // QProgressBar counts in int: large ranges are shown in steps of a power of two.
        m_shift = 0;
        while ((maximum >> m_shift) > uint32_t(INT_MAX)) ++m_shift;
        if (auto* bar = qobject_cast<QProgressBar*>(m_widget)) bar->setRange(0, int(maximum >> m_shift));
        m_position = std::min(m_position, maximum);
        showPosition();
    }
    // A run moves its bars after every tag: the bar is repainted when the events next run (a run lets
    // them run every few milliseconds), not at every call, which would repaint it hundreds of times.
    void setPosition(uint32_t position) override {
        m_position = position;
        // Only a progress bar waits for its repaint: the calls until then cost no look at the widget's type.
        if (m_positionPending) return;
        if (auto* slider = qobject_cast<QSlider*>(m_widget)) {
            // As TBM_SETPOS: no notification, only the user moves the slider.
            const QSignalBlocker quiet(slider);
            slider->setValue(int(std::min(position, uint32_t(INT_MAX))));
            return;
        }
        if (m_positionPending || !qobject_cast<QProgressBar*>(m_widget)) return;
        m_positionPending = true;
        QTimer::singleShot(0, &m_alive, [this] { showPosition(); });
    }
    uint32_t position() const override {
        if (auto* slider = qobject_cast<QSlider*>(m_widget)) return uint32_t(std::max(0, slider->value()));
        return m_position;
    }
    void showPosition() {
        m_positionPending = false;
        if (auto* bar = qobject_cast<QProgressBar*>(m_widget)) {
            const int value = int(std::min(m_position, m_maximum) >> m_shift);
            if (bar->value() != value) bar->setValue(value);
        }
    }
    uint32_t maximum() const override { return m_maximum; }

    void clearItems() override {
        if (auto* combo = qobject_cast<QComboBox*>(m_widget)) {
            const QSignalBlocker quiet(combo);
            combo->clear();
        }
    }
    void addItem(const std::string& text, const std::string& value) override {
        if (auto* combo = qobject_cast<QComboBox*>(m_widget)) {
            const QSignalBlocker quiet(combo);
            combo->addItem(displayText(text), QByteArray::fromStdString(value));
        }
    }
    int itemCount() const override {
        auto* combo = qobject_cast<QComboBox*>(m_widget);
        return combo ? combo->count() : 0;
    }
    int currentIndex() const override {
        auto* combo = qobject_cast<QComboBox*>(m_widget);
        return combo ? combo->currentIndex() : -1;
    }
    void setCurrentIndex(int index) override {
        if (auto* combo = qobject_cast<QComboBox*>(m_widget)) {
            // Only the user's choice is a selection change (as CB_SETCURSEL sends no notification).
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(index);
        }
    }
    std::string itemValue(int index) const override {
        auto* combo = qobject_cast<QComboBox*>(m_widget);
        if (!combo || index < 0 || index >= combo->count()) return {};
        return combo->itemData(index).toByteArray().toStdString();
    }

    void setImage(const std::string& resource) override {
        if (auto* picture = dynamic_cast<PictureLabel*>(m_widget.data())) {
            picture->setImage(loadImage(resource));
        } else if (auto* label = qobject_cast<QLabel*>(m_widget)) {
            const QIcon icon = loadIcon(resource);
            label->setPixmap(icon.isNull() ? loadImage(resource) : icon.pixmap(label->size()));
            label->setAlignment(Qt::AlignCenter);
        }
    }

    void setSystemIcon(int iconId) override {
        auto* label = qobject_cast<QLabel*>(m_widget);
        if (!label) return;
        const QStyle::StandardPixmap which = systemIcon(iconId);
        if (which == QStyle::SP_CustomBase) {
            label->setPixmap({});
            return;
        }
        label->setPixmap(label->style()->standardIcon(which, nullptr, label).pixmap(label->size()));
        label->setAlignment(Qt::AlignCenter);
    }

    void setSliderRange(int minimum, int maximum) override {
        if (auto* slider = qobject_cast<QSlider*>(m_widget)) {
            const QSignalBlocker quiet(slider);
            slider->setRange(minimum, maximum);
        }
    }

    int64_t caretPosition() const override {
        auto* view = qobject_cast<QPlainTextEdit*>(m_widget);
        return view ? view->textCursor().selectionStart() : 0;
    }
    void setCaretPosition(int64_t position) override {
        auto* view = dynamic_cast<TextViewEdit*>(m_widget.data());
        if (!view) return;
        view->finishLoading();
        QTextCursor cursor(view->document());
        cursor.setPosition(int(std::clamp<int64_t>(position, 0, view->document()->characterCount() - 1)));
        view->setTextCursor(cursor);
    }

    void* nativeHandle() const override { return m_widget.data(); }

private:
    QString widgetText() const {
        if (auto* view = dynamic_cast<TextViewEdit*>(m_widget.data())) {
            view->finishLoading();
            return view->toPlainText();
        }
        if (auto* edit = qobject_cast<QLineEdit*>(m_widget)) return edit->text();
        if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) return button->text();
        if (auto* box = qobject_cast<QGroupBox*>(m_widget)) return box->title();
        if (m_kind == ControlKind::HyperLink) return m_shownText;
        if (auto* label = qobject_cast<QLabel*>(m_widget)) return label->text();
        return {};
    }

    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_window;
    int m_id;
    std::string m_name;
    ControlKind m_kind;
    std::string m_text;
    QString m_shownText;
    std::string m_toolTip;
    // The context of this object's own timers: they end with it, while its widget may outlive it.
    QObject m_alive;
    uint32_t m_maximum = 100;
    uint32_t m_position = 0;
    int m_shift = 0;
    bool m_positionPending = false;
};

QWidget* makeWidget(const ControlTemplate& control, QWidget* window) {
    const QString text = displayText(control.text);
    switch (control.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, window);
        if (control.style & CS_DEFAULT_BUTTON) button->setDefault(true);
        return button;
    }
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: {
        // The radio buttons of a window are one group (auto-exclusive, so screen readers hear radio
        // buttons).
        if (control.kind == ControlKind::CheckBox) return new QCheckBox(text, window);
        return new QRadioButton(text, window);
    }
    case ControlKind::RadioGroup:
    case ControlKind::GroupBox: {
        // A group box without a title and only a few pixels high is a rule between rows.
        if (text.isEmpty() && control.rect.h < 16) {
            auto* rule = new QFrame(window);
            rule->setFrameShape(QFrame::HLine);
            rule->setFrameShadow(QFrame::Sunken);
            return rule;
        }
        return new FrameBox(text, window);
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(text, window);
        if (control.style & CS_READONLY) edit->setReadOnly(true);
        if (control.style & CS_WHITE_BACKGROUND) {
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Base, Qt::white);
            edit->setPalette(palette);
        }
        return edit;
    }
    case ControlKind::FixedText: {
        auto* label = new QLabel(text, window);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(!(control.style & CS_SINGLE_LINE));
        const Qt::Alignment horizontal = control.style & CS_CENTER  ? Qt::AlignHCenter
                                         : control.style & CS_RIGHT ? Qt::AlignRight
                                                                    : Qt::AlignLeft;
        label->setAlignment(horizontal | Qt::AlignTop);
        return label;
    }
    case ControlKind::DrawnText: {
        auto* label = new DrawnLabel(text, window);
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::TextView:
        return new TextViewEdit(window);
    case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, window);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(1);
        slider->setPageStep(1);
        return slider;
    }
    case ControlKind::HyperLink: {
        // Links open in the browser; when none can be started the dialog hears of it (LN_NOBROWSER).
        // Known as a link before its text is set: setting a text makes Qt build its screen reader side.
        auto* label = new QLabel(window);
        label->setProperty(kKindProperty, int(ControlKind::HyperLink));
        label->setTextFormat(Qt::RichText);
        label->setText(hyperlinkHtml(text));
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    }
    case ControlKind::FixedIcon:
        return new QLabel(window);
    case ControlKind::Picture:
        return new PictureLabel(window);
    case ControlKind::TabControl:
        return new QTabWidget(window);
    case ControlKind::ComboBox:
        return new QComboBox(window);
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(window);
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(0);
        return bar;
    }
    }
    return new QWidget(window);
}

// Every window event of a dialog goes to its object's Dispatch first.
template <class Base> class DialogWidget : public Base {
public:
    explicit DialogWidget(QWidget* parent, Qt::WindowFlags flags) : Base(parent, flags) {}
    void setResizable(bool resizable) { m_resizable = resizable; }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        dispatchTo(this, {WM_CLOSE, 0, 0});
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!localFiles(event->mimeData()).empty()) event->acceptProposedAction();
    }
    // A resizable dialog hears of the size the user drags it to (WM_SIZING, which may change it), then
    // of its new size (WM_SIZE). Dialogs of a fixed size hear of neither.
    void resizeEvent(QResizeEvent* event) override {
        Base::resizeEvent(event);
        DialogWindow* dialog = dialogOf(this);
        if (!dialog || !m_resizable || !this->isWindow()) return;
        const QPoint at = this->mapToGlobal(QPoint(0, 0));
        const Rect wanted{at.x(), at.y(), this->width(), this->height()};
        Rect sizing = wanted;
        dialog->Dispatch({WM_SIZING, 0, reinterpret_cast<intptr_t>(&sizing)});
        if (!dialogOf(this)) return;
        if (sizing.w != wanted.w || sizing.h != wanted.h) this->resize(sizing.w, sizing.h);
        dialog->Dispatch({WM_SIZE, 0, intptr_t(this->width() & 0xFFFF) | intptr_t(this->height() & 0xFFFF) << 16});
    }
    void dropEvent(QDropEvent* event) override {
        const std::vector<std::string> files = localFiles(event->mimeData());
        if (files.empty()) return;
        event->acceptProposedAction();
        if (DialogWindow* dialog = dialogOf(this)) dialog->filesDropped(files);
    }

private:
    bool m_resizable = false;

    static std::vector<std::string> localFiles(const QMimeData* data) {
        std::vector<std::string> files;
        if (!data || !data->hasUrls()) return files;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) files.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
        return files;
    }
};

class ModalWidget final : public DialogWidget<QDialog> {
public:
    using DialogWidget::DialogWidget;
    // Escape: the cancel command, as a dialog gets it.
    void reject() override { dispatchTo(this, WindowEvent::command(IDCANCEL)); }
};

using PageWidget = DialogWidget<QWidget>;

class QtDialogImpl final : public DialogImpl {
public:
    QtDialogImpl(DialogWindow& dialog, const DialogTemplate& dialogTemplate, const Window* owner, DialogMode mode)
        : m_mode(mode) {
        QWidget* parent = owner ? owner->widget() : nullptr;
        if (mode == DialogMode::Child) {
            m_widget = new PageWidget(parent, Qt::Widget);
        } else {
            // The program's main window is a window of its own (a task bar entry, no owner window);
            // other dialogs belong to their owner.
            Qt::WindowFlags flags = dialogTemplate.style & DS_APPWINDOW ? Qt::Window : Qt::Dialog;
            if (dialogTemplate.style & DS_NO_FRAME) {
                flags = Qt::Tool | Qt::FramelessWindowHint;
            } else {
                // Only the title bar buttons the template asks for.
                flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint;
                if (dialogTemplate.style & DS_MINIMIZE_BOX) flags |= Qt::WindowMinimizeButtonHint;
                if (dialogTemplate.style & DS_RESIZABLE) flags |= Qt::WindowMaximizeButtonHint;
                if (!(dialogTemplate.style & DS_CAPTION)) flags &= ~Qt::WindowTitleHint;
            }
            auto* widget = new ModalWidget(parent, flags);
            widget->setModal(mode == DialogMode::Modal);
            widget->setSizeGripEnabled(false);
            widget->setResizable(dialogTemplate.style & DS_RESIZABLE);
            m_widget = widget;
        }
        m_widget->setObjectName(QString::fromStdString(dialogTemplate.name));
        if ((dialogTemplate.style & DS_NO_FRAME) && (dialogTemplate.style & DS_MODAL_FRAME)) {
            // A thin line round the window, drawn over its controls (a picture may cover the edges).
            m_border = new QFrame(m_widget);
            m_border->setFrameStyle(QFrame::Box | QFrame::Plain);
            m_border->setForegroundRole(QPalette::Dark);
            m_border->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        m_widget->setProperty(kDialogProperty, QVariant::fromValue(static_cast<void*>(&dialog)));
        m_widget->setFont(toQFont(dialogTemplate.font));
        m_resizable = dialogTemplate.style & DS_RESIZABLE;
    }

    ~QtDialogImpl() override {
        // As destroy(): the dialog object may go from inside one of its window's signals.
        destroy();
    }

    void setClientSize(int width, int height) override {
        if (!m_widget) return;
        if (m_border) m_border->setGeometry(0, 0, width, height);
        if (m_mode == DialogMode::Child || m_resizable)
            m_widget->resize(width, height);
        else
            m_widget->setFixedSize(width, height);
    }
    TextSize clientSize() const override {
        return m_widget ? TextSize{m_widget->width(), m_widget->height()} : TextSize{};
    }
    void setMinimumClientSize(int width, int height) override {
        if (m_widget) m_widget->setMinimumSize(width, height);
    }
    Rect frameGeometry() const override {
        if (!m_widget) return {};
        const QRect frame = m_widget->frameGeometry();
        if (m_widget->isVisible() || m_mode == DialogMode::Child)
            return {frame.x(), frame.y(), frame.width(), frame.height()};
        // Before it is shown the frame is not known yet: the usual title bar and borders.
        const Rect margins = dialogBackend()->frameMargins();
        return {frame.x(), frame.y(), frame.width() + margins.x + margins.w, frame.height() + margins.y + margins.h};
    }
    void move(int x, int y) override {
        if (m_widget) m_widget->move(x, y);
    }
    void setCaption(const std::string& caption) override {
        m_caption = caption;
        if (!m_widget) return;
        m_widget->setWindowTitle(displayText(caption));
        nameControlsByLabels(m_widget);
    }
    std::string caption() const override { return m_caption; }
    void setIcons(const std::string& large, const std::string& small) override {
        if (!m_widget) return;
        QIcon icon = loadIcon(large);
        for (const QSize& size : loadIcon(small).availableSizes()) icon.addPixmap(loadIcon(small).pixmap(size));
        m_widget->setWindowIcon(icon);
    }

    std::unique_ptr<Control> createControl(const ControlTemplate& control, const FontSpec& font) override {
        QWidget* widget = makeWidget(control, m_widget);
        widget->setObjectName(QString::fromStdString(control.name));
        widget->setProperty(kKindProperty, int(control.kind));
        widget->setFont(toQFont(font));
        QRect rect(control.rect.x, control.rect.y, control.rect.w, control.rect.h);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) // the template's height includes the list
            rect.setHeight(std::min(rect.height(), combo->sizeHint().height()));
        widget->setGeometry(rect);
        if (control.style & CS_NO_TABSTOP) widget->setFocusPolicy(Qt::NoFocus);
        if (!control.toolTip.empty()) setPlainToolTip(widget, control.toolTip);
        if (control.kind == ControlKind::GroupBox || control.kind == ControlKind::RadioGroup) widget->lower();
        connectEvents(widget, control);
        auto made = std::make_unique<QtControl>(widget, m_widget, control);
        if (control.kind == ControlKind::FixedIcon || control.kind == ControlKind::Picture)
            if (!control.text.empty()) made->setImage(control.text);
        widget->show();
        nameControlsByLabels(m_widget);
        return made;
    }

    void appendPage(Control& tabControl, DialogWindow& page, const std::string& caption) override {
        auto* tabs = static_cast<QTabWidget*>(tabControl.nativeHandle());
        if (!tabs || !page.widget()) return;
        tabs->addTab(page.widget(), displayText(caption));
        page.widget()->setAccessibleName(withoutMnemonics(displayText(caption)));
    }
    void setPageCaption(Control& tabControl, int index, const std::string& caption) override {
        auto* tabs = static_cast<QTabWidget*>(tabControl.nativeHandle());
        if (!tabs) return;
        tabs->setTabText(index, displayText(caption));
        if (QWidget* page = tabs->widget(index)) page->setAccessibleName(withoutMnemonics(displayText(caption)));
    }
    void selectPage(Control& tabControl, int index) override {
        if (auto* tabs = static_cast<QTabWidget*>(tabControl.nativeHandle())) tabs->setCurrentIndex(index);
    }

    int exec() override {
        auto* dialog = qobject_cast<QDialog*>(m_widget);
        if (m_border) m_border->raise();
        return dialog ? dialog->exec() : 0;
    }
    void show() override {
        if (!m_widget) return;
        if (m_border) m_border->raise();
        m_widget->show();
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) m_widget->raise();
    }
    void end(int result) override {
        if (auto* dialog = qobject_cast<QDialog*>(m_widget))
            dialog->done(result);
        else if (m_widget)
            m_widget->hide();
    }
    void destroy() override {
        if (!m_widget) return;
        m_widget->setProperty(kDialogProperty, QVariant());
        m_widget->hide();
        m_widget->deleteLater();
        m_widget = nullptr;
    }
    bool isVisible() const override { return m_widget && m_widget->isVisible(); }
    void setTopmost() override {
        if (!m_widget) return;
        const bool visible = m_widget->isVisible();
        m_widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (visible) m_widget->show();
    }
    void startTimer(int milliseconds) override {
        if (!m_widget) return;
        QPointer<QWidget> window = m_widget;
        QTimer::singleShot(milliseconds, m_widget, [window] { dispatchTo(window, {WM_TIMER, 0, 0}); });
    }
    void acceptDroppedFiles() override {
        if (m_widget) m_widget->setAcceptDrops(true);
    }
    void* nativeHandle() const override { return m_widget.data(); }

private:
    void connectEvents(QWidget* widget, const ControlTemplate& control) {
        QPointer<QWidget> window = m_widget;
        const uint32_t id = uint32_t(control.id);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [window, id] { dispatchTo(window, WindowEvent::command(id)); });
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                             [window, id] { dispatchTo(window, WindowEvent::command(id, CBN_SELCHANGE)); });
        } else if (auto* view = qobject_cast<QPlainTextEdit*>(widget)) {
            QObject::connect(view, &QPlainTextEdit::cursorPositionChanged, view,
                             [window, id] { dispatchTo(window, WindowEvent::command(id, EN_SELCHANGE)); });
        } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
            QObject::connect(slider, &QSlider::valueChanged, slider, [window, id] {
                dispatchTo(window, {WM_HSCROLL, 0, intptr_t(id)});
            });
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && control.kind == ControlKind::HyperLink) {
            QObject::connect(label, &QLabel::linkActivated, label, [window, id](const QString& address) {
                if (!QDesktopServices::openUrl(QUrl(address)))
                    dispatchTo(window, WindowEvent::command(id, LN_NOBROWSER));
            });
        }
    }

    QPointer<QWidget> m_widget;
    QPointer<QFrame> m_border;
    DialogMode m_mode;
    bool m_resizable = false;
    std::string m_caption;
};

class QtBackend final : public DialogBackend {
public:
    std::unique_ptr<DialogImpl> createDialog(DialogWindow& dialog, const DialogTemplate& dialogTemplate,
                                             const Window* owner) override {
        return std::make_unique<QtDialogImpl>(dialog, dialogTemplate, owner, dialog.mode());
    }
    TextSize baseUnits(const FontSpec& font) override {
        const QFontMetrics metrics(toQFont(font));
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
        const int border = style ? style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
        const int title = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 24;
        return {border, title + border, border, border};
    }
    Window* activeWindow() override { return dialogOf(QApplication::activeWindow()); }
    TextSize textBlockExtent(const std::string& text, const FontSpec& font, int width) override {
        const QFontMetrics metrics(toQFont(font));
        const int limit = INT_MAX / 4;
        const QRect box = metrics.boundingRect(QRect(0, 0, width > 0 ? width : limit, limit), kDrawnTextFlags,
                                               withLineFeeds(displayText(text)));
        return {box.width(), std::max(box.height(), metrics.height())};
    }
};

// A file dialog opens over its owner when the owner is shown, else centred on the screen that holds
// it, and at a size that shows its columns' texts (Qt's default cuts them).
void placeFileDialog(QFileDialog& dialog, QWidget* owner) {
    const QRect area = screenArea(owner);
    const QFontMetrics metrics(dialog.font());
    const QSize size = QSize(metrics.averageCharWidth() * 110, metrics.height() * 32)
                           .expandedTo(dialog.sizeHint())
                           .boundedTo(area.size() * 9 / 10);
    dialog.resize(size);
    // The places beside the list as wide as their names, the list's size, type and date columns as
    // wide as their texts, and the name column taking the rest.
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter")); splitter && splitter->count() == 2)
        splitter->setSizes({metrics.averageCharWidth() * 20, size.width()});
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    const QRect frame(QPoint(), size);
    QRect over = owner && owner->isVisible() ? owner->window()->frameGeometry() : area;
    QPoint at = over.center() - frame.center();
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    dialog.move(at);
}

class QtFileDialogs final : public FileDialogPresenter {
public:
    std::string present(const FileDialogRequest& request) override {
        QWidget* parent = request.owner ? request.owner->widget() : nullptr;
        QFileDialog dialog(parent, displayText(request.title), displayText(request.startFolder));
        if (request.kind == FileDialogRequest::Kind::Folder) {
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            placeFileDialog(dialog, parent);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
            return QFile::encodeName(QDir::cleanPath(dialog.selectedFiles().front())).toStdString();
        }
        dialog.setFileMode(QFileDialog::ExistingFile);
        // File names match the patterns regardless of case: "*.FB2" is given to the dialog as
        // "*.[Ff][Bb]2", and the description is shown as it stands.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        QStringList filters;
        for (const FileFilter& filter : request.filters)
            filters << displayText(filter.description) + QStringLiteral(" (") +
                           caseBlindPattern(displayText(filter.pattern)) + QLatin1Char(')');
        dialog.setNameFilters(filters);
        if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
        placeFileDialog(dialog, parent);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
    }

private:
    static QString caseBlindPattern(const QString& pattern) {
        QString blind;
        for (const QChar c : pattern) {
            if (c.isLetter() && c.toUpper() != c.toLower())
                blind += QLatin1Char('[') + c.toUpper() + c.toLower() + QLatin1Char(']');
            else
                blind += c;
        }
        return blind;
    }
};

QtBackend g_backend;
QtFileDialogs g_fileDialogs;

// Screen readers hear a hyperlink control as a link named by its visible text, which they can press.
class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text which) const override {
        if (which != QAccessible::Name) return QAccessibleWidget::text(which);
        QTextDocument document;
        document.setHtml(label()->text());
        return document.toPlainText();
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action != pressAction()) return QAccessibleWidget::doAction(action);
        static const QRegularExpression address(QStringLiteral("href=\"([^\"]*)\""));
        const auto match = address.match(label()->text());
        if (match.hasMatch()) emit label()->linkActivated(match.captured(1));
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

QAccessibleInterface* accessibleControl(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label && isControl(label) && kindOf(label) == ControlKind::HyperLink) return new LinkAccessible(label);
    return nullptr;
}

} // namespace

QFont toQFont(const FontSpec& font) {
    static const char* const sansFaces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Microsoft Sans Serif",
                                            "Tahoma",       "Arial",          "Segoe UI"};
    QString family = QString::fromStdString(font.face);
    QFont::StyleHint hint = QFont::AnyStyle;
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
    return static_cast<DialogWindow*>(widget->property(kDialogProperty).value<void*>());
}

void installQtDialogs(bool install) {
    static const bool accessibility = [] {
        QAccessible::installFactory(accessibleControl);
        return true;
    }();
    (void)accessibility;
    setDialogBackend(install ? &g_backend : nullptr);
    setFileDialogPresenter(install ? &g_fileDialogs : nullptr);
    installQtPrinting(install);
}

} // namespace platform
