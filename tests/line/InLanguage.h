#pragma once

#include <string_view>

#include "lang/Translate.h"

namespace korv::test {

// The texts in that language while it lives, then the texts as written.
class InLanguage {
public:
    explicit InLanguage(std::string_view language) { lang::useLanguage(language); }
    ~InLanguage() { lang::useLanguage(""); }
    InLanguage(const InLanguage&) = delete;
    InLanguage& operator=(const InLanguage&) = delete;
};

}  // namespace korv::test
