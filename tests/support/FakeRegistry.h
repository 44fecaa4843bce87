#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ports/RegistryPortDetails.h"

namespace korv::test {

// A registry filled by the test. Keys are matched in any letter case, as
// Windows matches them; every key above a value exists.
class FakeRegistry final : public RegistryView {
public:
    void set(const std::string& path, const std::string& name, RegistryValue value)
    {
        values_[{lower(path), lower(name)}] = std::move(value);
        std::string key = path;
        for (std::size_t cut = key.rfind('\\'); cut != std::string::npos; cut = key.rfind('\\')) {
            children_[lower(key.substr(0, cut))].insert(key.substr(cut + 1));
            key.resize(cut);
        }
    }

    std::vector<std::string> subkeys(const std::string& path) const override
    {
        const auto found = children_.find(lower(path));
        if (found == children_.end())
            return {};
        return {found->second.begin(), found->second.end()};
    }

    std::optional<RegistryValue> value(const std::string& path, const std::string& name) const override
    {
        const auto found = values_.find({lower(path), lower(name)});
        if (found == values_.end())
            return std::nullopt;
        return found->second;
    }

private:
    static std::string lower(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    std::map<std::pair<std::string, std::string>, RegistryValue> values_;
    std::map<std::string, std::set<std::string>> children_;
};

// A UTF-16LE string value as Windows stores it, with its terminating zero.
inline RegistryValue text(std::u16string value, std::uint32_t type = kRegSz)
{
    value.push_back(u'\0');
    std::string bytes;
    for (const char16_t unit : value) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return {type, bytes};
}

inline RegistryValue multiText(const std::vector<std::u16string>& values)
{
    std::u16string joined;
    for (const std::u16string& value : values)
        joined += value + u'\0';
    return text(joined, kRegMultiSz);  // and the empty string that ends the list
}

inline RegistryValue dword(std::uint32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return {kRegDword, bytes};
}

inline const std::string kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";
inline const std::string kPortsClass
    = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e978-e325-11ce-bfc1-08002be10318}\\";

}  // namespace korv::test
