#pragma once
// What the EPUB tests share: a host that records, the converter's texts, and an EPUB read back.

#include "common/ConverterTexts.h"
#include "epub/EpubText.h"
#include "epub/EpubWriter.h"
#include "lang/Lang.h"
#include "support/RecordingPresenter.h"
#include "support/TempDir.h"

#include <zip.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace epubtest {

class Host final : public EpubHost {
public:
    void progress(uint64_t done, uint64_t total) override {
        lastDone = done;
        lastTotal = total;
    }
    bool stopRequested() override { return stop; }
    bool stop = false;
    uint64_t lastDone = 0, lastTotal = 0;
};

inline void useConverterTexts() {
    static const bool ready = [] {
        Orvane();
        DEFAULTLANG();
        return true;
    }();
    (void)ready;
}

struct Entry {
    std::string name;
    std::string bytes;
    bool stored = false;
};

// The entries of a zip in their order; empty when it cannot be read.
inline std::vector<Entry> readEpub(const std::string& path) {
    std::vector<Entry> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        Entry entry;
        entry.name = st.name;
        entry.stored = st.comp_method == ZIP_CM_STORE;
        entry.bytes.resize(st.size);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file) {
            zip_fread(file, entry.bytes.data(), st.size);
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

inline std::string entry(const std::vector<Entry>& entries, const std::string& name) {
    for (const Entry& e : entries)
        if (e.name == name) return e.bytes;
    return {};
}

// The words of the text between the tags of markup (every tag a word break), references decoded.
inline void addWords(std::string_view markup, std::vector<std::string>& words) {
    std::string text;
    bool inTag = false;
    for (char c : markup) {
        if (c == '<') inTag = true;
        if (inTag) {
            if (c == '>') {
                inTag = false;
                text += ' ';
            }
            continue;
        }
        text += c;
    }
    std::istringstream in(decodedText(text));
    for (std::string word; in >> word;) {
        // Split at the no-break space too: a reader takes it for a blank between words.
        size_t start = 0;
        for (size_t at; (at = word.find("\xC2\xA0", start)) != std::string::npos; start = at + 2)
            if (at > start) words.push_back(word.substr(start, at - start));
        if (start < word.size()) words.push_back(word.substr(start));
    }
}

// The words of an EPUB's chapters in their order.
inline std::vector<std::string> epubWords(const std::vector<Entry>& entries) {
    std::vector<std::string> words;
    for (const Entry& e : entries) {
        if (e.name.rfind("OEBPS/c0", 0) != 0) continue;
        const size_t body = e.bytes.find("<body>");
        addWords(std::string_view(e.bytes).substr(body), words);
    }
    // The way back from a note without a title is no word of the book.
    words.erase(std::remove(words.begin(), words.end(), "\xE2\x86\xA9"), words.end());
    return words;
}

} // namespace epubtest
