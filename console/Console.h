#pragma once

#include <cstdio>
#include <string_view>

namespace korv::console {

// Readies the standard streams before anything else runs, the way the
// system needs it: a missing standard stream cannot be taken over by the
// serial port, and a reader that went away does not end the program with
// the port open. Returns whether standard output was open.
bool prepareStandardStreams();

// Writes text for people, UTF-8, to out (standard output, standard error or
// a file) and flushes it: every line the program prints goes through here.
// A console that keeps its own characters is given the text as those, so it
// shows the same whatever its code page; a file or a pipe takes the UTF-8
// bytes unchanged. A UTF-8 sequence cut at the end of a write waits there
// for the rest. Returns 0, or the errno value of the failure that kept the
// text from arriving.
int writeText(std::FILE* out, std::string_view text);

// How standard error can show a line that is redrawn in place.
enum class Redraw {
    None,              // a file, a pipe: nothing is redrawn; lines worth keeping are printed
    CarriageReturn,    // a console that shows control sequences as text: back to the line's start
    ControlSequences,  // a terminal: lines cleared, the cursor moved up
};

// What standard error takes; known once prepareStandardStreams() has run.
// TERM=dumb asks for no control sequences on a terminal that would take them.
Redraw errorRedraw();

// How many columns standard error's terminal has, or 0 when it has none
// or does not say: lines redrawn in place must not wrap.
int terminalColumns();

}  // namespace korv::console
