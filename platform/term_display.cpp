// The PC screen shown on the terminal through ncurses, cell by changed cell.
#include "term_display.h"

#include "base/cp437.h"
#include "base/wrap.h"
#include "pc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <iterator>
#include <utility>

namespace {

// A row as a clear screen leaves it: blanks in normal video. A bar of
// reverse-video blanks is not blank.
bool row_blank(const unsigned char *screen, int y) {
    const unsigned char *p = screen + (y - 1) * scr_cols * 2;
    for (int x = 0; x < scr_cols; ++x)
        if ((p[2 * x] != ' ' && p[2 * x] != 0) || p[2 * x + 1] != 7) return false;
    return true;
}

// How well leaving out blank row y keeps the screen's paragraphs apart,
// among the rows still shown: lower is better.
int cost(const bool blank[], const bool gone[], int y) {
    auto shown_next = [&](int from, int step) {
        for (int r = from + step; r >= 1 && r <= scr_rows; r += step)
            if (!gone[r]) return r;
        return 0;
    };
    int above = shown_next(y, -1), below = shown_next(y, +1);
    if (below == scr_rows) return 0;            // above the command line
    if (above == 1 && !blank[1]) return 1;      // under the title
    if (blank[above] || blank[below]) return 2; // beside another blank
    return 3;
}

} // namespace

view_rows choose_rows(int lines, int cols, const unsigned char *screen) {
    view_rows v;
    bool blank[scr_rows + 1] = {}, gone[scr_rows + 1] = {};
    // row 0 stands for nothing: neither blank nor shown
    gone[0] = true;
    int blanks = 0;
    for (int y = 1; y < scr_rows; ++y)
        blanks += blank[y] = row_blank(screen, y);
    v.need = scr_rows - (blanks < 2 ? blanks : 2);
    int drop = scr_rows - lines;
    if (cols < scr_cols || lines < v.need) return v;
    v.fits = true;
    for (int k = 0; k < drop; ++k) {
        int best = 0, best_cost = 4;
        for (int y = scr_rows - 1; y >= 1; --y) {
            if (!blank[y] || gone[y]) continue;
            int c = cost(blank, gone, y);
            if (c < best_cost) best = y, best_cost = c;
        }
        gone[best] = true;
        v.left_out[k] = best;
    }
    return v;
}

int term_row(const view_rows &v, int y) {
    if (y == v.left_out[0] || y == v.left_out[1]) return 0;
    int r = y;
    for (int out : v.left_out)
        if (out && out < y) --r;
    return r;
}

std::vector<std::string> notice_lines(int lines, int cols, const view_rows &v) {
    char s[200];
    if (cols >= scr_cols && lines >= scr_rows - 2)
        std::snprintf(s, sizeof s, "80x%d for this screen", v.need);
    else
        std::snprintf(s, sizeof s, "80x%d or more", scr_rows - 2);
    char text[320];
    std::snprintf(text, sizeof text,
                  "delvaron needs a terminal of %s (this one is %dx%d). Make it larger, or "
                  "press Ctrl-C to leave.",
                  s, cols, lines);
    // Word-wrapped, no more lines than the terminal has.
    std::vector<std::string> out = wrap_words(std::string(text), cols);
    if (static_cast<int>(out.size()) > lines)
        out.resize(static_cast<std::size_t>(lines < 0 ? 0 : lines));
    return out;
}

namespace {

// What the terminal shows of the PC screen, so that only cells that changed
// are sent.
unsigned char shown[scr_bytes];
bool shown_valid = false;
view_rows shown_rows;
long bells_rung = 0;
// Read by the keyboard watcher too, while a flush is under way.
std::atomic<bool> too_small = false;
// Whether the locale's character set has the PC's graphics; without it they
// are drawn from the terminal's line-drawing set, or as the nearest ASCII.
bool unicode = true;

// The program writes only attribute 7, the terminal's own normal video, and
// 112, reverse video; no colours are used.
attr_t curses_attr(unsigned char a) {
    return a == attr_reverse ? A_REVERSE : A_NORMAL;
}

chtype graphic(unsigned char ch) {
    switch (ch) {
    case 0:
        return ' ';
    case 24:
        return ACS_UARROW;
    case 25:
        return ACS_DARROW;
    case 26:
        return ACS_RARROW;
    case 27:
        return ACS_LARROW;
    case 176:
        return ACS_BOARD;
    case 177:
    case 178:
        return ACS_CKBOARD;
    case 179:
        return ACS_VLINE;
    case 196:
        return ACS_HLINE;
    case 219:
        return ACS_BLOCK;
    case 248:
        return ACS_DEGREE;
    case 250:
        return ACS_BULLET;
    default:
        return '?';
    }
}

// Cell (x, y) of the PC screen, at row ty of the terminal.
void show_cell(int x, int y, int ty) {
    unsigned char ch = cell_ch(x, y), a = cell_attr(x, y);
    attr_t at = curses_attr(a);
    if (!unicode && (ch < 32 || ch > 126)) {
        mvaddch(ty - 1, x - 1, graphic(ch) | at);
        return;
    }
    wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_ucs(ch)), 0};
    cchar_t cc;
    setcchar(&cc, wc, at, 0, nullptr);
    mvadd_wch(ty - 1, x - 1, &cc);
}

