#pragma once

#include <string>
#include <string_view>

namespace korv::view {

// The page's language for a request: "en" when the page's own choice
// (?lang=en) or the browser's Accept-Language prefers English to Russian,
// "ru" otherwise, Russian being the line's language.
std::string pageLanguage(std::string_view asked, std::string_view acceptLanguage);

}  // namespace korv::view
