#pragma once
// What screen readers are told of our controls beyond Qt's own: a hyperlink control is a link, a
// picture an image, a read-only field read-only text.

class QAccessibleInterface;
class QObject;
class QString;

namespace platform {

// The accessibility factory for our controls (QAccessible::installFactory); nullptr for others.
QAccessibleInterface* accessibleControl(const QString& key, QObject* object);

} // namespace platform
