#include "console/Console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/TerminalText.h"

namespace korv::console {

bool prepareStandardStreams()
{
    // A standard descriptor the program was started without is taken by
    // /dev/null, so that the serial port, opened later, cannot become
    // standard output and receive the program's messages.
    bool outputOpen = true;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        outputOpen = outputOpen && fd != STDOUT_FILENO;
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null != fd && null >= 0)
            close(null);
    }
    // A reader that went away (a closed pipe) must not end the program with the port open.
    std::signal(SIGPIPE, SIG_IGN);  // NOLINT(cert-err33-c): cannot fail for SIGPIPE
    return outputOpen;
}

int writeText(std::FILE* out, std::string_view text)
{
    // A terminal takes bytes in the locale's character set, which terminalTakesUtf8() tells the text's makers.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0)
        return errno != 0 ? errno : EIO;
    return 0;
}

bool terminalTakesUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

Redraw errorRedraw()
{
    if (isatty(STDERR_FILENO) != 1)
        return Redraw::None;
    const char* term = std::getenv("TERM");
    return term != nullptr && std::strcmp(term, "dumb") == 0 ? Redraw::CarriageReturn : Redraw::ControlSequences;
}

int terminalColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

}  // namespace korv::console
