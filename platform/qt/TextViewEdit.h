#pragma once
// The widget of a TextView control.

#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace platform {

// A TextView control. It takes Enter for itself (it is not a command to the dialog's default button).
// A large text is shown at once with its first part, and the rest follows in parts from the event loop:
// Qt's text document takes about 4 microseconds a line, a second for a file of 20 MB.
//
// Qt lays out a line as a whole, and again whenever a part is added to it: a file of one line of 60 MB
// held the window for seconds at every part and took hours to arrive. A line longer than kLongLine
// characters is therefore shown in pieces of kLongLine, each a line of the document; the breaks between
// them are no part of the text: caret positions (textPosition, documentPosition), the text read back
// and what is copied leave them out.
class TextViewEdit final : public QPlainTextEdit {
public:
    static constexpr qsizetype kFirstPart = 512 * 1024; // characters
    static constexpr qsizetype kNextPart = 256 * 1024;
    static constexpr qsizetype kPartLines = 32768;
    static constexpr qsizetype kLongLine = 4096;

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
        breakLongLines(text);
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
    // Parts of the text are still to come from the event loop.
    bool isLoading() const { return !m_rest.isEmpty(); }

    // A position of the document as a position of the text (the pieces' breaks left out), and back.
    qsizetype textPosition(qsizetype documentPosition) const {
        return documentPosition -
               (std::lower_bound(m_breaks.begin(), m_breaks.end(), documentPosition) - m_breaks.begin());
    }
    qsizetype documentPosition(qsizetype textPosition) const {
        // Break k stands at document position m_breaks[k], before text position m_breaks[k] - k.
        size_t low = 0, high = m_breaks.size();
        while (low < high) {
            const size_t middle = (low + high) / 2;
            if (m_breaks[middle] - qsizetype(middle) <= textPosition)
                low = middle + 1;
            else
                high = middle;
        }
        const qsizetype before = qsizetype(low);
        return textPosition + before;
    }
    // The text as loaded, without the pieces' breaks (each is a line break in toPlainText()).
    QString text() {
        finishLoading();
        return withoutBreaks(toPlainText(), 0);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
    QMimeData* createMimeDataFromSelection() const override {
        const QTextCursor cursor = textCursor();
        auto* data = new QMimeData;
        QString selected = cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        data->setText(withoutBreaks(std::move(selected), cursor.selectionStart()));
        return data;
    }

private:
    // Where a part that starts at from ends: after a line break at or after from + size (not between CR
    // and LF), else after size characters (not inside a surrogate pair), else at the end.
    static qsizetype partEnd(const QString& text, qsizetype from, qsizetype size) {
        // Qt's cost goes by lines as well as by characters: a file of a million empty lines held the
        // window for 2 s with its first part. A part ends after kPartLines lines at most.
        qsizetype lines = 0;
        const qsizetype scanned = std::min(text.size(), from + size);
        for (qsizetype i = from; i < scanned; ++i) {
            const QChar c = text.at(i);
            if (isLineEnd(c) && !(c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') &&
                ++lines == kPartLines)
                return i + 1;
        }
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

    static bool isLineEnd(QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
    }
    // Puts a break after every kLongLine characters of a line (not inside a surrogate pair) and notes
    // where each stands in the document.
    void breakLongLines(QString& text) {
        m_breaks.clear();
        qsizetype run = 0;
        bool any = false;
        for (const QChar c : std::as_const(text)) {
            run = isLineEnd(c) ? 0 : run + 1;
            if (run > kLongLine) {
                any = true;
                break;
            }
        }
        if (!any) return;
        QString pieces;
        pieces.reserve(text.size() + text.size() / kLongLine + 1);
        run = 0;
        qsizetype pairs = 0; // CR LF pairs so far: each is one position of the document
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (isLineEnd(c)) {
                run = 0;
                if (c == u'\n' && i > 0 && text.at(i - 1) == u'\r') ++pairs;
            } else if (run >= kLongLine && !c.isLowSurrogate()) {
                m_breaks.push_back(pieces.size() - pairs);
                pieces += QChar::ParagraphSeparator;
                run = 0;
            }
            if (!isLineEnd(c)) ++run;
            pieces += c;
        }
        text = std::move(pieces);
    }
    // text, which starts at document position from, without the breaks that stand in it.
    QString withoutBreaks(QString text, qsizetype from) const {
        auto at = std::lower_bound(m_breaks.begin(), m_breaks.end(), from);
        if (at == m_breaks.end() || *at >= from + text.size()) return text;
        QString result;
        result.reserve(text.size());
        qsizetype copied = 0;
        for (; at != m_breaks.end() && *at < from + text.size(); ++at) {
            result += QStringView(text).mid(copied, *at - from - copied);
            copied = *at - from + 1;
        }
        result += QStringView(text).mid(copied);
        return result;
    }

    QString m_rest; // the text still to be appended, from m_restAt
    qsizetype m_restAt = 0;
    std::vector<qsizetype> m_breaks; // document positions of the breaks between the pieces of long lines
};

} // namespace platform
