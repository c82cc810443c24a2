// papyrant-cli's logic called in-process (the papyrant_cli library): the option parser and its rules,
// the batch planning, the terminal escaping. The program as a whole is tested as a process in CliTest.

#include "cli/BatchPlan.h"
#include "cli/CliHost.h"
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Parses arguments (the program's name first) as papyrant-cli does.
std::optional<int> parse(std::vector<std::string> arguments, CommandLine& line) {
    // The vector is taken by value, so putting the program's name first changes only this copy;
    // parseCommandLine then sees argv[0] as main would.
    arguments.insert(arguments.begin(), "papyrant-cli");
    // Each char* points into a string of `arguments`, so that vector must not change until the
    // call returns.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // The closing null pointer matches the argv[argc] == nullptr that a real process receives.
    argv.push_back(nullptr);
    // argc counts the strings and not the closing null: {"-j", "0", "b.fb2"} gives 4.
    return parseCommandLine(static_cast<int>(arguments.size()), argv.data(), line);
}

// In every case here the parser either stops the program with status 2 or lets it go on, and then
// a predicate checks what the line holds.
TEST(CommandLine, ParsesOptionsAndRefusesBadValues) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<int> status;                     // nullopt: the program goes on
        std::function<bool(const CommandLine&)> holds; // what the line then holds
    };
    // A case that stops with a status needs no check of the line, so it takes a predicate that
    // always holds.
    const auto none = [](const CommandLine&) { return true; };
    const std::vector<Case> cases = {
        {{"--contents", "frames", "b.fb2"},
         std::nullopt,
         [](const CommandLine& l) { return l.options.lContents && l.options.nContentsLayout == 3; }},
        {{"--contents", "side", "b.fb2"}, 2, none},
        {{"-j", "256", "b.fb2"}, std::nullopt, [](const CommandLine& l) { return l.jobs == 256; }},
        {{"-j", "0", "b.fb2"}, 2, none},
        {{"--jobs", "257", "b.fb2"}, 2, none},
        {{"--shard", "2/3", "b.fb2"},
         std::nullopt,
         [](const CommandLine& l) { return l.shardIndex == 2 && l.shardCount == 3; }},
        {{"--shard", "4/3", "b.fb2"}, 2, none},
        {{"--shard", "3", "b.fb2"}, 2, none},
        {{"--epigraph-indents", "007", "b.fb2"},
         std::nullopt,
         [](const CommandLine& l) { return l.options.nEpigraphIndents == 7; }},
        {{"--epigraph-indents", "1000", "b.fb2"}, 2, none},
        {{"--yes", "--yes", "b.fb2"}, std::nullopt, [](const CommandLine& l) { return l.answer == true; }},
        {{"--yes", "--no", "b.fb2"}, 2, none},
        {{"-o", "x.EPUB", "b.fb2"}, std::nullopt, [](const CommandLine& l) { return l.epub && l.output == "x.EPUB"; }},
        {{"--overwrite", "--binaries", "--prefix", "-rq0", "--list", "a", "b"},
         std::nullopt,
         [](const CommandLine& l) {
             // "-rq0" is one argument that sets recursive, quiet and a NUL list end together; the
             // last check expects listEnd '\0' from the 0.
             return l.options.lOverwrite && l.options.lConvertBinaries && l.options.lPrefixFileName && l.recursive &&
                    l.quiet && l.list && l.listEnd == '\0' && l.books == std::vector<std::string>{"a", "b"};
         }},
        {{"--bogus", "b.fb2"}, 2, none},
        {{"-x", "b.fb2"}, 2, none},
        {{"b.fb2", "-o"}, 2, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        CommandLine line;
        // Comparing the optionals checks both the outcome and the status: nullopt equals only
        // nullopt, and 2 equals only 2.
        EXPECT_EQ(parse(c.arguments, line), c.status);
        // The predicate is called only when no status is expected, because || stops at a status
        // that is set.
        EXPECT_TRUE(c.status || c.holds(line));
    }
}

