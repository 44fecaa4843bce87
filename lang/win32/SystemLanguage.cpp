#include <windows.h>

#include "lang/UserLanguage.h"

namespace korv::lang {

// A console's user rarely sets the locale variables on Windows; the
// language Windows shows its own texts in is theirs.
std::string userLanguage()
{
    if (const std::optional<std::string> asked = languageFromThisEnvironment())
        return *asked;
    // Its ISO 639 name, as the catalogs are named.
    wchar_t name[9] = {};
    if (GetLocaleInfoW(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), LOCALE_SISO639LANGNAME, name, 9) == 0)
        return {};
    std::string language;
    for (const wchar_t* c = name; *c != 0; ++c)
        language += static_cast<char>(*c);
    return withCatalog(language);
}

}  // namespace korv::lang
