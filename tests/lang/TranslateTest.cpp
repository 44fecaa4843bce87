// The flasher's language: which one the environment asks for, how the
// built-in catalog reads, and the texts it gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <system_error>

#include "lang/Catalog.h"
#include "lang/Translate.h"
#include "lang/UserLanguage.h"

namespace korv::lang {
namespace {

// The language in use for a test's lifetime; the texts as written after.
class InLanguage {
public:
    // Switches the process-wide language at construction, so every tr, trc, trn and
    // systemErrorText call made while the guard lives uses it.
    explicit InLanguage(std::string_view language) { useLanguage(language); }
    // The empty string restores English. Tests check languageInUse() is empty once a guard's scope
    // closes, so the reset must happen here.
    ~InLanguage() { useLanguage(""); }
    // Copying is deleted so that a copy's destructor cannot reset the language while the original
    // guard still expects it in use.
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

// One row of the environment table: a label shown by SCOPED_TRACE, the variables that are set, and
// the expected decision.
struct EnvironmentCase {
    const char* what;
    std::map<std::string, std::string> variables;
    // nullopt means the environment decides nothing and the system's choice stands; an empty
    // string means English; "ru" means Russian.
    std::optional<std::string> language;
};

TEST(LanguageFromEnvironment, AsGettextsProgramsChooseIt)
{
    // The rows fix the order. LC_ALL beats LC_MESSAGES, which beats LANG. A C or POSIX locale
    // gives English even with LANGUAGE set. LANGUAGE counts only once a locale is set, and its
    // first entry that is English or has a catalog wins: "de:ru_RU:en" skips de and yields ru.
    const EnvironmentCase cases[] = {
        {"nothing set: the system decides", {}, std::nullopt},
        {"empty variables count as unset", {{"LANG", ""}, {"LC_ALL", ""}}, std::nullopt},
        {"LANG", {{"LANG", "ru_RU.UTF-8"}}, "ru"},
        {"a bare language", {{"LANG", "ru"}}, "ru"},
        {"a modifier", {{"LANG", "ru_UA@euro"}}, "ru"},
        {"another language", {{"LANG", "de_DE.UTF-8"}}, ""},
        {"LC_MESSAGES over LANG", {{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}}, "ru"},
        {"LC_ALL over both", {{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, ""},
        {"LC_ALL=C gives English", {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", "C"}}, ""},
        {"C.UTF-8 too", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "ru"}}, ""},
        {"POSIX too", {{"LC_ALL", "POSIX"}, {"LANGUAGE", "ru"}}, ""},
        {"LANGUAGE first", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ru:en"}}, "ru"},
        {"LANGUAGE's first known language", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:ru_RU:en"}}, "ru"},
        {"English before Russian in LANGUAGE", {{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "en_GB:ru"}}, ""},
        {"LANGUAGE without a known language", {{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "de:fr"}}, "ru"},
        {"LANGUAGE alone decides nothing", {{"LANGUAGE", "ru"}}, std::nullopt},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Stands in for getenv: a name missing from the map is unset, while an empty value is
        // passed through, so languageFromEnvironment itself must treat it as unset.
        const auto environment = [&c](const char* name) -> std::optional<std::string> {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        // Comparing optionals checks both whether a decision was made and which language it names.
        EXPECT_EQ(languageFromEnvironment(environment), c.language);
    }
}

TEST(Fill, PutsEachArgumentInItsPlaceOnce)
{
    // Placeholders select arguments by position, so their order in the text need not match the
    // order of the arguments.
    EXPECT_EQ(fill("cannot open %1: %2", {"COM3", "busy"}), "cannot open COM3: busy");
    EXPECT_EQ(fill("%2 before %1", {"one", "two"}), "two before one");
    EXPECT_EQ(fill("%1 and %1", {"x"}), "x and x");
    // Substitution is a single pass: the inserted "%2" is not scanned again, so an argument
    // containing a percent sign cannot pull in another argument.
    EXPECT_EQ(fill("%1", {"%2"}), "%2") << "an argument is not filled in again";
    // "%%" yields one literal percent sign and is not read as the start of a placeholder.
    EXPECT_EQ(fill("100%% of %1", {"508"}), "100% of 508");
    // A placeholder with no matching argument is left as written rather than emptied.
    EXPECT_EQ(fill("%3 stays", {"a"}), "%3 stays");
    // A lone percent sign not followed by a digit or another percent sign passes through,
    // including at the very end of the text.
    EXPECT_EQ(fill("50% done%", {}), "50% done%");
}

// Russian has three forms: one for 1, 21, 101; one for 2-4, 22-24; one for
// the rest, 11-14 among them.
TEST(PluralForms, RussianAndEnglish)
{
    // Pairs of n and the expected form index. 11 to 14, 111 and 112 take form 2 because of their
    // last two digits, while 122 takes form 1.
    const std::pair<unsigned long, unsigned> russian[]
        = {{0, 2},  {1, 0},  {2, 1},  {4, 1},   {5, 2},   {11, 2},  {12, 2},  {14, 2},
           {21, 0}, {22, 1}, {25, 2}, {101, 0}, {111, 2}, {112, 2}, {122, 1}, {1001, 0}};
    for (const auto& [n, form] : russian)
        EXPECT_EQ(pluralForm("ru", n), form) << n;
    // The empty language is English: form 0 only for exactly 1, so 21 takes form 1, unlike
    // Russian.
    EXPECT_EQ(pluralForm("", 1), 0u);
    EXPECT_EQ(pluralForm("", 0), 1u);
    EXPECT_EQ(pluralForm("", 21), 1u);
}

// The rules of a few languages as gettext's headers write them, against the
// same rules written in C++: every n up to 1000 takes the same form.
TEST(PluralRule, EvaluatesGettextsExpressions)
{
    // expression is the Plural-Forms text evaluated at run time; rule is the reference computed
    // directly in C++.
    struct RuleCase {
        const char* language;
        const char* expression;
        std::function<unsigned long(unsigned long)> rule;
    };
    // The last row checks precedence, logical negation and truncating division. For n=5, !(4) is 0
    // and 10/4 is 2, giving 2; for n=1 it gives 1+0=1.
    const RuleCase cases[] = {
        {"English", "(n != 1)", [](unsigned long n) { return n != 1 ? 1ul : 0ul; }},
        {"French", "(n > 1)", [](unsigned long n) { return n > 1 ? 1ul : 0ul; }},
        {"Japanese", "0", [](unsigned long) { return 0ul; }},
        {"Russian", "(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)",
         [](unsigned long n) {
             // The n%100 != 11 test excludes 11, 111 and 211, so 21 and 101 take form 0 but 11
             // does not.
             if (n % 10 == 1 && n % 100 != 11)
                 return 0ul;
             return n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? 1ul : 2ul;
         }},
        {"Polish", "(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)",
         [](unsigned long n) {
             if (n == 1)
                 return 0ul;
             return n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? 1ul : 2ul;
         }},
        {"Czech", "(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2",
         [](unsigned long n) { return n == 1          ? 0ul
                                   : n >= 2 && n <= 4 ? 1ul
                                                      : 2ul; }},
        {"Irish", "n==1 ? 0 : n==2 ? 1 : (n>2 && n<7) ? 2 :(n>6 && n<11) ? 3 : 4",
         [](unsigned long n) {
             return n == 1 ? 0ul : n == 2 ? 1ul : n > 2 && n < 7 ? 2ul : n > 6 && n < 11 ? 3ul : 4ul;
         }},
        {"Slovenian", "(n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3)",
         [](unsigned long n) {
             return n % 100 == 1 ? 0ul : n % 100 == 2 ? 1ul : n % 100 == 3 || n % 100 == 4 ? 2ul : 3ul;
         }},
        {"arithmetic and negation", "!(n - 1) + n * 2 / 4",
         [](unsigned long n) { return (n == 1 ? 1 : 0) + n * 2 / 4; }},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.language);
        // ASSERT ends the whole test at the first mismatching n, so one broken rule cannot print a
        // thousand failures.
        for (unsigned long n = 0; n <= 1000; ++n)
            ASSERT_EQ(evaluatePluralRule(c.expression, n), c.rule(n)) << n;
    }
}

TEST(PluralRule, RefusesWhatIsNoExpression)
{
    // Each string is malformed: a dangling operator, an unbalanced parenthesis, an unknown
    // variable, a ?: without its colon, or a division by zero at n=3. The evaluator must return
    // nullopt for each instead of a value.
    for (const char* broken : {"", "n +", "(n", "n)", "x", "n ? 1", "n % 0", "n / (n - n)", "n == == 1"})
        EXPECT_EQ(evaluatePluralRule(broken, 3), std::nullopt) << broken;
}

// The forms the code chooses are those the catalog's own header describes.
TEST(BuiltInCatalog, ChoosesPluralFormsByItsHeader)
{
    // For each built-in catalog, pluralForm must agree with the catalog's own Plural-Forms header
    // for n from 0 to 1000, so changing one without the other fails here.
    for (const std::string_view language : builtInLanguages()) {
        SCOPED_TRACE(std::string(language));
        const std::optional<Catalog> catalog = Catalog::parse(builtInCatalog(language));
        ASSERT_TRUE(catalog.has_value());
        ASSERT_FALSE(catalog->pluralRule().empty()) << "the header has no Plural-Forms";
        for (unsigned long n = 0; n <= 1000; ++n) {
            const std::optional<unsigned long> form = evaluatePluralRule(catalog->pluralRule(), n);
            ASSERT_TRUE(form.has_value()) << catalog->pluralRule();
            ASSERT_EQ(pluralForm(language, n), *form) << n;
        }
    }
    // Checks the Russian header's rule itself against the usual Russian expression, not only its
    // agreement with pluralForm.
    const std::optional<Catalog> russian = Catalog::parse(builtInCatalog("ru"));
    ASSERT_TRUE(russian.has_value());
    const char* const rule = "(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)";
    for (unsigned long n = 0; n <= 1000; ++n)
        ASSERT_EQ(russian->pluralForm(n), evaluatePluralRule(rule, n)) << n;
}

TEST(BuiltInCatalog, ListsTheLanguagesOfThePoFiles)
{
    // The listed languages must include "ru", and each must have a non-empty built-in catalog.
    const std::span<const std::string_view> languages = builtInLanguages();
    EXPECT_NE(std::find(languages.begin(), languages.end(), "ru"), languages.end());
    for (const std::string_view language : languages)
        EXPECT_FALSE(builtInCatalog(language).empty()) << language;
    const auto russianLocale = [](const char* name) -> std::optional<std::string> {
        return std::string_view(name) == "LANG" ? std::optional<std::string>("ru_RU.UTF-8") : std::nullopt;
    };
    EXPECT_EQ(languageFromEnvironment(russianLocale), "ru");
    // withCatalog returns the language itself when a catalog exists and "" (English) otherwise.
    EXPECT_EQ(withCatalog("ru"), "ru");
    EXPECT_EQ(withCatalog("de"), "");
}

// A short word has its translation in its own context, and none outside it.
TEST(BuiltInCatalog, TellsTextsApartByTheirContext)
{
    // The same source word "unknown" has a separate entry under each context.
    const InLanguage russian("ru");
    EXPECT_STREQ(trc("port state", "unknown"), "неизвестно");
    EXPECT_STREQ(trc("serial failure", "unknown"), "неизвестная ошибка");
    // A context-free lookup does not fall back to an entry that has a context.
    EXPECT_STREQ(tr("unknown"), "unknown") << "the word has no translation without its context";
    // An unused context yields the source text unchanged.
    EXPECT_STREQ(trc("a context nobody uses", "updated"), "updated");
}

TEST(SystemErrorText, TranslatesTheCommonCodes)
{
    // In English the result is exactly the standard library's message for each code.
    const int codes[] = {ENOENT, EACCES, EISDIR, ENOSPC, EBUSY, EROFS, EIO};
    for (const int code : codes)
        EXPECT_EQ(systemErrorText(code), std::generic_category().message(code)) << "English is the system's own";
    const InLanguage russian("ru");
    EXPECT_EQ(systemErrorText(ENOENT), "нет такого файла или каталога");
    EXPECT_EQ(systemErrorText(EACCES), "доступ запрещён");
    // In Russian, each listed code must differ from the English message and contain no Latin
    // letter, which catches a half-translated message.
    for (const int code : codes) {
        const std::string text = systemErrorText(code);
        EXPECT_NE(text, std::generic_category().message(code)) << code;
        EXPECT_FALSE(std::regex_search(text, std::regex("[A-Za-z]"))) << text;
    }
    // A code outside the catalog keeps the system's message even while Russian is in use.
    EXPECT_EQ(systemErrorText(EDOM), std::generic_category().message(EDOM)) << "a rare code keeps the system's words";
}

TEST(BuiltInCatalog, GivesTheRussianTextsAndItsPluralForms)
{
    {
        const InLanguage russian("ru");
        EXPECT_EQ(languageInUse(), "ru");
        EXPECT_STREQ(tr("the built-in image"), "встроенный образ");
        for (const auto& [n, ports] :
             {std::pair{1ul, "1 порт"}, std::pair{2ul, "2 порта"}, std::pair{5ul, "5 портов"},
              std::pair{11ul, "11 портов"}, std::pair{21ul, "21 порт"}, std::pair{22ul, "22 порта"}}) {
            // trn selects the Russian form by pluralForm(n), and fill puts n into %3. With n=22
            // the form is 1, "22 порта"; with n=11 it is form 2, "11 портов".
            const std::string text
                = fill(trn("%1 updated, %2 failed of %3 port", "%1 updated, %2 failed of %3 ports", n),
                       {"1", "0", std::to_string(n)});
            EXPECT_NE(text.find(std::string("всего ") + ports), std::string::npos) << text;
        }
        EXPECT_STREQ(tr("a text the catalog does not have"), "a text the catalog does not have");
    }
    // Once the guard's scope has closed, English is back and trn chooses the plural source exactly
    // when n != 1.
    EXPECT_EQ(languageInUse(), "");
    EXPECT_STREQ(tr("the built-in image"), "the built-in image");
    EXPECT_EQ(trn("%1 updated, %2 failed of %3 port", "%1 updated, %2 failed of %3 ports", 1),
              "%1 updated, %2 failed of %3 port");
    EXPECT_EQ(trn("%1 updated, %2 failed of %3 port", "%1 updated, %2 failed of %3 ports", 2),
              "%1 updated, %2 failed of %3 ports");
    // "de" has no catalog, so the language in use stays English.
    const InLanguage unknown("de");
    EXPECT_EQ(languageInUse(), "") << "a language without a catalog is English";
}

// A server answers each client in its own language, whichever the program
// itself speaks.
TEST(BuiltInCatalog, TranslatesIntoTheLanguageAskedWhateverIsInUse)
{
    EXPECT_EQ(languageInUse(), "");
    // trIn takes its language per call and neither depends on nor changes languageInUse.
    EXPECT_STREQ(trIn("ru", "the built-in image"), "встроенный образ");
    EXPECT_STREQ(trIn("en", "the built-in image"), "the built-in image");
    EXPECT_STREQ(trIn("de", "the built-in image"), "the built-in image");
    EXPECT_STREQ(trIn("ru", "a text the catalog does not have"), "a text the catalog does not have");
    const InLanguage russian("ru");
    // Asking for English while Russian is in use still gives the source text.
    EXPECT_STREQ(trIn("en", "the built-in image"), "the built-in image");
}

// Each translation keeps the text's placeholders, so that no figure, port
// or command is lost or invented in Russian.
TEST(BuiltInCatalog, EveryTranslationKeepsItsPlaceholders)
{
    const std::optional<Catalog> catalog = Catalog::parse(builtInCatalog("ru"));
    ASSERT_TRUE(catalog.has_value());
    // A floor on the entry count keeps an empty or truncated catalog from passing the loop below
    // with nothing to check.
    EXPECT_GT(catalog->entries().size(), 100u);
    // Only %1 to %9 count, as in fill; "%%" and a lone percent sign are not placeholders.
    static const std::regex placeholder("%[1-9]");
    const auto placeholders = [](std::string_view text) {
        std::set<std::string> found;
        const std::string s(text);
        for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != std::sregex_iterator(); ++it)
            found.insert(it->str());
        return found;
    };
    // A plural entry's translation holds its forms separated by NUL bytes, which the inner loop
    // splits apart.
    for (const auto& [text, translation] : catalog->entries()) {
        std::string_view forms = translation;
        while (!forms.empty()) {
            // npos marks the last form, and substr(0, npos) takes the rest of the view.
            const std::size_t end = forms.find('\0');
            const std::string_view form = forms.substr(0, end);
            // Every form must carry exactly the same set of placeholders as the source text.
            EXPECT_EQ(placeholders(form), placeholders(text)) << text << " -> " << form;
            // Steps past the NUL; when none is left, the view is emptied so the loop stops.
            forms = end == std::string_view::npos ? std::string_view() : forms.substr(end + 1);
        }
    }
}

TEST(Catalog, RefusesWhatIsNoCatalog)
{
    const std::vector<std::uint8_t> empty;
    // Empty input must give nullopt rather than an attempt to read a header.
    EXPECT_FALSE(Catalog::parse(empty).has_value());
    std::vector<std::uint8_t> header(20, 0);
    // Twenty zero bytes are as long as the header but fail the magic check.
    EXPECT_FALSE(Catalog::parse(header).has_value()) << "no magic number";
    // The magic number, one string, and tables that point past the end.
    header = {0xde, 0x12, 0x04, 0x95, 0, 0, 0, 0, 1, 0, 0, 0, 0xff, 0, 0, 0, 0xff, 0, 0, 0};
    EXPECT_FALSE(Catalog::parse(header).has_value());
    const std::span<const std::uint8_t> russian = builtInCatalog("ru");
    std::vector<std::uint8_t> cut(russian.begin(), russian.begin() + static_cast<std::ptrdiff_t>(russian.size() / 2));
    // The first half of a real catalog starts correctly but is missing its end, and parse must
    // refuse it.
    EXPECT_FALSE(Catalog::parse(cut).has_value()) << "a catalog cut short";
    // A language without a built-in catalog gives an empty span.
    EXPECT_TRUE(builtInCatalog("de").empty());
}

}  // namespace
}  // namespace korv::lang
