// papyrant-cli: converts FB2 books to HTML from the command line with the same engine and messages
// as the desktop program.

#include "app/CliHost.h"
#include "app/ConverterTexts.h"
#include "app/NamelessFile.h"
#include "app/SettingsFile.h"
#include "app/ZippedBook.h"
#include "engine/ConversionRun.h"
#include "lang/LangFiles.h"
#include "platform/File.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kUsage =
    "Usage: papyrant-cli [OPTIONS] BOOK.fb2|BOOK.fb2.zip|- ...\n"
    "Converts FB2 books into HTML. An archive BOOK.zip converts every *.fb2 book in it. '-' reads\n"
    "a book (or a zip archive of books) from standard input; a FIFO is read as a stream too.\n"
    "\n"
    "  -o, --output FILE        the main HTML file (one book only); default: the book's folder and\n"
    "                           name with \".htm\"\n"
    "  -d, --output-dir DIR     the folder for the output of every book (default: each book's folder)\n"
    "      --overwrite          overwrite existing files without asking\n"
    "      --binaries           write every picture of the book without asking\n"
    "      --only-binaries      write only the pictures (needs --binaries)\n"
    "      --prefix             put the output name and \"_\" before picture names (needs --binaries)\n"
    "      --wide-spacing       wider spacing between paragraphs\n"
    "      --log                list the unhandled elements in NAME.log\n"
    "      --background         copy Paper.jpg and use it as the page background\n"
    "      --epigraph-indents N\n"
    "                           indent epigraphs by N levels (default 10)\n"
    "      --contents start|file|frames\n"
    "                           a table of contents at the start of the main file, in NAME_C.HTM,\n"
    "                           or in NAME_C.HTM with the frameset NAME_I.HTM (default: none)\n"
    "      --yes | --no         the answer to every question (default: ask on a terminal, else\n"
    "                           take each question's default answer)\n"
    "      --language CODE      the interface language from the *.lng files beside the program;\n"
    "                           default: the language stored in the settings file, else ENG when\n"
    "                           the locale is not Russian and ENG.lng is installed, else Russian\n"
    "  -q, --quiet              no progress display\n"
    "  -h, --help               show this help\n"
    "      --version            show the version\n"
    "\n"
    "Exit status: 0 every book converted, 1 a book failed, 2 wrong usage.\n";

// clang-format off
enum OptionId {
    kOverwrite = 1000, kBinaries, kOnlyBinaries, kPrefix, kWideSpacing, kLog, kBackground, kEpigraph, kContents,
    kYes, kNo, kLanguage, kVersion
};
// clang-format on

int usageError(const std::string& message) {
    std::fprintf(stderr, "papyrant-cli: %s\nTry 'papyrant-cli --help'.\n", forTerminal(message).c_str());
    return 2;
}

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The locale that names the message language: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty. Russian when it is "ru" or begins with "ru_", "ru." or "ru@".
bool russianLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const std::string locale = value;
        return locale.rfind("ru", 0) == 0 && (locale.size() == 2 || std::strchr("_.@", locale[2]));
    }
    return false;
}

// Selects the interface language: the one given; else the one in the settings file (the desktop
// program's choice); else ENG for a locale that is not Russian when a language file declares it; else
// the built-in Russian texts.
void selectLanguage(const std::string& given) {
    std::string code = given;
    if (code.empty()) {
        if (const std::optional<SettingsRecord> settings = readSettings()) code = settings->languageCode;
    }
    if (code.empty() && !russianLocale()) code = "ENG";
    ReadLngFile(code);
    if (!given.empty() && GetCurentKodLanguage() != given)
        std::fprintf(stderr, "papyrant-cli: no language file with the code '%s'; using the built-in texts\n",
                     forTerminal(given).c_str());
}

void archiveMessage(const std::string& archive, const std::string& entry, const std::string& message) {
    const std::string text = archive + (entry.empty() ? "" : ": ") + entry + ": " + message;
    std::fprintf(stderr, "papyrant-cli: %s\n", forTerminal(text).c_str());
}

// What the command line asks for.
struct CommandLine {
    ConversionOptions options;
    std::string output, outputDir, language;
    std::optional<bool> answer;
    bool quiet = false;
    std::vector<std::string> books;
};

