#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korv::view {

// Whether a request's Host header names this server: an address, "localhost",
// this machine's own name, or one of the names it was told to answer to.
// A page fetched under any other name came from a stranger's site that
// points its name at this machine (DNS rebinding) to read the line's records
// from a browser inside the factory. An empty Host (HTTP/1.0) is no
// browser's.
bool hostAllowed(std::string_view host, const std::vector<std::string>& names);

}  // namespace korv::view
