#include "cli/CliHost.h"

#include "cli/BatchJob.h"
#include "platform/Text.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

// Appends a control character as an escape the terminal shows instead of obeying.
void appendEscaped(std::string& out, unsigned char code) {
    static const char* const kDigits = "0123456789abcdef";
    out += "\\x";
    out += kDigits[code >> 4];
    out += kDigits[code & 0xF];
}

} // namespace

std::string forTerminal(const std::string& text) {
    // Legacy language files may hold Windows-1251 bytes: print them as UTF-8.
    const std::string utf8 = platform::displayUtf8(text);
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\r') {
            out += '\n';
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        } else if (c == '\t' || (c >= 0x20 && c != 0x7F && c != 0xC2)) {
            out += static_cast<char>(c);
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0xA0) {
            out += utf8.substr(i, 2); // U+00A0..U+00BF
            ++i;
        } else if (c == 0xC2 && i + 1 < utf8.size()) {
            appendEscaped(out, static_cast<unsigned char>(utf8[++i])); // C1 controls U+0080..U+009F
        } else {
            appendEscaped(out, c); // C0 controls (ESC among them), DEL, a lone LF from a name
        }
    }
    return out;
}

CliHost::CliHost(ConversionOptions options, bool showProgress, std::optional<bool> answer, bool questionsOnTerminal)
    : m_options(options), m_prefixGiven(options.lPrefixFileName),
      m_showProgress(showProgress && ::isatty(STDERR_FILENO)), m_answer(answer),
      m_askOnTerminal(questionsOnTerminal && ::isatty(STDIN_FILENO)) {
    m_previousPresenter = platform::setMessagePresenter(this);
}

CliHost::~CliHost() { platform::setMessagePresenter(m_previousPresenter); }

namespace {

void onInterrupt(int) {
    g_stopRequested = 1;
    std::signal(SIGINT, SIG_DFL);
}

} // namespace

void CliHost::installInterruptHandler() { std::signal(SIGINT, onInterrupt); }

bool CliHost::interruptRequested() { return g_stopRequested != 0; }

void CliHost::clearInterrupt() {
    g_stopRequested = 0;
    installInterruptHandler();
}

std::mutex& terminalLock() {
    static std::mutex lock;
    return lock;
}

void CliHost::beginBook(const std::string& outputFolder, const std::string& nameFile, const std::string& label,
                        bool prefixPictures) {
    m_options.lPrefixFileName = m_prefixGiven || prefixPictures;
    m_outputFolder = outputFolder;
    m_nameFile = nameFile;
    m_label = forTerminal(label);
    m_go = true;
    m_shownPercent = -1;
}

void CliHost::endBook() {
    clearProgressLine();
    m_go = false;
}

bool CliHost::isProtected(const std::string& path) { return m_books && m_books->contains(path); }

void CliHost::setLGO(bool value) {
    m_go = value;
    if (!value) m_stopConfirmed = true;
}

bool CliHost::LSTOP() { return g_stopRequested != 0; }

void CliHost::setLSTOP(bool value) {
    if (g_stopRequested && !value) installInterruptHandler(); // the request was answered No
    g_stopRequested = value ? 1 : 0;
}

void CliHost::setProgressRange(Progress bar, uint32_t maximum) {
    if (bar == Progress::All) m_maximum = maximum;
}

void CliHost::setProgressPosition(Progress bar, uint32_t position) {
    if (!m_showProgress || bar != Progress::All || m_maximum == 0) return;
    const int percent = static_cast<int>(std::min<uint64_t>(100, uint64_t(position) * 100 / m_maximum));
    if (percent == m_shownPercent) return;
    m_shownPercent = percent;
    const int filled = percent * 30 / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%% %s", std::string(filled, '#').c_str(), std::string(30 - filled, ' ').c_str(),
                 percent, m_label.c_str());
    std::fflush(stderr);
    m_progressVisible = true;
}

void CliHost::clearProgressLine() {
    if (!m_progressVisible) return;
    std::fprintf(stderr, "\r\033[K");
    m_progressVisible = false;
    m_shownPercent = -1;
}

platform::MessageButton askOnTerminal(const platform::MessageBoxRequest& request) {
    const bool yesDefault = request.defaultButton == platform::MessageButton::Yes;
    for (;;) {
        std::fprintf(stderr, "%s ", yesDefault ? "[Y/n]" : "[y/N]");
        std::fflush(stderr);
        std::string line;
        if (!std::getline(std::cin, line)) return request.defaultButton;
        if (line.empty()) return request.defaultButton;
        if (line[0] == 'y' || line[0] == 'Y') return platform::MessageButton::Yes;
        if (line[0] == 'n' || line[0] == 'N') return platform::MessageButton::No;
    }
}

platform::MessageButton CliHost::present(const platform::MessageBoxRequest& request) {
    const std::lock_guard<std::mutex> lock(terminalLock());
    clearProgressLine();
    std::fprintf(stderr, "%s: %s\n", forTerminal(request.caption).c_str(), forTerminal(request.text).c_str());
    if (request.buttons.size() < 2) return request.defaultButton;
    platform::MessageButton answer = request.defaultButton;
    if (m_answer)
        answer = *m_answer ? platform::MessageButton::Yes : platform::MessageButton::No;
    else if (m_askOnTerminal)
        answer = askOnTerminal(request);
    if (m_answer || !m_askOnTerminal)
        std::fprintf(stderr, "%s\n", answer == platform::MessageButton::Yes ? "-> yes" : "-> no");
    return answer;
}
