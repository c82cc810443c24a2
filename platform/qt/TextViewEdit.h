#pragma once
// The widget of a TextView control.

#include <QPlainTextEdit>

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

    explicit TextViewEdit(QWidget* parent);

    // Replaces the text; loading is no caret move of the user, so no notifications.
    void load(QString text);
    // The whole text in the document now (before it is printed or read back).
    void finishLoading();
    // Parts of the text are still to come from the event loop.
    bool isLoading() const { return !m_rest.isEmpty(); }

    // A position of the document as a position of the text (the pieces' breaks left out), and back.
    qsizetype textPosition(qsizetype documentPosition) const;
    qsizetype documentPosition(qsizetype textPosition) const;
    // The text as loaded, without the pieces' breaks (each is a line break in toPlainText()).
    QString text();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Where a part that starts at from ends: after a line break at or after from + size (not between CR
    // and LF), else after size characters (not inside a surrogate pair), else at the end.
    static qsizetype partEnd(const QString& text, qsizetype from, qsizetype size);
    bool appendPart();
    void scheduleNextPart();

    static bool isLineEnd(QChar c);
    // Puts a break after every kLongLine characters of a line (not inside a surrogate pair) and notes
    // where each stands in the document.
    void breakLongLines(QString& text);
    // text, which starts at document position from, without the breaks that stand in it.
    QString withoutBreaks(QString text, qsizetype from) const;

    QString m_rest; // the text still to be appended, from m_restAt
    qsizetype m_restAt = 0;
    std::vector<qsizetype> m_breaks; // document positions of the breaks between the pieces of long lines
};

} // namespace platform
