#include "devsim/Log.h"

#include <cstdio>

namespace korv::devsim {

void log(const std::string& text)
{
    std::fprintf(stderr, "korvantemis-devsim: %s\n", text.c_str());  // NOLINT(cert-err33-c): nowhere to report
}

}  // namespace korv::devsim
