// The yardstick for start-up time: about the least an ncurses program can do
// to fill an 80x25 screen and wait for a key.
#include <clocale>
#include <curses.h>

int main() {
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    char line[81];
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x)
            line[x] = static_cast<char>('A' + (x + y) % 26);
        line[80] = '\0';
        // The last cell of the last row cannot advance the cursor, so
        // addnstr reports an error there; the cell is still written.
        mvaddnstr(y, 0, line, 80);
    }
    move(0, 0);
    refresh();
    getch();
    endwin();
    return 0;
}