void show_notice(const view_rows &v) {
    erase();
    int y = 0;
    for (const std::string &l : notice_lines(LINES, COLS, v))
        mvaddstr(y++, 0, l.c_str());
    curs_set(0);
}

// The cells of the PC screen that differ from what the terminal shows.
void show_pc_screen(const view_rows &v) {
    // Rows that move show other PC rows now.
    if (std::memcmp(v.left_out, shown_rows.left_out, sizeof v.left_out) != 0) shown_valid = false;
    shown_rows = v;
    for (int y = 1; y <= scr_rows; ++y) {
        int ty = term_row(v, y);
        if (!ty) continue;
        for (int x = 1; x <= scr_cols; ++x) {
            int i = ((y - 1) * scr_cols + (x - 1)) * 2;
            if (shown_valid && shown[i] == vram[i] && shown[i + 1] == vram[i + 1]) continue;
            show_cell(x, y, ty);
        }
    }
    std::memcpy(shown, vram, scr_bytes);
    shown_valid = true;
}

// The side view: the painter, what the terminal shows of it, and the cells
// it painted last, so that only changed cells are sent.
side_painter painter = nullptr;
side_area side_shown;
std::vector<side_cell> side_cells, side_now;
bool side_valid = false, side_stale = true;
// Colour pairs, started the first time the side view shows, so that a
// terminal without one is never sent a colour.
bool colour_tried = false, colour = false;

// The background the terminal said, and the colours the pairs hold.
std::atomic<long> background{-1};
const short *palette_used = side_xterm;

void init_pairs(const short *palette, short bg) {
    for (short i = 0; i < static_cast<short>(std::size(side_xterm)); ++i)
        init_pair(static_cast<short>(i + 1), palette[i], bg);
    palette_used = palette;
}
short pairs_bg = -1;

bool want_colour() {
    if (!colour_tried) {
        colour_tried = true;
        const char *no = std::getenv("NO_COLOR");
        if ((!no || !*no) && has_colors() && start_color() == OK) {
            // On the terminal's own background where it has one to keep.
            short bg = use_default_colors() == OK ? -1 : COLOR_BLACK;
            // Fewer than 256 colours are the terminal's own choice of RGB,
            // whose contrast nobody can know: bold and reverse only there.
            if (COLORS >= 256 && COLOR_PAIRS > static_cast<int>(std::size(side_xterm))) {
                pairs_bg = bg;
                init_pairs(side_palette(background.load()), bg);
                colour = true;
            }
        }
    }
    return colour;
}

void show_side_cell(const side_area &a, int i, const side_cell &c) {
    attr_t at = A_NORMAL;
    if (c.attrs & sa_bold) at |= A_BOLD;
    if (c.attrs & sa_reverse) at |= A_REVERSE;
    short pair = colour ? static_cast<short>(c.colour) : 0;
    wchar_t wc[2] = {static_cast<wchar_t>(c.ch), 0};
    if (!unicode && c.ch > 126) wc[0] = L'?';
    cchar_t cc;
    setcchar(&cc, wc, at, pair, nullptr);
    mvadd_wch(a.y + i / a.cols, a.x + i % a.cols, &cc);
}

// Blanks where the side view stood, within the terminal as it is now.
void clear_side(const side_area &a) {
    for (int y = a.y; y < a.y + a.rows && y < LINES; ++y)
        for (int x = a.x; x < a.x + a.cols && x < COLS; ++x)
            mvaddch(y, x, ' ');
}

