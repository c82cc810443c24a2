#include "lang/Lang.h"

#include "lang/LangInternal.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <cerrno>
#include <clocale>
#include <cstring>

namespace kelmora::detail {
namespace {

// The default table is replaced (not cleared) by DefaultLang: the language list keeps the old one.
std::shared_ptr<TokenTable> g_defaultTable = std::make_shared<TokenTable>();
std::shared_ptr<TokenTable> g_currentTable;
std::string g_currentCode;

const std::string* findText(const TokenTable* table, const std::string& id) {
    if (!table) return nullptr;
    for (const TokenPair& pair : *table)
        if (pair.first == id) return &pair.second;
    return nullptr;
}

// A text and the argument put into it (a path, a name from a book) are shown by the display rule each
// on its own (see platform::mixedCodePages); the text is decided as a whole, not in its pieces around
// the "&&".
void fill(std::string& text, const std::string& argument) {
    const size_t at = text.find("&&");
    if (at == std::string::npos) return;
    if (!platform::mixedCodePages({text, argument})) {
        text.replace(at, 2, argument);
        return;
    }
    text = platform::displayUtf8(text);
    text.replace(text.find("&&"), 2, platform::displayUtf8(argument));
}

std::string lookup(const std::string& id) {
    const std::string* text = findText(g_currentTable.get(), id);
    if (!text) text = findText(g_defaultTable.get(), id);
    return text ? *text : std::string();
}

// The system's text of an error in the named locale; empty when the system has none there (the locale
// is not installed, or its messages are not: the text would be the English one).
std::string systemErrorText(int code, const std::string& localeName) {
    // Messages come in the character set of the locale's LC_CTYPE, so it is taken with them.
    const locale_t locale = ::newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, localeName.c_str(), locale_t(nullptr));
    if (!locale) return {};
    std::string text = ::strerror_l(code, locale);
    ::freelocale(locale);
    if (localeName == "C" || localeName == "POSIX" || localeName.starts_with("en")) return text;
    const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const bool untranslated = plain && text == ::strerror_l(code, plain);
    if (plain) ::freelocale(plain);
    return untranslated ? std::string() : text;
}

} // namespace

std::shared_ptr<TokenTable> defaultTokenTable() { return g_defaultTable; }
void setCurrentTokenTable(std::shared_ptr<TokenTable> table) { g_currentTable = std::move(table); }

bool isBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string trimSpaces(std::string_view text) {
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    return std::string(text.substr(begin, text.find_last_not_of(' ') - begin + 1));
}

std::string& currentCode() { return g_currentCode; }

} // namespace kelmora::detail

namespace detail = kelmora::detail;

bool Orvane() {
    DefaultLang();
    return true;
}

void DefaultLang() {
    detail::g_defaultTable = std::make_shared<TokenTable>(TokenTable{
        {"000004", "Запрос"},
        {"000015", "Не указан файл."},
        {"000017", "Файл && не найден."},
        {"000019", "Информация"},
        {"000020", "Ошибка"},
        {"000021", "Ошибка открытия &&"},
        {"000022", "Файл && уже существует. Переписать?"},
        {"000023", "Ошибка создания файла &&"},
        {"000024", "Запись"},
        {"000026", "Чтение"},
        // The text file viewer.
        {"000030", "Файл:"},
        {"000031", "Закрыть"},
        {"000032", "Открыть"},
        {"000033", "Печать"},
        {"000034", "Позиция курсора"},
        {"000035", "Размер шрифта: &&"},
        {"000036", "Строка:&&/&&  Колонка:&&"},
        {"000037", "Закрыть окно"},
        {"000038", "Открыть новый файл"},
        {"000039", "Переключение между DOS(OEM)/WIN(ANSI) кодировками"},
        {"000040", "Открывает диалог вывода на печать"},
        {"000041", "Открыть файл ..."},
        {"000042", "TXT - Файлы (*.TXT)"},
        {"000043", "Все файлы"},
        {"000044", "Открытие файла"},
        {"000045", "Чтение файла"},
        {"000046", "Закрытие файла"},
        {"000047", "Файл && слишком велик для просмотра: && МиБ, наибольший размер && МиБ."},
        {"000048", "Печать не удалась."},
        // Language files.
        {"000049", "Языковой файл && пропущен: он больше && МиБ."},
        // Why a file operation failed (GetErrorText): the kinds of file the file layer refuses itself,
        // the locale whose system texts are in this language, and an error the system has no text for there.
        {"000050", "Это папка"},
        {"000051", "Это не обычный файл"},
        {"000052", "ru_RU.UTF-8"},
        {"000053", "Системная ошибка &&"},
    });
}

void AADD_LangDefault(const TokenPair& pair) { detail::defaultTokenTable()->push_back(pair); }

std::string GetCurentKodLanguage() { return detail::currentCode(); }

std::string PutCurentKodLanguage(const std::string& code) {
    detail::currentCode() = code;
    return code;
}

std::string GetLangToken(const std::string& id) { return detail::lookup(id); }

std::string GetLangToken(const std::string& id, const std::string& argument) {
    std::string text = detail::lookup(id);
    if (!detail::isBlank(argument)) detail::fill(text, argument);
    return text;
}

std::string GetErrorText(int code) {
    if (code == 0) return {};
    if (code == EISDIR) return GetLangToken("000050");
    if (code == platform::kNotRegularFile) return GetLangToken("000051");
    // The locale is the language's own: a language file that names none speaks the desktop's language.
    const std::string* localeName = detail::findText(
        detail::g_currentTable ? detail::g_currentTable.get() : detail::g_defaultTable.get(), "000052");
    if (!localeName) return platform::errorText(code);
    const std::string text = detail::systemErrorText(code, *localeName);
    return text.empty() ? GetLangToken("000053", std::to_string(code)) : text;
}

std::string GetLangToken(const std::string& id, const TextList& arguments) {
    std::string text = detail::lookup(id);
    for (const std::string& argument : arguments) detail::fill(text, argument);
    return text;
}
