// The page's language: Russian unless English is preferred.

#include <gtest/gtest.h>

#include "view/PageLanguage.h"

namespace korv::view {
namespace {

// Each row gives an explicitly asked language, an Accept-Language header and the expected
// language. An asked "en" or "ru" wins over the header, while an asked "fr" is ignored and the
// header decides.
TEST(PageLanguage, RussianUnlessEnglishIsPreferred)
{
    struct Case {
        std::string_view asked, accept, language;
    };
    // "en-GB;q=0.8, ru;q=0.9" gives ru because ru weighs more. "de-DE,en;q=0.5" gives en because
    // en is still wanted. q=0, an unreadable q, "eng" or no English tag at all keep Russian.
    const Case cases[] = {
        {"", "", "ru"},
        {"", "en-US,en;q=0.9", "en"},
        {"", "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7", "ru"},
        {"", "en-GB;q=0.8, ru;q=0.9", "ru"},
        {"", "EN", "en"},
        {"", "de-DE,en;q=0.5", "en"},
        {"", "de-DE", "ru"},
        {"", "eng", "ru"},
        {"", "en;q=0", "ru"},
        {"", "en;q=banana", "ru"},
        {"en", "ru", "en"},
        {"ru", "en", "ru"},
        {"fr", "en", "en"},
    };
    // Streams the failing row's asked and accept values, so a failure names its row.
    for (const Case& c : cases)
        EXPECT_EQ(pageLanguage(c.asked, c.accept), c.language) << c.asked << " / " << c.accept;
}

}  // namespace
}  // namespace korv::view
