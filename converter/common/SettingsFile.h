#pragma once
// The settings file PAPYRANT.INI beside the program: one record of 17 characters without line ends,
// in field order: ten "T"/"F" flags (CB5, CB2, CB7, CB4, CB3, CB1, CB6, RADIOBUTTON1..3), the language
// code in three characters, the epigraph indent right-aligned in three characters, and "T"/"F" for CB8.
//
// The code is always written as three characters (cut, or padded with blanks that the reader trims),
// so a code of another length cannot shift the fields after it.

#include <optional>
#include <string>

struct SettingsRecord {
    bool overwrite = false;       // CB5
    bool binaries = false;        // CB2
    bool onlyBinaries = false;    // CB7
    bool wideSpacing = false;     // CB4
    bool log = false;             // CB3 (written, never restored)
    bool background = false;      // CB1
    bool contents = false;        // CB6
    bool contentsAtStart = false; // RADIOBUTTON1
    bool contentsFile = false;    // RADIOBUTTON2
    bool contentsFrames = false;  // RADIOBUTTON3
    std::string languageCode;     // "***" for the built-in texts
    std::string indent = " 10";   // as stored: three characters
    bool prefixFileName = false;  // CB8

    // The indent without its blanks, for the indent field, which takes digits only: anything else
    // in the file gives an empty field.
    std::string indentDigits() const;
};

// Where the settings live. Beside the program (PAPYRANT.INI in the program's folder) when the program
// runs from a build folder or an unpacked copy that it may write, and the file there is not read-only;
// otherwise in the user's own $XDG_CONFIG_HOME/papyrant/PAPYRANT.INI (default ~/.config/papyrant/).
// An installed program (the install step lays kInstalledMarker beside it) always keeps them in the
// user's folder, root's too: nothing is written under the install prefix. "May write" is the kernel's
// answer for the effective user (faccessat with AT_EACCESS): root may write a folder without write bits
// but not one on a read-only file system; a file without any write bit is read-only for root too.
//
// The file that marks an installed program folder.
inline constexpr const char* kInstalledMarker = "INSTALLED";
// Whether the program runs from an installed program folder.
bool installedProgram();
// The path the settings are written to.
std::string settingsFilePath();
// The path they are read from: settingsFilePath(), or the file beside the program while the user has
// none of their own yet (the system-wide defaults).
std::string settingsFileToRead();
// The user's own settings file: $XDG_CONFIG_HOME/papyrant/PAPYRANT.INI, or ~/.config/papyrant/... when
// XDG_CONFIG_HOME is unset, empty or not an absolute path.
std::string userSettingsFilePath();

// readSettingsFile(settingsFileToRead()).
std::optional<SettingsRecord> readSettings();
// writeSettingsFile(settingsFilePath()), making the user's folder first when the file goes there.
bool writeSettings(const SettingsRecord& record);

// Reads the record; nullopt when the file does not exist or cannot be opened (a FIFO or a device is not
// opened: "Ошибка открытия" with its name). Fields beyond the end of a short file keep their starting
// values; anything but "T" in a flag reads as false.
std::optional<SettingsRecord> readSettingsFile(const std::string& path);
// The 17 characters of a record.
std::string formatSettings(const SettingsRecord& record);
// Replaces the file as a whole (platform::replaceFile): false, after the message "Ошибка создания
// файла" when no file could be made, or the write message (as the file object's) when it could not be
// written; the old record then stays as it was.
bool writeSettingsFile(const std::string& path, const SettingsRecord& record);
