/*
 * Reads papyrant-cli's arguments with getopt_long into a CommandLine, checks the cross-option
 * rules, and picks the interface language. parseCommandLine runs first. It sets each switch and
 * checks each option's value as it reads it, and it can end the program there: 0 for help or
 * version, 2 for a usage error. checkCommandLine runs next on the filled line. Its EPUB branch and
 * its HTML branch both end in checkBooks, which also stats the output folder. Every error goes
 * through usageError, which prints to stderr and returns 2.
 */
#include "cli/CommandLine.h"

#include "cli/CliBatch.h"
#include "cli/CliHost.h"
#include "common/ConverterTexts.h"
#include "common/SettingsFile.h"
#include "epub/EpubRunHost.h"
#include "lang/LangFiles.h"
#include "platform/File.h"
#include "platform/Memory.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Printed unchanged to stdout by -h and --help, which then end the program with status 0.
const char* const kUsage =
    "Usage: papyrant-cli [OPTIONS] BOOK.fb2|BOOK.fb2.zip|- ...\n"
    "Converts FB2 books into HTML or EPUB. An archive BOOK.zip converts every *.fb2 book in it. '-' reads\n"
    "a book (or a zip archive of books) from standard input; a FIFO is read as a stream too.\n"
    "\n"
    "  -o, --output FILE        the main HTML file (one book only); default: the book's folder and\n"
    "                           name with \".htm\"; a name ending in \".epub\" makes an EPUB\n"
    "      --epub               an EPUB 3 book, NAME.epub, instead of HTML: of the HTML options only\n"
    "                           --log (the elements left out, the pictures dropped), --overwrite,\n"
    "                           --yes and --no apply; the pictures are always in it, the contents\n"
    "                           always built, the reader sets the page: --binaries, --prefix,\n"
    "                           --contents, --wide-spacing, --background and --epigraph-indents\n"
    "                           are ignored; --single-file and --only-binaries are refused;\n"
    "                           -o - writes the EPUB to standard output\n"
    "  -d, --output-dir DIR     the folder for the output of every book (default: each book's folder)\n"
    "      --overwrite          overwrite existing files without asking\n"
    "      --binaries           write every picture of the book without asking\n"
    "      --only-binaries      write only the pictures (needs --binaries)\n"
    "      --prefix             put the output name and \"_\" before picture names (needs --binaries)\n"
    "      --wide-spacing       wider spacing between paragraphs\n"
    "      --log                list the unhandled elements in NAME.log\n"
    "      --background         copy Paper.jpg and use it as the page background\n"
    "      --single-file        one self-contained HTML file: the pictures and the background inside\n"
    "                           it, no other file (with --contents start only); -o - writes it to\n"
    "                           standard output\n"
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
    "  -r, --recursive          the books given may be folders: every *.fb2 and *.fb2.zip below\n"
    "                           them converts, its sub-folders kept under -d (else beside it)\n"
    "  -j, --jobs N             convert N books at a time (default: the number of cores, at most\n"
    "                           as many as there are books that need not wait for each other)\n"
    "      --list               print the books the command line would convert, one a line (an\n"
    "                           archive's as ARCHIVE!ENTRY), and convert nothing\n"
    "  -0                       with --list: end each name with a NUL character, not a line end\n"
    "      --shard K/N          convert (or list) only shard K of N: a stable split of the books by\n"
    "                           name, so N machines with one command line share the work\n"
    "  -q, --quiet              no progress display\n"
    "  -h, --help               show this help\n"
    "      --version            show the version\n"
    "\n"
    "Exit status: 0 every book converted, 1 a book failed, 2 wrong usage.\n";

// clang-format off
enum OptionId {
    // Long-only ids start at 1000, so they can never equal a short option's character ('o', 'j',
    // '0' and so on) that getopt_long returns for the short forms.
    kOverwrite = 1000, kBinaries, kOnlyBinaries, kPrefix, kWideSpacing, kLog, kBackground, kEpigraph, kContents,
    kYes, kNo, kLanguage, kVersion, kSingleFile, kList, kShard, kEpub
};
// clang-format on

int usageError(const std::string& message) {
    // Each caller passes this 2 straight back as the exit status, so every usage error exits the
    // same way.
    std::fprintf(stderr, "papyrant-cli: %s\nTry 'papyrant-cli --help'.\n", forTerminal(message).c_str());
    return 2;
}

