#include "delvaron.h"

#include "kit/kit.h"

#include <cstdio>

// Draws page pg of the help text with its footer. Each line fills one row,
// so the 24 lines need no line breaks; the footer stops at column 77 and the
// screen never scrolls.
void page(const char *msg, int pg, int n) {
    clr_scrn();
    curoff();
    for (int i = 0; i < 24; ++i)
        attr_write(msg + 1944 * pg + 81 * i);
    text_attr = 112;
    char s[48];
    std::snprintf(s, sizeof s, "[SCRN# %1d of %1d]%c", pg + 1, n + 1, 177);
    attr_write(s);
    attr_write("PRESS:\xB1<ENTER>\xB1<\x19>\xB1<Pg Dn>\xB1<\x18>\xB1<Pg Up>");
    attr_write("\xB1\xB1+++ <Esc> to EXIT +++\xB1");
    text_attr = 7;
}
