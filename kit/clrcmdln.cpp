/*
 * Blanks the bottom row, starting from column 1 so that clr_eol takes all of it.
 */
#include "kit/console.h"

void clr_cmd_line() {
    set_cursor(1, scr_rows);
    clr_eol();
}
