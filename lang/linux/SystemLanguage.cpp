#include <cstdlib>

#include "lang/UserLanguage.h"

namespace korv::lang {

std::string userLanguage()
{
    const std::optional<std::string> asked
        = languageFromEnvironment([](const char* name) -> std::optional<std::string> {
              const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read before any thread starts
              return value == nullptr ? std::nullopt : std::optional<std::string>(value);
          });
    return asked.value_or(std::string());
}

}  // namespace korv::lang
