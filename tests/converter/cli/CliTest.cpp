// papyrant-cli as users run it: the built program in a child process, its stdin a pipe (not a
// terminal), its exit status, stderr and the files it leaves behind.

#include "CliTestSupport.h"

using namespace clitest;

namespace {

TEST_F(Cli, UsageErrorsExitWithTwoAndTouchNothing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--bogus", "book.fb2"}, "unknown option '--bogus'"},
        {{"-x", "book.fb2"}, "unknown option '-x'"},
        {{"book.fb2", "--contents"}, "option '--contents' needs a value"},
        {{"book.fb2", "-o"}, "option '-o' needs a value"},
        {{"--yes"}, "no book given"},
        {{"-o", "x.htm", "book.fb2", "book.fb2"}, "--output takes one book only"},
        {{"-o", "x.htm", "-d", ".", "book.fb2"}, "--output and --output-dir exclude each other"},
        {{"--only-binaries", "book.fb2"}, "--only-binaries needs --binaries"},
        {{"--prefix", "book.fb2"}, "--prefix needs --binaries"},
        {{"--binaries", "--only-binaries", "--contents", "file", "book.fb2"}, "--only-binaries excludes --contents"},
        {{"--yes", "--no", "book.fb2"}, "--yes and --no exclude each other"},
        {{"--contents", "middle", "book.fb2"}, "--contents takes start, file or frames, not 'middle'"},
        {{"--epigraph-indents", "many", "book.fb2"}, "--epigraph-indents needs a whole number from 0 to 999"},
        {{"--epigraph-indents", "-1", "book.fb2"}, "--epigraph-indents needs a whole number"},
        {{"--epigraph-indents", "1000", "book.fb2"}, "--epigraph-indents needs a whole number"},
        {{"--epigraph-indents", "", "book.fb2"}, "--epigraph-indents needs a whole number"},
        {{"-d", "missing", "book.fb2"}, "the output folder 'missing' does not exist"},
        {{"-d", "book.fb2/sub", "book.fb2"}, "the output folder 'book.fb2/sub' does not exist"},
        {{"-d", "book.fb2", "book.fb2"}, "the output folder 'book.fb2' is not a folder"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments) line += "'" + argument + "' ";
        SCOPED_TRACE(line);
        const CliResult run = runCli(c.arguments, m_dir.folder());
        EXPECT_EQ(run.status, 2);
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(contains(run.err, "papyrant-cli: " + c.message)) << run.err;
        EXPECT_TRUE(contains(run.err, "--help")) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(namesIn(m_dir.folder()), std::set<std::string>{"book.fb2"});
    }
}

TEST_F(Cli, HelpAndVersion) {
    const CliResult help = runCli({"--help"}, m_dir.folder());
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: papyrant-cli [OPTIONS] BOOK.fb2")) << help.out;
    EXPECT_TRUE(contains(help.out, "--contents start|file|frames"));
    EXPECT_EQ(runCli({"-h"}, m_dir.folder()).out, help.out);

    const CliResult version = runCli({"--version"}, m_dir.folder());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "papyrant-cli " PAPYRANT_VERSION "\n");
}

