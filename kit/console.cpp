#include "kit/console.h"

unsigned char scrn_buff[scr_bytes];

void push_scrn() {
    full_window();
    scrn_to_buf(scrn_buff);
}

void pop_scrn() {
    buf_to_scrn(scrn_buff);
}
