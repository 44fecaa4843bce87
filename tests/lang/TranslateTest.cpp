// The flasher's language: which one the environment asks for, how the
// built-in catalog reads, and the texts it gives.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "lang/Catalog.h"
#include "lang/Translate.h"
#include "lang/UserLanguage.h"

namespace korv::lang {
namespace {

// The language in use for a test's lifetime; the texts as written after.
class InLanguage {
public:
    explicit InLanguage(std::string_view language) { useLanguage(language); }
    ~InLanguage() { useLanguage(""); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

struct EnvironmentCase {
    const char* what;
    std::map<std::string, std::string> variables;
    std::optional<std::string> language;
};

TEST(LanguageFromEnvironment, AsGettextsProgramsChooseIt)
{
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
        const auto environment = [&c](const char* name) -> std::optional<std::string> {
            const auto found = c.variables.find(name);
            return found == c.variables.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        EXPECT_EQ(languageFromEnvironment(environment), c.language);
    }
}

TEST(Fill, PutsEachArgumentInItsPlaceOnce)
{
    EXPECT_EQ(fill("cannot open %1: %2", {"COM3", "busy"}), "cannot open COM3: busy");
    EXPECT_EQ(fill("%2 before %1", {"one", "two"}), "two before one");
    EXPECT_EQ(fill("%1 and %1", {"x"}), "x and x");
    EXPECT_EQ(fill("%1", {"%2"}), "%2") << "an argument is not filled in again";
    EXPECT_EQ(fill("100%% of %1", {"508"}), "100% of 508");
    EXPECT_EQ(fill("%3 stays", {"a"}), "%3 stays");
    EXPECT_EQ(fill("50% done%", {}), "50% done%");
}

// Russian has three forms: one for 1, 21, 101; one for 2-4, 22-24; one for
// the rest, 11-14 among them.
TEST(PluralForms, RussianAndEnglish)
{
    const std::pair<unsigned long, unsigned> russian[]
        = {{0, 2},  {1, 0},  {2, 1},  {4, 1},   {5, 2},   {11, 2},  {12, 2},  {14, 2},
           {21, 0}, {22, 1}, {25, 2}, {101, 0}, {111, 2}, {112, 2}, {122, 1}, {1001, 0}};
    for (const auto& [n, form] : russian)
        EXPECT_EQ(pluralForm("ru", n), form) << n;
    EXPECT_EQ(pluralForm("", 1), 0u);
    EXPECT_EQ(pluralForm("", 0), 1u);
    EXPECT_EQ(pluralForm("", 21), 1u);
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
            const std::string text
                = fill(trn("%1 updated, %2 failed of %3 port", "%1 updated, %2 failed of %3 ports", n),
                       {"1", "0", std::to_string(n)});
            EXPECT_NE(text.find(std::string("всего ") + ports), std::string::npos) << text;
        }
        EXPECT_STREQ(tr("a text the catalog does not have"), "a text the catalog does not have");
    }
    EXPECT_EQ(languageInUse(), "");
    EXPECT_STREQ(tr("the built-in image"), "the built-in image");
    EXPECT_EQ(trn("%1 updated, %2 failed of %3 port", "%1 updated, %2 failed of %3 ports", 1),
              "%1 updated, %2 failed of %3 port");
    EXPECT_EQ(trn("%1 updated, %2 failed of %3 port", "%1 updated, %2 failed of %3 ports", 2),
              "%1 updated, %2 failed of %3 ports");
    const InLanguage unknown("de");
    EXPECT_EQ(languageInUse(), "") << "a language without a catalog is English";
}

// Each translation keeps the text's placeholders, so that no figure, port
// or command is lost or invented in Russian.
TEST(BuiltInCatalog, EveryTranslationKeepsItsPlaceholders)
{
    const std::optional<Catalog> catalog = Catalog::parse(builtInCatalog("ru"));
    ASSERT_TRUE(catalog.has_value());
    EXPECT_GT(catalog->entries().size(), 100u);
    static const std::regex placeholder("%[1-9]");
    const auto placeholders = [](std::string_view text) {
        std::set<std::string> found;
        const std::string s(text);
        for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != std::sregex_iterator(); ++it)
            found.insert(it->str());
        return found;
    };
    for (const auto& [text, translation] : catalog->entries()) {
        std::string_view forms = translation;
        while (!forms.empty()) {
            const std::size_t end = forms.find('\0');
            const std::string_view form = forms.substr(0, end);
            EXPECT_EQ(placeholders(form), placeholders(text)) << text << " -> " << form;
            forms = end == std::string_view::npos ? std::string_view() : forms.substr(end + 1);
        }
    }
}

TEST(Catalog, RefusesWhatIsNoCatalog)
{
    const std::vector<std::uint8_t> empty;
    EXPECT_FALSE(Catalog::parse(empty).has_value());
    std::vector<std::uint8_t> header(20, 0);
    EXPECT_FALSE(Catalog::parse(header).has_value()) << "no magic number";
    // The magic number, one string, and tables that point past the end.
    header = {0xde, 0x12, 0x04, 0x95, 0, 0, 0, 0, 1, 0, 0, 0, 0xff, 0, 0, 0, 0xff, 0, 0, 0};
    EXPECT_FALSE(Catalog::parse(header).has_value());
    const std::span<const std::uint8_t> russian = builtInCatalog("ru");
    std::vector<std::uint8_t> cut(russian.begin(), russian.begin() + static_cast<std::ptrdiff_t>(russian.size() / 2));
    EXPECT_FALSE(Catalog::parse(cut).has_value()) << "a catalog cut short";
    EXPECT_TRUE(builtInCatalog("de").empty());
}

}  // namespace
}  // namespace korv::lang