// Every line here parses; checkCommandLine then applies the rules between options and returns 0 to
// go on or 2 to refuse. For example, {} parses but names no book, so the check gives 2.
TEST(CommandLine, OptionsThatExcludeOrNeedEachOther) {
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"b.fb2"}, 0},
        {{}, 2},
        {{"--epub", "b.fb2"}, 0},
        {{"--epub", "--single-file", "b.fb2"}, 2},
        {{"--only-binaries", "b.fb2"}, 2},
        {{"--binaries", "--only-binaries", "b.fb2"}, 0},
        {{"--single-file", "--log", "b.fb2"}, 2},
        {{"--single-file", "--contents", "file", "b.fb2"}, 2},
        {{"-o", "a.htm", "-d", ".", "b.fb2"}, 2},
        {{"-o", "a.htm", "b.fb2", "c.fb2"}, 2},
        {{"-o", "-", "b.fb2"}, 2},
        {{"-0", "b.fb2"}, 2},
        {{"-", "-"}, 2},
        {{"-d", "/no/such/folder", "b.fb2"}, 2},
    };
    for (const auto& [arguments, status] : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        CommandLine line;
        // A parse that stopped would make the following check meaningless, so this case ends here.
        ASSERT_EQ(parse(arguments, line), std::nullopt);
        EXPECT_EQ(checkCommandLine(line), status);
    }
}

// planBatch marks the books that prefix their pictures and returns how many groups of books can
// run without waiting for each other.
TEST(BatchPlan, PicturesArePrefixedWhereBooksShareAFolder) {
    struct Case {
        std::vector<std::string> results;
        bool prefixAll;
        std::vector<bool> prefixed;
        size_t keys; // books that need not wait for each other
    };
    const std::vector<Case> cases = {
        {{"/out/a.htm"}, false, {false}, 1},
        {{"/out/a.htm"}, true, {true}, 1},
        {{"/out/a.htm", "/other/b.htm"}, false, {false, false}, 2},
        {{"/out/a.htm", "/out/b.htm"}, false, {true, true}, 2},
        // a_x's files can be a's pictures: the two wait for each other.
        {{"/out/a.htm", "/out/a_x.htm"}, false, {true, true}, 1},
        // One output name twice: one after the other.
        {{"/out/a.htm", "/out/./a.htm"}, false, {true, true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.results));
        // Only resultPath is filled and the other Job fields keep their defaults, so the plan
        // depends on the output paths and prefixAll alone.
        std::vector<batch::Job> jobs(c.results.size());
        for (size_t i = 0; i < jobs.size(); ++i) jobs[i].resultPath = c.results[i];
        // "/out/a.htm" and "/out/./a.htm" name one file, so the two books form a single group and
        // the count is 1.
        EXPECT_EQ(batch::planBatch(jobs, c.prefixAll), c.keys);
        for (size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(jobs[i].prefixPictures, c.prefixed[i]) << i;
    }
}

// Each case expects CR LF and a lone CR to become a newline and a tab to stay. A lone LF, ESC, DEL
// or a C1 control in UTF-8 becomes \xNN, while the no-break space stays. The last case expects
// Windows-1251 bytes to come back as UTF-8.
TEST(Terminal, ControlCharactersAreShownEscaped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text", "plain text"},
        {"line\r\nbreak\rtwo", "line\nbreak\ntwo"},
        {"tab\tstays", "tab\tstays"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"lone\nfeed", "lone\\x0afeed"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x9b", "c1 \\x9b"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        {"\xcf\xf0\xe8\xe2\xe5\xf2", "Привет"}, // Windows-1251
    };
    // The input is printed through PrintToString, so a failure message shows its control
    // characters escaped and does not send them raw to the terminal.
    for (const auto& [text, shown] : cases) EXPECT_EQ(forTerminal(text), shown) << ::testing::PrintToString(text);
}

} // namespace
