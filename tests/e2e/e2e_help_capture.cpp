// The help pager and the screen capture, in a real terminal.
#include "steps.h"
#include "util.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;

namespace {

// Starts the program and types a chain ID, so that the worksheet to come
// back to is not the one drawn at start-up.
void set_up(tmux_term &t, std::string_view id) {
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    with_chain_id(t, id);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_TRUE(t.wait_bells(1));
}

TEST(Help, PagesOnTheKeysAndEscBringsBackTheWorksheet) {
    tmux_term t;
    set_up(t, "Paging through help");
    ASSERT_FALSE(HasFatalFailure());
    const screen_image sheet_shown = t.screen();

    t.type("?");
    ASSERT_TRUE(t.wait_row(25, help_footer(1)));
    screen_image s = t.screen();
    EXPECT_EQ(s.row_text(25), help_footer(1) + "   ");
    EXPECT_EQ(video_mismatches(s, 25, 25, [](int x, int) { return x <= 77; }), "");

    struct step {
        const char *key;
        bool named;
        int page;
        bool bell;
    };
    const step steps[] = {
        {"Down", true, 2, false}, {"PgDn", true, 3, false}, {"Enter", true, 4, false},
        {"Up", true, 3, false},   {"PgUp", true, 2, false}, {"7", false, 7, false},
        {"End", true, 9, false},  {"Down", true, 9, true},  {"Home", true, 1, false},
        {"9", false, 9, false},   {"1", false, 1, false},
    };
    // Each page is kept as first seen, to be shown the same each time.
    std::map<int, screen_image> pages = {{1, s}};
    int bells = 1;
    for (const step &st : steps) {
        SCOPED_TRACE(st.key);
        st.named ? t.press(st.key) : t.type(st.key);
        if (st.bell) ++bells;
        ASSERT_TRUE(t.wait_row(25, help_footer(st.page)));
        EXPECT_TRUE(t.wait_bells(bells));
        s = t.screen();
        EXPECT_EQ(video_mismatches(s, 25, 25, [](int x, int) { return x <= 77; }), "");
        auto [seen, first] = pages.try_emplace(st.page, s);
        if (!first) {
            EXPECT_EQ(s, seen->second);
        }
    }
    EXPECT_TRUE(pages.at(7).row_text(1).starts_with("COMMAND LINE FUNCTIONS/DATA DEFINITIONS:"))
        << pages.at(7).dump();
    // No two pages alike.
    std::set<std::string> texts;
    for (const auto &[n, page] : pages) {
        std::string text;
        for (int y = 1; y <= 24; ++y)
            text += page.row_text(y);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), pages.size());

    t.press("Escape");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(t.screen(), sheet_shown);

    // The other key for help, straight back out.
    t.type("/");
    ASSERT_TRUE(t.wait_row(25, help_footer(1)));
    t.press("Escape");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    EXPECT_EQ(t.screen(), sheet_shown);
}

TEST(Capture, WritesRows1To24WithCrLfIntoTheCurrentDirectory) {
    tmux_term t;
    set_up(t, "Captured");
    ASSERT_FALSE(HasFatalFailure());
    t.type("S");
    ASSERT_TRUE(t.wait_row(25, "SAVE TO <DR:FILENAME.EXT>: "));
    screen_image s = t.screen();
    EXPECT_EQ(video_mismatches(s, 25, 25, [](int, int) { return false; }), "");
    EXPECT_EQ(s.cursor_x, 28);
    t.type("sheet.txt");
    t.press("Enter");
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));

    s = t.screen();
    std::string want;
    for (int y = 1; y <= 24; ++y) {
        // The worksheet is plain ASCII, which CP437 shares byte for byte.
        ASSERT_EQ(s.row_text(y).size(), 80u) << "row " << y << " is not ASCII";
        want += s.row_text(y) + "\r\n";
    }
    std::string file = slurp(t.dir() + "/sheet.txt");
    EXPECT_EQ(file.size(), 1968u);
    EXPECT_EQ(file, want);
    EXPECT_NE(file.find("DELVARON: Captured___"), std::string::npos);
}

TEST(Capture, AFileThatCannotBeWrittenGetsItsMessageAndABell) {
    tmux_term t;
    set_up(t, "Not saved");
    ASSERT_FALSE(HasFatalFailure());
    const screen_image before = t.screen();
    // A read-only file stops everyone but root, who may write it anyway.
    const bool root = ::geteuid() == 0;
    const std::string locked = "locked.txt";
    if (!root) {
        std::FILE *f = std::fopen((t.dir() + "/" + locked).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ::chmod((t.dir() + "/" + locked).c_str(), 0444);
    }
    auto cannot = [](const std::string &name) {
        return "!! CANNOT SAVE TO: " + name + std::string(24 - name.size(), ' ') + " !!";
    };
    ::mkdir((t.dir() + "/adir").c_str(), 0755);
    struct {
        std::string name, message;
    } const cases[] = {
        {"no-such-dir/x.txt", cannot("no-such-dir/x.txt")},
        {root ? "" : locked, cannot(locked)},
        {"adir", cannot("adir")},
        {"/dev/full", "!! FILE/DEVICE ERROR !! "},
    };
    int bells = 1;
    for (const auto &c : cases) {
        if (c.name.empty()) continue;
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(save_as(t, c.name));
        ASSERT_TRUE(t.wait_row(25, c.message));
        EXPECT_TRUE(t.wait_bells(++bells));
        // The message is held for a while, then the menu is back.
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        EXPECT_EQ(t.screen(), before);
    }
}

} // namespace
