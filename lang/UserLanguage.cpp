#include "lang/UserLanguage.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "lang/Catalog.h"

namespace korv::lang {
namespace {

// "ru" of "ru_RU.UTF-8", "ru@petr1708" or "ru".
std::string_view languagePart(std::string_view locale)
{
    return locale.substr(0, locale.find_first_of("_.@"));
}

bool hasCatalog(std::string_view language)
{
    const std::span<const std::string_view> languages = builtInLanguages();
    return std::find(languages.begin(), languages.end(), language) != languages.end();
}

// Whether the program has the language's texts: its own catalogs, and
// English as written.
bool known(std::string_view language)
{
    return hasCatalog(language) || language == "en";
}

}  // namespace

std::string withCatalog(std::string_view language)
{
    return hasCatalog(language) ? std::string(language) : std::string();
}

std::optional<std::string> languageFromEnvironment(const Environment& environment)
{
    std::optional<std::string> locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = environment(name);
        if (locale && !locale->empty())
            break;
        locale.reset();
    }
    if (!locale)
        return std::nullopt;
    const std::string_view language = languagePart(*locale);
    if (language == "C" || language == "POSIX")
        return std::string();
    if (const std::optional<std::string> list = environment("LANGUAGE"); list && !list->empty()) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = languagePart(rest.substr(0, colon));
            if (known(entry))
                return withCatalog(entry);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    return withCatalog(language);
}

std::optional<std::string> languageFromThisEnvironment()
{
    return languageFromEnvironment([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread starts
        return value == nullptr ? std::nullopt : std::optional<std::string>(value);
    });
}

}  // namespace korv::lang
