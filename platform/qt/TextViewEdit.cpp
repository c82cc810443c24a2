/*
 * Shows a large read-only text at once by setting its first part and appending the rest in parts
 * from the event loop, and splits overlong lines into pieces. load() breaks long lines, sets the
 * first part and keeps the rest in m_rest from m_restAt. scheduleNextPart() chains zero-delay
 * timers, each appending one part until appendPart() runs out, while finishLoading() drains the
 * rest at once. m_breaks, filled by breakLongLines(), holds the document positions of the inserted
 * separators, which textPosition(), documentPosition() and withoutBreaks() step over.
 */
#include "platform/qt/TextViewEdit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

namespace platform {

TextViewEdit::TextViewEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The caret moves with the keys too, so its line and column can be followed.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TextViewEdit::load(QString text) {
    m_rest.clear();
    m_restAt = 0;
    breakLongLines(text);
    const qsizetype first = partEnd(text, 0, kFirstPart);
    {
        // Blocked signals keep the replaced text from reporting text and caret changes.
        const QSignalBlocker quiet(this);
        setPlainText(first == text.size() ? text : text.left(first));
    }
    if (first < text.size()) {
        m_rest = std::move(text);
        m_restAt = first;
        scheduleNextPart();
    }
}

void TextViewEdit::finishLoading() {
    while (appendPart()) {
    }
}

qsizetype TextViewEdit::textPosition(qsizetype documentPosition) const {
    // The breaks standing before the position are subtracted. With breaks {4096, 8193}, document
    // position 5000 becomes text position 4999, while 4096 itself stays 4096.
    return documentPosition - (std::lower_bound(m_breaks.begin(), m_breaks.end(), documentPosition) - m_breaks.begin());
}

qsizetype TextViewEdit::documentPosition(qsizetype textPosition) const {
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

QString TextViewEdit::text() {
    finishLoading();
    return withoutBreaks(toPlainText(), 0);
}

void TextViewEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData* TextViewEdit::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    // selectedText() ends lines with U+2029. withoutBreaks() drops characters by position, so this
    // replacement does not disturb it. The caller takes ownership of the returned object.
    QString selected = cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    data->setText(withoutBreaks(std::move(selected), cursor.selectionStart()));
    return data;
}

qsizetype TextViewEdit::partEnd(const QString& text, qsizetype from, qsizetype size) {
    // Qt's cost goes by lines as well as by characters: a file of a million empty lines held the
    // window for 2 s with its first part. A part ends after kPartLines lines at most.
    qsizetype lines = 0;
    const qsizetype scanned = std::min(text.size(), from + size);
    for (qsizetype i = from; i < scanned; ++i) {
        const QChar c = text.at(i);
        // A CR directly followed by LF is counted once, at the LF.
        if (isLineEnd(c) && !(c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') && ++lines == kPartLines)
            return i + 1;
    }
    if (text.size() - from <= size) return text.size();
    // The search starts one before from + size, so an LF that is the last allowed character ends
    // the part exactly there. With a size of 256K, an LF 300K past from ends the part just after
    // it, while one 2M past (beyond 4 * size) gives a cut at 256K.
    qsizetype end = text.indexOf(QLatin1Char('\n'), from + size - 1);
    if (end < 0 || end - from > 4 * size) {
        end = from + size;
        // text.at(end) exists because more than size characters remain past from.
        if (text.at(end - 1).isHighSurrogate() || (text.at(end - 1) == u'\r' && text.at(end) == u'\n')) ++end;
        return end;
    }
    return end + 1;
}

bool TextViewEdit::appendPart() {
    if (m_rest.isEmpty()) return false;
    const qsizetype end = partEnd(m_rest, m_restAt, kNextPart);
    {
        const QSignalBlocker quiet(this);
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        // The part goes in at the end through a cursor of its own, with signals blocked as in
        // load().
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

void TextViewEdit::scheduleNextPart() {
    // With this as the context, a pending part is dropped when the widget is destroyed. Each part
    // runs in its own turn of the event loop, so input and painting come between parts.
    QTimer::singleShot(0, this, [this] {
        if (appendPart()) scheduleNextPart();
    });
}

bool TextViewEdit::isLineEnd(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

void TextViewEdit::breakLongLines(QString& text) {
    m_breaks.clear();
    qsizetype run = 0;
    bool any = false;
    for (const QChar c : std::as_const(text)) {
        run = isLineEnd(c) ? 0 : run + 1;
        // The first pass only looks for a line longer than kLongLine. Without one, the text is
        // left untouched and m_breaks stays empty.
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

QString TextViewEdit::withoutBreaks(QString text, qsizetype from) const {
    auto at = std::lower_bound(m_breaks.begin(), m_breaks.end(), from);
    // With no break inside [from, from + text.size()) the text returns unchanged. Otherwise the
    // character at each break's offset is skipped: a selection of 200 characters from 4000, with a
    // break at 4096, keeps 96, skips one and keeps 103.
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

} // namespace platform
