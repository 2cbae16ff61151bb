#include "kit.h"

#include <cstdio>

static const char prompt[] = "SAVE TO <DR:FILENAME.EXT>: ";
static const char write_error[] = "!! FILE/DEVICE ERROR !! ";

// The caller's menu clears the command line at once, and the terminal shows
// the screen only when the program waits, so the message is held long
// enough to be read; keys typed meanwhile are dropped by the next flush.
static constexpr int message_ms = 1500;

static void failed(int row, const char *msg) {
    set_cursor(1, row);
    tty_write(msg);
    beep();
    pause_ms(message_ms);
}

// Writes rows 1 to 24 of the screen (scrn_to_file) to a file named on the
// prompt row.
void save_scrn_to_disk() {
    int row = cursor_row();
    set_cursor(1, row);
    clr_eol();
    tty_write(prompt);
    char entry[25];
    get_kybrd(entry, 24);
    if (entry[0] == ' ') return;
    set_cursor(1, row);
    clr_eol();

    char name[25];
    int len = 24;
    while (len > 0 && entry[len - 1] == ' ')
        --len;
    for (int i = 0; i < len; ++i)
        name[i] = entry[i];
    name[len] = '\0';

    std::FILE *f = std::fopen(name, "wb");
    if (!f) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "!! CANNOT SAVE TO: %s !!", entry);
        failed(row, msg);
        return;
    }
    if (!scrn_to_file(f)) {
        failed(row, write_error);
        std::fclose(f);
        return;
    }
    // The bytes sit in the stream's buffer until here, so a full disk often
    // shows only now; a save that did not reach the file must not look done.
    int flushed = std::fflush(f);
    int closed = std::fclose(f);
    if (flushed != 0 || closed != 0) failed(row, write_error);
}
