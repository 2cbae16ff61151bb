// The console: bell, cursor, reverse video, command line, keys typed ahead, saved screen.
#include "kit/console.h"

static const char bell_text[] = "\a";

void ring_bell() {
    tty_write(bell_text);
}

// Only the cursor-off bit changes, so the cursor keeps its shape.
void curon() {
    cur_start = static_cast<unsigned char>(cur_start & 0xDF);
}

void curoff() {
    cur_start = static_cast<unsigned char>(cur_start | 0x20);
}

void rev_printf(const char *text) {
    text_attr = attr_reverse;
    attr_write(text);
    text_attr = attr_normal;
}

void clr_cmd_line() {
    set_cursor(1, scr_rows);
    clr_eol();
}

void clr_kybrd() {
    while (key_test())
        key_drop();
}

unsigned char scrn_buff[scr_bytes];

void push_scrn() {
    full_window();
    scrn_to_buf(scrn_buff);
}

void pop_scrn() {
    buf_to_scrn(scrn_buff);
}
