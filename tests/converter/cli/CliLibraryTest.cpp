// Whole libraries: books that share picture ids each show their own pictures, books that meet wait
// for each other, and the list of a command line splits into shards that together are the whole.

#include "CliTestSupport.h"

#include <regex>

using namespace clitest;

namespace {

// A book whose picture with the given id holds bytes (Base64 of them given).
std::string bookWithPicture(const std::string& title, const std::string& id, const std::string& base64) {
    return "<FictionBook xmlns:l=\"http://www.w3.org/1999/xlink\"><body><section><p>" + title +
           "</p><image l:href=\"#" + id + "\"/></section></body><binary id=\"" + id +
           "\" content-type=\"image/jpeg\">" + base64 + "</binary></FictionBook>\n";
}

// The pictures a page shows, by the names in its IMG tags.
std::vector<std::string> picturesOf(const std::string& page) {
    static const std::regex image("<IMG src=\"([^\"]*)\"");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), image); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

// Books of one library share "cover.jpg" and "img_1.png"; converted by one batch into one folder (or
// beside each other), serial or parallel, each page shows pictures with its own book's bytes. A book
// alone in its folder keeps the book's names; a file there before the batch is still asked about.
TEST_F(Cli, EveryBookShowsItsOwnPictures) {
    const std::vector<std::pair<std::string, std::string>> covers = {
        {"A", "QUFB"}, {"B", "QkJC"}, {"C", "Q0ND"}}; // "AAA", "BBB", "CCC"
    for (const size_t count : {2u, 3u}) {
        for (const char* jobs : {"1", "2", "3"}) {
            for (const bool beside : {false, true}) {
                SCOPED_TRACE(std::to_string(count) + " books, -j " + jobs + (beside ? ", beside" : ", -d out"));
                fs::remove_all(m_dir.path("lib"));
                fs::remove_all(m_dir.path("out"));
                dir("lib");
                std::vector<std::string> arguments = {"--binaries", "--yes", "-q", "-j", jobs};
                if (!beside) arguments.insert(arguments.end(), {"-d", dir("out")});
                for (size_t i = 0; i < count; ++i) {
                    const auto& [name, base64] = covers[i];
                    arguments.push_back(
                        m_dir.write("lib/" + name + ".fb2", bookWithPicture(name, "cover.jpg", base64)));
                }
                const CliResult run = runCli(arguments, m_dir.folder());
                ASSERT_EQ(run.status, 0) << run.err;
                const std::string folder = m_dir.path(beside ? "lib/" : "out/");
                for (size_t i = 0; i < count; ++i) {
                    const std::string& name = covers[i].first;
                    const std::vector<std::string> pictures = picturesOf(readFile(folder + name + ".htm"));
                    ASSERT_EQ(pictures.size(), 1u) << name;
                    EXPECT_EQ(pictures[0], name + "_cover.jpg");
                    EXPECT_EQ(readFile(folder + pictures[0]), std::string(3, name[0])) << name;
                }
                EXPECT_FALSE(fs::exists(folder + "cover.jpg"));
            }
        }
    }
    // Alone in its folder a book keeps its picture names; a file that was there stays with --no.
    fs::remove_all(m_dir.path("out"));
    m_dir.write("lib/A.fb2", bookWithPicture("A", "cover.jpg", "QUFB"));
    m_dir.write("lib/B.fb2", bookWithPicture("B", "cover.jpg", "QkJC"));
    const CliResult alone = runCli({"--binaries", "--yes", "-q", "-d", dir("out"), "lib/A.fb2"}, m_dir.folder());
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(readFile(m_dir.path("out/cover.jpg")), "AAA");
    fs::remove_all(m_dir.path("out"));
    dir("out");
    m_dir.write("out/A_cover.jpg", "the user's");
    const CliResult kept =
        runCli({"--binaries", "--no", "-q", "-d", dir("out"), "lib/A.fb2", "lib/B.fb2"}, m_dir.folder());
    EXPECT_EQ(readFile(m_dir.path("out/A_cover.jpg")), "the user's");
    EXPECT_EQ(readFile(m_dir.path("out/B_cover.jpg")), "BBB");
    EXPECT_TRUE(contains(kept.err, "A_cover.jpg")) << kept.err;
}

