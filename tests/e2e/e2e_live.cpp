// The level diagram live beside the worksheet, in tmux: where the terminal
// has room, with the worksheet's figures, never touching the screen itself.
#include "platform/term_display.h"
#include "pty_term.h"
#include "steps.h"
#include "util.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace e2e;

namespace {

// The 80x25 screen of a terminal image, cell by cell.
std::string screen_part_mismatches(const screen_image &got, const screen_image &want) {
    std::string bad;
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            if (!(got.at(x, y) == want.at(x, y)))
                bad += "(" + std::to_string(x) + "," + std::to_string(y) + ") '" + got.at(x, y).ch +
                       "' not '" + want.at(x, y).ch + "'\n";
    return bad;
}

// The text of the cells beyond the 80x25 screen, row by row.
std::string beyond(const screen_image &s) {
    std::string out;
    for (int y = 1; y <= s.height; ++y) {
        for (int x = y <= 25 ? 81 : 1; x <= s.width; ++x)
            out += s.at(x, y).ch;
        out += "\n";
    }
    return out;
}

bool blank_beyond(const screen_image &s) {
    for (int y = 1; y <= s.height; ++y)
        for (int x = y <= 25 ? 81 : 1; x <= s.width; ++x)
            if (!(s.at(x, y) == cell{})) return false;
    return true;
}

// The capture of the demonstration chain, as S saves it.
std::string demo_capture() {
    std::string s;
    for (const char *r : picture::demo)
        s += std::string(r) + "\r\n";
    return s + std::string(80, ' ') + "\r\n";
}

screen_image at_80x25() {
    tmux_term t;
    type_demo_chain(t);
    t.settle();
    return t.screen();
}

TEST(Live, BesideTheWorksheetWithItsFiguresAndTheScreenUntouched) {
    const screen_image plain = at_80x25();
    ASSERT_EQ(sheet_mismatches(plain, picture::demo), "");
    for (auto size : {std::pair{120, 40}, std::pair{160, 25}}) {
        // Named, not bound: a lambda below takes them, as every compiler allows.
        const int w = size.first, h = size.second;
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        tmux_term t;
        t.resize(w, h);
        ASSERT_TRUE(t.wait_for([&](const screen_image &s) { return s.width == w; }));
        // Nothing is calculated yet: nothing beyond the screen.
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        t.settle();
        EXPECT_TRUE(blank_beyond(t.screen())) << t.screen().dump();

        type_demo_chain(t);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(t.wait_for([](const screen_image &s) {
            return beyond(s).find("Noise-dominant") != std::string::npos;
        })) << t.screen().dump();
        t.settle();
        screen_image s = t.screen();
        EXPECT_EQ(screen_part_mismatches(s, plain), "");
        EXPECT_EQ(s.cursor_x, plain.cursor_x);
        EXPECT_EQ(s.cursor_y, plain.cursor_y);

        // Each level the worksheet shows, as its cell shows it.
        const std::string side = beyond(s);
        auto cell_text = [&](int x, int y) {
            std::string v = s.row_text(y).substr(static_cast<std::size_t>(x - 1), 7);
            return v.substr(v.find_first_not_of(' '));
        };
        EXPECT_NE(side.find(cell_text(9, 7)), std::string::npos) << side; // input signal
        EXPECT_NE(side.find(cell_text(9, 8)), std::string::npos) << side; // input noise
        for (int n = 1; n <= 5; ++n) {
            int x = 22 + 12 * (n - 1);
            for (int y : {20, 21})
                EXPECT_NE(side.find(" " + cell_text(x, y) + " "), std::string::npos)
                    << "device " << n << " row " << y << "\n"
                    << side;
            EXPECT_NE(side.find(cell_text(16 + 12 * (n - 1), 14)), std::string::npos) << n;
            EXPECT_NE(side.find(s.row_text(12).substr(15 + 12 * (n - 1), 7)), std::string::npos);
        }
        EXPECT_NE(side.find("Limit: 1 pre amp, 3 mix amp, 5 out amp with 20.00 dB headroom"),
                  std::string::npos)
            << side;
        EXPECT_NE(side.find("Noise-dominant: input, 98.4% of the output noise power"),
                  std::string::npos);
        // tmux's `screen` has eight colours, whose RGB is the terminal's
        // own choice: none is used, the marks are told by glyph and bold.
        for (int y = 1; y <= h; ++y)
            for (int x = 1; x <= w; ++x)
                EXPECT_EQ(s.at(x, y).fg, -1) << x << "," << y;

        // The capture is the worksheet's alone, whatever the side view shows.
        ASSERT_TRUE(save_as(t, "chain.txt"));
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        EXPECT_EQ(slurp(t.dir() + "/chain.txt"), demo_capture());

        // Help and back: the diagram stays, the screen comes back.
        t.type("?");
        ASSERT_TRUE(t.wait_row(25, "[SCRN# 1 of 9]"));
        EXPECT_EQ(beyond(t.screen()), side);
        t.press("Escape");
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        t.settle();
        EXPECT_TRUE(t.screen() == s) << t.screen().dump();

        // Down to 80x24 and back: nothing lost.
        t.resize(80, 24);
        ASSERT_TRUE(t.wait_row(24, picture::main_menu));
        t.settle();
        EXPECT_EQ(t.screen().row_text(23).substr(0, 80), picture::demo[22]);
        t.resize(w, h);
        ASSERT_TRUE(t.wait_for([&](const screen_image &now) { return now == s; }))
            << t.screen().dump();
        quits_as_ever(t);
    }
}

// Whatever size the terminal went through, once it is back the screen is
// what a fresh paint at that size shows: no word of the notice stays.
TEST(Live, AfterANoticeTheScreenIsAsPaintedAfresh) {
    tmux_term t;
    t.resize(160, 50);
    ASSERT_TRUE(t.wait_for([](const screen_image &s) { return s.width == 160; }));
    type_demo_chain(t);
    ASSERT_FALSE(HasFatalFailure());
    t.settle();
    const screen_image fresh = t.screen();
    for (auto [w, h] : {std::pair{250, 5}, std::pair{60, 20}, std::pair{200, 22}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        t.resize(w, h);
        ASSERT_TRUE(t.wait_row(1, "delvaron needs a terminal"));
        t.resize(160, 50);
        EXPECT_TRUE(t.wait_for([&](const screen_image &now) { return now == fresh; }))
            << t.screen().dump();
    }
    quits_as_ever(t);
}

TEST(Live, NoDiagramShowsNothingBeyondTheScreen) {
    tmux_term t({"--no-diagram"});
    t.resize(160, 50);
    ASSERT_TRUE(t.wait_for([](const screen_image &s) { return s.width == 160; }));
    type_demo_chain(t);
    ASSERT_FALSE(HasFatalFailure());
    t.settle();
    screen_image s = t.screen();
    EXPECT_EQ(screen_part_mismatches(s, at_80x25()), "");
    EXPECT_TRUE(blank_beyond(s)) << s.dump();
    quits_as_ever(t);
}

// NO_COLOR, or the C locale: bold and reverse only, ASCII only; the
// screen itself as it ever is.
TEST(Live, WithoutColoursBoldOnlyAndInTheCLocaleAscii) {
    temp_dir dir;
    const std::string file = dir.put("demo.txt", demo_capture());
    const struct {
        std::vector<std::string> env;
        bool colour, unicode;
    } cases[] = {
        {{}, true, true},
        {{"NO_COLOR=1"}, false, true},
        {{"LANG=C", "LC_ALL=C"}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env.empty() ? "default" : c.env[0]);
        pty_options o;
        o.args = {file};
        o.env = c.env;
        o.width = 160;
        o.height = 50;
        pty_term t(o);
        ASSERT_TRUE(t.wait_for([](const screen_image &s) {
            return beyond(s).find("Noise-dominant") != std::string::npos;
        })) << t.screen().dump();
        t.settle();
        screen_image s = t.screen();
        int coloured = 0, bold_signal = 0, wide = 0, blue = 0;
        for (int y = 26; y <= 50; ++y)
            for (int x = 1; x <= 160; ++x) {
                const cell &k = s.at(x, y);
                if (k.fg != -1 || k.bg != -1) ++coloured;
                // The headroom band in blue; the figures in the terminal's
                // own colour.
                if ((k.ch == "▓" || k.ch == "#") && k.fg == side_xterm[colour_blue - 1]) ++blue;
                if (k.ch[0] >= '0' && k.ch[0] <= '9') {
                    EXPECT_EQ(k.fg, -1) << x << "," << y;
                }
                if ((k.ch == "━" || k.ch == "*") && k.bold) ++bold_signal;
                if (static_cast<unsigned char>(k.ch[0]) >= 0x80) ++wide;
            }
        EXPECT_EQ(coloured > 0, c.colour) << coloured;
        EXPECT_EQ(blue > 0, c.colour) << blue;
        EXPECT_GT(bold_signal, 0);
        EXPECT_EQ(wide > 0, c.unicode) << wide;
        // Not a colour on the worksheet itself.
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x)
                ASSERT_TRUE(s.at(x, y).fg == -1 && s.at(x, y).bg == -1) << x << "," << y;
    }
}

} // namespace

