// The terminal front end through its plug-in, opened when the worksheet
// starts. Its code reaches back into the program for the PC screen and
// keyboard, which the program exports for it alone.
#include "base/plugin.h"
#include "terminal.h"

#include <string>

namespace {

const term_routines *front = nullptr;
std::string why;

} // namespace

bool term_start() {
    front = static_cast<const term_routines *>(
        plugin_open(DELVARON_TERMINAL_FILE, DELVARON_TERMINAL_ENTRY, term_routines_version,
                    "terminal's plug-in", why));
    return front && front->start();
}

const char *term_failure() {
    return front ? front->failure() : why.c_str();
}

void term_end() {
    if (front) front->end();
}

void display_side(side_painter p) {
    if (front) front->side(p);
}

void display_side_changed() {
    if (front) front->side_changed();
}
