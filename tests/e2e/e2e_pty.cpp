// The real program on a bare pseudo-terminal: what the terminal itself sees,
// with nothing between.
#include "needs.h"
#include "pty_term.h"
#include "steps.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace e2e;

namespace {

TEST(Pty, TheWorksheetShowsAndQuittingGivesTheModesBack) {
    pty_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    screen_image s = t.screen();
    EXPECT_EQ(sheet_mismatches(s, picture::startup), "");
    EXPECT_EQ(s.cursor_x, 77);
    EXPECT_TRUE(s.alternate);
    EXPECT_EQ(t.bells(), 1);
    EXPECT_NE(t.modes(), t.modes_before()); // raw while it runs
    t.send("qy");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(t.modes(), t.modes_before());
    s = t.screen();
    EXPECT_FALSE(s.alternate);
    EXPECT_TRUE(s.cursor_visible);
}

// A frame leaves in one write: a terminal, or ssh, gets the start-up paint
// and a help page each whole, not a piece a row or a cursor motion.
TEST(Pty, AFrameLeavesInOneWrite) {
    const char *const strace = "/usr/bin/strace";
    SKIP_WITHOUT(std::filesystem::exists(strace), "strace");
    const std::string log = testing::TempDir() + "delvaron-writes.log";
    pty_options o;
    o.program = strace;
    o.args = {"-f", "-qq", "-e", "trace=write", "-s", "100000", "-o", log, bin};
    // The sanitizers' leak check cannot run under a tracer.
    o.env = {"ASAN_OPTIONS=detect_leaks=0"};
    pty_term t(o);
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.send("?");
    ASSERT_TRUE(t.wait_row(3, "Whenever pieces of audio equipment"));
    t.send("\x1b");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.send("qy");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 0);
    std::ifstream in(log);
    std::vector<std::string> writes;
    for (std::string line; std::getline(in, line);)
        if (line.find("write(1, ") != std::string::npos) writes.push_back(line);
    // The first row and the last of each frame, in one write.
    const struct {
        const char *first, *last;
    } frames[] = {{"SET UP LEVELS IN AN AUDIO CHAIN", "SELECT: <I>nput Level"},
                  {"Whenever pieces of audio equipment", "[SCRN# 1 of 9]"}};
    for (const auto &f : frames) {
        SCOPED_TRACE(f.first);
        auto w = std::find_if(writes.begin(), writes.end(), [&](const std::string &l) {
            return l.find(f.first) != std::string::npos;
        });
        ASSERT_NE(w, writes.end()) << writes.size() << " writes";
        EXPECT_NE(w->find(f.last), std::string::npos) << *w;
    }
    std::filesystem::remove(log);
}

} // namespace