// Books whose prefixed pictures meet wait for each other in list order, with --prefix or without it
// (several books in one folder prefix their pictures anyway): the long book A listed first writes
// A_x_c.png, then the short A_x replaces it, as a serial run does. Were A_x not waiting, it would end
// first and A's picture would be left, every time.
TEST_F(Cli, BooksWhosePicturesMeetWaitEvenWhenTheLaterIsShort) {
    std::string paragraphs;
    for (int i = 0; i < 200000; ++i) paragraphs += "<p>Long " + std::to_string(i) + "</p>\n";
    m_dir.write("A.fb2", "<FictionBook><body><section>" + paragraphs +
                             "</section></body><binary id=\"x_c.png\" content-type=\"image/png\">QUFB</binary>"
                             "</FictionBook>\n");
    m_dir.write("A_x.fb2", bookWithPicture("Short", "c.png", "U1NT"));
    for (const bool prefix : {true, false}) {
        for (const char* jobs : {"1", "2"}) {
            SCOPED_TRACE(std::string(prefix ? "--prefix" : "no --prefix") + ", -j " + jobs);
            fs::remove_all(m_dir.path("out"));
            std::vector<std::string> arguments = {"--binaries", "--yes", "-q", "-j", jobs, "-d", dir("out")};
            if (prefix) arguments.push_back("--prefix");
            arguments.insert(arguments.end(), {"A.fb2", "A_x.fb2"});
            const CliResult run = runCli(arguments, m_dir.folder());
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(readFile(m_dir.path("out/A_x_c.png")), "SSS");
        }
    }
}

std::vector<std::string> linesOf(const std::string& text, char end = '\n') {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "the list ends with its separator";
    return lines;
}

// --list names every book (an archive's entries as ARCHIVE!ENTRY, -0 with NUL); shards 1/3, 2/3 and 3/3
// list disjoint sets that together are the whole list, and converting them one after another leaves
// the files of one run over the whole library, picture names included.
TEST_F(Cli, ShardsTogetherAreTheWholeLibrary) {
    dir("lib/a");
    for (int i = 0; i < 12; ++i)
        m_dir.write("lib/" + std::string(i % 2 ? "a/" : "") + "book" + std::to_string(i) + ".fb2",
                    bookWithPicture("Book " + std::to_string(i), "cover.jpg", "QUJD"));
    makeArchive(m_dir.path("lib/packed.fb2.zip"),
                {{"one.fb2", bookText("One")}, {"two.fb2", bookText("Two")}, {"three.fb2", bookText("Three")}});

    const CliResult whole = runCli({"--list", "-r", "lib"}, m_dir.folder());
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<std::string> all = linesOf(whole.out);
    EXPECT_EQ(all.size(), 15u);
    for (const char* name : {"lib/book0.fb2", "lib/a/book1.fb2", "lib/packed.fb2.zip!two.fb2"})
        EXPECT_EQ(std::count(all.begin(), all.end(), name), 1) << name;
    const CliResult nul = runCli({"--list", "-0", "-r", "lib"}, m_dir.folder());
    EXPECT_EQ(linesOf(nul.out, '\0'), all);

    std::multiset<std::string> together;
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        const CliResult part = runCli({"--list", "--shard", shard, "-r", "lib"}, m_dir.folder());
        EXPECT_EQ(part.status, 0) << part.err;
        const std::vector<std::string> names = linesOf(part.out);
        EXPECT_FALSE(names.empty()) << shard;
        together.insert(names.begin(), names.end());
    }
    EXPECT_EQ(together, std::multiset<std::string>(all.begin(), all.end()));

    const CliResult one = runCli({"--yes", "-q", "--binaries", "-r", "-d", dir("one"), "lib"}, m_dir.folder());
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* shard : {"1/3", "2/3", "3/3"}) {
        const CliResult part =
            runCli({"--yes", "-q", "--binaries", "-r", "-d", dir("shards"), "--shard", shard, "lib"}, m_dir.folder());
        EXPECT_EQ(part.status, 0) << part.err;
    }
    EXPECT_TRUE(filesBelow(m_dir.path("one")) == filesBelow(m_dir.path("shards")));

    // The recipe for many machines, with GNU parallel on this one.
    if (fs::exists("/usr/bin/parallel")) {
        const CliResult recipe = runCli({"-c", "parallel --will-cite '" + kCli + "' --yes -q --binaries -r -d " +
                                                   dir("parallel") + " --shard {}/3 lib ::: 1 2 3"},
                                        m_dir.folder(), "/bin/sh");
        EXPECT_EQ(recipe.status, 0) << recipe.err;
        EXPECT_TRUE(filesBelow(m_dir.path("one")) == filesBelow(m_dir.path("parallel")));
    }

    for (const char* wrong : {"0/3", "4/3", "3", "a/b", "1/0", ""}) {
        const CliResult usage = runCli({"--list", "--shard", wrong, "lib"}, m_dir.folder());
        EXPECT_EQ(usage.status, 2) << wrong;
    }
}

} // namespace
