#pragma once
// The books of one papyrant-cli command line (plain books, books from streams, every *.fb2 entry of
// the archives, the books below a folder), converted one after another or, with more than one job,
// several at a time.
//
// A batch first lists its books: archives are opened and their entries listed, streams copied, folders
// walked; what cannot be converted (an unreadable archive, a refused entry) stays in the list as a
// message in its place. Then the books convert in list order, one per job at a time. Books whose
// outputs could meet (see BatchPlan.h) convert in list order one after another, so every file ends as
// a serial run leaves it.

#include "cli/BatchRequest.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Converts the books; the exit status (0 every book converted, 1 one failed or the user stopped).
int runBatch(const BatchRequest& request);

// The books below folder: every *.fb2 and *.fb2.zip (any case) in it and its sub-folders, by path.
// Links to folders are not followed (a loop of links would never end). A folder that cannot be read
// (folder itself or one below it) is left out and, given unreadable, listed there with the reason.
std::vector<std::string> booksBelow(const std::string& folder,
                                    std::vector<std::pair<std::string, std::string>>* unreadable = nullptr);
