#include "platform/qt/QtControl.h"

#include "platform/qt/DrawnLabel.h"
#include "platform/qt/FrameBox.h"
#include "platform/qt/PictureLabel.h"
#include "platform/qt/QtDialogSupport.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TextViewEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

namespace platform {
namespace {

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
    void setAccessibleName(const std::string& name) override {
        if (m_widget) m_widget->setAccessibleName(withoutMnemonics(displayText(name)));
    }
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
            if (bar->value() == value) return;
            // QProgressBar repaints itself at once on a new value, and each such repaint is flushed to
            // the screen on its own: with updates off for the call, the new value is painted with
            // everything else that is due, once.
            bar->setUpdatesEnabled(false);
            bar->setValue(value);
            bar->setUpdatesEnabled(true);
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
        if (auto* textView = dynamic_cast<TextViewEdit*>(view))
            return textView->textPosition(textView->textCursor().selectionStart());
        return view ? view->textCursor().selectionStart() : 0;
    }
    void setCaretPosition(int64_t position) override {
        auto* view = dynamic_cast<TextViewEdit*>(m_widget.data());
        if (!view) return;
        view->finishLoading();
        QTextCursor cursor(view->document());
        cursor.setPosition(
            int(std::clamp<int64_t>(view->documentPosition(position), 0, view->document()->characterCount() - 1)));
        view->setTextCursor(cursor);
    }

    void* nativeHandle() const override { return m_widget.data(); }

private:
    QString widgetText() const {
        if (auto* view = dynamic_cast<TextViewEdit*>(m_widget.data())) return view->text();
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

// A link control that Tab reaches has its link selected, so Enter or Space opens it. A plain label
// selects it only at a second Tab, and Enter meanwhile pressed the dialog's default button.
class LinkLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLabel::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            QLabel::focusNextPrevChild(event->reason() == Qt::TabFocusReason);
    }
};

} // namespace

QWidget* makeWidget(const ControlTemplate& control, QWidget* window) {
    const QString text = displayText(control.text);
    switch (control.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, window);
        if (control.style & CS_DEFAULT_BUTTON) {
            button->setDefault(true);
            button->setProperty(kDefaultButtonProperty, true);
        }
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
        // Known as a read-only field before it has a text (see ControlKind::HyperLink).
        auto* edit = new QLineEdit(window);
        edit->setProperty(kKindProperty, int(ControlKind::Edit));
        if (control.style & CS_READONLY) edit->setReadOnly(true);
        edit->setText(text);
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
        auto* label = new LinkLabel(window);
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
    case ControlKind::Picture: {
        auto* picture = new PictureLabel(window);
        picture->setProperty(kKindProperty, int(ControlKind::Picture)); // an image to screen readers
        return picture;
    }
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

std::unique_ptr<Control> makeQtControl(QWidget* widget, QWidget* window, const ControlTemplate& control) {
    return std::make_unique<QtControl>(widget, window, control);
}

} // namespace platform
