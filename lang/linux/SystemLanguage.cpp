#include "lang/UserLanguage.h"

namespace korv::lang {

std::string userLanguage()
{
    return languageFromThisEnvironment().value_or(std::string());
}

}  // namespace korv::lang
