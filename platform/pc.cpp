#include "pc.h"

#include "keys.h"

#include <cstring>

unsigned char vram[scr_bytes];
int cur_x = 1, cur_y = 1;
unsigned char text_attr = 7;
unsigned char cur_start = 6, cur_end = 7;
long bells = 0;

namespace {

constexpr int qsize = 4096;
unsigned char queue[qsize];
int qhead = 0, qlen = 0;

// Where the reader stands in a paste: outside one, in one whose characters
// are text, or in one that goes unread.
enum class paste { none, text, dropped };
paste pasting = paste::none;

void no_keys() {}
void no_pause(int) {}
front_end fe = {no_keys, no_keys, no_pause, no_keys};

unsigned char pop() {
    while (qlen == 0)
        fe.wait_keys();
    unsigned char b = queue[qhead];
    qhead = (qhead + 1) % qsize;
    --qlen;
    return b;
}

unsigned char peek() {
    while (qlen == 0)
        fe.wait_keys();
    return queue[qhead];
}

// After a zero outside a paste: whether it and the byte after it (taken
// too) marked a paste's edge, in which case pasting is set.
bool paste_edge() {
    unsigned char c = peek();
    if (c != paste_begin && c != paste_end) return false;
    pop();
    pasting = c == paste_begin ? paste::text : paste::none;
    return true;
}

// The next key byte or pasted character, pastes marked; -1 for a byte that
// is part of the framing. A pasted character is never 0.
int next_byte() {
    unsigned char b = pop();
    if (pasting != paste::none) {
        // Within a paste, a zero starts only its end.
        if (b != 0) return b;
        pop();
        pasting = paste::none;
        return -1;
    }
    if (b == 0 && paste_edge()) return -1;
    return b;
}

void blank_row(int y, unsigned char attr) {
    for (int x = 1; x <= scr_cols; ++x) {
        cell_ch(x, y) = ' ';
        cell_attr(x, y) = attr;
    }
}

void scroll_up(unsigned char attr) {
    std::memmove(vram, vram + scr_cols * 2, scr_bytes - scr_cols * 2);
    blank_row(scr_rows, attr);
}

// Moves the cursor on to the next row, scrolling only when it would pass
// below the last one.
void next_row(unsigned char attr) {
    if (cur_y == scr_rows)
        scroll_up(attr);
    else
        ++cur_y;
}

void advance(unsigned char attr) {
    if (++cur_x > scr_cols) {
        cur_x = 1;
        next_row(attr);
    }
}

void back() {
    if (cur_x > 1) --cur_x;
}

// The control characters shared by both write paths. Returns false for a
// character that is to be shown.
bool control(unsigned char c, unsigned char attr) {
    switch (c) {
    case 7:
        ++bells;
        return true;
    case 8:
        back();
        return true;
    case 10:
        next_row(attr);
        return true;
    case 13:
        cur_x = 1;
        return true;
    default:
        return false;
    }
}

} // namespace

void scr_reset() {
    for (int y = 1; y <= scr_rows; ++y)
        blank_row(y, 7);
    cur_x = cur_y = 1;
    text_attr = 7;
    cur_start = 6;
    cur_end = 7;
    bells = 0;
    qhead = qlen = 0;
    pasting = paste::none;
}

void clr_scrn() {
    for (int y = 1; y <= scr_rows; ++y)
        blank_row(y, text_attr);
    cur_x = cur_y = 1;
}

void set_cursor(int x, int y) {
    cur_x = x < 1 ? 1 : x > scr_cols ? scr_cols : x;
    cur_y = y < 1 ? 1 : y > scr_rows ? scr_rows : y;
}

int cursor_row() {
    return cur_y;
}

void attr_putc(unsigned char c) {
    if (control(c, text_attr)) return;
    cell_ch(cur_x, cur_y) = c;
    cell_attr(cur_x, cur_y) = text_attr;
    advance(text_attr);
}

void attr_write(const char *s) {
    while (*s)
        attr_putc(static_cast<unsigned char>(*s++));
}

void tty_putc(unsigned char c) {
    if (control(c, 7)) return;
    cell_ch(cur_x, cur_y) = c;
    advance(7);
}

void tty_write(const char *s) {
    while (*s)
        tty_putc(static_cast<unsigned char>(*s++));
}

void clr_eol() {
    for (int x = cur_x; x <= scr_cols; ++x) {
        cell_ch(x, cur_y) = ' ';
        cell_attr(x, cur_y) = text_attr;
    }
}

void full_window() {
    cur_x = cur_y = 1;
}

void scrn_to_buf(unsigned char *buf) {
    std::memcpy(buf, vram, scr_bytes);
}

void buf_to_scrn(const unsigned char *buf) {
    std::memcpy(vram, buf, scr_bytes);
}

unsigned char char_at_cursor() {
    return cell_ch(cur_x, cur_y);
}

void key_push(unsigned char b) {
    if (qlen == qsize) return;
    queue[(qhead + qlen++) % qsize] = b;
}

void key_push(const char *s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        key_push(static_cast<unsigned char>(s[i]));
}

bool key_test() {
    if (qlen == 0) fe.poll_keys();
    return qlen > 0;
}

int key_read() {
    for (;;) {
        paste was = pasting;
        int b = next_byte();
        if (was == paste::none && pasting == paste::text) {
            // A paste where a key is wanted: refused once, then let run out.
            ++bells;
            pasting = paste::dropped;
        }
        if (b >= 0 && was == paste::none) return b;
        if (pasting == paste::text) pasting = paste::dropped;
    }
}

int text_read() {
    for (;;) {
        int b = next_byte();
        if (b < 0) continue;
        if (pasting != paste::dropped) return b;
    }
}

void key_drop() {
    if (qlen == 0) return;
    if (pasting == paste::text) pasting = paste::dropped;
    unsigned char b = queue[qhead];
    qhead = (qhead + 1) % qsize;
    --qlen;
    if (b != 0) return;
    if (pasting != paste::none) {
        // The end of the paste; its second byte is dropped with it.
        if (qlen > 0) {
            qhead = (qhead + 1) % qsize;
            --qlen;
        }
        pasting = paste::none;
        return;
    }
    if (qlen > 0 && (queue[qhead] == paste_begin || queue[qhead] == paste_end)) {
        pasting = queue[qhead] == paste_begin ? paste::dropped : paste::none;
        qhead = (qhead + 1) % qsize;
        --qlen;
    }
}

int key_read_echo() {
    int k = key_read();
    // Only a key with a character of its own shows; control codes and the
    // zero of an extended key leave the cursor where it is.
    if (k >= 32) attr_putc(static_cast<unsigned char>(k));
    return k;
}

void pause_ms(int ms) {
    fe.pause(ms);
}

void scr_redraw() {
    fe.redraw();
}

void set_front_end(const front_end &f) {
    fe = f;
}
