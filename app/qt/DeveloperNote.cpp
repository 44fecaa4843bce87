#include "app/DeveloperNote.h"

#include <cstdio>

namespace korv {

void noteForDeveloper(const std::string& text)
{
    // NOLINTNEXTLINE(cert-err33-c): with standard error gone there is nowhere else to say it
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace korv