// Reads the options into line. An exit status when the program ends here (help, version, a usage
// error); nullopt when it goes on.
std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line) {
    static const option longOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"output-dir", required_argument, nullptr, 'd'},
        {"overwrite", no_argument, nullptr, kOverwrite},
        {"binaries", no_argument, nullptr, kBinaries},
        {"only-binaries", no_argument, nullptr, kOnlyBinaries},
        {"prefix", no_argument, nullptr, kPrefix},
        {"wide-spacing", no_argument, nullptr, kWideSpacing},
        {"log", no_argument, nullptr, kLog},
        {"background", no_argument, nullptr, kBackground},
        {"epigraph-indents", required_argument, nullptr, kEpigraph},
        {"contents", required_argument, nullptr, kContents},
        {"yes", no_argument, nullptr, kYes},
        {"no", no_argument, nullptr, kNo},
        {"language", required_argument, nullptr, kLanguage},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    ConversionOptions& options = line.options;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":o:d:qh", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'o':
            line.output = optarg;
            break;
        case 'd':
            line.outputDir = optarg;
            break;
        case kOverwrite:
            options.lOverwrite = true;
            break;
        case kBinaries:
            options.lConvertBinaries = true;
            break;
        case kOnlyBinaries:
            options.lOnlyBinaries = true;
            break;
        case kPrefix:
            options.lPrefixFileName = true;
            break;
        case kWideSpacing:
            options.lWideSpacing = true;
            break;
        case kLog:
            options.lLog = true;
            break;
        case kBackground:
            options.lBackground = true;
            break;
        case kEpigraph: {
            const std::string text = optarg;
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 3)
                return usageError("--epigraph-indents needs a whole number from 0 to 999, not '" + text + "'");
            options.nEpigraphIndents = parseEpigraphIndents(text);
            break;
        }
        case kContents: {
            const std::string layout = optarg;
            options.lContents = true;
            if (layout == "start")
                options.nContentsLayout = 1;
            else if (layout == "file")
                options.nContentsLayout = 2;
            else if (layout == "frames")
                options.nContentsLayout = 3;
            else
                return usageError("--contents takes start, file or frames, not '" + layout + "'");
            break;
        }
        case kYes:
        case kNo:
            if (line.answer && *line.answer != (c == kYes)) return usageError("--yes and --no exclude each other");
            line.answer = c == kYes;
            break;
        case kLanguage:
            line.language = optarg;
            break;
        case 'q':
            line.quiet = true;
            break;
        case 'h':
            std::fputs(kUsage, stdout);
            return 0;
        case kVersion:
            std::printf("papyrant-cli %s\n", PAPYRANT_VERSION);
            return 0;
        case ':':
            return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            // optopt names an unknown short option (getopt may not have moved past its group yet); it is
            // 0 for an unknown long option, which argv[optind - 1] holds.
            return usageError("unknown option '" +
                              (optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt)) : argv[optind - 1]) + "'");
        }
    }
    line.books.assign(argv + optind, argv + argc);
    return std::nullopt;
}

// Options that exclude or need each other. 0 when the line is sound, else the usage error's status.
int checkCommandLine(const CommandLine& line) {
    const ConversionOptions& options = line.options;
    if (line.books.empty()) return usageError("no book given");
    if (!line.output.empty() && line.books.size() > 1) return usageError("--output takes one book only");
    if (!line.output.empty() && !line.outputDir.empty())
        return usageError("--output and --output-dir exclude each other");
    if (line.output == "-") return usageError("--output - (standard output) needs --single-file");
    if (std::count(line.books.begin(), line.books.end(), "-") > 1)
        return usageError("standard input ('-') can be given once only");
    if (options.lOnlyBinaries && !options.lConvertBinaries) return usageError("--only-binaries needs --binaries");
    if (options.lPrefixFileName && !options.lConvertBinaries) return usageError("--prefix needs --binaries");
    if (options.lOnlyBinaries && options.lContents) return usageError("--only-binaries excludes --contents");
    if (!line.outputDir.empty() && !platform::isDirectory(line.outputDir))
        return usageError("the output folder '" + line.outputDir + "' does not exist");
    return 0;
}

