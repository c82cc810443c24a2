#pragma once
// TextFile: the one file class of the system. Byte-oriented despite its name: Read returns raw bytes,
// Write writes a text byte for byte. It adds the checks and messages around opening and creating, a
// sticky error flag (lError: once an Open or Create failed, the object stays failed), and position
// properties that are current after every Open, Create, Read, Write and GetCur.
//
// Write skips a blank text (empty, or only spaces, tabs, CR and LF) unless its force flag is on.
// Nothing closes a file implicitly except destruction; callers Close what they opened. Positions are
// 64-bit: books and outputs of 4 GiB and more keep exact offsets.
//
// The end and start tests are Eof() and Bof(): EOF is a macro of the C library.

#include "KelmoraExport.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class File;
}

// A parsed file name: folder (with trailing '/'), base name, extension (with its '.').
class KELMORA_EXPORT FileNameSpec {
public:
    FileNameSpec() = default;
    explicit FileNameSpec(const std::string& path);

    const std::string& FullPath() const { return m_fullPath; }
    const std::string& Path() const { return m_path; }
    // The file name without folder and extension: "book" for ".../book.HTM".
    const std::string& FileName() const { return m_fileName; }
    const std::string& Extension() const { return m_extension; }

private:
    std::string m_fullPath, m_path, m_fileName, m_extension;
};

class KELMORA_EXPORT TextFile {
public:
    TextFile();
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    bool lError() const { return m_lError; }
    uint64_t nLenF() const { return m_nLenF; }
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    uint64_t nCur() const { return m_nCur; }
    const std::string& cName() const { return m_cName; }
    bool lRewrite() const { return m_lRewrite; }
    void lRewrite(bool rewrite) { m_lRewrite = rewrite; }
    // Create never follows a link at the name: a link there is a creation error, and a file that did not
    // exist when Create looked must still not exist when it creates it (nothing planted meanwhile is
    // written through). For files named by untrusted input, such as pictures named by the book.
    bool lNoFollow() const { return m_lNoFollow; }
    void lNoFollow(bool noFollow) { m_lNoFollow = noFollow; }
    // Open takes only a regular file and never waits while opening: a FIFO or a device there fails as a
    // file that cannot be opened. For the files the program reads for itself (settings, language files).
    bool lRegularOnly() const { return m_lRegularOnly; }
    void lRegularOnly(bool regularOnly) { m_lRegularOnly = regularOnly; }
    // The handle of the open file (for line reading); null while closed.
    platform::File* pInFile() const { return m_file.get(); }
    const FileNameSpec& oName() const { return m_oName; }
    // The name the read and write messages give for the open file: for one opened by a name that means
    // nothing to the user (a nameless file's /proc/self/fd path), the file it is written for.
    void showAs(const std::string& name) {
        if (m_lOpen) m_cName = name;
    }

    // Reads up to count bytes at the current offset; a short read with a real error shows the read
    // message (the file's name and the system's text). A short read before Eof() is such an error.
    std::string Read(uint32_t count);
    // The same into the caller's buffer, which can be reused: returns how many bytes it took.
    size_t Read(char* buffer, size_t count);
    // Writes text at the current offset (nothing for a blank text unless force). False after a short
    // write, which shows the write message.
    bool Write(const std::string& text, bool force = false);
    // The same for length bytes at data: for callers that gather their output in buffers of their own.
    bool Write(const char* data, size_t length, bool force);
    // Cuts the file to length bytes and moves the current offset there (the position properties follow).
    // Undoes writes that turn out not to belong in the file. False when the file cannot be cut (a device).
    bool Truncate(uint64_t length);
    // Moves the current offset; the position properties keep their values until the next GetCur.
    TextFile& Seek(uint64_t offset);
    // Opens an existing file. No mode or mode 0 means platform::FO_READWRITE. Returns lError().
    bool Open(const std::string& name, std::optional<int> mode = std::nullopt);
    // Creates a file, or writes over an existing one in place, which is cut to what was written when it is
    // flushed or closed (see platform::File::create); asks before overwriting unless lRewrite is set.
    TextFile& Create(const std::string& name);
    // Writes the bytes the file layer still buffers and cuts off what stands beyond the end of a file
    // created over an earlier one. False when either fails; the write message is shown unless showError
    // is false (an error that has been shown already).
    bool Flush(bool showError = true);
    // Closes the file if one is open. Buffered bytes that cannot be written show the write message.
    TextFile& Close();
    TextFile& GetCur();

private:
    KELMORA_HIDDEN void opened(std::unique_ptr<platform::File> file, const std::string& name);

    std::unique_ptr<platform::File> m_file;
    bool m_lError = false;
    bool m_lOpen = false;
    uint64_t m_nLenF = 0;
    uint64_t m_nCur = 0;
    bool m_eof = false;
    bool m_bof = false;
    std::string m_cName;
    bool m_lRewrite = false;
    bool m_lNoFollow = false;
    bool m_lRegularOnly = false;
    FileNameSpec m_oName;
};
