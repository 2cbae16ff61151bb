// A saved screen opened again by the real program: in a terminal, and
// printed without one.
#include "steps.h"
#include "util.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// A directory of its own for the files a test hands the program.
class Open : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string dir = tmp.path();
};

TEST_F(Open, ASavedWorksheetOpensInTheTerminalAndSavesTheSameAgain) {
    const std::string file = picture::capture(picture::demo);
    const std::string path = tmp.put("demo.txt", file);
    tmux_term t({path});
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_TRUE(t.wait_bells(1));
    screen_image s = t.screen();
    EXPECT_EQ(sheet_mismatches(s, picture::demo), "");
    EXPECT_EQ(video_mismatches(s, 1, 24, picture::entry_cell), "") << s.dump();
    EXPECT_EQ(s.cursor_x, 77);
    EXPECT_EQ(s.cursor_y, 25);

    ASSERT_TRUE(save_as(t, "again.txt"));
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(slurp(t.dir() + "/again.txt"), file);
    t.type("QY");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 0);
}

// The demonstration file that ships opens as the demonstration chain, and
// the README's sample screen is its text.
TEST_F(Open, TheShippedDemonstrationFileOpensAsTheDemonstrationChain) {
    const std::string src = DELVARON_SOURCE;
    tmux_term t({src + "/doc/demo.cap"});
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(sheet_mismatches(t.screen(), picture::demo), "");
    quits_as_ever(t);

    const std::string readme = slurp(src + "/README.md");
    const std::size_t from = readme.find("```\nDELVARON ");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = readme.find("```\n", from + 4);
    ASSERT_NE(to, std::string::npos);
    const std::string sample = readme.substr(from + 4, to - from - 4);
    std::string want;
    const std::string cap = slurp(src + "/doc/demo.cap");
    for (int y = 1; y <= 24; ++y) {
        std::string line = capture_row(cap, y).substr(0, 80);
        line.erase(line.find_last_not_of(' ') + 1);
        want += line + "\n";
    }
    while (want.ends_with("\n\n"))
        want.pop_back();
    EXPECT_EQ(sample, want);
}

TEST_F(Open, ARefusedFileNeverTouchesTheTerminal) {
    std::string file = picture::capture(picture::demo);
    file.replace(capture_at(13, 28), 7, " 200.00"); // device 2's gain
    const std::string path = tmp.put("bad.txt", file);
    tmux_term t({path});
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 2);
    t.settle();
    // One line on standard error, and not one escape sequence.
    EXPECT_EQ(t.output(), "delvaron: " + path +
                              ": line 13, device 2 gain: \"200.00\" is outside the limits, -100 "
                              "to 100 dB\r\n");
    EXPECT_EQ(t.stty_after(), t.stty_before());
    EXPECT_FALSE(t.screen().alternate);
}

TEST_F(Open, PrintWritesTheRecalculatedCaptureToStandardOutput) {
    const std::string demo = picture::capture(picture::demo);
    run_result r = run({bin, "--print", tmp.put("demo.txt", demo)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, demo);
    EXPECT_EQ(r.err, "");

    // Edited with LF line ends and the blanks at the ends of lines gone:
    // device 2's gain from -30 to -20 dB puts 10 dB more on devices 2 to 5.
    std::string edited;
    for (int y = 1; y <= 23; ++y) {
        std::string line = picture::demo[y - 1];
        if (y == 13) line.replace(27, 7, " -20.00");
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        edited += line + "\n";
    }
    r = run({bin, "--print", tmp.put("edited.txt", edited)});
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.out.size(), 1968u);
    EXPECT_EQ(
        capture_row(r.out, 13),
        "|GAIN dB  | | |  60.00|   | -20.00|   |  30.00|   | -32.00|   |  32.00|         \r\n");
    EXPECT_EQ(
        capture_row(r.out, 19),
        "|HEAD ROOM dB    |  |  20.00|   |  56.00|   |  10.00|   |  58.00|   |  10.00|   \r\n");
    EXPECT_EQ(
        capture_row(r.out, 20),
        "|OUTPUT LEVEL dBm|  |   4.00|   | -16.00|   |  14.00|   | -18.00|   |  14.00|   \r\n");
    EXPECT_EQ(
        capture_row(r.out, 21),
        "|NOISE LEVEL dBm |  | -63.97|   | -83.97|   | -53.97|   | -85.97|   | -53.97|   \r\n");

    // Refused: nothing on standard output.
    r = run({bin, "--print", tmp.put("help.txt", "not a worksheet\n")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "delvaron: " + dir +
                         "/help.txt: line 1, frame: column 1 is 'n', not 'D' as in a delvaron "
                         "worksheet\n");

    // A standard output that cannot be written is a failure too.
    if (fs::exists("/dev/full")) {
        r = run({"sh", "-c", "exec \"$0\" --print \"$1\" > /dev/full", bin, dir + "/demo.txt"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("delvaron: standard output: ") + std::strerror(ENOSPC) + "\n");
    }
}

TEST_F(Open, TheCommandLineAndItsExitStatuses) {
    const std::string good = tmp.put("demo.txt", picture::capture(picture::demo));
    run_result h = run({bin, "--help"});
    EXPECT_EQ(h.status, 0);
    EXPECT_TRUE(h.out.starts_with("usage: delvaron [OPTIONS] [FILE]\n")) << h.out;
    EXPECT_NE(h.out.find("\n  --print "), std::string::npos) << h.out;
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
        bool whole = true; // else a prefix
    } cases[] = {
        {{"--print"}, 2, "delvaron: ", false},
        {{"--print", good, good}, 2, "delvaron: ", false},
        {{good, good}, 2, "delvaron: ", false},
        {{"-p", good}, 2, "delvaron: ", false},
        {{"--bogus"}, 2, "delvaron: ", false},
        {{"--print", dir + "/missing"},
         2,
         "delvaron: " + dir + "/missing: " + std::strerror(ENOENT) + "\n"},
        {{"--print", dir}, 2, "delvaron: " + dir + ": " + std::strerror(EISDIR) + "\n"},
        {{"--print", tmp.put("empty", "")},
         2,
         "delvaron: " + dir + "/empty: empty file, not a delvaron worksheet\n"},
        // The file is checked before anything asks for a terminal.
        {{dir + "/missing"}, 2, "delvaron: " + dir + "/missing: " + std::strerror(ENOENT) + "\n"},
        // A good file still needs one, without --print.
        {{good}, 2, "delvaron: standard input", false},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "");
        run_result r = run(argv);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        if (c.whole)
            EXPECT_EQ(r.err, c.err);
        else
            EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    }
}

} // namespace