// The locale that names the message language: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty. Russian when it is "ru" or begins with "ru_", "ru." or "ru@".
bool russianLocale() {
    // Only the first variable that is set and not empty decides. With LC_ALL unset,
    // LC_MESSAGES="C" and LANG="ru_RU.UTF-8", the answer is false, because LC_MESSAGES is looked
    // at before LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const std::string locale = value;
        // rfind at position 0 is a prefix test. "ru_RU.UTF-8" passes, because its third character
        // is '_'. "rus" fails, because 's' is not one of "_.@".
        return locale.rfind("ru", 0) == 0 && (locale.size() == 2 || std::strchr("_.@", locale[2]));
    }
    return false;
}

// clang-format off
const option kLongOptions[] = {
    {"output",           required_argument, nullptr, 'o'},
    {"output-dir",       required_argument, nullptr, 'd'},
    {"overwrite",        no_argument,       nullptr, kOverwrite},
    {"binaries",         no_argument,       nullptr, kBinaries},
    {"only-binaries",    no_argument,       nullptr, kOnlyBinaries},
    {"prefix",           no_argument,       nullptr, kPrefix},
    {"wide-spacing",     no_argument,       nullptr, kWideSpacing},
    {"log",              no_argument,       nullptr, kLog},
    {"background",       no_argument,       nullptr, kBackground},
    {"epigraph-indents", required_argument, nullptr, kEpigraph},
    {"contents",         required_argument, nullptr, kContents},
    {"yes",              no_argument,       nullptr, kYes},
    {"no",               no_argument,       nullptr, kNo},
    {"language",         required_argument, nullptr, kLanguage},
    {"quiet",            no_argument,       nullptr, 'q'},
    {"jobs",             required_argument, nullptr, 'j'},
    {"recursive",        no_argument,       nullptr, 'r'},
    {"help",             no_argument,       nullptr, 'h'},
    {"version",          no_argument,       nullptr, kVersion},
    {"single-file",      no_argument,       nullptr, kSingleFile},
    {"list",             no_argument,       nullptr, kList},
    {"shard",            required_argument, nullptr, kShard},
    {"epub",             no_argument,       nullptr, kEpub},
    {nullptr,            0,                 nullptr, 0},
};
// clang-format on

// An option without a value: sets its switch in line. False when c is none of them.
bool takeSwitch(int c, CommandLine& line) {
    // Maps each flag option to the bool it sets. -0 is handled apart because it sets a character,
    // not a flag. For example, kLog sets options.lLog and returns true, while 'o' returns false
    // and is left to the switch in parseCommandLine.
    ConversionOptions& options = line.options;
    bool* const flag = c == kOverwrite      ? &options.lOverwrite
                       : c == kBinaries     ? &options.lConvertBinaries
                       : c == kOnlyBinaries ? &options.lOnlyBinaries
                       : c == kPrefix       ? &options.lPrefixFileName
                       : c == kWideSpacing  ? &options.lWideSpacing
                       : c == kLog          ? &options.lLog
                       : c == kBackground   ? &options.lBackground
                       : c == kSingleFile   ? &options.lSingleFile
                       : c == kEpub         ? &line.epub
                       : c == 'q'           ? &line.quiet
                       : c == 'r'           ? &line.recursive
                       : c == kList         ? &line.list
                                            : nullptr;
    if (flag) *flag = true;
    if (c == '0') line.listEnd = '\0';
    return flag || c == '0';
}

// The option values that are checked: each is taken into line, or gives a usage error's status.
std::optional<int> takeEpigraphIndents(const std::string& text, ConversionOptions& options) {
    // Digits only, at most three, so "007" and "999" pass and "1000" or "-1" fail before
    // parseEpigraphIndents sees the text.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 3)
        return usageError("--epigraph-indents needs a whole number from 0 to 999, not '" + text + "'");
    options.nEpigraphIndents = parseEpigraphIndents(text);
    return std::nullopt;
}

std::optional<int> takeContents(const std::string& layout, ConversionOptions& options) {
    // Set before the layout is checked. A bad layout ends the program with status 2 anyway, so the
    // flag is never used.
    options.lContents = true;
    if (layout == "start")
        options.nContentsLayout = 1;
    else if (layout == "file")
        options.nContentsLayout = 2;
    else if (layout == "frames")
        options.nContentsLayout = 3;
    else
        return usageError("--contents takes start, file or frames, not '" + layout + "'");
    return std::nullopt;
}

