#include <windows.h>

#include "lang/UserLanguage.h"

namespace korv::lang {

// A console's user rarely sets the locale variables on Windows; the
// language Windows shows its own texts in is theirs.
std::string userLanguage()
{
    if (const std::optional<std::string> asked = languageFromThisEnvironment())
        return *asked;
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? std::string("ru") : std::string();
}

}  // namespace korv::lang
