#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// The flasher's texts for people in the user's language. Texts are written
// in English in the sources, marked with tr() or trn() so that xgettext
// finds them, and translated in po/<language>.po; the catalogs are built
// into the program. Placeholders are %1 to %9, so that a translation can
// put them in another order.
namespace korv::lang {

// Chooses the language once, before any other thread runs: one of
// builtInLanguages() ("ru"), or empty (or one without a catalog) for the
// texts as written.
void useLanguage(std::string_view language);
// The language in use: one with a catalog, or empty for English.
std::string_view languageInUse();

// Marks a text kept in a table for translation where it is used: xgettext
// finds it here, and tr() translates it there.
constexpr const char* N_(const char* text) noexcept
{
    return text;
}

// N_ for a text that trc() translates in its context.
constexpr const char* NC_(const char* /*context*/, const char* text) noexcept
{
    return text;
}

// text in the language in use; text itself when the catalog lacks it.
const char* tr(const char* text);
// text in the given language, whichever is in use: for a server that
// answers each of its clients in the client's own. text itself for a
// language without a catalog and where the catalog lacks it.
const char* trIn(std::string_view language, const char* text);
// text in the language in use, told apart from the same English text in
// another context (a state of a port, say): a short word a translator
// could not place without it.
const char* trc(const char* context, const char* text);
// The form of the text for the number n, in the language in use: Russian
// has three ("1 порт", "2 порта", "5 портов"), English two.
std::string trn(const char* singular, const char* plural, unsigned long n);

// What the system's error code (errno) means, in the language in use: the
// codes a user meets opening and writing files and ports have their
// translation here; any other keeps the system's English words.
std::string systemErrorText(int code);

// pattern with %1 to %9 replaced by the arguments, in one pass: an argument
// that holds "%2" stays as it is. "%%" is a percent sign; a placeholder
// without its argument is kept as written.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace korv::lang
