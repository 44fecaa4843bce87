/*
 * Decides whether a Host header names this server. A bracketed IPv6 address with an optional
 * numeric port is checked on its own. Any other host loses a numeric port and one trailing dot,
 * and is lowercased. It then passes as "localhost", an IPv4 address, a configured name, or this
 * machine's own name.
 */
#include "view/HostCheck.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace korv::view {
namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isAddress(int family, std::string_view text)
{
    std::array<unsigned char, 16> bytes{};
    // inet_pton returns 1 only for a valid address of that family; 16 bytes hold an IPv6 one.
    return ::inet_pton(family, std::string(text).c_str(), bytes.data()) == 1;
}

bool allDigits(std::string_view text)
{
    // An empty text counts as all digits, so "name:" and "[::1]:" pass with no port.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// This machine's name, and its first part when it is a dotted one.
std::vector<std::string> ownNames()
{
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0')
        return {};
    const std::string full = lower(name.data());
    // "box.plant" yields "box.plant" and "box"; a name with no dot yields itself twice.
    return {full, full.substr(0, full.find('.'))};
}

}  // namespace

bool hostAllowed(std::string_view host, const std::vector<std::string>& names)
{
    if (host.empty())
        return true;
    if (host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        const std::string_view rest = host.substr(close + 1);
        return isAddress(AF_INET6, host.substr(1, close - 1))
            && (rest.empty() || (rest.front() == ':' && allDigits(rest.substr(1))));
    }
    // The last colon is taken as the port's; anything after it but digits refuses the host.
    if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        if (!allDigits(host.substr(colon + 1)))
            return false;
        host = host.substr(0, colon);
    }
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    const std::string name = lower(host);
    if (name.empty())
        return false;
    if (name == "localhost" || isAddress(AF_INET, name))
        return true;
    if (std::find(names.begin(), names.end(), name) != names.end())
        return true;
    // The machine's name is asked for only after the cheaper checks have failed.
    const auto own = ownNames();
    return std::find(own.begin(), own.end(), name) != own.end();
}

}  // namespace korv::view
