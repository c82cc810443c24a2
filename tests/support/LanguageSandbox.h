#pragma once
// The language state of a fresh start for one test: the built-in texts only, no language listed yet,
// and a program folder of the test's own (for its settings and language files). All is put back at
// the end, so the tests that follow start clean as well.

#include "lang/Lang.h"
#include "lang/LangFiles.h"
#include "platform/testing/ProgramFolderOverride.h"

#include <string>

namespace testsupport {

class LanguageSandbox {
public:
    explicit LanguageSandbox(const std::string& programFolder) {
        Orvane();
        forgetLanguages();
        platform::testing::setProgramFolder(programFolder);
    }
    ~LanguageSandbox() {
        platform::testing::setProgramFolder("");
        forgetLanguages();
        SelectLanguage("");
    }
    LanguageSandbox(const LanguageSandbox&) = delete;
    LanguageSandbox& operator=(const LanguageSandbox&) = delete;

    // Empties the language lists, as before the language files are read at start.
    static void forgetLanguages() {
        aLang.clear();
        aLangSet.clear();
    }
};

} // namespace testsupport
