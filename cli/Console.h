#pragma once

namespace korv::cli {

// Readies the standard streams before anything else runs, the way the
// system needs it: a missing standard stream cannot be taken over by the
// serial port, a reader that went away does not end the program with the
// port open, and text for people goes out in the character set that
// terminalTakesUtf8() reports. Returns whether standard output was open.
bool prepareStandardStreams();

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

}  // namespace korv::cli
