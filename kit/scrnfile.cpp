#include "kit/console.h"

// Rows 1 to capture_rows, characters only, each read at the cursor as the PC's video
// service gave it: 80 bytes and CR LF per row. Stops at the first byte that
// cannot be written.
bool scrn_to_file(std::FILE *f) {
    for (int r = 1; r <= capture_rows; ++r) {
        for (int c = 1; c <= scr_cols; ++c) {
            set_cursor(c, r);
            if (std::fputc(char_at_cursor(), f) == EOF) return false;
        }
        if (std::fputc('\r', f) == EOF || std::fputc('\n', f) == EOF) return false;
    }
    return true;
}
