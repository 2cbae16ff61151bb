// A page of the help drawn for the pager, with its footer.
#include "app/help.h"

#include "kit/console.h"
#include "platform/pc.h"

#include <cstdio>

// A page fills the screen above the footer's row.
static_assert(info_width == scr_cols && info_lines == scr_rows - 1);

// Draws page pg of the help text with its footer. Each line fills one row,
// so the 24 lines need no line breaks; the footer stops at column 77 and the
// screen never scrolls.
void page(const char *msg, int pg, int n) {
    clr_scrn();
    curoff();
    constexpr int line = info_width + 1, page_size = info_lines * line;
    for (int i = 0; i < info_lines; ++i)
        attr_write(msg + page_size * pg + line * i);
    text_attr = attr_reverse;
    char s[48];
    std::snprintf(s, sizeof s, "[SCRN# %1d of %1d]%c", pg + 1, n + 1, 177);
    attr_write(s);
    attr_write("PRESS:\xB1<ENTER>\xB1<\x19>\xB1<Pg Dn>\xB1<\x18>\xB1<Pg Up>");
    attr_write("\xB1\xB1+++ <Esc> to EXIT +++\xB1");
    text_attr = attr_normal;
}
