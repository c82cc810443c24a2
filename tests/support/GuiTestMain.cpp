// main() of the GUI tests: one QApplication with the program's style, font and dialogs for all tests.
#include "platform/qt/Application.h"
#include "platform/qt/QtDialogs.h"
#include "support/SkipStatus.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::applyFixedFont();
    platform::installQtDialogs(true);
    const int result = testsupport::withSkips(RUN_ALL_TESTS());
    platform::installQtDialogs(false);
    return result;
}
