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
