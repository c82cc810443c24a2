#include "platform/qt/LinkAccessible.h"

#include "platform/qt/QtDialogSupport.h"
#include "platform/qt/QtText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocument>

namespace platform {
namespace {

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

} // namespace

QAccessibleInterface* accessibleControl(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (label && isControl(label) && kindOf(label) == ControlKind::HyperLink) return new LinkAccessible(label);
    return nullptr;
}

} // namespace platform
