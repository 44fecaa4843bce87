#include "lang/Catalog.h"

#include <functional>
#include <vector>

namespace korv::lang {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::size_t kHeaderWords = 5;  // magic, revision, count, originals, translations

class Reader {
public:
    Reader(std::span<const std::uint8_t> bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

    std::optional<std::uint32_t> word(std::size_t offset) const
    {
        if (offset > bytes_.size() || bytes_.size() - offset < 4)
            return std::nullopt;
        const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(bytes_[offset + i]); };
        return swapped_ ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)) : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
    }

    // The string a table's entry at offset describes: its length and where
    // it starts, with the zero character msgfmt puts after it.
    std::optional<std::string_view> string(std::size_t entry) const
    {
        const std::optional<std::uint32_t> length = word(entry);
        const std::optional<std::uint32_t> start = word(entry + 4);
        if (!length || !start || *start > bytes_.size() || bytes_.size() - *start <= *length
            || bytes_[*start + *length] != 0)
            return std::nullopt;
        return std::string_view(reinterpret_cast<const char*>(bytes_.data()) + *start, *length);
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool swapped_;
};

// Reads a Plural-Forms expression and works out its value for one n as it
// goes: gettext's grammar, from the conditional down to n, numbers and
// brackets, each level binding tighter than the one before.
class PluralRule {
public:
    PluralRule(std::string_view rule, unsigned long n) : rest_(rule), n_(n) {}

    std::optional<unsigned long> value()
    {
        const std::optional<unsigned long> result = conditional();
        skipSpaces();
        return rest_.empty() ? result : std::nullopt;
    }

private:
    using Value = std::optional<unsigned long>;
    using Operator = std::function<Value(unsigned long, unsigned long)>;
    struct Level {
        std::string_view symbol;
        Operator apply;
    };

    void skipSpaces()
    {
        while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t' || rest_.front() == '\n'))
            rest_.remove_prefix(1);
    }

    bool take(std::string_view symbol)
    {
        skipSpaces();
        if (!rest_.starts_with(symbol))
            return false;
        // "<" must not take the start of "<=", nor "!" of "!=".
        if ((symbol == "<" || symbol == ">" || symbol == "!") && rest_.size() > 1 && rest_[1] == '=')
            return false;
        rest_.remove_prefix(symbol.size());
        return true;
    }

    Value conditional()
    {
        const Value test = binary(0);
        if (!test || !take("?"))
            return test;
        const Value yes = conditional();
        if (!yes || !take(":"))
            return std::nullopt;
        const Value no = conditional();
        if (!no)
            return std::nullopt;
        return *test != 0 ? yes : no;
    }

    // The binary operators, loosest first; each level's operands are the next's.
    static const std::vector<std::vector<Level>>& levels()
    {
        static const std::vector<std::vector<Level>> table = {
            {{"||", [](unsigned long a, unsigned long b) -> Value { return a != 0 || b != 0; }}},
            {{"&&", [](unsigned long a, unsigned long b) -> Value { return a != 0 && b != 0; }}},
            {{"==", [](unsigned long a, unsigned long b) -> Value { return a == b; }},
             {"!=", [](unsigned long a, unsigned long b) -> Value { return a != b; }}},
            {{"<=", [](unsigned long a, unsigned long b) -> Value { return a <= b; }},
             {">=", [](unsigned long a, unsigned long b) -> Value { return a >= b; }},
             {"<", [](unsigned long a, unsigned long b) -> Value { return a < b; }},
             {">", [](unsigned long a, unsigned long b) -> Value { return a > b; }}},
            {{"+", [](unsigned long a, unsigned long b) -> Value { return a + b; }},
             {"-", [](unsigned long a, unsigned long b) -> Value { return a - b; }}},
            {{"*", [](unsigned long a, unsigned long b) -> Value { return a * b; }},
             {"/", [](unsigned long a, unsigned long b) -> Value { return b == 0 ? Value() : a / b; }},
             {"%", [](unsigned long a, unsigned long b) -> Value { return b == 0 ? Value() : a % b; }}},
        };
        return table;
    }

