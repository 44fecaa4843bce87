#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korv::lang {

// Reads an environment variable: none when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The language the environment asks for, as gettext's programs read it:
// LC_ALL, LC_MESSAGES or LANG (the first that is set and not empty) names
// the locale; "C" and "POSIX" ask for the texts as written, and then
// LANGUAGE counts for nothing; otherwise LANGUAGE, a list such as "ru:en",
// goes first. The language of a built-in catalog ("ru" for a Russian
// locale or list entry), "" for any other language; none when none of these
// is set, so that the system's own setting decides.
std::optional<std::string> languageFromEnvironment(const Environment& environment);

// language when the program has its catalog, else empty (the texts as written).
std::string withCatalog(std::string_view language);

// The language this process's environment asks for, as above.
std::optional<std::string> languageFromThisEnvironment();

// The user's language on this system: the environment's when it names
// one; else on Windows the user's interface language, on Linux English.
std::string userLanguage();

}  // namespace korv::lang
