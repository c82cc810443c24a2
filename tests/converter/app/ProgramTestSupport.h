#pragma once
// What the desktop program's tests share: the program started in the test's own folder (settings,
// language files, Paper.jpg there), its pages' controls by name, a recorder of message boxes.

#include "app/HelpAbout.h"
#include "app/MainDialog.h"
#include "app/SplashScreen.h"
#include "lang/Lang.h"
#include "lang/LangFiles.h"
#include "platform/FileDialog.h"
#include "platform/qt/Application.h"
#include "platform/qt/QtText.h"
#include "ui/Messages.h"

#include "support/GuiTest.h"
#include "support/LanguageSandbox.h"
#include "support/TempDir.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace programtest {

using namespace testsupport;
using platform::MessageButton;

inline const std::string kFinished = "Конвертирование закончено.";
inline const std::string kStopQuestion = "Прервать конвертирование?";
inline const std::string kOverwriteQuestion =
    "Вы выбрали режим, при котором одноименные существующие файлы будут переписаны без вопросов.\r\n"
    "Начать конвертирование?";

// Records every box and lets a test act while a box is up (the run is paused inside it then).
class BoxWatcher final : public platform::MessagePresenter {
public:
    BoxWatcher() { m_previous = platform::setMessagePresenter(this); }
    ~BoxWatcher() override { platform::setMessagePresenter(m_previous); }
    // The question of the overwrite mode (on by default) is answered Yes and not recorded.
    MessageButton present(const platform::MessageBoxRequest& request) override {
        if (request.text == kOverwriteQuestion) return MessageButton::Yes;
        texts.push_back(request.text);
        if (onBox) return onBox(request);
        return request.defaultButton;
    }
    std::vector<std::string> texts;
    std::function<MessageButton(const platform::MessageBoxRequest&)> onBox;

private:
    platform::MessagePresenter* m_previous = nullptr;
};

// A book of many blocks, so the stop check runs several times.
inline std::string longBook() {
    std::string book = "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook><body><title><p>T</p></title>";
    for (int i = 0; i < 2000; ++i) book += "<p>Paragraph " + std::to_string(i) + "</p>\n";
    return book + "</body></FictionBook>";
}

class Program : public ::testing::Test {
protected:
    void SetUp() override { platform::clearFileDialogAnswers(); }
    void TearDown() override {
        dialog.reset();
        platform::clearFileDialogAnswers();
        platform::Application::setEventInterval(4);
    }

    // A start of the program: the language files are read again.
    MainDialog& start() {
        dialog.reset();
        LanguageSandbox::forgetLanguages();
        dialog = std::make_unique<MainDialog>(nullptr);
        setMainDialogReference(dialog.get());
        dialog->Show();
        return *dialog;
    }
    std::string settings() const { return readFile(dir.path("PAPYRANT.INI")); }
    // A book of many blocks in a folder of its own, and the background picture beside the program.
    std::string writeBook() const {
        std::filesystem::create_directories(dir.path("books"));
        dir.write("Paper.jpg", "picture");
        return dir.write("books/book.fb2", longBook());
    }

    template <class W = QWidget> W* page1(const char* name) const {
        return widgetNamed<W>(dialog->OTPTABCONTROL1_PAGE1(), name);
    }
    template <class W = QWidget> W* page3(const char* name) const {
        return widgetNamed<W>(dialog->OTPTABCONTROL1_PAGE3(), name);
    }
    QCheckBox* box(const char* name) const { return page3<QCheckBox>(name); }
    QRadioButton* radio(int n) const { return page3<QRadioButton>(("RADIOBUTTON" + std::to_string(n)).c_str()); }
    std::string shownOutput() const { return platform::fromDisplayText(page1<QLineEdit>("SLEOUT")->text()); }

    // The state of the settings page as one text: name=checked/enabled for each option control.
    std::string optionStates() const {
        std::string states;
        for (const char* name : {"CB5", "CB2", "CB7", "CB8", "CB4", "CB3", "CB1", "CB6"})
            states +=
                std::string(name) + (box(name)->isChecked() ? "+" : "-") + (box(name)->isEnabled() ? "" : "x") + " ";
        for (int n = 1; n <= 3; ++n) {
            states += 'R';
            states += std::to_string(n);
            states += radio(n)->isChecked() ? "+" : "-";
            states += radio(n)->isEnabled() ? "" : "x";
            states += ' ';
        }
        return states + "SLE=" + page3<QLineEdit>("SLE")->text().toStdString();
    }

    TempDir dir;
    LanguageSandbox languages{dir.folder()};
    std::unique_ptr<MainDialog> dialog;
};

} // namespace programtest