    Value binary(std::size_t level)
    {
        if (level == levels().size())
            return unary();
        Value left = binary(level + 1);
        for (bool more = true; left && more;) {
            more = false;
            for (const Level& op : levels()[level]) {
                if (take(op.symbol)) {
                    const Value right = binary(level + 1);
                    left = right ? op.apply(*left, *right) : std::nullopt;
                    more = true;
                    break;
                }
            }
        }
        return left;
    }

    Value unary()
    {
        if (take("!")) {
            const Value operand = unary();
            return operand ? Value(*operand == 0) : std::nullopt;
        }
        if (take("(")) {
            const Value inner = conditional();
            return inner && take(")") ? inner : std::nullopt;
        }
        if (take("n"))
            return n_;
        skipSpaces();
        if (rest_.empty() || rest_.front() < '0' || rest_.front() > '9')
            return std::nullopt;
        unsigned long number = 0;
        while (!rest_.empty() && rest_.front() >= '0' && rest_.front() <= '9') {
            number = number * 10 + static_cast<unsigned long>(rest_.front() - '0');
            rest_.remove_prefix(1);
        }
        return number;
    }

    std::string_view rest_;
    unsigned long n_;
};

// The expression of a catalog header's "Plural-Forms: nplurals=3; plural=...;".
std::string_view pluralRuleOf(std::string_view header)
{
    const std::size_t field = header.find("Plural-Forms:");
    if (field == std::string_view::npos)
        return {};
    std::string_view line = header.substr(field, header.find('\n', field) - field);
    constexpr std::string_view kKey = "plural=";
    const std::size_t start = line.find(kKey);
    if (start == std::string_view::npos)
        return {};
    line.remove_prefix(start + kKey.size());
    return line.substr(0, line.find(';'));
}

}  // namespace

std::optional<unsigned long> evaluatePluralRule(std::string_view rule, unsigned long n)
{
    return PluralRule(rule, n).value();
}

std::optional<Catalog> Catalog::parse(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kHeaderWords * 4)
        return std::nullopt;
    const Reader little(bytes, false);
    const bool swapped = little.word(0) != kMagic;
    const Reader reader(bytes, swapped);
    if (reader.word(0) != kMagic)
        return std::nullopt;
    const std::uint32_t count = *reader.word(8);
    const std::uint32_t originals = *reader.word(12);
    const std::uint32_t translations = *reader.word(16);
    Catalog catalog;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::optional<std::string_view> text = reader.string(originals + std::size_t{8} * i);
        const std::optional<std::string_view> translation = reader.string(translations + std::size_t{8} * i);
        if (!text || !translation)
            return std::nullopt;
        if (text->empty())
            catalog.pluralRule_ = pluralRuleOf(*translation);
        if (text->empty() || translation->empty())
            continue;
        // A text with plural forms is its singular, a zero, its plural.
        catalog.entries_.emplace(text->substr(0, text->find('\0')), *translation);
    }
    return catalog;
}

std::optional<std::string_view> Catalog::find(std::string_view text) const
{
    const auto found = entries_.find(text);
    if (found == entries_.end())
        return std::nullopt;
    return found->second;
}

unsigned Catalog::pluralForm(unsigned long n) const
{
    const std::optional<unsigned long> form = evaluatePluralRule(pluralRule_, n);
    if (!form)
        return n == 1 ? 0 : 1;
    return static_cast<unsigned>(*form);
}

unsigned pluralForm(std::string_view language, unsigned long n)
{
    const std::optional<Catalog> catalog = Catalog::parse(builtInCatalog(language));
    return catalog ? catalog->pluralForm(n) : (n == 1 ? 0 : 1);
}

}  // namespace korv::lang
