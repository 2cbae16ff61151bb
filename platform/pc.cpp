// The PC text screen and keyboard queue, in memory.
#include "pc.h"

#include "keys.h"

#include <cstring>
#include <poll.h>

unsigned char vram[scr_bytes];
int cur_x = 1, cur_y = 1;
unsigned char text_attr = attr_normal;
unsigned char cur_start = 6, cur_end = 7;
long bells = 0;

namespace {

constexpr int qsize = 4096;
unsigned char keyq[qsize];
int qhead = 0, qlen = 0;

// Where the reader stands in a paste: outside one, in one whose characters
// are text, or in one that goes unread.
enum class paste { none, text, dropped };
paste pasting = paste::none;
// Whether the paste being read has rung the bell: one paste rings once.
bool paste_rang = false;

// Where the writer stands: in a paste, and whether that paste goes whole,
// because its start found no room. A full queue drops a paste's text, never
// its framing, so room for a cut and an end is always kept.
bool push_paste = false, push_dropping = false;
constexpr int framing_room = 4;

void ring() {
    if (pasting != paste::none) {
        if (paste_rang) return;
        paste_rang = true;
    }
    ++bells;
}

void no_keys() {}
void no_idle(int) {}
void poll_output(int fd) {
    pollfd p = {fd, POLLOUT, 0};
    poll(&p, 1, -1);
}
front_end fe = {no_keys, no_keys, no_idle, no_keys, poll_output};

unsigned char pop() {
    while (qlen == 0)
        fe.wait_keys();
    unsigned char b = keyq[qhead];
    qhead = (qhead + 1) % qsize;
    --qlen;
    return b;
}

unsigned char peek() {
    while (qlen == 0)
        fe.wait_keys();
    return keyq[qhead];
}

// After a zero outside a paste: whether it and the byte after it (taken
// too) marked a paste's edge, in which case pasting is set.
bool paste_edge() {
    unsigned char c = peek();
    if (c != paste_begin && c != paste_end) return false;
    pop();
    pasting = c == paste_begin ? paste::text : paste::none;
    paste_rang = false;
    return true;
}

constexpr int framing = -1, cut = -2;

// The next key byte or pasted character, pastes marked: framing for the
// bytes of a paste's edge, cut where the rest of a paste goes. A pasted
// character is never 0.
int next_byte() {
    unsigned char b = pop();
    if (pasting != paste::none) {
        // Within a paste, a zero starts only its cut or its end.
        if (b != 0) return b;
        if (pop() == paste_cut) return cut;
        pasting = paste::none;
        return framing;
    }
    if (b == 0 && paste_edge()) return framing;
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
        ring();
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
        blank_row(y, attr_normal);
    cur_x = cur_y = 1;
    text_attr = attr_normal;
    cur_start = 6;
    cur_end = 7;
    bells = 0;
    qhead = qlen = 0;
    pasting = paste::none;
    paste_rang = push_paste = push_dropping = false;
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
    if (control(c, attr_normal)) return;
    cell_ch(cur_x, cur_y) = c;
    advance(attr_normal);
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
    keyq[(qhead + qlen++) % qsize] = b;
}

namespace {

void push_pair(unsigned char a, unsigned char b, int room) {
    if (qlen + 2 + room > qsize) return;
    key_push(a);
    key_push(b);
}

} // namespace

void key_push(const char *s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b != 0 || i + 1 == n) {
            if (push_dropping) continue;
            if (qlen + 1 + (push_paste ? framing_room : 0) <= qsize) key_push(b);
            continue;
        }
        auto code = static_cast<unsigned char>(s[++i]);
        if (push_paste && code == paste_end) {
            if (!push_dropping) push_pair(0, code, 0);
            push_paste = push_dropping = false;
        } else if (push_paste && code == paste_cut) {
            if (!push_dropping) push_pair(0, code, 2);
        } else if (push_paste) {
            if (!push_dropping) push_pair(0, code, framing_room);
        } else if (code == paste_begin) {
            push_paste = true;
            push_dropping = qlen + 2 + framing_room > qsize;
            if (!push_dropping) push_pair(0, code, framing_room);
        } else {
            push_pair(0, code, 0);
        }
    }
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
            ring();
            pasting = paste::dropped;
        }
        if (b >= 0 && was == paste::none) return b;
        if (pasting == paste::text) pasting = paste::dropped;
    }
}

int text_read() {
    for (;;) {
        int b = next_byte();
        if (b == cut && pasting == paste::text) {
            // The first line went in; the rest goes, and the user hears so.
            ring();
            pasting = paste::dropped;
        }
        if (b < 0) continue;
        if (pasting != paste::dropped) return b;
    }
}

void key_drop() {
    if (qlen == 0) return;
    if (pasting == paste::text) pasting = paste::dropped;
    unsigned char b = keyq[qhead];
    qhead = (qhead + 1) % qsize;
    --qlen;
    if (b != 0) return;
    if (pasting != paste::none) {
        // The cut or the end of the paste; its second byte is dropped with it.
        if (qlen > 0) {
            b = keyq[qhead];
            qhead = (qhead + 1) % qsize;
            --qlen;
        }
        if (b != paste_cut) pasting = paste::none;
        return;
    }
    if (qlen > 0 && (keyq[qhead] == paste_begin || keyq[qhead] == paste_end)) {
        pasting = keyq[qhead] == paste_begin ? paste::dropped : paste::none;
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
    fe.idle(ms);
}

void wait_output(int fd) {
    fe.wait_output(fd);
}

void scr_redraw() {
    fe.redraw();
}

void set_front_end(const front_end &f) {
    fe = f;
    if (!fe.wait_output) fe.wait_output = poll_output;
}
