#pragma once
// The widget of a TextView control.

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

namespace platform {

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

} // namespace platform