// Where the output goes and which files a run leaves, for the naming options and each contents layout.
TEST_F(Cli, OutputFilesForNamingOptionsAndContentsLayouts) {
    struct Case {
        std::string label;
        std::vector<std::string> arguments;
        std::string folder; // where the output lands, relative to the test folder
        std::set<std::string> files;
        std::string main;
    };
    m_dir.write("my.book.v2.fb2", bookText("Dotted name"));
    dir("sub");
    m_dir.write("sub/second.fb2", bookText("Second book"));
    const std::vector<Case> cases = {
        {"default: beside the book, cut before its last dot",
         {"my.book.v2.fb2"},
         ".",
         {"book.fb2", "my.book.v2.fb2", "my.book.v2.htm", "out", "pic.png", "sub"},
         "my.book.v2.htm"},
        {"-o names the main file; the log follows its folder and name",
         {"--log", "-o", "out/result.html", "book.fb2"},
         "out",
         {"result.html", "result.log", "pic.png"},
         "result.html"},
        {"-d takes every book",
         {"-d", "out", "book.fb2", "sub/second.fb2"},
         "out",
         {"book.htm", "second.htm", "book_pic.png", "second_pic.png"}, // two books in one folder
         "second.htm"},
        {"--contents start",
         {"--contents", "start", "-d", "out", "book.fb2"},
         "out",
         {"book.htm", "pic.png"},
         "book.htm"},
        {"--contents file",
         {"--contents", "file", "-d", "out", "book.fb2"},
         "out",
         {"book.htm", "book_C.HTM", "pic.png"},
         "book.htm"},
        {"--contents frames",
         {"--contents", "frames", "-d", "out", "book.fb2"},
         "out",
         {"book.htm", "book_C.HTM", "book_I.HTM", "pic.png"},
         "book.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(m_dir.path("out"));
        fs::remove(m_dir.path("my.book.v2.htm"));
        fs::remove(m_dir.path("pic.png"));
        dir("out");
        const CliResult run = runCli(c.arguments, m_dir.folder());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, GetLangToken("400018"))) << run.err;
        const std::string folder = m_dir.path(c.folder) + "/";
        EXPECT_EQ(namesIn(folder), c.files);
        // Several books in one folder name their pictures after themselves.
        const std::string picture =
            c.files.count("pic.png") ? "pic.png" : c.main.substr(0, c.main.find('.')) + "_pic.png";
        EXPECT_EQ(readFile(folder + picture), kPicture);
        const std::string main = readFile(folder + c.main);
        EXPECT_TRUE(contains(main, "<IMG src=\"" + picture + "\"")) << main;
        if (c.label == "--contents start") {
            EXPECT_TRUE(contains(main, "<H2>Contents</H2>")) << main;
            EXPECT_TRUE(contains(main, "Chapter two"));
        }
        if (c.label == "--contents file") {
            EXPECT_TRUE(contains(readFile(folder + "book_C.HTM"), "<A href=book.htm#"));
        }
        if (c.label == "--contents frames") {
            const std::string frameset = readFile(folder + "book_I.HTM");
            EXPECT_TRUE(contains(frameset, "<frame src=\"book_C.HTM\" >\r\n")) << frameset;
            EXPECT_TRUE(contains(frameset, "<frame src=\"book.htm\" name=\"window-1\">\r\n")) << frameset;
        }
    }
}

TEST_F(Cli, FailedBooksExitWithOneAndSayWhyOnStderr) {
    m_dir.write("crossed.fb2", kCrossedBook);
    dir("out");

    const CliResult missing = runCli({"-d", "out", "missing.fb2"}, m_dir.folder());
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "missing.fb2")) << missing.err;
    EXPECT_TRUE(namesIn(m_dir.path("out")).empty());

    const CliResult crossed = runCli({"-d", "out", "crossed.fb2"}, m_dir.folder());
    EXPECT_EQ(crossed.status, 1);
    EXPECT_FALSE(crossed.crashed);
    EXPECT_TRUE(contains(crossed.err, GetLangToken("400014", TextList{"\"p\"", "\"strong\""}))) << crossed.err;
    EXPECT_FALSE(contains(crossed.err, GetLangToken("400018"))) << crossed.err;

    // A failed book does not keep the others from converting; the status still says that one failed.
    const CliResult mixed = runCli({"-d", "out", "missing.fb2", "book.fb2"}, m_dir.folder());
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(readFile(m_dir.path("out/pic.png")), kPicture);
    EXPECT_TRUE(fs::exists(m_dir.path("out/book.htm")));
}

// --yes and --no answer every question; without them and without a terminal, each question takes its
// default button: Yes for "create this picture?", No for "overwrite this file?" and "start with
// overwriting on?".
TEST_F(Cli, QuestionsAreAnsweredByYesNoOrTheirDefaultButton) {
    const std::string question = GetLangToken("400025", "\"pic.png\"");
    {
        const CliResult run = runCli({"-d", dir("no"), "--no", "book.fb2"}, m_dir.folder());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, question)) << run.err;
        EXPECT_EQ(namesIn(m_dir.path("no")), std::set<std::string>{"book.htm"});
    }
    for (const std::string& answer : {std::string("--yes"), std::string()}) {
        SCOPED_TRACE(answer.empty() ? "default button" : answer);
        const std::string out = dir("yes" + answer);
        std::vector<std::string> arguments = {"-d", out, "book.fb2"};
        if (!answer.empty()) arguments.push_back(answer);
        const CliResult run = runCli(arguments, m_dir.folder());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, question + "\n-> yes")) << run.err;
        EXPECT_EQ(readFile(out + "pic.png"), kPicture);
    }

    // An existing main file: the default keeps it and the book fails; --yes replaces it.
    const std::string out = dir("existing");
    m_dir.write("existing/book.htm", "old");
    const CliResult kept = runCli({"-d", out, "book.fb2"}, m_dir.folder());
    EXPECT_EQ(kept.status, 1);
    EXPECT_TRUE(contains(kept.err, "book.htm")) << kept.err;
    EXPECT_TRUE(contains(kept.err, "-> no")) << kept.err;
    EXPECT_EQ(readFile(out + "book.htm"), "old");
    EXPECT_EQ(namesIn(out), std::set<std::string>{"book.htm"});
    const CliResult replaced = runCli({"-d", out, "--yes", "book.fb2"}, m_dir.folder());
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_TRUE(contains(readFile(out + "book.htm"), "Chapter one"));

    // --overwrite asks once before the run, default No: nothing is written.
    const std::string refused = dir("refused");
    const CliResult start = runCli({"-d", refused, "--overwrite", "book.fb2"}, m_dir.folder());
    EXPECT_EQ(start.status, 1);
    EXPECT_TRUE(contains(start.err, GetLangToken("400008"))) << start.err;
    EXPECT_TRUE(namesIn(refused).empty());
}

