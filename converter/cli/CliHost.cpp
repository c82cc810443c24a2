#include "cli/CliHost.h"

#include "cli/BatchJob.h"
#include "lang/Lang.h"
#include "platform/Text.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;
void (*g_secondInterrupt)(int) = nullptr;
// Where answers are read: standard input, /dev/tty, or -1 for no terminal. Found by the first CliHost.
int g_terminalInput = -1;

int findTerminalInput(bool bookOnStandardInput) {
    if (!bookOnStandardInput && ::isatty(STDIN_FILENO)) return STDIN_FILENO;
    // Standard input carries the book or comes from a file or pipe: the terminal the questions are shown
    // on answers them. A question shown nowhere (standard error not a terminal) waits for nobody.
    if (!::isatty(STDERR_FILENO)) return -1;
    return ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

// One line of the terminal, without its LF; false at the end of input before any character. A line
// longer than an answer needs keeps only its start.
bool readAnswer(int fd, std::string& line) {
    line.clear();
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return !line.empty();
        if (c == '\n') return true;
        if (line.size() < 64) line += c;
    }
}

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

std::string overwriteStartQuestion() { return GetLangToken("400007") + "\r\n" + GetLangToken("400008"); }

CliHost::CliHost(ConversionOptions options, bool showProgress, std::optional<bool> answer, bool bookOnStandardInput)
    : m_options(options), m_prefixGiven(options.lPrefixFileName),
      m_showProgress(showProgress && ::isatty(STDERR_FILENO)), m_answer(answer) {
    static const int input = findTerminalInput(bookOnStandardInput);
    g_terminalInput = input;
    m_previousPresenter = platform::setMessagePresenter(this);
}

bool CliHost::asksOnTerminal() const { return g_terminalInput >= 0; }

CliHost::~CliHost() { platform::setMessagePresenter(m_previousPresenter); }

namespace {

void onInterrupt(int) {
    g_stopRequested = 1;
    std::signal(SIGINT, g_secondInterrupt ? g_secondInterrupt : SIG_DFL);
}

} // namespace

void CliHost::installInterruptHandler() { std::signal(SIGINT, onInterrupt); }

void CliHost::setSecondInterruptHandler(void (*handler)(int)) { g_secondInterrupt = handler; }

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
    m_shownPercent = -1;
}

void CliHost::endBook() { clearProgressLine(); }

bool CliHost::isProtected(const std::string& path) { return m_books && m_books->contains(path); }

void CliHost::setLGO(bool value) {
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
        if (!readAnswer(g_terminalInput, line)) return request.defaultButton;
        if (line.empty()) return request.defaultButton;
        if (line[0] == 'y' || line[0] == 'Y') return platform::MessageButton::Yes;
        if (line[0] == 'n' || line[0] == 'N') return platform::MessageButton::No;
    }
}

platform::MessageButton CliHost::present(const platform::MessageBoxRequest& request) {
    if (m_startAnswered && request.text == overwriteStartQuestion()) return platform::MessageButton::Yes;
    if (m_holdFinished && request.text == GetLangToken("400018")) {
        m_held.push_back(request);
        return request.defaultButton;
    }
    const std::lock_guard<std::mutex> lock(terminalLock());
    clearProgressLine();
    std::fprintf(stderr, "%s: %s\n", forTerminal(request.caption).c_str(), forTerminal(request.text).c_str());
    if (request.buttons.size() < 2) return request.defaultButton;
    // --no answers the questions about files; the stop question is the user's own request.
    const bool stop = request.text == GetLangToken("400016");
    const bool given = m_answer && !(stop && !*m_answer);
    platform::MessageButton answer = request.defaultButton;
    if (given)
        answer = *m_answer ? platform::MessageButton::Yes : platform::MessageButton::No;
    else if (asksOnTerminal())
        return askOnTerminal(request);
    else if (stop)
        answer = platform::MessageButton::Yes;
    std::fprintf(stderr, "%s\n", answer == platform::MessageButton::Yes ? "-> yes" : "-> no");
    return answer;
}

void CliHost::showHeldMessages() {
    m_holdFinished = false;
    for (const platform::MessageBoxRequest& request : std::exchange(m_held, {})) present(request);
}
