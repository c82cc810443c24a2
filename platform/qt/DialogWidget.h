#pragma once
// The windows of dialogs: a modal or modeless dialog (ModalWidget) and a page of a tab control
// (PageWidget), which hand their events to the dialog object.

#include "platform/Dialog.h"
#include "platform/qt/QtDialogSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>

namespace platform {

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
            if (url.isLocalFile()) {
                // The name's bytes as the address holds them: a name that is not UTF-8 (a Windows-1251 byte)
                // stays percent-encoded there, where toLocalFile() would put U+FFFD in place of the byte.
                const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
                files.push_back(url.host().isEmpty() ? path.toStdString()
                                                     : QFile::encodeName(url.toLocalFile()).toStdString());
            }
        return files;
    }
};

class ModalWidget final : public DialogWidget<QDialog> {
public:
    ModalWidget(QWidget* parent, Qt::WindowFlags flags) : DialogWidget(parent, flags) {
        // Qt takes the first button that ever had the focus for the default of a dialog without one
        // and shows it so whenever the focus is in a field: no button is the default there.
        QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (!now || now->window() != this || qobject_cast<QPushButton*>(now) || hasDefaultButton()) return;
            for (QPushButton* button : findChildren<QPushButton*>())
                if (button->window() == this) button->setDefault(false);
        });
    }
    // Escape: the cancel command, as a dialog gets it.
    void reject() override { dispatchTo(this, WindowEvent::command(IDCANCEL)); }

protected:
    // Enter that no focused button took: without a default button in its template the dialog does
    // nothing with it.
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && !hasDefaultButton()) {
            event->accept();
            return;
        }
        DialogWidget::keyPressEvent(event);
    }

private:
    bool hasDefaultButton() const {
        for (const QPushButton* button : findChildren<QPushButton*>())
            if (button->window() == this && button->property(kDefaultButtonProperty).toBool()) return true;
        return false;
    }
};

using PageWidget = DialogWidget<QWidget>;

} // namespace platform
