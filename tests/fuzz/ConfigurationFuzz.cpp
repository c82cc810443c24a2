/*
 * Feeds one fuzz input to the reader of the settings file or of a language file, and returns the
 * first rule the result breaks. runConfiguration checks the four-byte header and installs a
 * presenter that answers each dialog with its default button. It points the program folder at a
 * private temporary folder, writes the rest of the input there as PAPYRANT.INI or any.lng, and
 * checks it with settings or languageFile. Afterwards it removes the file and restores the program
 * folder and the earlier presenter.
 */
#include "ConfigurationFuzz.h"

#include "common/ConverterTexts.h"
#include "common/SettingsFile.h"
#include "lang/Lang.h"
#include "lang/LangFiles.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/testing/ProgramFolderOverride.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace fuzzing {
namespace {

class SilentPresenter final : public platform::MessagePresenter {
public:
    platform::MessageButton present(const platform::MessageBoxRequest& request) override {
        return request.defaultButton;
    }
};

// A program folder of its own, so the conversion inputs never see these files.
const fs::path& folder() {
    // Made once per process by mkdtemp, which fills in the XXXXXX. Without the folder no input can
    // run, so the process aborts.
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "papyrant-fuzz-config-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return path;
}

void writeAll(const fs::path& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string settings(const fs::path& path) {
    const std::optional<SettingsRecord> record = readSettingsFile(path.string());
    if (!record) return "an existing settings file gave no record";
    const std::string text = formatSettings(*record);
    if (text.size() != 17) return "a record was not written as 17 characters: " + text;
    if (record->languageCode.size() > 3) return "a language code longer than its field";
    // What is written reads back as the same record (the indent as its digits).
    writeAll(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    const std::optional<SettingsRecord> again = readSettingsFile(path.string());
    if (!again || formatSettings(*again) != text) return "a written record did not read back the same";
    if (again->indentDigits() != record->indentDigits()) return "the indent changed on the way through the file";
    return {};
}

std::string languageFile(const fs::path& path) {
    aLang.clear();
    aLangSet.clear();
    const int32_t selected = ReadLngFile("");
    std::string broken;
    // After reading, both lists must hold two entries, and index 1 is taken as the fuzzed file.
    if (aLang.size() != 2 || aLangSet.size() != 2) broken = "a language file was not listed once";
    // No stored language selects the built-in one, unless the file declares the empty code.
    if (broken.empty() && selected != (aLang[1].code.empty() ? 2 : 1))
        broken = "a language file was selected without being asked for";
    if (broken.empty()) {
        // With a sound listing, the file's language is selected by at most three characters, and
        // each token it defines is looked up with two substitution texts.
        SelectLanguage(aLang[1].code.substr(0, 3));
        for (const TokenPair& pair : *aLangSet[1]) GetLangToken(pair.first, TextList{"a", "b"});
        GetLangToken("100001");
    }
    // The selection and both lists are reset even when a rule broke, and the file is removed, so
    // the next input sees only its own file.
    SelectLanguage("");
    aLang.clear();
    aLangSet.clear();
    fs::remove(path);
    return broken;
}

} // namespace

bool runConfiguration(const uint8_t* data, size_t size, std::string& broken) {
    // For example, ff then "INI" then "abc" gives a PAPYRANT.INI holding abc. An input under four
    // bytes or with another header is left to the conversion targets.
    if (size < 4 || data[0] != 0xff) return false;
    const bool isSettings = std::memcmp(data + 1, "INI", 3) == 0;
    const bool isLanguage = std::memcmp(data + 1, "LNG", 3) == 0;
    if (!isSettings && !isLanguage) return false;

    static SilentPresenter presenter;
    platform::MessagePresenter* previous = platform::setMessagePresenter(&presenter);
    platform::testing::setProgramFolder(folder().string() + "/");
    Orvane();
    DEFAULTLANG();
    const fs::path path = folder() / (isSettings ? "PAPYRANT.INI" : "any.lng");
    writeAll(path, data + 4, size - 4);
    broken = isSettings ? settings(path) : languageFile(path);
    // The error_code overload keeps a file that languageFile already removed from throwing.
    std::error_code ignored;
    fs::remove(path, ignored);
    platform::testing::setProgramFolder("");
    platform::setMessagePresenter(previous);
    return true;
}

} // namespace fuzzing
