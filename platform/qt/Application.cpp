#include "platform/qt/Application.h"

#include "platform/qt/QtDialogs.h"
#include "platform/qt/QtMessageBox.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

#include <chrono>
#include <memory>

namespace platform {
namespace {

std::unique_ptr<QApplication> g_app;
std::unique_ptr<QTranslator> g_qtTexts;

// QCoreApplication::processEvents costs about 2 microseconds even with nothing pending; a run calls
// this after every tag, so the real call is made at most once per interval: one frame at 60 Hz. The
// bars still move smoothly, painting them takes a few percent of a long run (every 4 ms it took up to
// a fifth), and a click on the stop button is answered within about 20 ms.
auto g_eventInterval = std::chrono::milliseconds(16);
std::chrono::steady_clock::time_point g_lastProcessed{};

} // namespace

void applyFixedFont() {
    // One style and font everywhere, so the windows look and measure the same on every desktop.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(9);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
}

Application::Application(int& argc, char** argv) {
    g_app = std::make_unique<QApplication>(argc, argv);
    useToolkitLanguage({});
    applyFixedFont();
    useQtMessageBoxes(true);
    installQtDialogs(true);
}

Application::~Application() {
    installQtDialogs(false);
    useQtMessageBoxes(false);
    // Windows closed from their own signals go now (deleteLater), before the application object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (g_qtTexts) QCoreApplication::removeTranslator(g_qtTexts.get());
    g_app.reset();
    g_qtTexts.reset();
}

void useToolkitLanguage(const std::string& localeName) {
    if (!QCoreApplication::instance()) return;
    const QLocale locale = localeName.empty() ? QLocale::system() : QLocale(QString::fromStdString(localeName));
    if (g_qtTexts) QCoreApplication::removeTranslator(g_qtTexts.get());
    g_qtTexts = std::make_unique<QTranslator>();
    // Qt's texts are written in English: other languages come from Qt's translations (qtbase_xx.qm).
    if (locale.language() != QLocale::English && locale.language() != QLocale::C &&
        g_qtTexts->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(g_qtTexts.get());
    QLocale::setDefault(locale);
}

int Application::exec() { return QApplication::exec(); }

void Application::processPendingEvents() {
    // Reading the clock at every tag would cost more than the tag: look at it every 64th call only
    // (a few microseconds of conversion).
    static unsigned calls = 0;
    if (++calls % 64 != 0 || !QCoreApplication::instance()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - g_lastProcessed < g_eventInterval) return;
    g_lastProcessed = now;
    QCoreApplication::processEvents();
}

void Application::deferPendingEvents() { g_lastProcessed = std::chrono::steady_clock::now(); }

void Application::setEventInterval(int milliseconds) { g_eventInterval = std::chrono::milliseconds(milliseconds); }

void Application::processPendingEventsNow() {
    if (!QCoreApplication::instance()) return;
    g_lastProcessed = std::chrono::steady_clock::now();
    QCoreApplication::processEvents();
}

} // namespace platform
