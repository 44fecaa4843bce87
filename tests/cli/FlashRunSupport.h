#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

// What the tests of korvantemis-flash read back from its runs: its JSON
// lines and its wire trace.
namespace korv::test {

using namespace std::chrono_literals;

// Generous: a bound on a whole run, which measures nothing.
inline constexpr std::chrono::seconds kRunLimit{120};

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// One JSON line, parsed by a real JSON parser, which also refuses text that
// is not UTF-8; an empty object when it does not parse.
inline QJsonObject parsedJson(const std::string& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << ": " << line;
    return document.object();
}

inline std::string field(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString().toStdString();
}

inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// A line of a wire trace: its time, the port it names, and what it says.
struct TraceLine {
    double seconds = 0;
    std::string port;
    std::string text;
};

// Every whole line of the trace file at path, also while it is being
// written; an empty list when there is none.
inline std::vector<TraceLine> traceLines(const std::string& path)
{
    static const std::regex line("^ *([0-9]+\\.[0-9]{6}) (\\S+) (.*)$");
    std::vector<TraceLine> lines;
    std::ifstream file(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (const std::string& whole : linesOf(text.substr(0, text.rfind('\n') + 1))) {
        std::smatch match;
        if (!std::regex_match(whole, match, line)) {
            ADD_FAILURE() << "not a trace line: " << whole;
            continue;
        }
        lines.push_back({std::stod(match[1]), match[2], match[3]});
    }
    return lines;
}

}  // namespace korv::test
