#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace korv::view {

// JSON for the web: valid UTF-8 (a byte that is not becomes U+FFFD),
// control characters escaped, and '<', '>' and '&' escaped as \u003c,
// \u003e and \u0026, so that no word of it is ever markup, whether it is
// opened as a page by mistake or placed in the page's data block.
std::string webJson(const nlohmann::json& json);

}  // namespace korv::view
