#include "kit.h"

// The pager: shows page 0 of the text, then pages on the keys until Esc.
// Keys that came in while a page was drawn are dropped before each read, so
// a held key does not queue up pages.
void help(const char *msg, int n, page_fn page) {
    int pg = 0;
    page(msg, pg, n);
    for (;;) {
        clr_kybrd();
        int k = key_read();
        if (k == 0) k = key_read();
        switch (k) {
        case 13: // Enter
        case 80: // Down
        case 81: // PgDn
            if (++pg > n) {
                beep();
                pg = n;
            } else {
                page(msg, pg, n);
            }
            break;
        case 72: // Up
        case 73: // PgUp
            if (--pg < 0) {
                beep();
                pg = 0;
            } else {
                page(msg, pg, n);
            }
            break;
        case 71: // Home
            if (pg == 0) {
                beep();
            } else {
                pg = 0;
                page(msg, pg, n);
            }
            break;
        case 79: // End
            if (pg == n) {
                beep();
            } else {
                pg = n;
                page(msg, pg, n);
            }
            break;
        case 27:
            curon();
            return;
        default:
            if (k >= '1' && k <= '1' + n) {
                pg = k - '1';
                page(msg, pg, n);
            }
            break;
        }
    }
}
