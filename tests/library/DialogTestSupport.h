#pragma once
// Driving Kelmora's modal dialogs through Qt (offscreen): the code run next opens a dialog, and a
// function given beforehand finds it as the active modal widget and works it.

#include "platform/DialogBackend.h"
#include "platform/qt/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace testsupport {

// A dialog that drive leaves open fails the test and is closed, so a mistake never hangs the run.
inline void whenDialogOpens(std::function<void(QDialog&)> drive) {
    QTimer::singleShot(0, [drive = std::move(drive)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        drive(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog is still open";
            dialog->done(-1);
        }
    });
}

// A missing control ends the test program: it may run inside the dialog's event loop.
template <class T> T& child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        std::fprintf(stderr, "no control %s\n", name);
        std::abort();
    }
    return *found;
}

} // namespace testsupport
