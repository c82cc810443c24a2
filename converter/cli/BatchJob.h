#pragma once
// One book of papyrant-cli's batch and its conversion, shared by the serial run (CliBatch.cpp) and the
// parallel one (CliParallel.cpp).

#include "engine/ConversionRun.h"
#include "epub/EpubRunHost.h"
#include "platform/File.h"
#include "zip/ZippedBook.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace batch {

// One book of the batch, or a message in its place.
struct Job {
    std::string source;      // the file read (a plain book, a stream's copy); empty for an archive's entry
    std::string given;       // the file the user named, protected as the book
    std::string archive;     // for an entry: the path its archive is read by
    std::string archiveName; // and the name that names it in messages
    zipped::Entry entry;
    std::string resultPath;
    std::string label;
    std::string failureBook, failureEntry, failure; // a message printed in the book's place
    uint64_t size = 0;
    std::string key;             // books of one key convert in list order, one after another
    bool prefixPictures = false; // its pictures are named NAME_ID (see BatchPlan.h)
    bool found = true;           // false: no file at the name given (its run fails with the message)
};

// The books and archives of a batch, by what the file system knows them as: a picture named by one book
// must not replace another of them (an id "other.fb2" beside the books). Read by every job at once.
class BatchBooks {
public:
    explicit BatchBooks(const std::vector<Job>& jobs) {
        platform::FileIdentity identity;
        for (const Job& job : jobs)
            if (platform::identify(job.given.empty() ? job.source : job.given, identity)) m_books.insert(identity);
    }
    bool contains(const std::string& path) const {
        platform::FileIdentity identity;
        return platform::identify(path, identity) && m_books.count(identity) != 0;
    }

private:
    std::set<platform::FileIdentity> m_books;
};

// Prints "papyrant-cli: BOOK[: ENTRY]: MESSAGE" on stderr, under the terminal's lock.
void printFailure(const std::string& book, const std::string& entry, const std::string& message);
// Makes folder and the folders above it that are missing; one that cannot be made fails the book's
// first file, with its message.
void makeFolders(const std::string& folder);

// Converts one listed book with host; false when it failed. archive opens an entry's archive.
template <typename Host, typename OpenArchive> bool convertJob(const Job& job, Host& host, OpenArchive&& archiveFor) {
    if (!job.failure.empty()) {
        printFailure(job.failureBook, job.failureEntry, job.failure);
        return false;
    }
    const std::string folder = platform::folderOf(job.resultPath);
    makeFolders(folder);
    std::unique_ptr<UnpackedBook> unpacked;
    std::string source = job.source;
    if (!job.archive.empty()) {
        zipped::Archive* archive = archiveFor(job.archive);
        unpacked = archive->unpack(job.entry, folder);
        if (!unpacked) {
            printFailure(job.archiveName, job.entry.name, archive->error());
            return false;
        }
        source = unpacked->path();
    }
    host.beginBook(folder, platform::baseNameOf(job.resultPath), job.label, job.prefixPictures);
    const std::string& given = job.given.empty() ? source : job.given;
    const bool converted = isEpubName(job.resultPath) ? convertToEpub(host, source, given, job.resultPath)
                                                      : GOPROCESS(host, source, given, job.resultPath);
    host.endBook();
    return converted;
}

} // namespace batch
