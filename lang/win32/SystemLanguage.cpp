#include <cstdlib>
#include <windows.h>

#include "lang/UserLanguage.h"

namespace korv::lang {

// A console's user rarely sets the locale variables on Windows; the
// language Windows shows its own texts in is theirs.
std::string userLanguage()
{
    const std::optional<std::string> asked
        = languageFromEnvironment([](const char* name) -> std::optional<std::string> {
              const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread starts
              return value == nullptr ? std::nullopt : std::optional<std::string>(value);
          });
    if (asked)
        return *asked;
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN ? std::string("ru") : std::string();
}

}  // namespace korv::lang
