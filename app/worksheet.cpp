#include "delvaron.h"

#include "app/version.h"
#include "kit/kit.h"

#include <cstdio>
#include <cstring>

// clang-format off
const char *const sheet[23] = {
    TITLE_LINE,
    "                                                                                ",
    "DELVARON: ______________________________________________________                ",
    "                                                                                ",
    "+---- INPUT LEVEL --------+   +++++++++++++++++++++++++++++++++++++++++         ",
    "|         dBm     uv      |   ++ DEFAULT DEVICE is a straight -WIRE- ++         ",
    "|Signal:                  |   ++ dBm is dB reference to 1 mv at 600  ++         ",
    "|Noise :                  |   ++ S/N is SIGNAL to NOISE in dB        ++         ",
    "|S/N dB:                  |   +++++++++++++++++++++++++++++++++++++++++         ",
    "+-----------+-------------+     -----> Signal Flow ----->                       ",
    "+---------+ | +--<1>--+   +--<2>--+   +--<3>--+   +--<4>--+   +--<5>--+         ",
    "|DEVICE   | | |       |   |       |   |       |   |       |   |       |         ",
    "|GAIN dB  | | |       |   |       |   |       |   |       |   |       |         ",
    "|CLIP dBm | +-+       +-*-+       +-*-+       +-*-+       +-*-+       +-+       ",
    "|S/N dB   |   |       | ! |       | ! |       | ! |       | ! |       | !       ",
    "+---------+   +-------+ ! +-------+ ! +-------+ ! +-------+ ! +-------+ !       ",
    "                        !           !           !           !           !       ",
    "+----------------+  +---*---+   +---*---+   +---*---+   +---*---+   +---*---+   ",
    "|HEAD ROOM dB    |  |       |   |       |   |       |   |       |   |       |   ",
    "|OUTPUT LEVEL dBm|  |       |   |       |   |       |   |       |   |       |   ",
    "|NOISE LEVEL dBm |  |       |   |       |   |       |   |       |   |       |   ",
    "|DYN RNGE S/N  dB|  |       |   |       |   |       |   |       |   |       |   ",
    "+----------------+  +--<1>--+   +--<2>--+   +--<3>--+   +--<4>--+   +--<5>--+   ",
};
// clang-format on

static constexpr int length(const char *s) {
    int n = 0;
    while (s[n])
        ++n;
    return n;
}
static_assert(length(TITLE_LINE) == scr_cols);
// The sign-off ends the title line.
static_assert(length(SIGN_OFF) == sign_off_width && sign_off_col + sign_off_width - 1 == scr_cols);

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
