// --watch on a bare terminal: the analysis drawn again at each save of the
// chain or of the file joined to it, a save that does not read shown below
// the last good result, no processor used while it waits, and the
// terminal's modes given back however it ends.
#include "idle.h"
#include "steps.h"
#include "util.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/syscall.h>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// The demonstration chain with device 1's gain g, and a chain joined after
// it whose one device, "post", has gain tail_gain and clips at 24 dBm.
std::string demo_json(double g) {
    return R"({"id": "Demo", "input": {"signal": -56, "noise": -124},
 "devices": [{"label": "pre amp", "gain": )" +
           fmt("%.2f", g) + R"(, "clip": 24, "snr": 86},
             {"label": "-attn1-", "gain": -30, "clip": 40, "snr": 125},
             {"label": "mix amp", "gain": 30, "clip": 24, "snr": 88},
             {"label": "-attn2-", "gain": -32, "clip": 40, "snr": 125},
             {"label": "out amp", "gain": 32, "clip": 24, "snr": 88}]}
)";
}
std::string tail_json(double tail_gain) {
    return R"({"input": {"signal": 0, "noise": -100},
 "devices": [{"label": "post", "gain": )" +
           fmt("%.2f", tail_gain) + R"(, "clip": 24, "snr": 100}]}
)";
}

// The gains after device 1 come to 0 dB (-30 + 30 - 32 + 32), so "post"
// sees -56 + g + tail_gain dBm against its 24 dBm clip; devices 1, 3 and 5
// see -56 + g against theirs, more headroom while tail_gain is above 0. The
// chain clips when its input brings "post" to 24 dBm.
std::string limit_line(double g, double tail_gain) {
    return fmt("The limit: device 6 \"post\", %.2f dB of headroom.", 24 - (-56 + g + tail_gain));
}
std::string clip_line(double g, double tail_gain) {
    return fmt("Chain clip point: %.2f dBm at the input, where device 6 \"post\" clips.",
               24 - g - tail_gain);
}

// Saved as an editor saves: the file rewritten where it is, or a new one
// written beside it and renamed over it.
void save_in_place(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::trunc) << text;
}
void save_by_rename(const std::string &path, const std::string &text) {
    std::ofstream(path + ".new") << text;
    fs::rename(path + ".new", path);
}

// Each result is drawn over the screen cleared.
int draws(const std::string &output) {
    int n = 0;
    for (std::size_t at = 0; (at = output.find("\x1b[H\x1b[2J", at)) != std::string::npos; ++at)
        ++n;
    return n;
}

class Watch : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string chain = tmp.put("chain.json", demo_json(60));
    const std::string tail = tmp.put("tail.json", tail_json(10));

    // A terminal wide enough for the message of a save that does not read
    // on one row, tall enough for the joined chain's analysis.
    static pty_options started(std::vector<std::string> args) {
        pty_options o;
        o.args = std::move(args);
        o.width = 200;
        o.height = 40;
        return o;
    }
    std::vector<std::string> limits_watched() const {
        return {chain, "--limits", "--watch", "--join", tail};
    }

    // The analysis from row `row`: its limit and its clip point.
    static ::testing::AssertionResult shows(pty_term &t, double g, double tail_gain, int row = 1) {
        return t.wait_for([&](const screen_image &s) {
            return s.row_text(row).starts_with(limit_line(g, tail_gain)) &&
                   s.row_text(row + 3).starts_with(clip_line(g, tail_gain));
        });
    }
    // Asleep with nothing more to draw, and then the draws made so far.
    static int draws_once_idle(pty_term &t) {
        t.settle(0ms);
        return draws(t.output());
    }
};

