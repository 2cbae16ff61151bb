// The demonstration chain of the help text, typed in key by key.
#include "steps.h"
#include "util.h"

using namespace e2e;

namespace {

void level(tmux_term &t, const char *which, const char *unit_prompt, const char *dbm_prompt,
           const char *dbm) {
    answer(t, "SELECT: INPUT <S>ignal, <N>oise or <ENTER> < >", which, false);
    answer(t, unit_prompt, "D", false);
    answer(t, dbm_prompt, dbm);
}

TEST(Chain, TheDemonstrationChainTypedInGivesItsWorksheet) {
    tmux_term t;
    answer(t, picture::main_menu, "C", false);
    answer(t, "DELVARON: ", picture::demo_id);

    answer(t, picture::main_menu, "I", false);
    level(t, "S", "ENTER INPUT SIGNAL in <d>Bm or <V>olts",
          "ENTER INPUT SIGNAL LEVEL in dBM:", picture::demo_signal);
    // The levels show as soon as they are in, the S/N only once the
    // editor is left.
    ASSERT_TRUE(t.wait_row(25, "SELECT: INPUT"));
    EXPECT_EQ(t.row_text(7).substr(8, 18), " -56.00     1228.3");
    level(t, "N", "ENTER INPUT NOISE LEVEL in <d>Bm or <V>olts",
          "ENTER INPUT NOISE LEVEL in dBM:", picture::demo_noise);
    answer(t, "SELECT: INPUT", "");

    answer(t, picture::main_menu, "1", false);
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const std::string d = std::to_string(n),
                          menu = "DEVICE #" + d + ": <L>abel, <G>ain, <C>lip level, <S>nr, <D>eflt";
        const picture::device_data &dev = picture::demo_devices[n - 1];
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
        ASSERT_FALSE(HasFatalFailure());
    }

    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    screen_image s = t.screen();
    EXPECT_EQ(sheet_mismatches(s, picture::demo), "");
    EXPECT_EQ(video_mismatches(s, 1, 24, picture::entry_cell), "") << s.dump();
    EXPECT_EQ(s.cursor_x, 77);
    EXPECT_EQ(s.cursor_y, 25);

    // Saved, it is the demonstration file that ships, byte for byte.
    answer(t, picture::main_menu, "S", false);
    answer(t, "SAVE TO <DR:FILENAME.EXT>: ", "demo.cap");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(slurp(t.dir() + "/demo.cap"), slurp(std::string(DELVARON_SOURCE) + "/doc/demo.cap"));
}

} // namespace
