/*
 * Formats a number and writes it at a screen position.
 */
#include "delvaron.h"

#include "kit/kit.h"

#include <cstdio>

void tty_value(int x, int y, double v) {
    char s[32];
    // Seven is the least width: 12345.67 takes eight.
    std::snprintf(s, sizeof s, "%7.2f", v);
    set_cursor(x, y);
    tty_write(s);
}