TEST_F(Watch, EachSaveIsDrawnAgainABrokenOneBelowTheLastGoodResult) {
    pty_term t(started(limits_watched()));
    ASSERT_TRUE(shows(t, 60, 10));
    EXPECT_EQ(draws_once_idle(t), 1);
    EXPECT_NE(t.modes(), t.modes_before()); // keys one at a time, unechoed

    // Three saves, three draws: in place, by rename, and the joined file.
    save_in_place(chain, demo_json(50));
    ASSERT_TRUE(shows(t, 50, 10));
    EXPECT_EQ(draws_once_idle(t), 2);
    save_by_rename(chain, demo_json(55));
    ASSERT_TRUE(shows(t, 55, 10));
    EXPECT_EQ(draws_once_idle(t), 3);
    save_in_place(tail, tail_json(4));
    ASSERT_TRUE(shows(t, 55, 4));
    EXPECT_EQ(draws_once_idle(t), 4);

    // Saved mid-edit: the last good result, its one line under it.
    const std::string good =
        run({bin, "--limits", tmp.put("good.json", demo_json(55)), "--join", tail}).out;
    const int good_rows = static_cast<int>(std::count(good.begin(), good.end(), '\n'));
    save_by_rename(chain, R"({"id": "Demo", "input": )");
    ASSERT_TRUE(t.wait_row(good_rows + 1, "delvaron: " + chain + ": "));
    ASSERT_TRUE(shows(t, 55, 4));
    EXPECT_EQ(draws_once_idle(t), 5);
    // Mended: the new result alone.
    save_in_place(chain, demo_json(40));
    ASSERT_TRUE(shows(t, 40, 4));
    EXPECT_EQ(draws_once_idle(t), 6);
    // Drawn over a cleared screen: as the analysis written once, and
    // nothing of the longer screen before it below.
    {
        std::istringstream once(run({bin, "--limits", chain, "--join", tail}).out);
        const screen_image s = t.screen();
        int y = 1;
        for (std::string line; std::getline(once, line); ++y) {
            std::string row = s.row_text(y);
            row.erase(row.find_last_not_of(' ') + 1);
            EXPECT_EQ(row, line) << "row " << y;
        }
        EXPECT_GT(y, 20);
        for (; y <= s.height; ++y)
            EXPECT_EQ(s.row_text(y).find_first_not_of(' '), std::string::npos) << "row " << y;
    }

    // Asleep in a wait without a timeout, and no processor used across a
    // while of it.
    ASSERT_TRUE(wait_until([&] { return process_idle(t.pid()); }, "the watch asleep"));
    const long call = blocked_in(t.pid());
    EXPECT_TRUE(call == SYS_poll || call == SYS_ppoll) << "blocked in call " << call;
    const long ticks = cpu_ticks(t.pid());
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until(
        [&] { return std::chrono::steady_clock::now() - since >= 500ms && process_idle(t.pid()); },
        "half a second asleep"));
    EXPECT_EQ(cpu_ticks(t.pid()), ticks);
    EXPECT_EQ(draws(t.output()), 6);

    // Ctrl-C: status 0, the modes as they were, the last result left.
    t.send("\x03");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(t.modes(), t.modes_before());
    EXPECT_TRUE(t.screen().row_text(1).starts_with(limit_line(40, 4)));
}

// On the worksheet's own 80x25, where the demonstration chain's analysis
// fills the screen, a save that does not read still shows its line, with
// the end of the last good result above it.
TEST_F(Watch, ABrokenSaveIsInViewAtEightyByTwentyFive) {
    pty_options o;
    o.args = {chain, "--limits", "--watch"};
    o.width = 80;
    o.height = 25;
    pty_term t(o);
    const std::string last_row = "5      out amp    0.39      -36.00      -148.00    0.07";
    auto in_view = [](const screen_image &s, const std::string &prefix) {
        for (int y = 1; y <= s.height; ++y)
            if (s.row_text(y).starts_with(prefix)) return y;
        return 0;
    };
    ASSERT_TRUE(t.wait_for([&](const screen_image &s) { return in_view(s, last_row) > 0; }));
    save_in_place(chain, "not a chain");
    ASSERT_TRUE(t.wait_for([&](const screen_image &s) {
        const int line = in_view(s, "delvaron: " + chain + ": ");
        return line > 1 && in_view(s, last_row) == line - 1;
    })) << t.screen().dump();
    t.send("q");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 0);
}

