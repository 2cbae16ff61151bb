// The terminal front end: shows the PC screen on the user's terminal through
// ncurses and turns what the terminal sends into PC key bytes. It is a
// plug-in of its own (delvaron-terminal.so), so that a start that never
// opens the worksheet does not load ncurses.
#pragma once

#include "term_display.h"

#include <unistd.h>

// Whether standard input and output are both a terminal.
inline bool term_usable() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}
// False when this terminal cannot show the worksheet (TERM unset or unknown,
// no cursor addressing), or the front end will not load; nothing has then
// been written to it.
bool term_start();
// Why term_start failed, in a few words for the user.
const char *term_failure();
// Shows the final screen and gives the terminal back as it was.
void term_end();

// The front end's routines as its plug-in hands them to the program, its
// version first (base/plugin.h).
struct term_routines {
    int version;
    bool (*start)();
    const char *(*failure)();
    void (*end)();
    void (*side)(side_painter);
    void (*side_changed)();
};
constexpr int term_routines_version = 1;
#define DELVARON_TERMINAL_ENTRY "delvaron_terminal_routines"
#define DELVARON_TERMINAL_FILE "delvaron-terminal.so"
