#include "view/WebJson.h"

namespace korv::view {

std::string webJson(const nlohmann::json& json)
{
    // Outside its strings JSON holds none of the three: each is in a string,
    // where its escape stands for the same character.
    std::string out;
    for (const char c : json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) {
        switch (c) {
        case '<':
            out += "\\u003c";
            break;
        case '>':
            out += "\\u003e";
            break;
        case '&':
            out += "\\u0026";
            break;
        default:
            out += c;
        }
    }
    return out;
}

}  // namespace korv::view
