// S onto a JSON name and onto a capture name, from a chain opened from JSON, typed in, or opened
// from a capture.
#include "scenario.h"
#include "sheets.h"

#include "chain/compute.h"
#include "chain/sheet.h"
#include "files/write_chain.h"
#include "formats/capture.h"
#include "formats/json.h"
#include "platform/pc.h"
#include "script.h"
#include "util.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// An EIN, bits, a range and tolerances on devices and on the input: all
// that a capture has no room for.
const char mic_chain[] = R"({"id": "Mic to line", "devices": [
  {"label": "mic pre", "gain": 40, "clip": 24, "ein": -128, "range": [20, 60],
   "tolerance": {"gain": 0.5}},
  {"label": "eq", "gain": -6, "clip": 20, "snr": 95, "tolerance": {"clip": 1, "snr": 2}},
  {"label": "adc", "gain": 0, "clip": 18, "bits": 16}],
 "input": {"signal": -50, "noise": -120, "tolerance": {"signal": 1.5}}})";

class Save : public ::testing::Test {
  protected:
    temp_dir tmp{true};
};

chain json_chain(const std::string &text) {
    chain c = wire_chain(sheet_devices);
    std::string why;
    EXPECT_TRUE(json_to_chain(text, c, why)) << why;
    return c;
}

std::vector<std::string> save_keys(const std::string &name) {
    return typed("S" + name + "\r");
}

// Rows 1 to 24 of the screen as it stands, as a capture holds them.
std::string shown_rows() {
    std::string s;
    for (int y = 1; y <= 24; ++y)
        s += row(y) + "\r\n";
    return s;
}

// What --write writes of c to name.
std::string write_of(const chain &c, const std::string &name) {
    std::string why;
    EXPECT_TRUE(write_chain(name, c, why)) << why;
    return slurp(name);
}

// The worksheet a chain file opens as: its capture, recalculated.
std::string reopened(const std::string &json) {
    chain c = sheet_chain(json_chain(json));
    results r = compute(c);
    return capture_of(c, &r);
}

// The command line while the message of a failed save was held.
std::string message_held() {
    if (script_paused_ms() != 1500) return "no pause";
    return row_of(script_screens().at(script_screens().size() - 2), 25);
}

TEST_F(Save, AJsonNameWritesWhatWriteWritesAndLeavesTheScreen) {
    const chain f = json_chain(mic_chain);
    EXPECT_FALSE(run_opened(f, {}));
    const std::string before = shown_rows();
    EXPECT_FALSE(run_opened(f, save_keys("saved.json")));
    const std::string saved = slurp("saved.json");
    EXPECT_EQ(saved, write_of(f, "want.json"));
    EXPECT_NE(saved.find("\"ein\": -128.0"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"bits\": 16"), std::string::npos) << saved;
    EXPECT_EQ(shown_rows(), before);
    EXPECT_EQ(reopened(saved), before);
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(row(25).substr(0, 8), "SELECT: ");
    EXPECT_EQ(names_in("."), (std::vector<std::string>{"saved.json", "want.json"}));
}

TEST_F(Save, ACaptureNameAsksBeforeDroppingAnything) {
    const struct {
        const char *json;
        const char *dropped;
    } cases[] = {
        {R"({"devices": [{"gain": 40, "ein": -128}]})", "EIN"},
        {R"({"devices": [{}, {"clip": 18, "bits": 16}]})", "BITS"},
        {R"({"devices": [{}, {}, {"range": [-10, 10]}]})", "RANGE"},
        {R"({"devices": [{}, {}, {}, {}, {"tolerance": {"snr": 1}}]})", "TOLERANCE"},
        {R"({"input": {"signal": 0, "noise": -100, "tolerance": {"noise": 3}}})", "TOLERANCE"},
        {mic_chain, "EIN, BITS, RANGE, TOLERANCE"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.json);
        const chain f = json_chain(k.json);
        EXPECT_FALSE(run_opened(f, {}));
        const std::string sheet = shown_rows();
        // Asked with the keys typed ahead of the question dropped, and
        // nothing written until answered.
        const std::string q =
            std::string("A CAPTURE DROPS THE ") + k.dropped + ": SAVE ANYWAY <Y>es or <N>o? < >";
        EXPECT_FALSE(run_opened(f, {"Ssaved.txt\rY"}));
        EXPECT_EQ(row(25), pad(q, 80));
        EXPECT_TRUE(attrs_are(1, 25, static_cast<int>(q.size()), 112));
        EXPECT_EQ(cur_x, static_cast<int>(q.size()) - 1);
        EXPECT_EQ(bells, 2);
        EXPECT_FALSE(fs::exists("saved.txt"));
        EXPECT_EQ(shown_rows(), sheet);
        for (const std::string &no : {std::string("N"), std::string("n"), std::string("x"),
                                      std::string("\r"), std::string("\x1b"), ext(72)}) {
            EXPECT_FALSE(run_opened(f, save_keys("saved.txt") + std::vector<std::string>{no}));
            EXPECT_FALSE(fs::exists("saved.txt"));
            EXPECT_EQ(row(25).substr(0, 8), "SELECT: ");
            EXPECT_EQ(shown_rows(), sheet);
        }
        for (std::string yes : {"Y", "y"}) {
            EXPECT_FALSE(run_opened(f, save_keys("saved.txt") + std::vector<std::string>{yes}));
            EXPECT_EQ(slurp("saved.txt"), sheet);
            EXPECT_EQ(row(25).substr(0, 8), "SELECT: ");
            fs::remove("saved.txt");
        }
    }
}

