// The pager: a text shown a page at a time, paged by the keys until Esc.
#include "kit/pager.h"

#include "kit/console.h"
#include "platform/pc.h"
#include "platform/scan.h"

// Shows page 0 of the text, then pages on the keys until Esc. Keys that came
// in while a page was drawn are dropped before each read, so a held key does
// not queue up pages.
void page_through(const char *msg, int n, page_fn page) {
    int pg = 0;
    page(msg, pg, n);
    for (;;) {
        clr_kybrd();
        int k = key_read();
        // An extended key is taken by its scan code alone, so the letters
        // that share one act as that key: capital P pages down like Down,
        // Q like PgDn, H, I, G and O like Up, PgUp, Home and End. The pager
        // always worked so; it is not to be fixed.
        if (k == 0) k = key_read();
        switch (k) {
        case key_enter:
        case sc_down:
        case sc_pgdn:
            if (++pg > n) {
                ring_bell();
                pg = n;
            } else {
                page(msg, pg, n);
            }
            break;
        case sc_up:
        case sc_pgup:
            if (--pg < 0) {
                ring_bell();
                pg = 0;
            } else {
                page(msg, pg, n);
            }
            break;
        case sc_home:
            if (pg == 0) {
                ring_bell();
            } else {
                pg = 0;
                page(msg, pg, n);
            }
            break;
        case sc_end:
            if (pg == n) {
                ring_bell();
            } else {
                pg = n;
                page(msg, pg, n);
            }
            break;
        case key_esc:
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
