#include "lang/Catalog.h"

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

}  // namespace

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

unsigned pluralForm(std::string_view language, unsigned long n)
{
    if (language == "ru") {
        if (n % 10 == 1 && n % 100 != 11)
            return 0;
        if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20))
            return 1;
        return 2;
    }
    return n == 1 ? 0 : 1;
}

}  // namespace korv::lang