// A chain typed in, opened from a capture, or opened from JSON that holds
// nothing more than the worksheet's cells: a capture name saves at once,
// as it always has, and a JSON name writes the worksheet as JSON.
TEST_F(Save, WithNothingACaptureDropsACaptureNameSavesAtOnce) {
    chain capture;
    std::string why;
    ASSERT_TRUE(capture_read(picture::capture(picture::demo), capture, why)) << why;
    const chain plain =
        json_chain(R"({"id": "plain", "input": {"signal": -20, "noise": -110}, "devices": [
          {"label": "amp", "gain": 20, "clip": 24, "snr": 90, "tolerance": {"gain": 0}}]})");
    const struct {
        const char *what;
        const chain *opened; // typed in when null
    } cases[] = {{"typed in", nullptr}, {"a capture opened", &capture}, {"JSON opened", &plain}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        auto go = [&](const std::vector<std::string> &keys) {
            return k.opened ? run_opened(*k.opened, keys) : run_program(demo_keys() + keys);
        };
        EXPECT_FALSE(go(save_keys("x.txt")));
        EXPECT_EQ(slurp("x.txt"), shown_rows());
        EXPECT_EQ(slurp("x.txt").size(), 1968u);
        EXPECT_EQ(bells, 1);
        EXPECT_EQ(row(25).substr(0, 8), "SELECT: ");

        EXPECT_FALSE(go(save_keys("x.json")));
        const std::string json = slurp("x.json");
        EXPECT_EQ(json.substr(0, 1), "{");
        EXPECT_EQ(reopened(json), shown_rows());
        // Read back and written again, it is the same file.
        EXPECT_EQ(write_of(json_chain(json), "again.json"), json);
        EXPECT_EQ(bells, 1);
        EXPECT_EQ(row(25).substr(0, 8), "SELECT: ");
    }
}

// A device edited in the worksheet saves as the worksheet shows it: a
// typed S/N is its noise from then on, and so is the S/N an EIN or bits
// gave once the gain or clip level it rests on is typed anew (the
// worksheet keeps that S/N); made a wire, it holds nothing more.
TEST_F(Save, WhatIsEditedIsSavedAsTheWorksheetShowsIt) {
    const chain f = json_chain(mic_chain);
    const struct {
        const char *keys;
        int dev;
        noise_given given;
        double snr;
        bool range, tolerance;
    } cases[] = {
        {"1S90\r\r", 1, noise_given::snr, 90, true, true},
        {"1S88\r\r", 1, noise_given::snr, 88, true, true}, // the S/N it had, typed
        {"1G50\r\r", 1, noise_given::snr, 88, true, true},
        {"1G50\rG40\r\r", 1, noise_given::ein, 88, true, true},
        {"1C20\r\r", 1, noise_given::ein, 88, true, true},
        {"1Lpreamp\r\r", 1, noise_given::ein, 88, true, true},
        {"1D\r", 1, noise_given::snr, wire_snr, false, false},
        {"3C20\r\r", 3, noise_given::snr, 6.02 * 16 + 1.76 - 18, false, false},
        {"3G6\r\r", 3, noise_given::bits, 6.02 * 16 + 1.76 - 18, false, false},
        {"2D\r", 2, noise_given::snr, wire_snr, false, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.keys);
        EXPECT_FALSE(run_opened(f, typed(k.keys) + save_keys("saved.json")));
        const std::string json = slurp("saved.json");
        EXPECT_EQ(reopened(json), shown_rows());
        const chain c = json_chain(json);
        const device &d = c.devices[k.dev - 1];
        EXPECT_EQ(d.given, k.given);
        EXPECT_DOUBLE_EQ(d.snr, k.snr);
        EXPECT_EQ(d.has_range, k.range);
        EXPECT_EQ(d.tol_gain > 0 || d.tol_clip > 0 || d.tol_snr > 0, k.tolerance);
        // The input's tolerance is nobody's device's.
        EXPECT_EQ(c.tol_signal, 1.5);
    }
}

// Once what a capture drops has been edited away, S asks nothing.
TEST_F(Save, AChainEditedDownToItsCellsSavesAtOnce) {
    const chain f = json_chain(R"({"devices": [{"gain": 40, "ein": -128},
        {"clip": 18, "bits": 16}, {"range": [0, 6]}]})");
    EXPECT_FALSE(run_opened(f, typed("1S80\r2S90\r3D\r") + save_keys("x.txt")));
    EXPECT_EQ(slurp("x.txt"), shown_rows());
    EXPECT_EQ(bells, 1);
}

TEST_F(Save, AJsonThatCannotBeWrittenGivesTheCapturesMessages) {
    const chain f = json_chain(mic_chain);
    EXPECT_FALSE(run_opened(f, save_keys("nodir/x.json")));
    EXPECT_EQ(message_held(),
              "!! CANNOT SAVE TO: " + pad("nodir/x.json", 24) + " !!" + std::string(34, ' '));
    EXPECT_EQ(bells, 2);
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", "full.json");
    EXPECT_FALSE(run_opened(f, save_keys("full.json")));
    EXPECT_EQ(message_held(), "!! FILE/DEVICE ERROR !! " + std::string(56, ' '));
    EXPECT_EQ(bells, 2);
}

} // namespace