TEST_F(Cli, BackgroundCopiesTheShippedPaper) {
    const std::string shipped = readFile(fs::path(kCli).parent_path().string() + "/Paper.jpg");
    ASSERT_GT(shipped.size(), 3u) << "Paper.jpg is missing beside papyrant-cli";
    EXPECT_EQ(shipped.substr(0, 3), "\xFF\xD8\xFF"); // a JPEG file

    const std::string out = dir("out");
    const CliResult run = runCli({"--background", "--yes", "-d", out, "book.fb2"}, m_dir.folder());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(out + "Paper.jpg"), shipped);
    EXPECT_TRUE(contains(readFile(out + "book.htm"), "<BODY BACKGROUND=\"Paper.jpg\">"));
}

TEST_F(CliInOwnFolder, LanguageFromALanguageFileBesideTheProgram) {
    std::ofstream(m_programFolder + "test.lng", std::ios::binary)
        << "LANGUAGE = tst, Test language\r\n"
           "400018 = Conversion finished (test language).\r\n";
    const std::string out = dir("out");

    const CliResult chosen = runCli({"--language", "tst", "--yes", "-d", out, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_TRUE(contains(chosen.err, "Conversion finished (test language).")) << chosen.err;
    EXPECT_FALSE(contains(chosen.err, GetLangToken("400018"))) << chosen.err;

    const CliResult unknown = runCli({"--language", "xyz", "--yes", "-d", out, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_EQ(unknown.status, 0) << unknown.err;
    EXPECT_TRUE(contains(unknown.err, "no language file with the code 'xyz'")) << unknown.err;
    EXPECT_TRUE(contains(unknown.err, GetLangToken("400018"))) << unknown.err;
}

// Without --language: the settings file's language, else ENG for a locale that is not Russian (the
// first set of LC_ALL, LC_MESSAGES, LANG) when ENG.lng is there, else the built-in Russian texts.
TEST_F(CliInOwnFolder, LanguageFollowsSettingsThenLocale) {
    std::ofstream(m_programFolder + "ENG.lng", std::ios::binary)
        << "LANGUAGE = ENG, English\r\n400018 = Finished (ENG).\r\n";
    std::ofstream(m_programFolder + "test.lng", std::ios::binary)
        << "LANGUAGE = tst, Test language\r\n400018 = Finished (tst).\r\n";
    const std::string russian = GetLangToken("400018"), english = "Finished (ENG).", test = "Finished (tst).";
    struct Case {
        std::vector<std::string> arguments;
        Environment environment;
        std::string settings; // the language field of PAPYRANT.INI; empty: no file
        std::string expected;
    };
    const Environment en = {{"LC_ALL", "en_US.UTF-8"}};
    const std::vector<Case> cases = {
        {{}, en, "", english},
        {{}, {{"LC_ALL", "C"}}, "", english},
        {{}, {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "en_GB.UTF-8"}}, "", english},
        {{}, {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", ""}}, "", english},
        {{}, {{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "", russian},
        {{}, {{"LC_ALL", ""}, {"LC_MESSAGES", "ru_UA"}, {"LANG", "en_US.UTF-8"}}, "", russian},
        {{}, {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "ru"}}, "", russian},
        {{}, {{"LC_ALL", "rw_RW.UTF-8"}}, "", english}, // Kinyarwanda, not Russian
        {{}, en, "tst", test},
        {{}, en, "***", russian},
        {{}, {{"LC_ALL", "ru_RU.UTF-8"}}, "ENG", english},
        {{"--language", "ENG"}, {{"LC_ALL", "ru_RU.UTF-8"}}, "tst", english},
        {{"--language", "***"}, en, "", russian},
    };
    const std::string out = dir("out");
    for (const Case& c : cases) {
        std::string label = c.settings.empty() ? "no settings" : "settings " + c.settings;
        for (const auto& [name, value] : c.environment) label += " " + name + "=" + value;
        for (const std::string& argument : c.arguments) label += " " + argument;
        SCOPED_TRACE(label);
        fs::remove(m_programFolder + "PAPYRANT.INI");
        if (!c.settings.empty())
            std::ofstream(m_programFolder + "PAPYRANT.INI", std::ios::binary) << "FFFFFFFFFF" + c.settings + " 10F";
        std::vector<std::string> arguments = c.arguments;
        for (const char* argument : {"--yes", "-d", out.c_str(), "book.fb2"}) arguments.emplace_back(argument);
        const CliResult run = runCli(arguments, m_dir.folder(), m_program, c.environment);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, c.expected)) << run.err;
    }

    // Without ENG.lng an English locale gets the built-in texts.
    fs::remove(m_programFolder + "PAPYRANT.INI");
    fs::remove(m_programFolder + "ENG.lng");
    const CliResult run = runCli({"--yes", "-d", out, "book.fb2"}, m_dir.folder(), m_program, en);
    EXPECT_TRUE(contains(run.err, russian)) << run.err;
}

// Output into the program folder: Paper.jpg is already there, so nothing is copied and nothing reported.
TEST_F(CliInOwnFolder, BackgroundIntoTheProgramFolderKeepsThePicture) {
    const std::string shipped = fs::path(kCli).parent_path().string() + "/Paper.jpg";
    fs::copy_file(shipped, m_programFolder + "Paper.jpg");
    const CliResult run =
        runCli({"--background", "--yes", "-d", m_programFolder, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, GetLangToken("400012"))) << run.err;
    EXPECT_TRUE(contains(readFile(m_programFolder + "book.htm"), "<BODY BACKGROUND=\"Paper.jpg\">"));
    EXPECT_EQ(readFile(m_programFolder + "Paper.jpg"), readFile(shipped));

    // Unless the main file is that picture: a page would be its own background.
    const CliResult named =
        runCli({"--background", "--yes", "-o", m_programFolder + "Paper.jpg", "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(contains(named.err, GetLangToken("400012"))) << named.err;
    EXPECT_FALSE(contains(readFile(m_programFolder + "Paper.jpg"), "BACKGROUND"));
}

// Files beside the program that would hold it or cost it every start: PAPYRANT.INI a FIFO (the open
// message, then the defaults), a language file a FIFO (not a language file) and one above the size
// limit (skipped with its message). The book is converted all the same, without waiting.
TEST_F(CliInOwnFolder, SettingsAndLanguageFilesThatWouldHoldItAreLeftAside) {
    ASSERT_EQ(::mkfifo((m_programFolder + "PAPYRANT.INI").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((m_programFolder + "fifo.lng").c_str(), 0644), 0);
    std::ofstream(m_programFolder + "big.lng", std::ios::binary) << "LANGUAGE = big, Big\r\n";
    fs::resize_file(m_programFolder + "big.lng", (1 << 20) + 1);
    const std::string out = dir("out");
    const CliResult run = runCli({"--yes", "-d", out, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, GetLangToken("000021", m_programFolder + "PAPYRANT.INI"))) << run.err;
    EXPECT_TRUE(contains(run.err, "Языковой файл " + m_programFolder + "big.lng пропущен: он больше 1 МиБ."))
        << run.err;
    EXPECT_TRUE(contains(run.err, GetLangToken("400018"))) << run.err;
    EXPECT_TRUE(fs::exists(out + "book.htm"));
}

TEST_F(CliInOwnFolder, BackgroundWithoutPaperBesideTheProgramConvertsWithoutIt) {
    const std::string out = dir("out");
    const CliResult run = runCli({"--background", "--yes", "-d", out, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, GetLangToken("400012") + " " + m_programFolder + "Paper.jpg в " + out)) << run.err;
    EXPECT_FALSE(fs::exists(out + "Paper.jpg"));
    // In English the message has no Russian word in it.
    fs::copy_file(fs::path(PAPYRANT_CLI).parent_path() / "ENG.lng", m_programFolder + "ENG.lng");
    const CliResult english =
        runCli({"--background", "--yes", "--language", "ENG", "-d", out, "book.fb2"}, m_dir.folder(), m_program);
    EXPECT_TRUE(contains(english.err, "Paper.jpg to " + out)) << english.err;
    const std::string main = readFile(out + "book.htm");
    EXPECT_FALSE(contains(main, "BACKGROUND")) << main;
}

// Paper.jpg beside the program that is no regular file is no background: a FIFO would hold the run for
// ever, a link to a device copy nothing or (/dev/zero) fill the disk. The book converts without it.
TEST_F(CliInOwnFolder, BackgroundThatIsNoRegularFileIsLeftOut) {
    const std::string out = dir("out");
    const std::string paper = m_programFolder + "Paper.jpg";
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(paper.c_str(), 0600), 0); }},
        {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", paper); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        fs::remove(paper);
        make();
        const CliResult run = runCli({"--background", "--yes", "-d", out, "book.fb2"}, m_dir.folder(), m_program);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.err, GetLangToken("400012"))) << run.err;
        EXPECT_EQ(namesIn(out), (std::set<std::string>{"book.htm", "pic.png"}));
    }
}

// Ctrl-C during a run: the stop question (answered by --yes), the run ends at its next block with its
// files complete as far as they got, the status is 1, and later books are not started. One book
// converts in a few tens of milliseconds, so the same big book is given many times (as links) and the
// signal is sent as soon as the first output file appears.
TEST_F(Cli, InterruptStopsTheRunWithItsFilesClosed) {
    const std::string big = kCorpus + "/hpmorru__hpmor_ru.fb2";
    if (!fs::exists(big)) GTEST_SKIP() << big << " not found (PAPYRANT_CORPUS_DIR); interrupt test skipped";

    // The books of the batch share one folder, so their pictures take their names: the reference too.
    const CliResult reference =
        runCli({"-q", "--no", "--binaries", "--prefix", "-o", dir("reference") + "full.htm", big}, m_dir.folder());
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string fullPage = readFile(m_dir.path("reference/full.htm"));
    const auto fullOf = [&](const std::string& name) {
        std::string page = fullPage;
        for (size_t at = page.find("src=\"full_"); at != std::string::npos; at = page.find("src=\"full_", at + 1))
            page.replace(at + 5, 4, name);
        return page;
    };

    constexpr int kBooks = 40;
    std::vector<std::string> arguments = {"-q", "--yes", "-j", "1", "-d", dir("out")};
    for (int i = 0; i < kBooks; ++i) {
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string at -O3.
        std::string name = "b";
        name += std::to_string(100 + i);
        name += ".fb2";
        const std::string link = m_dir.path(name);
        fs::create_symlink(big, link);
        arguments.push_back(link);
    }
    QProcess process;
    process.setProcessEnvironment(cliEnvironment());
    QStringList list;
    for (const std::string& argument : arguments) list << QString::fromStdString(argument);
    process.start(QString::fromStdString(kCli), list);
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForStarted());
    const std::string first = m_dir.path("out/b100.htm");
    while (!fs::exists(first) && process.state() == QProcess::Running) process.waitForFinished(1);
    if (process.state() != QProcess::Running) GTEST_SKIP() << "all books converted before the signal could be sent";
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    ASSERT_TRUE(process.waitForFinished(60000));
    const std::string err = process.readAllStandardError().toStdString();

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(process.exitCode(), 1) << err;
    EXPECT_TRUE(contains(err, GetLangToken("400016") + "\n-> yes")) << err;
    EXPECT_TRUE(contains(err, GetLangToken("400018"))) << err;

    // Books before the stop are whole, the stopped one holds a beginning of the whole output (nothing
    // lost in a buffer, nothing broken), the ones after it were never begun.
    int stopped = -1;
    for (int i = 0; i < kBooks; ++i) {
        const std::string main = m_dir.path("out/b" + std::to_string(100 + i) + ".htm");
        if (!fs::exists(main)) {
            if (stopped < 0) stopped = i - 1;
            continue;
        }
        EXPECT_LT(stopped, 0) << "book " << i << " was begun after the stop";
    }
    if (stopped < 0) stopped = kBooks - 1;
    ASSERT_GE(stopped, 0);
    for (int i = 0; i <= stopped; ++i) {
        SCOPED_TRACE("book " + std::to_string(i));
        const std::string main = readFile(m_dir.path("out/b" + std::to_string(100 + i) + ".htm"));
        const std::string full = fullOf("b" + std::to_string(100 + i));
        if (i < stopped) {
            EXPECT_TRUE(main == full) << main.size() << " bytes, " << full.size() << " expected";
        } else {
            EXPECT_FALSE(main.empty());
            EXPECT_LE(main.size(), full.size());
            EXPECT_TRUE(full.compare(0, main.size(), main) == 0) << "the stopped book's file is not a beginning";
        }
    }
}

} // namespace
