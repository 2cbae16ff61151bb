// The PC text screen and keyboard, held in memory.
//
// The screen is 80 x 25 cells, each a CP437 character byte and an attribute
// byte, laid out as text-mode video memory. Positions are (column, row) from
// (1,1). A front end (the terminal, or a script in the tests) shows the screen
// and feeds the keyboard whenever the program waits.
#pragma once

#include <cstddef>

constexpr int scr_cols = 80;
constexpr int scr_rows = 25;
constexpr int scr_bytes = scr_cols * scr_rows * 2;

// The text attributes of the system: normal and reverse video.
constexpr unsigned char attr_normal = 7, attr_reverse = 112;
// The key bytes the line editor and the menus act on.
constexpr int key_bs = 8, key_enter = 13, key_esc = 27;

extern unsigned char vram[scr_bytes];
extern int cur_x, cur_y;        // cursor, 1-based
extern unsigned char text_attr; // attribute used by attribute writes
extern unsigned char cur_start; // cursor shape: start scan line, bit 5 hides
extern unsigned char cur_end;   // cursor shape: end scan line
extern long bells;              // bells rung since the screen was reset

inline unsigned char &cell_ch(int x, int y) {
    return vram[((y - 1) * scr_cols + (x - 1)) * 2];
}
inline unsigned char &cell_attr(int x, int y) {
    return vram[((y - 1) * scr_cols + (x - 1)) * 2 + 1];
}
inline bool cursor_hidden() {
    return (cur_start & 0x20) != 0;
}

// Blank screen in attribute 7, cursor at (1,1), empty keyboard.
void scr_reset();

// Screen operations.
void clr_scrn();               // every cell a blank in text_attr, cursor to (1,1)
void set_cursor(int x, int y); // clamped to the screen
int cursor_row();
void attr_write(const char *s); // in text_attr; BS moves left, wraps, scrolls past row 25
void attr_putc(unsigned char c);
void tty_write(const char *s); // keeps each cell's attribute; BEL rings; BS moves left
void tty_putc(unsigned char c);
void clr_eol();                       // blanks in text_attr from the cursor to column 80
void full_window();                   // the whole screen; cursor to (1,1)
void scrn_to_buf(unsigned char *buf); // 4000 bytes
void buf_to_scrn(const unsigned char *buf);
unsigned char char_at_cursor();

// Keyboard: a queue of PC key bytes; an extended key is 0 then its scan code.
// A paste is queued as the decoder gives it (platform/keys.h): 0 and
// paste_begin, the printable characters of its first line, 0 and paste_cut if
// more followed, 0 and paste_end. It is text, never keys: key_read and
// key_read_echo swallow a whole paste, however many pieces it comes in, with
// one bell, and go on waiting for a key; text_read, which the line editor
// uses, gives its characters as if they were typed, and at a cut rings the
// bell and drops the rest. A paste rings the bell once at most, whatever the
// line editor makes of its characters. A full queue drops a paste's text,
// never its framing.
bool key_test();     // a key byte is waiting
int key_read();      // without echo, waits
int key_read_echo(); // waits, then attribute write of a printable key at the cursor
int text_read();     // as key_read, but a paste gives its characters
void key_drop();     // drops a waiting key byte; a paste goes whole and silently
void key_push(unsigned char b);
void key_push(const char *s, std::size_t n);
void pause_ms(int ms); // a pause in which no key is read
// A write to fd that cannot go on: waits until it may, the keyboard watched
// meanwhile so that Ctrl-C still acts.
void wait_output(int fd);
// The terminal's picture may be wrong (something else wrote on it): show
// the whole screen afresh.
void scr_redraw();

// What the front end supplies. wait_keys is called when a key is needed and
// none is queued; it must queue at least one or not return. poll_keys may
// queue keys already typed, without waiting. idle shows the screen and lets
// time pass. redraw shows every cell again, whatever it thinks is shown.
// wait_output returns once fd may take more, or has failed.
struct front_end {
    void (*wait_keys)();
    void (*poll_keys)();
    void (*idle)(int ms);
    void (*redraw)();
    void (*wait_output)(int fd);
};
void set_front_end(const front_end &f);