// A book read as a stream: standard input ("-"), a FIFO or a socket (process substitution gives a
// pipe). It is copied before the conversion, since the engine reads a book by position.
bool isStream(const std::string& book) {
    if (book == "-") return true;
    struct stat st {};
    return ::stat(book.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// A copy begins like a zip archive (a local header, or the end record of an empty archive).
bool looksLikeZip(int fd) {
    char magic[4] = {};
    return ::pread(fd, magic, sizeof magic, 0) == 4 &&
           (std::memcmp(magic, "PK\3\4", 4) == 0 || std::memcmp(magic, "PK\5\6", 4) == 0);
}

// The books of one command line, converted one after another with one host.
class Batch {
public:
    Batch(const CommandLine& line, CliHost& host) : m_line(line), m_host(host) {}

    // The exit status: 0 when every book converted, 1 when one failed or the user stopped.
    int run() {
        for (const std::string& book : m_line.books) {
            if (isStream(book))
                convertStream(book);
            else if (zipped::isArchiveName(book))
                convertArchive(book, book);
            else
                convert(book, book, resultFor(book, book), platform::fileNameOf(book));
            if (m_host.stopConfirmed()) break;
        }
        return m_status;
    }

private:
    // The main file of a book named name (a path or an archive entry's name) from source's folder.
    std::string resultFor(const std::string& source, const std::string& name) const {
        if (!m_line.output.empty()) return m_line.output;
        const std::string folder = m_line.outputDir.empty() ? platform::folderOf(source) : withSlash(m_line.outputDir);
        return folder + platform::baseNameOf(name) + ".htm";
    }

    // source is read; given is the file the user named (the archive of an entry), protected as the book.
    void convert(const std::string& source, const std::string& given, const std::string& resultPath,
                 const std::string& label) {
        m_host.beginBook(platform::folderOf(resultPath), platform::baseNameOf(resultPath), label);
        const bool converted = GOPROCESS(m_host, source, given, resultPath);
        m_host.endBook();
        if (!converted || m_host.stopConfirmed()) m_status = 1;
    }

    void fail(const std::string& book, const std::string& entry, const std::string& message) {
        archiveMessage(book, entry, message);
        m_status = 1;
    }

    // Every *.fb2 entry of the archive at path; given names it in messages and is protected as the book.
    void convertArchive(const std::string& path, const std::string& given) {
        const std::unique_ptr<zipped::Archive> archive = zipped::openArchive(path);
        if (!archive->isOpen()) return fail(given, "", "cannot read the archive: " + archive->error());
        const std::vector<zipped::Entry> entries = archive->books();
        if (entries.empty()) return fail(given, "", "the archive holds no *.fb2 book");
        if (!m_line.output.empty() && entries.size() > 1)
            return fail(given, "",
                        "--output takes one book only, and the archive holds " + std::to_string(entries.size()));
        // Entries of an archive from standard input go where -d or -o says, else into the current folder.
        const std::string folderSource = given == "-" ? std::string() : given;
        for (const zipped::Entry& entry : entries) {
            if (!entry.refusal.empty()) {
                fail(given, entry.name, entry.refusal);
                continue;
            }
            const std::string resultPath = resultFor(folderSource, entry.name);
            const auto unpacked = archive->unpack(entry, platform::folderOf(resultPath));
            if (!unpacked) {
                fail(given, entry.name, archive->error());
                continue;
            }
            convert(unpacked->path(), given == "-" ? unpacked->path() : given, resultPath, entry.name);
            if (m_host.stopConfirmed()) break;
        }
    }

    // A stream is copied into a nameless file where its output goes, then converted as an archive (by
    // its first bytes) or as a plain book.
    void convertStream(const std::string& book) {
        const bool standardInput = book == "-";
        std::string folder = standardInput ? std::string() : platform::folderOf(book);
        if (!m_line.output.empty())
            folder = platform::folderOf(m_line.output);
        else if (!m_line.outputDir.empty())
            folder = withSlash(m_line.outputDir);
        std::string error;
        const std::unique_ptr<UnpackedBook> copy = copyStream(book, folder, error);
        if (!copy) return fail(book, "", error);
        if (looksLikeZip(copy->fd())) return convertArchive(copy->path(), book);
        if (standardInput && m_line.output.empty())
            return fail(book, "", "a book from standard input needs --output (an archive of books does not)");
        convert(copy->path(), standardInput ? copy->path() : book, resultFor(book, book),
                standardInput ? "-" : platform::fileNameOf(book));
    }

    // Copies the stream into a nameless file in folder; nullptr with error set when it cannot. Bounded
    // as an archive's entry is: an endless stream (a pipe from /dev/zero) must not fill the disk.
    static std::unique_ptr<UnpackedBook> copyStream(const std::string& book, const std::string& folder,
                                                    std::string& error) {
        const int in = book == "-" ? ::dup(STDIN_FILENO) : ::open(book.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            error = std::string("cannot read the stream: ") + std::strerror(errno);
            return nullptr;
        }
        const int fd = createNamelessFile(folder);
        if (fd < 0) {
            error = "cannot make a temporary file in '" + (folder.empty() ? std::string(".") : folder) +
                    "': " + std::strerror(errno);
            ::close(in);
            return nullptr;
        }
        auto copy = std::make_unique<UnpackedBook>(fd);
        std::vector<char> buffer(64 * 1024);
        uint64_t total = 0;
        for (;;) {
            const ssize_t got = ::read(in, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error = std::string("cannot read the stream: ") + std::strerror(errno);
                break;
            }
            if (got == 0) break;
            total += static_cast<uint64_t>(got);
            if (total > zipped::kMaxBookSize) {
                error = "the stream holds more than " + std::to_string(zipped::kMaxBookSize) + " bytes (2 GiB)";
                break;
            }
            if (!writeAllTo(fd, buffer.data(), static_cast<size_t>(got))) {
                error = std::string("cannot copy the stream: ") + std::strerror(errno);
                break;
            }
        }
        ::close(in);
        return error.empty() ? std::move(copy) : nullptr;
    }

    const CommandLine& m_line;
    CliHost& m_host;
    int m_status = 0;
};

} // namespace

int main(int argc, char** argv) {
    CommandLine line;
    if (const std::optional<int> status = parseCommandLine(argc, argv, line)) return *status;
    if (const int status = checkCommandLine(line)) return status;

    Orvane();
    selectLanguage(line.language);
    DEFAULTLANG();

    // With the book on standard input, questions take the answer given or their default.
    const bool bookOnStandardInput = std::count(line.books.begin(), line.books.end(), "-") > 0;
    CliHost host(line.options, !line.quiet, line.answer, !bookOnStandardInput);
    CliHost::installInterruptHandler();
    return Batch(line, host).run();
}
