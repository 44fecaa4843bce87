#include "console/StandardOutput.h"

#include "console/Console.h"
#include "console/ExitCode.h"
#include "lang/Translate.h"

namespace korv::console {

StandardOutput::StandardOutput(std::FILE* out, int errorAtStart, std::string name)
    : out_(out),
      error_(errorAtStart),
      name_(std::move(name))
{
}

void StandardOutput::write(std::string_view text)
{
    if (error_ != 0)
        return;
    error_ = writeText(out_, text);
}

int StandardOutput::settle(int status, const std::string& lost)
{
    if (error_ == 0)
        return status;
    // Standard output is named now, in the language chosen by then: the
    // program's own is made before the language is.
    tellError(lang::fill(
        lang::tr("cannot write %1 (%2); %3"),
        {name_.empty() ? std::string(lang::tr("standard output")) : name_, lang::systemErrorText(error_), lost}));
    error_ = 0;  // said once
    return status == statusOf(ExitCode::Updated) ? statusOf(ExitCode::OutputFailed) : status;
}

void tellError(const std::string& text)
{
    writeText(stderr, "korvantemis-flash: " + text + "\n");
}

}  // namespace korv::console
