// The terminal front end's plug-in: ncurses behind one C entry, so that
// only a start that opens the worksheet loads it.
#include "terminal.h"

namespace {

const term_routines routines = {term_routines_version, term_start,          term_failure, term_end,
                                display_side,          display_side_changed};

} // namespace

// The one symbol the plug-in exports; everything else is hidden. It gives
// the table as the opener calls every plug-in's entry, untyped.
extern "C" __attribute__((visibility("default"))) const void *delvaron_terminal_routines() {
    return &routines;
}
