// The console kit on its own, driven through the scripted keyboard.
#include "scenario.h"
#include "util.h"

#include "kit/console.h"
#include "kit/line_editor.h"
#include "platform/pc.h"
#include "script.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Runs the console routines against scripted keys, then checks what they leave in screen memory,
// the attributes, the cursor and the bell count. Each test begins with script_start, which sets
// the keys to come, and then plants the state it wants to see kept or changed. The line editor
// cases go through edit, which gathers the buffer, the echo and the cursor into one edit_result.
// When the editor wants a key after the last burst, script_end is thrown, which is how a call that
// would wait for ever comes to an end.
struct edit_result {
    std::string buf;  // what the editor handed back, terminator excluded
    bool terminated;  // a zero right after width characters
    bool finished;    // returned rather than waiting for more keys
    std::string echo; // row 25 after the call
    int x;            // cursor column after the call
};

// Runs the line editor at (5,25) with the given width on the bursts.
edit_result edit(int width, std::vector<std::string> bursts) {
    script_start(std::move(bursts));
    set_cursor(5, 25);
    char buf[130];
    // The filler shows up any byte the editor failed to write, so missing blanks or a missing
    // terminator cannot pass by luck.
    std::memset(buf, '#', sizeof buf);
    edit_result r{};
    try {
        get_kybrd(buf, width);
        r.finished = true;
    } catch (const script_end &) {
        r.finished = false;
    }
    // Takes all width bytes rather than stopping at a zero, so the blank padding is compared too.
    // The terminator sits at buf[width], so width may be at most 129 here.
    r.buf.assign(buf, static_cast<std::size_t>(width));
    r.terminated = buf[width] == '\0';
    r.echo = row(25);
    r.x = cur_x;
    return r;
}

TEST(LineEditor, TableOfCases) {
    struct tc {
        const char *name;
        int width;
        std::vector<std::string> keys;
        std::string buf;
        // Rings in this case alone. An extended key is two bytes, a zero and a scan code: with
        // room left both are swallowed, but in a full field each is refused by itself, giving 2.
        long bells;
        std::string shown; // columns 5 on
    } cases[] = {
        {"enter at once", 10, {"\r"}, pad("", 10), 0, ""},
        {"text", 10, typed("-56\r"), pad("-56", 10), 0, "-56"},
        {"esc throws text away but leaves it shown", 10, typed("abc\x1b"), pad("", 10), 0, "abc"},
        {"backspace at start is silent", 10, typed("\b\bx\r"), pad("x", 10), 0, "x"},
        {"backspace rubs out", 10, typed("ab\bc\r"), pad("ac", 10), 0, "ac"},
        {"full: one more rings", 3, typed("abcd\r"), "abc", 1, "abc"},
        {"full: backspace still works", 3, typed("abc\bd\r"), "abd", 0, "abd"},
        {"room: extended key swallowed", 5, {"a", ext(sc_left), "b", "\r"}, pad("ab", 5), 0, "ab"},
        {"full: extended key rings twice", 2, {"a", "b", ext(sc_left), "\r"}, "ab", 2, "ab"},
        {"full: zero rings, scan code Q as a key rings", 1, {"a", ext('Q'), "\r"}, "a", 2, "a"},
        {"room: control keys ignored", 5,
         typed("\t\x01\x1a"
               "a\r"),
         pad("a", 5), 0, "a"},
        {"full: control keys ring", 1, typed("a\t\x01\r"), "a", 2, "a"},
        {"127 is taken, 128 and up never",
         5,
         {"\x7f", "\x80", "\xff", "\r"},
         pad("\x7f", 5),
         0,
         "\x7f"},
        {"full: 200 rings", 1, {"a", "\xc8", "\r"}, "a", 1, "a"},
        {"ctrl-h and ctrl-m", 5, typed("ab\x08\x0d"), pad("a", 5), 0, "a"},
    };
    for (const tc &c : cases) {
        edit_result r = edit(c.width, c.keys);
        EXPECT_TRUE(r.finished) << c.name;
        EXPECT_EQ(r.buf, c.buf) << c.name;
        EXPECT_TRUE(r.terminated) << c.name;
        EXPECT_EQ(bells, c.bells) << c.name;
        // Four blanks for columns 1 to 4 and 76 from column 5 make the whole 80-column row, so
        // stray output on either side fails.
        EXPECT_EQ(r.echo, "    " + pad(c.shown, 76)) << c.name;
    }
}

