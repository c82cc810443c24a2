/*
 * Gives screen readers accessibility objects for three kinds of control that Qt's own objects
 * describe differently. Qt calls accessibleControl for each object; it checks that the object is
 * one of our controls, switches on its kind, and wraps the widget. A hyperlink label becomes a
 * pressable link, a picture becomes a plain graphic, and a read-only line edit becomes read-only
 * text with a full text interface. Any other object gets nullptr, so Qt's own interface is used.
 * Each wrapper keeps no state of its own and reads its widget through widget() on every call.
 */
#include "platform/qt/LinkAccessible.h"

#include "platform/qt/QtDialogSupport.h"
#include "platform/qt/QtText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextDocument>

namespace platform {
namespace {

// Screen readers hear a hyperlink control as a link named by its visible text, which they can press.
class LinkAccessible final : public QAccessibleWidget {
public:
    explicit LinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    // The name is the label's HTML parsed and returned as plain text, so the reader hears the
    // visible words rather than the anchor markup. Other texts come from the base class.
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
    // The press action is listed first, ahead of the base class's actions.
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action != pressAction()) return QAccessibleWidget::doAction(action);
        // Pressing takes the first href="…" value in the label's HTML and emits linkActivated with
        // it, so the same handler as a mouse click runs. A label with no href does nothing.
        static const QRegularExpression address(QStringLiteral("href=\"([^\"]*)\""));
        const auto match = address.match(label()->text());
        if (match.hasMatch()) emit label()->linkActivated(match.captured(1));
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

// A read-only field (the book's, the output's) is read-only text: its text is read, selected and copied
// as in any field, but it is not editable and offers no editing. Qt reports every line edit editable,
// read-only ones too, and lets a screen reader replace their text.
class ReadOnlyFieldAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyFieldAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // The value is the field's displayText(). When that is empty, the base class's text is used.
    QString text(QAccessible::Text which) const override {
        const QString value = which == QAccessible::Value ? edit()->displayText() : QString();
        return value.isEmpty() ? QAccessibleWidget::text(which) : value;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.editable = false;
        state.selectableText = true;
        return state;
    }
    // Handing out this object as the text interface is what lets a screen reader read, select and
    // locate text through the methods below.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The text, its caret and selection.
    QString text(int start, int end) const override {
        // An example: with "abcdef", start 1 and end 4 give "bcd". A reversed range gives an empty
        // text.
        return start > end ? QString() : edit()->displayText().mid(start, end - start);
    }
    int characterCount() const override { return int(edit()->displayText().size()); }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    // A line edit has at most one selection, so only index 0 is answered. Its end is the start
    // plus the selected length.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index != 0 || !edit()->hasSelectedText()) return;
        *start = edit()->selectionStart();
        *end = *start + int(edit()->selectedText().size());
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // QLineEdit takes a start and a length, so end minus start becomes the length.
    void setSelection(int index, int start, int end) override {
        if (index == 0) edit()->setSelection(start, end - start);
    }
    void removeSelection(int index) override {
        if (index == 0) edit()->deselect();
    }
    // Where a character is drawn: measured from the caret, the one place the field tells.
    QRect characterRect(int offset) const override {
        const QString shown = edit()->displayText();
        // An offset outside the shown text has no rectangle.
        if (offset < 0 || offset >= shown.size()) return {};
        const QFontMetrics metrics(edit()->font());
        const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // An example: with the caret at 3 and offset 5, x moves right from the caret by the width
        // of characters 3 and 4. The result is one character wide and one font line high, in
        // screen coordinates.
        const int x = caret.center().x() + metrics.horizontalAdvance(shown.left(offset)) -
                      metrics.horizontalAdvance(shown.left(edit()->cursorPosition()));
        return {edit()->mapToGlobal(QPoint(x, caret.top())),
                QSize(metrics.horizontalAdvance(shown.at(offset)), metrics.height())};
    }
    int offsetAtPoint(const QPoint& point) const override {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int start, int end) override {
        // Moving the caret to the end first and then to the start scrolls both into view in turn.
        // The caret is left at the start.
        edit()->setCursorPosition(end);
        edit()->setCursorPosition(start);
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset; // plain text
        return {};
    }
    // Offset -2 is the caret.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
        // The base class works on a real offset, so the caret position replaces -2 before the
        // call.
        return QAccessibleTextInterface::textBeforeOffset(offset == -2 ? cursorPosition() : offset, boundary, start,
                                                          end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
        return QAccessibleTextInterface::textAfterOffset(offset == -2 ? cursorPosition() : offset, boundary, start,
                                                         end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override {
        return QAccessibleTextInterface::textAtOffset(offset == -2 ? cursorPosition() : offset, boundary, start, end);
    }

private:
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
};

} // namespace

QAccessibleInterface* accessibleControl(const QString&, QObject* object) {
    // A non-widget, or a widget not marked as one of our controls, gets nullptr.
    if (!object->isWidgetType() || !isControl(object)) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    switch (kindOf(object)) {
    case ControlKind::HyperLink:
        if (auto* label = qobject_cast<QLabel*>(widget)) return new LinkAccessible(label);
        break;
    case ControlKind::Picture:
        return new QAccessibleWidget(widget, QAccessible::Graphic); // named by setAccessibleName
    case ControlKind::Edit:
        // An editable line edit keeps Qt's own interface, which reports it as editable.
        if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && edit->isReadOnly())
            return new ReadOnlyFieldAccessible(edit);
        break;
    default:
        break;
    }
    return nullptr;
}

} // namespace platform
