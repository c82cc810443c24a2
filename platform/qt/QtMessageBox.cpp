#include "platform/qt/QtMessageBox.h"

#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/qt/NativeWidget.h"
#include "platform/qt/QtDialogSupport.h"
#include "platform/qt/QtText.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>

namespace platform {
namespace {

QMessageBox::Icon toQtIcon(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Information:
        break;
    }
    return QMessageBox::Information;
}

QMessageBox::StandardButton toQtButton(MessageButton button) {
    switch (button) {
    case MessageButton::Ok:
        return QMessageBox::Ok;
    case MessageButton::Yes:
        return QMessageBox::Yes;
    case MessageButton::No:
        return QMessageBox::No;
    case MessageButton::None:
        break;
    }
    return QMessageBox::NoButton;
}

// A word wider than a third of the screen (a path with a long folder name) could not be broken, and
// the box, no wider than Qt lets it grow, cut it off at its edge. Such a word may break after any
// character: zero-width spaces, seen nowhere and used only where a line is full.
QString breakableText(const QString& text, const QFont& font, int screenWidth) {
    const QFontMetrics metrics(font);
    QString shown;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace()) ++end;
        const QString word = text.mid(start, end - start);
        if (metrics.horizontalAdvance(word) > screenWidth / 3) {
            for (const QChar c : word) {
                shown += c;
                shown += QChar(0x200B);
            }
        } else {
            shown += word;
        }
        while (end < text.size() && text[end].isSpace()) shown += text[end++];
        start = end;
    }
    return shown;
}

// A message of thousands of lines or characters (a name taken from a book, say) made a box taller than
// the screen, its buttons out of reach, and a megabyte took minutes to lay out. Past these limits the box
// shows the message's start and end around "…" (a question stays in view at its end), and the message
// under Qt's details button, itself cut at a limit of its own.
constexpr qsizetype kShownCharacters = 2000; // each end keeps half
constexpr qsizetype kShownLines = 24;
constexpr qsizetype kDetailCharacters = 64 * 1024;

bool isLong(const QString& text) { return text.size() > kShownCharacters || text.count(u'\n') >= kShownLines; }

QString shortened(const QString& text) {
    qsizetype headEnd = 0;
    for (qsizetype lines = 0; lines < kShownLines / 2 && headEnd < text.size(); ++lines) {
        const qsizetype end = text.indexOf(u'\n', headEnd);
        headEnd = end < 0 ? text.size() : end + 1;
    }
    headEnd = std::min(headEnd, kShownCharacters / 2);
    qsizetype tailStart = 0;
    for (qsizetype at = text.size() - 1, lines = 0; at >= 0; --at) {
        if (text[at] == u'\n' && ++lines == kShownLines / 2) {
            tailStart = at + 1;
            break;
        }
    }
    tailStart = std::max(tailStart, text.size() - kShownCharacters / 2);
    const QString head = text.left(headEnd);
    return head + QChar(0x2026) + (head.endsWith(u'\n') ? QStringLiteral("\n") : QString()) + text.mid(tailStart);
}

class QtPresenter final : public MessagePresenter {
public:
    MessageButton present(const MessageBoxRequest& request) override {
        QWidget* parent = request.owner ? request.owner->widget() : nullptr;
        QMessageBox box(toQtIcon(request.icon), displayText(request.caption), {}, QMessageBox::NoButton, parent);
        const QString text = displayText(request.text);
        box.setText(breakableText(isLong(text) ? shortened(text) : text, box.font(), screenArea(parent).width()));
        box.setTextFormat(Qt::PlainText); // a "<" in a path or a language text is no markup
        if (isLong(text))
            box.setDetailedText(text.size() > kDetailCharacters ? text.left(kDetailCharacters) + QChar(0x2026) : text);
        // Qt leaves 50 pixels beside the caption, less than a window manager's icon and buttons take:
        // over a short message the title bar would cut it short ("Infor...ation"). A row of that width
        // under the rest keeps the box wide enough.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            const QMargins margins = grid->contentsMargins();
            const int width = captionLeastWidth(box.windowTitle()) - margins.left() - margins.right();
            grid->addItem(new QSpacerItem(std::max(0, width), 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                          grid->rowCount(), 0, 1, grid->columnCount());
        }
        for (MessageButton button : request.buttons) {
            QPushButton* added = box.addButton(toQtButton(button));
            if (button == request.defaultButton) box.setDefaultButton(added);
        }
        box.exec();
        switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Yes:
            return MessageButton::Yes;
        case QMessageBox::No:
            return MessageButton::No;
        case QMessageBox::Ok:
            return MessageButton::Ok;
        default:
            // Closed by Escape or the window's close button: a yes/no box answers No.
            return request.buttons.size() == 1 ? request.buttons.front() : MessageButton::No;
        }
    }
};

QtPresenter g_qtPresenter;

} // namespace

void useQtMessageBoxes(bool use) { setDefaultMessagePresenter(use ? &g_qtPresenter : nullptr); }

} // namespace platform