TEST(LineEditor, EchoKeepsTheCellAttributesAndBackspaceStepsBack) {
    // With no Enter the call ends in script_end, leaving the cursor where the backspace put it.
    script_start(typed("abc\b"));
    set_cursor(5, 25);
    cell_attr(5, 25) = 112;
    char buf[8];
    try {
        get_kybrd(buf, 7);
    } catch (const script_end &) {
    }
    EXPECT_EQ(cell_attr(5, 25), 112);
    EXPECT_EQ(cell_attr(6, 25), 7);
    EXPECT_EQ(text(5, 25, 4), "ab  ");
    // Three letters from column 5 leave the cursor at 8, and the backspace takes it to 7.
    EXPECT_EQ(cur_x, 7); // on the rubbed-out cell
}

TEST(Kit, PushPopGivesBackEveryCell) {
    script_start({});
    // Neighbouring bytes differ and the pattern repeats only after 256, so a shifted or partial
    // restore would show.
    for (int i = 0; i < scr_bytes; ++i)
        vram[i] = static_cast<unsigned char>(i * 7 + 3);
    std::string before(reinterpret_cast<char *>(vram), scr_bytes);
    set_cursor(30, 10);
    push_scrn();
    EXPECT_EQ(cur_x, 1);
    EXPECT_EQ(cur_y, 1);
    text_attr = 112;
    clr_scrn();
    attr_write("drawn over");
    set_cursor(9, 9);
    text_attr = 30;
    pop_scrn();
    EXPECT_EQ(std::string(reinterpret_cast<char *>(vram), scr_bytes), before);
    EXPECT_EQ(cur_x, 9); // pop changes neither the cursor nor the attribute
    EXPECT_EQ(text_attr, 30);
}

TEST(Kit, PopBeforeAnyPushGivesZeroCells) {
    script_start({});
    // An earlier test in the same process may have pushed a screen, so the buffer is zeroed to
    // stand as before any push.
    std::memset(scrn_buff, 0, sizeof scrn_buff);
    pop_scrn();
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            EXPECT_EQ(cell_ch(x, y), 0);
            EXPECT_EQ(cell_attr(x, y), 0);
        }
}

TEST(Kit, RevPrintfWritesReverseAndLeavesSeven) {
    script_start({});
    text_attr = 0x1E;
    set_cursor(3, 4);
    // Five characters from column 3 end at column 8; the two backspaces move to 6 and erase
    // nothing.
    rev_printf("ab< >\b\b");
    EXPECT_EQ(text(3, 4, 5), "ab< >");
    EXPECT_TRUE(attrs_are(3, 4, 5, 112));
    EXPECT_EQ(text_attr, 7);
    EXPECT_EQ(cur_x, 6);
    rev_printf("%d%s"); // not a format
    EXPECT_EQ(text(6, 4, 4), "%d%s");
}

TEST(Kit, ClrCmdLineBlanksRow25InSeven) {
    script_start({});
    set_cursor(1, 25);
    // Leaves reverse cells behind, so blanking the characters alone would not pass.
    rev_printf("SOMETHING");
    set_cursor(40, 10);
    clr_cmd_line();
    EXPECT_EQ(row(25), std::string(80, ' '));
    EXPECT_TRUE(attrs_are(1, 25, 80, 7));
    EXPECT_EQ(cur_x, 1);
    EXPECT_EQ(cur_y, 25);
}

TEST(Kit, CursorOffAndOnKeepTheShape) {
    script_start({});
    cur_start = 11;
    cur_end = 12;
    curoff();
    // A second hide must not replace the remembered shape with the hidden one, and a single curon
    // undoes both.
    curoff();
    EXPECT_TRUE(cursor_hidden());
    curon();
    EXPECT_FALSE(cursor_hidden());
    EXPECT_EQ(cur_start, 11);
    EXPECT_EQ(cur_end, 12);
}

TEST(Kit, RingBellRingsWithoutMovingAnything) {
    script_start({});
    set_cursor(10, 10);
    std::string before(reinterpret_cast<char *>(vram), scr_bytes);
    ring_bell();
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(cur_x, 10);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(vram), scr_bytes), before);
}

TEST(Kit, ClrKybrdDropsBothBytesOfAnExtendedKey) {
    script_start({"x"});
    // The length is given because the leading zero would end a plain string.
    key_push("\0H", 2);
    key_push('a');
    clr_kybrd();
    // The scripted burst does not count as waiting until a read asks for it, so only the pushed
    // keys are dropped.
    EXPECT_FALSE(key_test());
    EXPECT_EQ(key_read(), 'x'); // the next burst, typed later
}

} // namespace