// line.answer keeps the first answer given. A repeated --yes --yes is accepted, and only --yes
// followed by --no, or the reverse, is refused.
std::optional<int> takeAnswer(bool yes, CommandLine& line) {
    if (line.answer && *line.answer != yes) return usageError("--yes and --no exclude each other");
    line.answer = yes;
    return std::nullopt;
}

std::optional<int> takeJobs(const std::string& text, CommandLine& line) {
    // The size and digit tests come first, and || stops at the first true one, so std::stoi only
    // ever sees one to three digits and cannot throw or overflow. "0" then fails the lower bound
    // and "300" the upper one.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) < 1 || std::stoi(text) > 256)
        return usageError("--jobs needs a whole number from 1 to 256, not '" + text + "'");
    line.jobs = static_cast<unsigned>(std::stoi(text));
    return std::nullopt;
}

std::optional<int> takeShard(const std::string& text, CommandLine& line) {
    const size_t slash = text.find('/');
    // Gives 0 for an empty part, one with a non-digit, or one longer than six digits. That 0 then
    // fails the range check below, and the six-digit limit keeps stoul's result within unsigned.
    const auto number = [](const std::string& digits) {
        return !digits.empty() && digits.size() <= 6 && digits.find_first_not_of("0123456789") == std::string::npos
                   ? static_cast<unsigned>(std::stoul(digits))
                   : 0u;
    };
    // A text without a slash gives index and count 0, and so a usage error. "2/5" sets shard 2 of
    // 5, while "3/2" fails because the index is larger than the count.
    const unsigned index = slash == std::string::npos ? 0 : number(text.substr(0, slash));
    const unsigned count = slash == std::string::npos ? 0 : number(text.substr(slash + 1));
    if (index < 1 || count < 1 || index > count)
        return usageError("--shard needs K/N with 1 <= K <= N, not '" + text + "'");
    line.shardIndex = index;
    line.shardCount = count;
    return std::nullopt;
}

// The rules of the book list and the folders, for HTML and EPUB alike.
int checkBooks(const CommandLine& line) {
    const ConversionOptions& options = line.options;
    // Two "-" entries would both read the one standard input, so a second one is refused.
    if (std::count(line.books.begin(), line.books.end(), "-") > 1)
        return usageError("standard input ('-') can be given once only");
    // listEnd stops being '\n' only when -0 was given, so this catches -0 without --list.
    if (line.listEnd != '\n' && !line.list) return usageError("-0 goes with --list");
    if (line.list && line.output == "-") return usageError("--list writes the list to standard output, not a book");
    if (line.recursive && !line.output.empty())
        return usageError("--recursive converts many books; --output takes one");
    if (options.lOnlyBinaries && !options.lConvertBinaries) return usageError("--only-binaries needs --binaries");
    if (options.lPrefixFileName && !options.lConvertBinaries) return usageError("--prefix needs --binaries");
    if (options.lOnlyBinaries && options.lContents) return usageError("--only-binaries excludes --contents");
    if (!line.outputDir.empty()) {
        struct stat st {};
        // stat follows links, so a link to a folder is accepted. ENOENT and ENOTDIR read as "does
        // not exist", and any other failure, such as EACCES, shows the system's error text.
        if (::stat(line.outputDir.c_str(), &st) != 0)
            return usageError("the output folder '" + line.outputDir + "' " +
                              (errno == ENOENT || errno == ENOTDIR
                                   ? std::string("does not exist")
                                   : "cannot be looked at: " + std::string(std::strerror(errno))));
        // A path that exists but is a regular file or a device is refused here, before any book is
        // converted.
        if (!S_ISDIR(st.st_mode)) return usageError("the output folder '" + line.outputDir + "' is not a folder");
    }
    return 0;
}

} // namespace

// Selects the interface language: the one given; else the one in the settings file (the desktop
// program's choice); else ENG for a locale that is not Russian when a language file declares it; else
// the built-in Russian texts.
void selectLanguage(const std::string& given) {
    std::string code = given;
    if (code.empty()) {
        // An empty given code falls through to the stored code. When there is no settings file,
        // code stays empty here.
        if (const std::optional<SettingsRecord> settings = readSettings()) code = settings->languageCode;
    }
    // The Russian-locale case leaves code empty, so ReadLngFile gets no code and the built-in
    // texts stay in use.
    if (code.empty() && !russianLocale()) code = "ENG";
    ReadLngFile(code);
    // Only a code the user typed gets the warning. A code taken from the settings file, or the ENG
    // default, that fails to load is passed over in silence.
    if (!given.empty() && GetCurentKodLanguage() != given)
        std::fprintf(stderr, "papyrant-cli: no language file with the code '%s'; using the built-in texts\n",
                     forTerminal(given).c_str());
}

