#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>

namespace korv::lang {

// A compiled gettext catalog (a .mo file) as msgfmt writes it, read in
// place: the texts point into its bytes, which must outlive it.
class Catalog {
public:
    // None when the bytes are no catalog of either byte order, or a string
    // or a table lies outside them.
    static std::optional<Catalog> parse(std::span<const std::uint8_t> bytes);

    // The translation of text; for a text with plural forms, every form,
    // each ended by a zero character. None when the catalog lacks it or
    // leaves it empty.
    std::optional<std::string_view> find(std::string_view text) const;
    // Every text and its translation, the header (the empty text) left out.
    const std::map<std::string_view, std::string_view>& entries() const { return entries_; }

private:
    std::map<std::string_view, std::string_view> entries_;  // by the text, the singular of a plural one
};

// Which of a language's plural forms stands for n (gettext's rules for
// Russian and English; the catalog's Plural-Forms header must say the same).
unsigned pluralForm(std::string_view language, unsigned long n);

// The catalog the program carries for the language; none without one.
std::span<const std::uint8_t> builtInCatalog(std::string_view language);

}  // namespace korv::lang
