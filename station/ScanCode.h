#pragma once

// A code scanned from a label or a badge, or typed by hand: a device's
// label, an operator's badge or name, a work order. A scanner types it as
// keys and ends it with Enter, so it is one line of text; whatever it holds
// comes from a label nobody vouches for.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korv::station {

inline constexpr std::size_t kMaxCodeBytes = 128;

enum class CodeProblem { Empty, TooLong, Control, NotUtf8 };

// What is wrong with a scanned or typed code (a label, a badge, a work
// order, an operator's name); none when it may be used. Control characters
// are those of holdsControl().
std::optional<CodeProblem> codeProblem(std::string_view code);

// Whether the UTF-8 text holds a C0 or C1 control, DEL, or the Unicode line
// or paragraph separator: none of them belongs in a name, a path or a code,
// and some would break a line of the records.
bool holdsControl(std::string_view text);
// The length in bytes of such a character at the start of text: 1 for a
// C0 control or DEL, 2 for a C1 control, 3 for a separator; 0 for none.
std::size_t controlLength(std::string_view text);

// What a station file says a device's label looks like: an ECMAScript
// regular expression that the whole code must match. It is matched against
// the code's UTF-8 bytes: a Cyrillic letter written in the pattern matches
// itself, but a range or '.' meets one byte of it at a time.
class LabelPattern {
public:
    // The compiled pattern, or why it is not one (worded for the user).
    static std::variant<LabelPattern, std::string> compile(const std::string& pattern);

    // Whether the whole code matches. A code the matcher cannot finish with
    // (too complex for it) does not match.
    bool matches(std::string_view code) const;
    // As the file writes it.
    const std::string& text() const { return text_; }

private:
    struct Compiled;  // the std::regex, kept out of every file that reads a Station
    LabelPattern(std::string text, std::shared_ptr<const Compiled> compiled);

    std::string text_;
    // Shared, so that a Station holding one stays cheap to copy.
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace korv::station
