#pragma once

// A code scanned or typed at a station: a device's label, an operator's
// badge or name, a work order. A barcode scanner types it as keys and ends
// it with Enter; a person may type it the same way.

#include <cstddef>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <variant>

namespace korv::station {

inline constexpr std::size_t kMaxCodeBytes = 128;

enum class CodeProblem { Empty, TooLong, Control, NotUtf8 };

// What is wrong with a code; none when it may be used.
std::optional<CodeProblem> codeProblem(std::string_view code);

// What a station's labels look like: a regular expression (ECMAScript)
// that the whole label matches.
class LabelPattern {
public:
    // The compiled pattern, or why it is not one, in the user's language.
    static std::variant<LabelPattern, std::string> compile(const std::string& pattern);
    bool matches(std::string_view code) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::shared_ptr<const std::regex> regex_;
};

}  // namespace korv::station