namespace {

// The colours follow the background the terminal says it has when asked:
// every coloured cell beside the worksheet in the set for it, the
// headroom's band in that set's blue; a terminal that does not say keeps
// the set that holds on white and black alike.
TEST(Live, TheBackgroundTheTerminalSaysChoosesTheColours) {
    temp_dir dir;
    const std::string file = dir.put("demo.txt", demo_capture());
    const struct {
        long background;
        const short *palette;
    } cases[] = {{-1, side_xterm}, {0xFFFFFF, side_xterm_light}, {0x000000, side_xterm_dark}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.background);
        pty_options o;
        o.args = {file};
        o.width = 160;
        o.height = 50;
        o.background = c.background;
        pty_term t(o);
        const short blue = c.palette[colour_blue - 1];
        ASSERT_TRUE(t.wait_for([&](const screen_image &s) {
            for (int y = 26; y <= 50; ++y)
                for (int x = 1; x <= 160; ++x)
                    if (s.at(x, y).ch == "▓" && s.at(x, y).fg == blue) return true;
            return false;
        })) << t.screen().dump();
        t.settle();
        const screen_image s = t.screen();
        const std::vector<short> set(c.palette, c.palette + std::size(side_xterm));
        int coloured = 0;
        for (int y = 26; y <= 50; ++y)
            for (int x = 1; x <= 160; ++x) {
                const cell &k = s.at(x, y);
                if (k.fg == -1) continue;
                ++coloured;
                EXPECT_NE(std::find(set.begin(), set.end(), k.fg), set.end())
                    << k.fg << " at " << x << "," << y;
            }
        EXPECT_GT(coloured, 20);
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x)
                ASSERT_TRUE(s.at(x, y).fg == -1 && s.at(x, y).bg == -1) << x << "," << y;
    }
}

} // namespace
