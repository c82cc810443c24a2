/*
 * Builds the Qt window behind a dialog object: either a plain page widget for child dialogs, or a
 * top-level ModalWidget whose window flags follow the template's style bits. The dialog object's
 * address is stored as a property on the widget. Signal handlers capture only a guarded pointer to
 * the window and reach the dialog through dispatchTo(). Controls are made by makeWidget() and
 * makeQtControl(), then placed, given a font and tooltip, and wired so that clicks, selections,
 * slider moves and failed links arrive as window events. destroy() clears the property before
 * deferred deletion, so later signals find no dialog.
 */
#include "platform/qt/QtDialogImpl.h"

#include "platform/qt/DialogWidget.h"
#include "platform/qt/QtControl.h"
#include "platform/qt/QtDialogSupport.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

namespace platform {
namespace {

// The widget is held through QPointer, so after destroy() or deletion by Qt every method sees null
// and returns early or a default value.
class QtDialogImpl final : public DialogImpl {
public:
    QtDialogImpl(DialogWindow& dialog, const DialogTemplate& dialogTemplate, const Window* owner, DialogMode mode)
        : m_mode(mode) {
        QWidget* parent = owner ? owner->widget() : nullptr;
        // Child dialogs are plain widgets placed inside their owner (for instance as a tab page),
        // with no window flags, modality or frame.
        if (mode == DialogMode::Child) {
            m_widget = new PageWidget(parent, Qt::Widget);
        } else {
            // The program's main window is a window of its own (a task bar entry, no owner window);
            // other dialogs belong to their owner.
            Qt::WindowFlags flags = dialogTemplate.style & DS_APPWINDOW ? Qt::Window : Qt::Dialog;
            if (dialogTemplate.style & DS_NO_FRAME) {
                // A frameless window replaces every other flag, so DS_APPWINDOW, the caption and
                // the title bar buttons have no effect together with DS_NO_FRAME.
                flags = Qt::Tool | Qt::FramelessWindowHint;
            } else {
                // Only the title bar buttons the template asks for.
                flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint;
                if (dialogTemplate.style & DS_MINIMIZE_BOX) flags |= Qt::WindowMinimizeButtonHint;
                if (dialogTemplate.style & DS_RESIZABLE) flags |= Qt::WindowMaximizeButtonHint;
                // The title hint is removed after the others are set, so a template without
                // DS_CAPTION still asks for the system menu and close button hints.
                if (!(dialogTemplate.style & DS_CAPTION)) flags &= ~Qt::WindowTitleHint;
            }
            auto* widget = new ModalWidget(parent, flags);
            // Modal and modeless dialogs share ModalWidget; only this flag differs, and exec()
            // later runs the modal loop.
            widget->setModal(mode == DialogMode::Modal);
            widget->setSizeGripEnabled(false);
            widget->setResizable(dialogTemplate.style & DS_RESIZABLE);
            m_widget = widget;
        }
        m_widget->setObjectName(QString::fromStdString(dialogTemplate.name));
        // The border is a child of the window. setClientSize() sizes it, and exec() and show()
        // raise it above controls made after it.
        if ((dialogTemplate.style & DS_NO_FRAME) && (dialogTemplate.style & DS_MODAL_FRAME)) {
            // A thin line round the window, drawn over its controls (a picture may cover the edges).
            m_border = new QFrame(m_widget);
            m_border->setFrameStyle(QFrame::Box | QFrame::Plain);
            m_border->setForegroundRole(QPalette::Dark);
            m_border->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // dispatchTo() finds the dialog object through this raw pointer; destroy() clears it so
        // that late signals reach nothing.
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
        // A fixed size keeps the user from resizing a non-resizable top-level window. Pages and
        // resizable windows get a plain size that can still change.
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
        // Example: a 300×200 frame with margins x=1, y=30, w=1, h=1 is reported as 302×231.
        return {frame.x(), frame.y(), frame.width() + margins.x + margins.w, frame.height() + margins.y + margins.h};
    }
    void move(int x, int y) override {
        if (m_widget) m_widget->move(x, y);
    }
    void setCaption(const std::string& caption) override {
        m_caption = caption;
        if (!m_widget) return;
        m_widget->setWindowTitle(displayText(caption));
        // Controls with no label or group box take the window title as their accessible name, so
        // they are renamed whenever the caption changes.
        nameControlsByLabels(m_widget);
    }
    std::string caption() const override { return m_caption; }
    void setIcons(const std::string& large, const std::string& small) override {
        if (!m_widget) return;
        QIcon icon = loadIcon(large);
        // The small icon's pixmaps are added to the large icon so Qt can pick one by size. If the
        // large icon fails to load, only the small pixmaps remain.
        for (const QSize& size : loadIcon(small).availableSizes()) icon.addPixmap(loadIcon(small).pixmap(size));
        m_widget->setWindowIcon(icon);
    }

    std::unique_ptr<Control> createControl(const ControlTemplate& control, const FontSpec& font) override {
        QWidget* widget = makeWidget(control, m_widget);
        widget->setObjectName(QString::fromStdString(control.name));
        widget->setProperty(kKindProperty, int(control.kind));
        widget->setFont(toQFont(font));
        QRect rect(control.rect.x, control.rect.y, control.rect.w, control.rect.h);
        // Example: a template height of 200 with a size hint of 28 gives a 28-pixel combo box.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) // the template's height includes the list
            rect.setHeight(std::min(rect.height(), combo->sizeHint().height()));
        widget->setGeometry(rect);
        // CS_NO_TABSTOP removes keyboard focus altogether, not only the tab stop.
        if (control.style & CS_NO_TABSTOP) widget->setFocusPolicy(Qt::NoFocus);
        if (!control.toolTip.empty()) setPlainToolTip(widget, control.toolTip);
        // Lowering group boxes below their siblings keeps the controls drawn inside them visible
        // and clickable.
        if (control.kind == ControlKind::GroupBox || control.kind == ControlKind::RadioGroup) widget->lower();
        connectEvents(widget, control);
        auto made = makeQtControl(widget, m_widget, control);
        // For icons and pictures the template's text is an image resource name.
        if (control.kind == ControlKind::FixedIcon || control.kind == ControlKind::Picture)
            if (!control.text.empty()) made->setImage(control.text);
        // A widget added to a window that is already shown stays hidden until it is shown itself.
        widget->show();
        // All controls are renamed each time one is added, so a label made after its edit still
        // names it.
        nameControlsByLabels(m_widget);
        return made;
    }

    void appendPage(Control& tabControl, DialogWindow& page, const std::string& caption) override {
        // The tab control's native handle is taken to be a QTabWidget without a check.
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
        // When the widget is not a QDialog, or is already gone, exec() returns 0 without running a
        // loop.
        auto* dialog = qobject_cast<QDialog*>(m_widget);
        if (m_border) m_border->raise();
        return dialog ? dialog->exec() : 0;
    }
    void show() override {
        if (!m_widget) return;
        if (m_border) m_border->raise();
        m_widget->show();
        // Raising is skipped on the offscreen platform.
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) m_widget->raise();
    }
    void end(int result) override {
        // done() ends a running exec() loop with this result; other widgets are only hidden.
        if (auto* dialog = qobject_cast<QDialog*>(m_widget))
            dialog->done(result);
        else if (m_widget)
            m_widget->hide();
    }
    // Property first: events queued before deletion then find no dialog. deleteLater() lets this
    // run from inside one of the widget's own signals. Setting the pointer to null makes repeated
    // calls and every later call a no-op.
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
        // Changing a window flag hides a visible widget in Qt, so it is shown again.
        if (visible) m_widget->show();
    }
    void startTimer(int milliseconds) override {
        if (!m_widget) return;
        QPointer<QWidget> window = m_widget;
        // Each call schedules one WM_TIMER. The timer's context is the widget, so the timer dies
        // with it; the captured QPointer covers deletion in between.
        QTimer::singleShot(milliseconds, m_widget, [window] { dispatchTo(window, {WM_TIMER, 0, 0}); });
    }
    // A file dropped anywhere on the window is the window's: an edit under it (its pages' too) would
    // take the file's path as text instead.
    void acceptDroppedFiles() override {
        if (!m_widget) return;
        m_widget->setAcceptDrops(true);
        // Only edits existing at this call are affected; edits created later still accept drops.
        for (QLineEdit* edit : m_widget->findChildren<QLineEdit*>()) edit->setAcceptDrops(false);
    }
    void* nativeHandle() const override { return m_widget.data(); }

private:
    // Each connection uses the control as its context, so it ends with the control. The handlers
    // capture only the guarded window and the control id, never this object.
    void connectEvents(QWidget* widget, const ControlTemplate& control) {
        QPointer<QWidget> window = m_widget;
        const uint32_t id = uint32_t(control.id);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QObject::connect(button, &QAbstractButton::clicked, button,
                             [window, id] { dispatchTo(window, WindowEvent::command(id)); });
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // currentIndexChanged also fires when code changes the selection, so programmatic
            // changes send CBN_SELCHANGE too.
            QObject::connect(combo, &QComboBox::currentIndexChanged, combo,
                             [window, id] { dispatchTo(window, WindowEvent::command(id, CBN_SELCHANGE)); });
        } else if (auto* view = qobject_cast<QPlainTextEdit*>(widget)) {
            QObject::connect(view, &QPlainTextEdit::cursorPositionChanged, view,
                             [window, id] { dispatchTo(window, WindowEvent::command(id, EN_SELCHANGE)); });
        } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
            QObject::connect(slider, &QSlider::valueChanged, slider, [window, id] {
                // Slider moves arrive as WM_HSCROLL with the control id in the event's last field.
                dispatchTo(window, {WM_HSCROLL, 0, intptr_t(id)});
            });
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && control.kind == ControlKind::HyperLink) {
            QObject::connect(label, &QLabel::linkActivated, label, [window, id](const QString& address) {
                // When no browser or handler can open the address, the window gets LN_NOBROWSER
                // instead.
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

} // namespace

std::unique_ptr<DialogImpl> makeQtDialogImpl(DialogWindow& dialog, const DialogTemplate& dialogTemplate,
                                             const Window* owner, DialogMode mode) {
    return std::make_unique<QtDialogImpl>(dialog, dialogTemplate, owner, mode);
}

} // namespace platform
