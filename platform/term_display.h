// The PC screen on the terminal: which of its rows a terminal of fewer than
// 25 rows shows, the notice for one too small, and the drawing through
// ncurses of only the cells that changed.
#pragma once

#include <string>
#include <vector>

// How the 25 PC rows sit on a terminal. A screen shows on 23 or 24 rows
// without as many of its blank rows; the command line stays on the last.
struct view_rows {
    bool fits = false;        // else the notice shows instead
    int left_out[2] = {0, 0}; // the PC rows not shown, 0 for none
    int need = 25;            // the fewest rows this screen could show on
};

// The rows of a terminal of lines x cols for the PC screen held in screen
// (vram's layout). Of the blank rows, those that separate no two paragraphs
// go first: the one above the command line, the one under the title, one
// beside another blank; then the lowest.
view_rows choose_rows(int lines, int cols, const unsigned char *screen);
// The terminal row, from 1, that shows PC row y; 0 when it is left out.
int term_row(const view_rows &v, int y);
// The notice shown from the top left of a terminal too small, wrapped into
// lines of at most cols characters, at most lines of them.
std::vector<std::string> notice_lines(int lines, int cols, const view_rows &v);

// Shows what changed of the PC screen since the last flush, then the cursor,
// then the bells rung meanwhile (a burst capped, as it is one sound).
void display_flush();
// Shows every cell again, whatever the terminal is thought to show.
void display_redraw();
// Whether the terminal is too small and shows the notice.
bool display_too_small();
// Whether the terminal's locale can show the PC's graphics as characters.
void display_unicode(bool on);

// The side view: what the program shows where the terminal has room beyond
// the PC screen, below its 25 rows or right of its 80 columns. The front
// end knows only cells; the program registers a painter that fills them.
// Where the terminal does not say its background, each of xterm's 256
// colours below keeps at least 4.5:1 contrast on a white and on a black
// background alike; blue, brick and magenta stay apart for red-green
// colour blindness. A terminal of fewer colours gets none.
enum side_colour : unsigned char {
    colour_default,
    colour_blue,    // 63
    colour_brick,   // 131, an orange-red
    colour_magenta, // 163
    colour_teal,    // 29
    colour_grey,    // 243
};
// The xterm colour of each side_colour after the default.
inline constexpr short side_xterm[] = {63, 131, 163, 29, 243};
// Where the terminal has said its background (OSC 11), colours with more
// margin on it, each state at its own lightness so that the states differ
// without hue too: on a light background dark ones (from the darkest: the
// dynamic range's black, brick, magenta, teal, the headroom's blue), on a
// dark one light ones (blue, brick, magenta, grey, teal), each 7.5 or more
// apart in L*. Each keeps 4.5:1 where its thin glyphs draw it, their
// strokes' ink short of full, and the headroom's solid ▓ 5:1.
inline constexpr short side_xterm_light[] = {27, 52, 55, 23, 16};
inline constexpr short side_xterm_dark[] = {31, 172, 213, 159, 252};
// The colours for a terminal of background 0xRRGGBB (-1 not known): of
// the three sets, the one whose least contrast on it is the greatest.
const short *side_palette(long background);
// xterm's RGB of one of its 256 colours, 0xRRGGBB.
long xterm_rgb(int colour);
// WCAG's relative luminance of 0xRRGGBB, and the contrast of two of them.
double rgb_luminance(long rgb);
double rgb_contrast(long a, long b);
// The background the terminal said it has: the side view takes its colours
// for it at its next flush.
void display_background(long rgb);
enum side_attr : unsigned char { sa_bold = 1, sa_reverse = 2 };
struct side_cell {
    char32_t ch;
    unsigned char colour; // a side_colour; only where the terminal shows colours
    unsigned char attrs;  // side_attr bits
    bool operator==(const side_cell &) const = default;
};
enum class side_where { none, below, right };
struct side_area {
    side_where where = side_where::none;
    int x = 0, y = 0, cols = 0, rows = 0; // top left from 0, in terminal cells
};
// Where a terminal of lines x cols has room: below when it has 14 rows or
// more beyond the 25, right when it has 40 columns or more beyond the 80.
// Where both fit, below: its full width always has room for the values
// beside the bars, which 40 columns have not.
side_area side_area_for(int lines, int cols);

// Fills cols x rows cells, row by row. colour: the terminal shows colours
// and the user has not asked for none (NO_COLOR), so colours may be used;
// else only bold and reverse show.
using side_painter = void (*)(side_cell *cells, int cols, int rows, side_where where, bool colour,
                              bool unicode);
// Registers the painter; none (the start) shows nothing beyond the screen.
void display_side(side_painter p);
// What the painter paints has changed: it paints again at the next flush,
// and only the cells that differ from the last are sent.
void display_side_changed();
