#include "common/SettingsFile.h"

#include "lang/Lang.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "textfile/TextFile.h"
#include "ui/Messages.h"

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kCodeWidth = 3;
constexpr uint32_t kRecordLength = 17; // ten flags, the code, the indent, the prefix flag

std::string trimBlanks(const std::string& text) {
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

char flag(bool value) { return value ? 'T' : 'F'; }

} // namespace

std::string SettingsRecord::indentDigits() const {
    const std::string digits = trimBlanks(indent);
    return digits.find_first_not_of("0123456789") == std::string::npos ? digits : std::string();
}

namespace {

constexpr const char* kFileName = "PAPYRANT.INI";

bool programFolderWritable() {
    return ::faccessat(AT_FDCWD, platform::programFolder().c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A file at path that is not to be changed: the kernel refuses writing it, or it has no write bit at
// all (which root is not stopped by, but which marks the file read-only for root too).
bool readOnlyFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// Makes folder and every missing folder above it, readable by the user only (as XDG asks for its base
// folder).
void makeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
}

} // namespace

std::string userSettingsFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder = config && config[0] == '/' ? std::string(config) : homeFolder() + "/.config";
    if (folder.back() != '/') folder += '/';
    return folder + "papyrant/" + kFileName;
}

bool installedProgram() { return platform::fileExists(platform::programFolder() + kInstalledMarker); }

std::string settingsFilePath() {
    const std::string beside = platform::programFolder() + kFileName;
    if (installedProgram() || !programFolderWritable() || readOnlyFile(beside)) return userSettingsFilePath();
    return beside;
}

std::string settingsFileToRead() {
    const std::string path = settingsFilePath();
    if (platform::fileExists(path)) return path;
    return platform::programFolder() + kFileName;
}

std::optional<SettingsRecord> readSettings() { return readSettingsFile(settingsFileToRead()); }

bool writeSettings(const SettingsRecord& record) {
    const std::string path = settingsFilePath();
    if (path != platform::programFolder() + kFileName) makeFolders(path.substr(0, path.rfind('/')));
    return writeSettingsFile(path, record);
}

std::optional<SettingsRecord> readSettingsFile(const std::string& path) {
    if (!platform::fileExists(path) || platform::isDirectory(path)) return std::nullopt;
    TextFile file;
    // Only read: a settings file that cannot be written still gives its settings. A FIFO or a device
    // there is no settings file: it would hold the start-up until someone wrote to it.
    file.lRegularOnly(true);
    file.Open(path, platform::FO_READONLY);
    if (file.lError()) return std::nullopt;
    // The record is read at once: a file that cannot be read gives one message, not one per field.
    std::string text = file.Read(kRecordLength + 3);
    // A UTF-8 byte order mark that an editor put in front is no part of the record (which holds only
    // ASCII), else every field would be read three characters late.
    platform::dropByteOrderMark(text);
    SettingsRecord record;
    bool* const flags[] = {&record.overwrite,    &record.binaries,      &record.onlyBinaries, &record.wideSpacing,
                           &record.log,          &record.background,    &record.contents,     &record.contentsAtStart,
                           &record.contentsFile, &record.contentsFrames};
    for (size_t i = 0; i < 10 && i < text.size(); ++i) *flags[i] = text[i] == 'T';
    if (text.size() > 10) record.languageCode = trimBlanks(text.substr(10, 3));
    if (text.size() > 13) record.indent = text.substr(13, 3);
    if (text.size() > 16) record.prefixFileName = text[16] == 'T';
    file.Close();
    return record;
}

std::string formatSettings(const SettingsRecord& record) {
    std::string text;
    for (bool value :
         {record.overwrite, record.binaries, record.onlyBinaries, record.wideSpacing, record.log, record.background,
          record.contents, record.contentsAtStart, record.contentsFile, record.contentsFrames})
        text += flag(value);
    std::string code = record.languageCode.substr(0, kCodeWidth);
    code.resize(kCodeWidth, ' ');
    text += code;
    const std::string indent = trimBlanks(record.indent);
    // A longer indent keeps its last three characters; the field accepts three digits anyway.
    text += indent.size() >= 3 ? indent.substr(indent.size() - 3) : std::string(3 - indent.size(), ' ') + indent;
    text += flag(record.prefixFileName);
    return text;
}

bool writeSettingsFile(const std::string& path, const SettingsRecord& record) {
    // Replaced as a whole, never written in place: a crash or a full disk leaves the old record, and a
    // link at the name (planted, or to another file) is replaced instead of the file it leads to.
    switch (platform::replaceFile(path, formatSettings(record))) {
    case platform::ReplaceResult::Replaced:
        return true;
    case platform::ReplaceResult::NotCreated:
        ErrMsg(GetLangToken("000023", path));
        return false;
    case platform::ReplaceResult::NotWritten:
        break;
    }
    const int code = platform::lastError();
    ErrMsg(platform::joinForDisplay(
        {GetLangToken("000024"), " ", path, "\r" + std::to_string(code) + " ", platform::errorText(code)}));
    return false;
}
