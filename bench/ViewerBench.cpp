// The text file viewer on a large file: OpenView's viewer built, shown and painted with the file, and
// a caret move until the position text shows its line and column. Offscreen Qt.
//
//   kelmora-viewer-bench [--megabytes=N] [--file=PATH] [Google Benchmark options]
//
// The file is made in a temporary folder: N MB (default 20) of lines of 20 to 120 characters, Cyrillic
// and Latin, in UTF-8 (viewer_utf8) or Windows-1251 (viewer_1251; shown by the display rule). With
// --file the viewer shows that file instead (the same file in both).

#include "lang/Lang.h"
#include "platform/qt/Application.h"
#include "platform/qt/QtDialogs.h"
#include "platform/qt/TextViewEdit.h"
#include "ui/ViewText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdlib.h>
#include <string>

namespace {

size_t g_megabytes = 20;
std::string g_folder;
std::string g_file;

std::string makeFile(bool cp1251) {
    if (!g_file.empty()) return g_file;
    const std::string path = g_folder + (cp1251 ? "/1251.txt" : "/utf8.txt");
    if (std::filesystem::exists(path)) return path;
    const char* const words[] = {"Гарри", "Поттер", "и",        "методы",     "рационального", "мышления",  "the",
                                 "of",    "wizard", "Hermione", "заклинание", "experiment",    "профессор", "Квиррелл"};
    std::mt19937 random(8);
    std::string text;
    const size_t target = g_megabytes * 1000 * 1000;
    text.reserve(target + 200);
    while (text.size() < target) {
        const size_t length = 20 + random() % 100;
        std::string line;
        while (line.size() < length) line += std::string(words[random() % std::size(words)]) + " ";
        text += line + "\r\n";
    }
    if (cp1251) {
        // UTF-8 Cyrillic (D0/D1 xx) to Windows-1251.
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if ((c == 0xD0 || c == 0xD1) && i + 1 < text.size()) {
                const unsigned cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
                out += cp == 0x401 ? '\xA8' : cp == 0x451 ? '\xB8' : char(cp - 0x410 + 0xC0);
            } else {
                out += char(c);
            }
        }
        text = out;
    }
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

platform::TextViewEdit& textOf(viewtxt& viewer) {
    return *dynamic_cast<platform::TextViewEdit*>(viewer.widget()->findChild<QPlainTextEdit*>("RE"));
}

// From the call to the viewer shown with the file's first lines painted; with whole, until the text
// control holds every line (the rest of a large file is added from the event loop).
void openAndShow(benchmark::State& state, bool cp1251, bool whole) {
    const std::string path = makeFile(cp1251);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        viewtxt viewer(nullptr, path, false);
        viewer.Show();
        if (!QTest::qWaitForWindowExposed(viewer.widget())) state.SkipWithError("not shown");
        textOf(viewer).viewport()->repaint();
        while (whole && textOf(viewer).isLoading()) QApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["lines"] = double(viewer.lineCount());
        viewer.Destroy();
        QApplication::processEvents();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

// A caret move to a random place until the position text names its line and column.
void caretMove(benchmark::State& state) {
    const std::string path = makeFile(false);
    viewtxt viewer(nullptr, path, false);
    viewer.Show();
    if (!QTest::qWaitForWindowExposed(viewer.widget())) state.SkipWithError("not shown");
    auto& edit = textOf(viewer);
    while (edit.isLoading()) QApplication::processEvents();
    auto* position = viewer.widget()->findChild<QLabel*>("POSITION");
    std::mt19937 random(5);
    const int characters = edit.document()->characterCount();
    for (auto _ : state) {
        QTextCursor cursor(edit.document());
        cursor.setPosition(int(random() % unsigned(characters)));
        edit.setTextCursor(cursor); // the position text is updated within this call
        benchmark::DoNotOptimize(position->text());
    }
    viewer.Destroy();
}

void BM_OpenView_Utf8(benchmark::State& state) { openAndShow(state, false, false); }
void BM_OpenView_1251(benchmark::State& state) { openAndShow(state, true, false); }
void BM_OpenView_Utf8_Whole(benchmark::State& state) { openAndShow(state, false, true); }
void BM_CaretMove(benchmark::State& state) { caretMove(state); }

} // namespace

BENCHMARK(BM_OpenView_Utf8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenView_1251)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenView_Utf8_Whole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CaretMove)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--megabytes=", 12) == 0)
            g_megabytes = std::strtoul(argv[i] + 12, nullptr, 10);
        else if (std::strncmp(argv[i], "--file=", 7) == 0)
            g_file = argv[i] + 7;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    platform::applyFixedFont();
    platform::installQtDialogs(true);
    Orvane();
    char pattern[] = "/tmp/kelmora-bench-XXXXXX";
    g_folder = ::mkdtemp(pattern) ? pattern : "/tmp";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    platform::installQtDialogs(false);
    return 0;
}
