#pragma once

#include <string>
#include <string_view>

namespace korv::view {

// The page's HTML in the language ("ru" or "en"): its frame and its words;
// its script (pageScript) fills it in from the JSON endpoints. It holds no
// script of its own, so that the Content-Security-Policy can forbid any
// script within the page.
std::string pageHtml(std::string_view language);
std::string_view pageScript();
std::string_view pageStyle();

// The policy every answer carries: scripts, styles and requests only from
// the program itself, none within the page.
inline constexpr const char* kContentSecurityPolicy
    = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
      "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

}  // namespace korv::view
