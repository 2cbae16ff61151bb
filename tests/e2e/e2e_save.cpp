// S in the real program: a JSON chain opened saved as JSON and as a capture, and a chain typed in.
#include "steps.h"
#include "util.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Saves chains from a live terminal session and holds the files against what the same binary
// writes or prints when run from the command line. The fixture supplies a scratch directory and a
// runner for those reference runs, while the session's own saves land in the terminal's directory.
class SaveChain : public ::testing::Test {
  protected:
    temp_dir tmp;
    // Members are initialised in the order declared, so tmp has to stay above dir.
    const std::string dir = tmp.path();

    run_result with(std::vector<std::string> args) {
        args.insert(args.begin(), bin);
        return run(args);
    }
};

// The ein, range and tolerance entries are what make a capture save ask first.
const char ein_chain[] = R"({"id": "Mic to line", "input": {"signal": -50, "noise": -120,
  "tolerance": {"signal": 1.5}}, "devices": [
  {"label": "mic pre", "gain": 40, "clip": 24, "ein": -128, "range": [20, 60],
   "tolerance": {"gain": 0.5}},
  {"label": "eq", "gain": -6, "clip": 20, "snr": 95, "tolerance": {"clip": 1, "snr": 2}}]})";

const char drop_question[] =
    "A CAPTURE DROPS THE EIN, RANGE, TOLERANCE: SAVE ANYWAY <Y>es or <N>o?";

TEST_F(SaveChain, AJsonChainOpenedSavesAsJsonWholeAndAsACaptureOnlyWhenTold) {
    const std::string chain = tmp.put("chain.json", ein_chain);
    // --write writes a chain given a --set; one that changes nothing.
    const std::string want = dir + "/want.json";
    // d1 is already labelled "mic pre", so want.json is the same chain in the program's own
    // layout, fit for an exact text comparison.
    ASSERT_EQ(with({"--set", "d1.label=mic pre", "--write", want, chain}).status, 0);

    tmux_term t({chain});
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const screen_image opened = t.screen();

    ASSERT_TRUE(save_as(t, "saved.json"));
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const std::string saved = t.dir() + "/saved.json";
    EXPECT_EQ(slurp(saved), slurp(want));
    run_result back = with({"--print", "--format", "json", saved});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, with({"--print", "--format", "json", chain}).out);
    // The equality above would still hold if both runs lost the ein, so its value is looked for by
    // itself.
    EXPECT_NE(back.out.find("\"ein\": -128.0"), std::string::npos) << back.out;

    // A capture name asks, and writes nothing until the answer is yes.
    const std::string cap = t.dir() + "/saved.txt";
    // N has to come first: the file's absence is checked again before Y is typed, which proves
    // that N wrote nothing.
    for (const char *answer : {"N", "Y"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(save_as(t, "saved.txt"));
        ASSERT_TRUE(t.wait_row(25, drop_question));
        EXPECT_FALSE(fs::exists(cap));
        t.type(answer);
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    }
    EXPECT_EQ(slurp(cap), with({"--print", chain}).out);
    // Neither save, nor the refused one, may alter the worksheet on show.
    screen_image now = t.screen();
    for (int y = 1; y <= 24; ++y)
        EXPECT_EQ(now.row_text(y), opened.row_text(y)) << "row " << y;
    quits_as_ever(t);
}

TEST_F(SaveChain, AChainTypedInSavesAsJsonOrAsTheCaptureWithNoQuestion) {
    tmux_term t;
    type_demo_chain(t);
    ASSERT_TRUE(save_as(t, "x.json"));
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    // No answer is typed here, so a question left waiting would keep the menu from coming back and
    // fail the next wait.
    ASSERT_TRUE(save_as(t, "x.txt"));
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    const std::string json = t.dir() + "/x.json", cap = t.dir() + "/x.txt";
    EXPECT_EQ(slurp(cap), picture::capture(picture::demo));
    EXPECT_EQ(slurp(json).substr(0, 1), "{");
    // The JSON opens as the worksheet it was saved from.
    EXPECT_EQ(with({"--print", json}).out, slurp(cap));
    // Comparing as JSON checks the fields themselves, beyond what the printed worksheet shows.
    EXPECT_EQ(with({"--print", "--format", "json", json}).out,
              with({"--print", "--format", "json", cap}).out);
    EXPECT_EQ(t.bells(), 1);
    quits_as_ever(t);
}

} // namespace
