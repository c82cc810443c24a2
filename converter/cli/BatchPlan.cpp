#include "cli/BatchPlan.h"

#include "platform/File.h"

#include <filesystem>
#include <map>
#include <set>

namespace batch {
namespace {

// The folder as the file system resolves it: "", "./", "a/../" and a link to the folder are one folder.
// As given when it cannot be resolved.
std::string folderKey(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path absolute = fs::absolute(folder.empty() ? "." : folder, error);
    const fs::path resolved = error ? fs::path() : fs::weakly_canonical(absolute, error);
    if (error) return folder;
    std::string key = resolved.string();
    if (key.back() != '/') key += '/';
    return key;
}

// With prefixed pictures a book's pictures are NAME_ID: book A's picture "x.htm" is book A_x's main
// file, and A's picture "x_c.png" is A_x's picture "c.png". Two books meet when one name is the other's
// followed by "_" and more; the names of one folder that meet this way, directly or through others,
// form a group named by its shortest name, the first of a name's cuts before a "_" that is a name of
// the folder.
std::string prefixGroup(const std::string& name, const std::set<std::string>& names) {
    for (size_t cut = name.find('_'); cut != std::string::npos; cut = name.find('_', cut + 1))
        if (names.count(name.substr(0, cut))) return name.substr(0, cut);
    return name;
}

// FNV-1a: the same value for the same name on every machine and in every version.
uint64_t stableHash(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

} // namespace

size_t planBatch(std::vector<Job>& jobs, bool prefixAll) {
    std::vector<std::string> folders(jobs.size());
    std::map<std::string, std::set<std::string>> namesIn; // of the books of each output folder
    std::map<std::string, size_t> booksIn;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (!jobs[i].failure.empty()) continue;
        folders[i] = folderKey(platform::folderOf(jobs[i].resultPath));
        namesIn[folders[i]].insert(platform::baseNameOf(jobs[i].resultPath));
        if (jobs[i].found) ++booksIn[folders[i]]; // a book that is not there writes nothing
    }
    std::set<std::string> keys;
    for (size_t i = 0; i < jobs.size(); ++i) {
        Job& job = jobs[i];
        if (!job.failure.empty()) {
            job.key = '\n'; // a message meets nothing
            job.key += std::to_string(i);
        } else {
            job.prefixPictures = prefixAll || booksIn[folders[i]] > 1;
            // Prefixed pictures meet only within a group of names; a book alone in its folder meets
            // only a book of its own output name.
            const std::string name = platform::baseNameOf(job.resultPath);
            job.key = folders[i] + (job.prefixPictures ? prefixGroup(name, namesIn[folders[i]]) : name);
        }
        keys.insert(job.key);
    }
    return keys.size();
}

std::string listedName(const Job& job) {
    if (!job.failure.empty()) return job.failureBook + (job.failureEntry.empty() ? "" : "!" + job.failureEntry);
    if (!job.archive.empty()) return job.archiveName + "!" + job.entry.name;
    return job.label == "-" ? "-" : job.given;
}

bool inShard(const Job& job, unsigned index, unsigned count) {
    return count <= 1 || stableHash(listedName(job)) % count == index - 1;
}

} // namespace batch
