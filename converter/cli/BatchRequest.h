#pragma once
// What a command line asks of a batch: the options of every run, where the output goes, the answers,
// the books. Read by the serial batch (CliBatch) and the parallel one (CliParallel).

#include "engine/ConversionOptions.h"

#include <optional>
#include <string>
#include <vector>

struct BatchRequest {
    ConversionOptions options;
    std::string output;    // -o: the main file of the one book
    std::string outputDir; // -d
    std::optional<bool> answer;
    bool quiet = false;
    bool recursive = false;                  // -r: the books are folders, converted with every book below them
    unsigned jobs = 0;                       // -j; 0: as many as there are cores and books that need not wait
    bool list = false;                       // --list: print the books instead of converting them
    char listEnd = '\n';                     // -0: '\0'
    unsigned shardIndex = 1, shardCount = 1; // --shard K/N
    bool epub = false;                       // --epub: every book becomes NAME.epub
    std::vector<std::string> books;
};