// With --compare, chain B is watched too: the loop of an engineer who
// edits B and looks at what the change costs. Device 1's gain in B at 50
// dB, then 45: its headroom 24 - (-56 + g) against A's 20 dB, the change
// +10.00 then +15.00. B read from standard input is refused.
TEST_F(Watch, WithCompareChainBIsWatchedToo) {
    const std::string b = tmp.put("b.json", demo_json(50));
    pty_term t(started({chain, "--limits", "--compare", b, "--watch"}));
    auto headroom_row = [](double g) {
        return fmt("chain chain                 limit headroom dB     20.00   %.2f",
                   24 - (-56 + g)) +
               fmt(" %+.2f better", 24 - (-56 + g) - 20);
    };
    auto shows_row = [&](const std::string &want) {
        return t.wait_for([&](const screen_image &s) {
            for (int y = 1; y <= s.height; ++y)
                if (s.row_text(y).starts_with(want)) return true;
            return false;
        });
    };
    ASSERT_TRUE(shows_row(headroom_row(50)));
    save_by_rename(b, demo_json(45));
    ASSERT_TRUE(shows_row(headroom_row(45)));
    EXPECT_EQ(draws_once_idle(t), 2);
    t.send("q");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 0);

    const run_result r = run({bin, "--limits", "--compare", "-", "--watch", chain});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "delvaron: --watch: standard input is read once, and cannot be watched");
}

// q ends it as Ctrl-C does, and what else is typed neither shows nor acts.
TEST_F(Watch, QEndsItAndOtherKeysDoNothing) {
    pty_term t(started({chain, "--diagram", "-", "--watch"}));
    ASSERT_TRUE(t.wait_row(1, "Level diagram: Demo"));
    t.send("xyz");
    EXPECT_EQ(draws_once_idle(t), 1);
    EXPECT_EQ(t.output().find("xyz"), std::string::npos);
    t.send("q");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 0);
    EXPECT_EQ(t.modes(), t.modes_before());
}

// Stopped, it gives the modes back; continued, it takes them again and
// draws afresh. Ended by another signal, it gives them back and dies of it.
TEST_F(Watch, StoppedOrEndedBySignalItGivesTheTerminalBack) {
    pty_term t(started({chain, "--print", "--format", "csv", "--watch"}));
    ASSERT_TRUE(t.wait_row(1, "node,label,"));
    const std::string watching = t.modes();
    EXPECT_NE(watching, t.modes_before());
    t.signal(SIGTSTP);
    ASSERT_TRUE(wait_until([&] { return proc_state(t.pid()) == "T"; }, "stopped"));
    EXPECT_EQ(t.modes(), t.modes_before());
    t.signal(SIGCONT);
    ASSERT_TRUE(wait_until(
        [&] {
            t.pump();
            return draws(t.output()) == 2;
        },
        "drawn again"));
    EXPECT_EQ(draws_once_idle(t), 2);
    EXPECT_EQ(t.modes(), watching);
    t.signal(SIGTERM);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 128 + SIGTERM);
    EXPECT_EQ(t.modes(), t.modes_before());
}

// The folder removed: nothing more can come from it, so the watch ends
// with its one line, the terminal given back.
TEST_F(Watch, AFolderWatchedThatGoesEndsIt) {
    fs::create_directory(tmp.path() + "/sub");
    const std::string file = tmp.put("sub/chain.json", demo_json(60));
    pty_term t(started({file, "--limits", "--watch"}));
    ASSERT_TRUE(t.wait_row(1, "The limit: device 1 \"pre amp\", 20.00 dB of headroom"));
    fs::remove_all(tmp.path() + "/sub");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 2);
    t.pump();
    EXPECT_NE(t.output().find("delvaron: --watch " + tmp.path() +
                              "/sub: the folder watched was removed or moved"),
              std::string::npos)
        << t.output();
    EXPECT_EQ(t.modes(), t.modes_before());
}

TEST_F(Watch, WithoutATerminalOrAFolderItIsRefused) {
    run_result r = run({bin, "--limits", "--watch", chain});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "delvaron: --watch draws on a terminal, and standard output is not one\n");
    pty_term t(started({tmp.path() + "/none/chain.json", "--limits", "--watch"}));
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 2);
    t.pump();
    EXPECT_NE(
        t.output().find("delvaron: --watch " + tmp.path() + "/none: No such file or directory"),
        std::string::npos)
        << t.output();
    EXPECT_EQ(draws(t.output()), 0);
    EXPECT_EQ(t.modes(), t.modes_before());
}

} // namespace
