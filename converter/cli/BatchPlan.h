#pragma once
// What a listed batch settles before its first book: which books name their pictures after themselves,
// which books must wait for each other, and which books are this machine's share of the list.
//
// Pictures: books of one library share picture ids (cover.jpg), so a batch that writes several books
// into one output folder names every picture of those books as --prefix does (NAME_ID); a book alone
// in its folder keeps the book's names. The rule looks at the list only, so it is the same whatever
// -j is, and for every shard of the list.

#include "cli/BatchJob.h"

#include <cstddef>
#include <string>
#include <vector>

namespace batch {

// Sets each job's prefixPictures and key (books of one key convert one after another in list order);
// prefixAll is --prefix. The number of distinct keys: more jobs than that cannot run at once.
size_t planBatch(std::vector<Job>& jobs, bool prefixAll);

// The name a job is listed by: the book as given, "ARCHIVE!ENTRY" for an archive's entry.
std::string listedName(const Job& job);

// Whether the job is in shard index (1 .. count) of count: a stable split by listed name, so the same
// command line on count machines converts disjoint shares that together are the whole list.
bool inShard(const Job& job, unsigned index, unsigned count);

} // namespace batch
