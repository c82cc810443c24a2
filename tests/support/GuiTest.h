#pragma once
// Helpers of the GUI tests: widgets by object name, clicks, and running pending events.

#include "platform/Dialog.h"
#include "platform/qt/NativeWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <functional>

namespace testsupport {

template <class W = QWidget> W* widgetNamed(const platform::DialogWindow& dialog, const char* name) {
    return dialog.widget() ? dialog.widget()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

inline void click(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->click();
}

// Runs events until done() holds or the time is up; true when done() held.
inline bool runEventsUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

} // namespace testsupport
