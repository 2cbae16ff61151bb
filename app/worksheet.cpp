// The worksheet on the PC screen: its start-up paint and its numbers.
#include "app/worksheet.h"

#include "kit/console.h"
#include "platform/pc.h"

#include <cstdio>
#include <cstring>

// Each template line fills its row exactly, so the lines are written one
// after another with no line break and each lands on its own row.
void start_paint() {
    ring_bell();
    // The attribute under the cursor at start-up, blink bit cleared.
    text_attr = cell_attr(cur_x, cur_y) & 0x7F;
    clr_scrn();
    for (const char *line : sheet)
        attr_write(line);
    char blanks[81];
    for (const sheet_cell &c : sheet_cells) {
        if (!c.entry) continue;
        std::memset(blanks, ' ', static_cast<std::size_t>(c.width));
        blanks[c.width] = '\0';
        set_cursor(c.col, c.row);
        rev_printf(blanks);
    }
}

void show_number(const sheet_cell &c, double v, bool in_text_attr) {
    char s[32];
    std::snprintf(s, sizeof s, "%*.*f", c.width, c.decimals, v);
    set_cursor(c.col, c.row);
    if (in_text_attr)
        attr_write(s);
    else
        tty_write(s);
}
