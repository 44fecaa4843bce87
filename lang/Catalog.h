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
    // leaves it empty. A text with a context is "context\4text", as
    // msgfmt keeps it.
    std::optional<std::string_view> find(std::string_view text) const;
    // Every text and its translation, the header (the empty text) left out.
    const std::map<std::string_view, std::string_view>& entries() const { return entries_; }
    // Which of the catalog's plural forms stands for n, by its header's
    // Plural-Forms expression; English's rule when it has none or one this
    // cannot read.
    unsigned pluralForm(unsigned long n) const;
    // The header's Plural-Forms expression; empty without one.
    std::string_view pluralRule() const { return pluralRule_; }

private:
    std::map<std::string_view, std::string_view> entries_;  // by the text, the singular of a plural one
    std::string_view pluralRule_;                           // the expression after "plural="
};

// The value of a Plural-Forms expression (C's operators on n, as gettext
// takes them) for n; none when it is not one.
std::optional<unsigned long> evaluatePluralRule(std::string_view rule, unsigned long n);

// Which of a language's plural forms stands for n: its built-in catalog's
// rule, English's for a language without one.
unsigned pluralForm(std::string_view language, unsigned long n);

// The languages the program carries catalogs for, made from po/*.po.
std::span<const std::string_view> builtInLanguages();

// The catalog the program carries for the language; none without one.
std::span<const std::uint8_t> builtInCatalog(std::string_view language);

}  // namespace korv::lang
