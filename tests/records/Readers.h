#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small readers of the two formats, strict where the files must be: what a
// script or a spreadsheet reading the records would see.
namespace korv::records::test {

inline void appendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A JSON string at text[at] (its opening quote); none when it is not one.
inline std::optional<std::string> jsonString(std::string_view text, std::size_t& at)
{
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    std::string out;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            return out;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++at >= text.size())
            return std::nullopt;
        switch (text[at]) {
        case '"':
        case '\\':
        case '/':
            out += text[at];
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            if (at + 4 >= text.size())
                return std::nullopt;
            const std::string hex(text.substr(at + 1, 4));
            if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return std::nullopt;
            appendUtf8(out, static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
            at += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A flat JSON object of strings and numbers on one line, ended by a
// newline, as a record's line is: its keys in order with their values
// (strings decoded, numbers as written). None when it is not one.
inline std::optional<std::vector<std::pair<std::string, std::string>>> parseFlatObject(std::string_view line)
{
    std::vector<std::pair<std::string, std::string>> members;
    if (line.size() < 3 || line.front() != '{' || line.substr(line.size() - 2) != "}\n")
        return std::nullopt;
    std::size_t at = 1;
    for (;;) {
        auto key = jsonString(line, at);
        if (!key || at >= line.size() || line[at] != ':')
            return std::nullopt;
        ++at;
        std::string value;
        if (line[at] == '"') {
            auto text = jsonString(line, at);
            if (!text)
                return std::nullopt;
            value = *text;
        } else {
            const std::size_t end = line.find_first_not_of("-0123456789.eE+", at);
            if (end == at || end == std::string_view::npos)
                return std::nullopt;
            value = line.substr(at, end - at);
            at = end;
        }
        members.emplace_back(*key, value);
        if (line[at] == '}')
            return at + 2 == line.size() ? std::optional(members) : std::nullopt;
        if (line[at] != ',')
            return std::nullopt;
        ++at;
    }
}

// The rows of CSV text with ';' between fields, as RFC 4180 reads them;
// none when a quote is left open or stands where it may not.
inline std::optional<std::vector<std::vector<std::string>>> parseCsv(std::string_view text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '"' && field.empty()) {
            for (++at;; ++at) {
                if (at >= text.size())
                    return std::nullopt;
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += text[at];
            }
            if (at < text.size() && text[at] != ';' && text[at] != '\r')
                return std::nullopt;
            continue;
        }
        if (text[at] == ';') {
            row.push_back(field);
            field.clear();
            ++at;
        } else if (text.substr(at, 2) == "\r\n") {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            at += 2;
        } else if (text[at] == '"' || text[at] == '\r' || text[at] == '\n') {
            return std::nullopt;
        } else {
            field += text[at++];
        }
    }
    if (!field.empty() || !row.empty())
        return std::nullopt;
    return rows;
}

}  // namespace korv::records::test
