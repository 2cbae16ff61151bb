// The screen capture, into a temporary directory.
#include "scenario.h"
#include "util.h"

#include "platform/pc.h"
#include "script.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test starts in an empty directory that is also the working directory, so a bare name typed
// at the prompt lands there. expected() reads the screen as the last run left it, so it must be
// called after run_program.
class Capture : public ::testing::Test {
  protected:
    // What the file must hold: rows 1 to 24 of the screen as it stands.
    static std::string expected() {
        std::string s;
        for (int y = 1; y <= 24; ++y)
            s += row(y) + "\r\n";
        return s;
    }
    std::vector<std::string> save_as(const std::string &name) { return typed("S" + name + "\r"); }
    temp_dir tmp{true};
    const fs::path dir = tmp.path();
};

TEST_F(Capture, WritesTheStartupWorksheet) {
    EXPECT_FALSE(run_program(save_as("sheet.txt")));
    std::string file = slurp("sheet.txt");
    // 24 rows of 80 characters plus CR LF: 24 * 82 = 1968.
    EXPECT_EQ(file.size(), 1968u);
    EXPECT_EQ(file, expected());
    EXPECT_EQ(
        capture_row(file, 12),
        "|DEVICE   | | |--wire-|   |--wire-|   |--wire-|   |--wire-|   |--wire-|         \r\n");
    EXPECT_EQ(capture_row(file, 24), std::string(80, ' ') + "\r\n");
    // The one bell is also counted in runs that save nothing, as NothingNamedCreatesNothing shows,
    // so it does not come from the save.
    EXPECT_EQ(bells, 1); // success is silent
    EXPECT_EQ(row(25).substr(0, 8), "SELECT: ");
}

TEST_F(Capture, WritesTheDemonstrationAndOverwritesWithoutAsking) {
    // Both saves give files of the same size, so the contents must show that the second replaced
    // the first.
    EXPECT_FALSE(run_program(save_as("demo") + demo_keys() + save_as("demo")));
    std::string file = slurp("demo");
    EXPECT_EQ(file.size(), 1968u);
    EXPECT_EQ(file, expected());
    EXPECT_NE(file.find("pre amp"), std::string::npos);
}

TEST_F(Capture, PromptAndEntryOnTheCommandLine) {
    EXPECT_FALSE(run_program(typed("Sab")));
    // The prompt takes 27 columns and "ab" two more, which leaves 51 blanks and puts the cursor in
    // column 30.
    EXPECT_EQ(row(25), "SAVE TO <DR:FILENAME.EXT>: ab" + std::string(51, ' '));
    EXPECT_TRUE(attrs_are(1, 25, 80, 7));
    EXPECT_EQ(cur_x, 30);
}

// The name prompt does not discard keys typed ahead of it.
TEST_F(Capture, ANameTypedAheadOfThePromptIsTaken) {
    EXPECT_FALSE(run_program({"Sahead.txt\r"}));
    EXPECT_EQ(slurp("ahead.txt").size(), 1968u);
}

TEST_F(Capture, NothingNamedCreatesNothing) {
    // Enter at once, Esc after a name, and a name that begins with a blank.
    for (auto keys : {typed("S\r"), typed("Sname\x1b"), typed("S name\r")}) {
        EXPECT_FALSE(run_program(keys));
        EXPECT_TRUE(fs::is_empty(dir));
        EXPECT_EQ(bells, 1);
    }
}

TEST_F(Capture, TrailingBlanksAreNotPartOfTheName) {
    EXPECT_FALSE(run_program(save_as("a b  ")));
    EXPECT_TRUE(fs::exists("a b"));
    EXPECT_EQ(slurp("a b").size(), 1968u);
}

TEST_F(Capture, TwentyFifthCharacterRings) {
    // The name holds 24 characters: the 25th adds a bell and is dropped, and the save goes on
    // under the first 24.
    std::string name(25, 'n');
    EXPECT_FALSE(run_program(save_as(name)));
    EXPECT_EQ(bells, 2);
    EXPECT_TRUE(fs::exists(name.substr(0, 24)));
}

// The command line as it stood during the pause that holds a message.
std::string message_line() {
    // The message is on the screen before the last one. Without a pause of 1500 ms the text
    // returned matches no message, so the caller's comparison fails.
    if (script_paused_ms() != 1500) return "no pause";
    return row_of(script_screens().at(script_screens().size() - 2), 25);
}

TEST_F(Capture, UnopenableNamesGiveTheCannotSaveMessage) {
    // A missing directory, a read-only file, and a directory where the file should go.
    fs::create_directory("ro");
    { std::ofstream("ro/locked") << "x"; }
    fs::permissions("ro/locked", fs::perms::owner_read);
    for (std::string name : {"nodir/x", "ro/locked", "ro"}) {
        if (name == "ro/locked" && geteuid() == 0) continue; // root writes anyway
        EXPECT_FALSE(run_program(save_as(name)));
        EXPECT_EQ(message_line(),
                  "!! CANNOT SAVE TO: " + pad(name, 24) + " !!" + std::string(34, ' '))
            << name;
        EXPECT_EQ(bells, 2) << name;
    }
    EXPECT_EQ(slurp("ro/locked"), "x");
}

TEST_F(Capture, FullDeviceGivesTheFileDeviceError) {
    // /dev/full can be opened but refuses writes for lack of space, so the failure comes after the
    // opening and has its own message.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(run_program(save_as("/dev/full")));
    EXPECT_EQ(message_line(), "!! FILE/DEVICE ERROR !! " + std::string(56, ' '));
    EXPECT_EQ(bells, 2);
}

} // namespace