void show_side() {
    side_area a = painter ? side_area_for(LINES, COLS) : side_area{};
    bool moved = a.where != side_shown.where || a.x != side_shown.x || a.y != side_shown.y ||
                 a.cols != side_shown.cols || a.rows != side_shown.rows;
    if (moved && side_shown.where != side_where::none) clear_side(side_shown);
    if (moved) side_valid = false, side_stale = true;
    side_shown = a;
    if (a.where == side_where::none) return;
    // The background has been said since the pairs were made: every cell
    // again, in the colours for it.
    if (colour && side_palette(background.load()) != palette_used) {
        init_pairs(side_palette(background.load()), pairs_bg);
        side_valid = false;
    }
    if (side_stale) {
        bool c = want_colour();
        side_now.assign(static_cast<std::size_t>(a.cols * a.rows), side_cell{U' ', 0, 0});
        painter(side_now.data(), a.cols, a.rows, a.where, c, unicode);
        side_stale = false;
    }
    if (side_cells.size() != side_now.size()) side_valid = false;
    for (std::size_t i = 0; i < side_now.size(); ++i)
        if (!side_valid || side_cells[i] != side_now[i])
            show_side_cell(a, static_cast<int>(i), side_now[i]);
    side_cells = side_now;
    side_valid = true;
}

} // namespace

side_area side_area_for(int lines, int cols) {
    side_area a;
    if (lines >= scr_rows + 14) {
        a = {side_where::below, 0, scr_rows, cols, lines - scr_rows};
    } else if (cols >= scr_cols + 40) {
        a = {side_where::right, scr_cols, 0, cols - scr_cols, lines};
    }
    return a;
}

long xterm_rgb(int i) {
    if (i >= 232) {
        const long v = 8 + 10 * (i - 232);
        return v << 16 | v << 8 | v;
    }
    if (i < 16 || i > 255) return -1;
    static const long level[] = {0, 95, 135, 175, 215, 255};
    i -= 16;
    return level[i / 36] << 16 | level[i / 6 % 6] << 8 | level[i % 6];
}

double rgb_luminance(long rgb) {
    double y = 0;
    const double weight[] = {0.2126, 0.7152, 0.0722};
    for (int k = 0; k < 3; ++k) {
        const double v = static_cast<double>((rgb >> (16 - 8 * k)) & 0xFF) / 255.0;
        y += weight[k] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return y;
}

double rgb_contrast(long a, long b) {
    const double x = rgb_luminance(a) + 0.05, y = rgb_luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

const short *side_palette(long bg) {
    if (bg < 0) return side_xterm;
    const short *best = side_xterm;
    double most = 0;
    for (const short *p : {side_xterm, side_xterm_light, side_xterm_dark}) {
        double least = HUGE_VAL;
        for (std::size_t i = 0; i < std::size(side_xterm); ++i)
            least = std::min(least, rgb_contrast(xterm_rgb(p[i]), bg));
        if (least > most) most = least, best = p;
    }
    return best;
}

void display_background(long rgb) {
    background.store(rgb);
}

void display_side(side_painter p) {
    painter = p;
    side_stale = true;
}

void display_side_changed() {
    side_stale = true;
}

void display_flush() {
    view_rows v = choose_rows(LINES, COLS, vram);
    too_small = !v.fits;
    if (too_small) {
        show_notice(v);
        shown_valid = false;
        side_valid = false;
        side_shown = {};
    } else {
        show_pc_screen(v);
        // Beyond the PC screen, in this same refresh.
        show_side();
        // On a row left out, the cursor stands where that row would be.
        int ty = 0;
        for (int y = cur_y; !ty && y <= scr_rows; ++y)
            ty = term_row(v, y);
        move(ty - 1, cur_x - 1);
        curs_set(cursor_hidden() ? 0 : 1);
    }
    refresh();
    // A burst of bells is one sound to the user; cap it so that a held key
    // cannot queue up a long noise.
    long n = bells - bells_rung;
    if (n > 8) n = 8;
    for (long i = 0; i < n; ++i)
        beep();
    bells_rung = bells;
}

void display_redraw() {
    shown_valid = false;
    side_valid = false;
    // What stood where nothing is painted now (a notice, a side view at
    // another size) goes: a redraw is a fresh paint.
    erase();
    clearok(curscr, TRUE);
    display_flush();
}

bool display_too_small() {
    return too_small;
}

void display_unicode(bool on) {
    unicode = on;
}
