// The demonstration chain of the help text, typed in key by key.
#include "tmux.h"

using namespace e2e;

namespace {

// Screen rows 1 to 23 in order, so row y is demo[y - 1]. Each string is a full 80-column row,
// since whole rows are compared and trailing blanks count. The results can be checked by hand: at
// device 1 the signal of -56 plus the gain of 60 gives an output level of 4.00, the clip level of
// 24 less 4 leaves 20.00 of head room, and 4 less the noise level of -63.97 is the dynamic range
// of 67.97.
const char *const demo[23] = {
    "DELVARON         ++++ SET UP LEVELS IN AN AUDIO CHAIN ++++         version 1.0.0",
    "                                                                                ",
    "DELVARON: Demo_of_a_typical_input-to-output_of_a_brdcst_console__               ",
    "                                                                                ",
    "+---- INPUT LEVEL --------+   +++++++++++++++++++++++++++++++++++++++++         ",
    "|         dBm     uv      |   ++ DEFAULT DEVICE is a straight -WIRE- ++         ",
    "|Signal: -56.00     1228.3|   ++ dBm is dB reference to 1 mv at 600  ++         ",
    "|Noise :-124.00        0.5|   ++ S/N is SIGNAL to NOISE in dB        ++         ",
    "|S/N dB:  68.00           |   +++++++++++++++++++++++++++++++++++++++++         ",
    "+-----------+-------------+     -----> Signal Flow ----->                       ",
    "+---------+ | +--<1>--+   +--<2>--+   +--<3>--+   +--<4>--+   +--<5>--+         ",
    "|DEVICE   | | |pre amp|   |-attn1-|   |mix amp|   |-attn2-|   |out amp|         ",
    "|GAIN dB  | | |  60.00|   | -30.00|   |  30.00|   | -32.00|   |  32.00|         ",
    "|CLIP dBm | +-+  24.00+-*-+  40.00+-*-+  24.00+-*-+  40.00+-*-+  24.00+-+       ",
    "|S/N dB   |   |  86.00| ! | 125.00| ! |  88.00| ! | 125.00| ! |  88.00| !       ",
    "+---------+   +-------+ ! +-------+ ! +-------+ ! +-------+ ! +-------+ !       ",
    "                        !           !           !           !           !       ",
    "+----------------+  +---*---+   +---*---+   +---*---+   +---*---+   +---*---+   ",
    "|HEAD ROOM dB    |  |  20.00|   |  66.00|   |  20.00|   |  68.00|   |  20.00|   ",
    "|OUTPUT LEVEL dBm|  |   4.00|   | -26.00|   |   4.00|   | -28.00|   |   4.00|   ",
    "|NOISE LEVEL dBm |  | -63.97|   | -93.97|   | -63.95|   | -95.95|   | -63.93|   ",
    "|DYN RNGE S/N  dB|  |  67.97|   |  67.97|   |  67.95|   |  67.95|   |  67.93|   ",
    "+----------------+  +--<1>--+   +--<2>--+   +--<3>--+   +--<4>--+   +--<5>--+   ",
};

// Held as text because these are the keystrokes themselves; the worksheet shows them in its own
// format, "60" as 60.00.
struct device_data {
    const char *label, *gain, *clip, *snr;
};
// In signal order, and tied to the figures in demo: a value changed here changes the results of
// its own device and of those after it. The gains add up to 60, which is why the last output level
// is 4.00 again.
const device_data devices[5] = {{"pre amp", "60", "24", "86"},
                                {"-attn1-", "-30", "40", "125"},
                                {"mix amp", "30", "24", "88"},
                                {"-attn2-", "-32", "40", "125"},
                                {"out amp", "32", "24", "88"}};

// Waits for the prompt on the command line, then answers it: keys typed
// before a prompt shows are thrown away. After a prompt that did not come,
// the rest would only time out too.
void answer(tmux_term &t, std::string_view prompt, std::string_view text, bool enter = true) {
    if (::testing::Test::HasFatalFailure()) return;
    // A failed assertion here leaves only this function, and the caller goes on to its next
    // answer; the check above turns those later calls into no-ops.
    ASSERT_TRUE(t.wait_row(25, prompt));
    t.type(text);
    // The menus act on a single key, so enter is false for them; labels and numbers need the
    // Enter.
    if (enter) t.press("Enter");
}

// Needs the INPUT menu on the command line and ends with that menu coming back, so that calls can
// follow one another. The value is always entered in dBm.
void level(tmux_term &t, const char *which, const char *unit_prompt, const char *dbm_prompt,
           const char *dbm) {
    answer(t, "SELECT: INPUT <S>ignal, <N>oise or <ENTER> < >", which, false);
    answer(t, unit_prompt, "D", false);
    answer(t, dbm_prompt, dbm);
}

TEST(Chain, TheDemonstrationChainTypedInGivesItsWorksheet) {
    tmux_term t;
    answer(t, sheet::main_menu, "C", false);
    // The spaces typed here show as underscores in row 3 of demo, and two more underscores fill
    // the rest of the 55-column field.
    answer(t, "DELVARON: ", "Demo of a typical input-to-output of a brdcst console");

    answer(t, sheet::main_menu, "I", false);
    level(t, "S", "ENTER INPUT SIGNAL in <d>Bm or <V>olts",
          "ENTER INPUT SIGNAL LEVEL in dBM:", "-56");
    // The levels show as soon as they are in, the S/N only once the
    // editor is left.
    ASSERT_TRUE(t.wait_row(25, "SELECT: INPUT"));
    // The 18 columns between "Signal:" and the closing bar. The second figure is worked out by the
    // program: with 0 dBm at 0.775 V, 775000 x 10^(-56/20) is 1228.3 microvolts.
    EXPECT_EQ(t.row_text(7).substr(8, 18), " -56.00     1228.3");
    level(t, "N", "ENTER INPUT NOISE LEVEL in <d>Bm or <V>olts",
          "ENTER INPUT NOISE LEVEL in dBM:", "-124");
    // No text, just the Enter that leaves the input editor for the main menu.
    answer(t, "SELECT: INPUT", "");

    answer(t, sheet::main_menu, "1", false);
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        // The menu carries the device's number, so waiting for it also shows that the editor has
        // moved on to the right device.
        const std::string d = std::to_string(n),
                          menu = "DEVICE #" + d + ": <L>abel, <G>ain, <C>lip level, <S>nr, <D>eflt";
        const device_data &dev = devices[n - 1];
        answer(t, menu, "L", false);
        answer(t, "Enter DEVICE " + d + " LABEL", dev.label);
        answer(t, menu, "G", false);
        answer(t, "ENTER DEVICE " + d + " GAIN", dev.gain);
        answer(t, menu, "C", false);
        answer(t, "ENTER DEVICE " + d + " CLIP", dev.clip);
        answer(t, menu, "S", false);
        answer(t, "ENTER DEVICE " + d + " SNR", dev.snr);
        // The next device from the editor's own menu; Enter after the last.
        if (n < 5)
            answer(t, menu, std::to_string(n + 1), false);
        else
            answer(t, menu, "");
        // Ends the test at the first device whose prompts failed, rather than comparing a
        // half-filled worksheet below.
        ASSERT_FALSE(HasFatalFailure());
    }

    // The main menu coming back shows that the last editor was left; only then is the screen
    // taken.
    ASSERT_TRUE(t.wait_row(25, sheet::main_menu));
    screen_image s = t.screen();
    for (int y = 1; y <= 23; ++y)
        EXPECT_EQ(s.row_text(y), demo[y - 1]) << "row " << y;
    // demo stops at row 23, so the blank row above the command line is checked on its own.
    EXPECT_EQ(s.row_text(24), std::string(80, ' '));
    // The row comparisons see only characters; this checks the video of the same cells, and an
    // empty result means no mismatch.
    EXPECT_EQ(video_mismatches(s, 1, 24, sheet::entry_cell), "") << s.dump();
    EXPECT_EQ(s.cursor_x, 77);
    EXPECT_EQ(s.cursor_y, 25);
}

} // namespace
