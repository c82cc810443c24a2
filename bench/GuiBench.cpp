// The desktop program's speed: a book converted from the start button against the same conversion
// without a window, how soon a click on the stop button is answered during a run, and how long the
// program takes from the start of main() to its main dialog on screen (without the splash's pause).
//
//   papyrant-gui-bench [BOOK]      (default: the corpus book hpmorru__hpmor_ru.fb2)
//
// Runs offscreen unless DISPLAY/QT_QPA_PLATFORM say otherwise; prints medians of several runs.

#include "QuietHost.h"
#include "app/MainDialog.h"
#include "app/SplashScreen.h"
#include "common/ConverterTexts.h"
#include "engine/ConversionRun.h"
#include "lang/Lang.h"
#include "lang/LangFiles.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"
#include "platform/qt/Application.h"
#include "platform/qt/NativeWidget.h"
#include "platform/testing/ProgramFolderOverride.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdlib.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const auto g_mainStart = Clock::now();

// How long the process ran before main(): the loader and the libraries' initialisation (Qt's among
// them). From the kernel's start time of the process, in clock ticks (usually 10 ms).
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Yes to every question, OK to the rest; a hook sees every box.
class Answers final : public platform::MessagePresenter {
public:
    platform::MessageButton present(const platform::MessageBoxRequest& request) override {
        if (onBox) onBox(request);
        if (request.icon == platform::MessageIcon::Error) std::fprintf(stderr, "%s\n", request.text.c_str());
        for (platform::MessageButton button : request.buttons)
            if (button == platform::MessageButton::Yes) return button;
        return request.defaultButton;
    }
    std::function<void(const platform::MessageBoxRequest&)> onBox;
};

// The options of the window's defaults (overwrite, pictures, background, wide spacing).
ConversionOptions windowDefaults() {
    ConversionOptions options;
    options.lOverwrite = options.lConvertBinaries = options.lWideSpacing = options.lBackground = true;
    return options;
}

} // namespace

int main(int argc, char** argv) {
    platform::keepFreedMemoryForReuse(); // as the programs do
    const std::string book = argc > 1 ? argv[1] : PAPYRANT_BENCH_BOOK;
    if (!fs::exists(book)) {
        std::fprintf(stderr, "no book at %s\n", book.c_str());
        return 1;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string pattern = (fs::temp_directory_path() / "papyrant-gui-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    // The temporary folder stands for the program's folder (its settings and Paper.jpg, as installed);
    // the books go into a folder of their own, so every run copies the background as a user's does.
    const std::string folder = pattern + "/";
    const std::string output = folder + "out/";
    fs::create_directory(output);
    fs::copy_file(platform::programFolder() + "Paper.jpg", folder + "Paper.jpg");

    // Start-up: the application object, the splash screen without its pause, the library, the main
    // dialog shown.
    platform::Application application(argc, argv);
    if (const char* interval = std::getenv("PAPYRANT_EVENT_INTERVAL"))
        platform::Application::setEventInterval(std::atoi(interval));
    platform::testing::setProgramFolder(folder);
    SplashScreen splash(nullptr, std::chrono::seconds(3), std::chrono::milliseconds(0));
    splash.SHOW();
    Orvane();
    auto dialog = std::make_unique<MainDialog>(nullptr);
    setMainDialogReference(dialog.get());
    dialog->Show();
    QApplication::processEvents();
    const double startup = ms(Clock::now() - g_mainStart);

    Answers answers;
    platform::setMessagePresenter(&answers);
    const int runs = std::getenv("PAPYRANT_BENCH_RUNS") ? std::atoi(std::getenv("PAPYRANT_BENCH_RUNS")) : 15;
    std::vector<double> windowless, window, stopLatency;
    // The output folder first: choosing the book shows the output path from it (before, the runs from the
    // button wrote beside the book).
    dialog->setCOUTDIR(output);
    dialog->OTPTABCONTROL1_PAGE1().chooseSource(book);
    QWidget* button = dialog->OTPTABCONTROL1_PAGE1().widget()->findChild<QWidget*>("OKBUTTON");
    // Alternately, so a change of the machine's load touches both alike.
    for (int i = 0; i < runs; ++i) {
        QuietHost host(windowDefaults(), output);
        auto start = Clock::now();
        GOPROCESS(host, book, output + "book.htm");
        windowless.push_back(ms(Clock::now() - start));
        start = Clock::now();
        static_cast<QAbstractButton*>(button)->click();
        window.push_back(ms(Clock::now() - start));
    }
    // A click due half-way through a run, and the stop question that answers it: the time between
    // includes the wait until the run lets window events through.
    for (int i = 0; i < runs; ++i) {
        Clock::time_point clicked{}, asked{};
        const int delay = int(median(window) / 2);
        answers.onBox = [&](const platform::MessageBoxRequest& request) {
            if (request.text == GetLangToken("400016") && asked == Clock::time_point{}) asked = Clock::now();
        };
        QTimer::singleShot(delay, Qt::PreciseTimer, button, [&] { static_cast<QAbstractButton*>(button)->click(); });
        clicked = Clock::now() + std::chrono::milliseconds(delay);
        static_cast<QAbstractButton*>(button)->click();
        if (clicked != Clock::time_point{} && asked != Clock::time_point{}) stopLatency.push_back(ms(asked - clicked));
        answers.onBox = nullptr;
    }
    dialog.reset();
    platform::setMessagePresenter(nullptr);
    fs::remove_all(pattern);

    std::printf("book: %s (%.1f MB)\n", book.c_str(), double(fs::file_size(book)) / 1e6);
    std::printf("start-up to the main dialog on screen, no splash pause: %.1f ms from main()\n", startup);
    std::printf("conversion without a window: %.1f ms (median of %d)\n", median(windowless), runs);
    std::printf("conversion from the start button: %.1f ms (median of %d), %.2f times\n", median(window), runs,
                median(window) / median(windowless));
    if (!stopLatency.empty())
        std::printf("click on stop answered by the stop question after: %.1f ms (median of %zu), %.1f ms at most\n",
                    median(stopLatency), stopLatency.size(), *std::max_element(stopLatency.begin(), stopLatency.end()));
    return 0;
}