// Reads the options into line. An exit status when the program ends here (help, version, a usage
// error); nullopt when it goes on.
std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line) {
    // opterr = 0 stops getopt printing its own messages, so every bad option is reported once,
    // through usageError.
    opterr = 0;
    optind = 0; // getopt starts afresh: a test parses many lines in one process
    int c;
    // The leading ':' makes getopt return ':' for a missing value instead of '?', which lets the
    // ':' case below report it apart from an unknown option.
    while ((c = getopt_long(argc, argv, ":o:d:j:rqh0", kLongOptions, nullptr)) != -1) {
        // Flag options need no value and never end the program, so they are taken first and the
        // switch handles only the rest.
        if (takeSwitch(c, line)) continue;
        std::optional<int> status;
        switch (c) {
        case 'o':
            line.output = optarg;
            break;
        case 'd':
            line.outputDir = optarg;
            break;
        case kLanguage:
            line.language = optarg;
            break;
        case kEpigraph:
            status = takeEpigraphIndents(optarg, line.options);
            break;
        case kContents:
            status = takeContents(optarg, line.options);
            break;
        case kYes:
        case kNo:
            status = takeAnswer(c == kYes, line);
            break;
        case 'j':
            status = takeJobs(optarg, line);
            break;
        case kShard:
            status = takeShard(optarg, line);
            break;
        case 'h':
            std::fputs(kUsage, stdout);
            return 0;
        case kVersion:
            std::printf("papyrant-cli %s\n", PAPYRANT_VERSION);
            return 0;
        case ':':
            // After a missing value optind has moved past the option, so argv[optind - 1] is the
            // option that was given without it.
            return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            // optopt names an unknown short option (getopt may not have moved past its group yet); it is
            // 0 for an unknown long option, which argv[optind - 1] holds.
            return usageError("unknown option '" +
                              (optopt != 0 ? "-" + std::string(1, static_cast<char>(optopt)) : argv[optind - 1]) + "'");
        }
        // Only a usage error fills status, so the first bad value ends parsing with 2.
        if (status) return status;
    }
    // Everything from optind on is a book. That includes "-", which getopt leaves as an operand.
    line.books.assign(argv + optind, argv + argc);
    // An output name ending in ".epub" turns on EPUB mode even without --epub. This runs after the
    // loop because -o may come anywhere on the line.
    if (isEpubName(line.output)) line.epub = true;
    return std::nullopt;
}

// Options that exclude or need each other. 0 when the line is sound, else the usage error's status.
int checkCommandLine(const CommandLine& line) {
    const ConversionOptions& options = line.options;
    // The checks run in order and the first one that fails decides the single message shown.
    if (line.books.empty()) return usageError("no book given");
    if (!line.output.empty() && line.books.size() > 1) return usageError("--output takes one book only");
    if (!line.output.empty() && !line.outputDir.empty())
        return usageError("--output and --output-dir exclude each other");
    if (line.epub) {
        // With --epub, "-o -" is allowed and sends the EPUB to standard output. Any other name
        // must end in ".epub", so "--epub -o book.htm" is refused.
        if (!line.output.empty() && line.output != "-" && !isEpubName(line.output))
            return usageError("--epub writes an EPUB: the output name must end in \".epub\"");
        if (options.lSingleFile) return usageError("--epub excludes --single-file");
        if (options.lOnlyBinaries) return usageError("--epub excludes --only-binaries");
        // The EPUB branch returns here, so the HTML-only rules below (--log and --contents against
        // --single-file) never apply to an EPUB.
        return checkBooks(line);
    }
    // Only --single-file writes one stream. Every other HTML layout writes several files, which
    // cannot all go to standard output.
    if (line.output == "-" && !options.lSingleFile)
        return usageError("--output - (standard output) needs --single-file: the other layouts write several files");
    if (options.lSingleFile) {
        if (options.lOnlyBinaries) return usageError("--single-file excludes --only-binaries");
        if (options.lLog) return usageError("--single-file writes one file: it excludes --log");
        // Layout 1 is "start", as set by takeContents. "file" (2) and "frames" (3) each write a
        // file of their own.
        if (options.lContents && options.nContentsLayout != 1)
            return usageError("--single-file puts the contents at its start: --contents file and frames write "
                              "files of their own");
    }
    // HTML lines end in the same book and folder checks as EPUB ones.
    return checkBooks(line);
}
