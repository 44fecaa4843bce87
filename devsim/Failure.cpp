/*
 * Turns the current errno into an exception whose message begins with the caller's text.
 */
#include "devsim/Failure.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace korv::devsim {

void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::generic_category().message(errno));
}

}  // namespace korv::devsim
