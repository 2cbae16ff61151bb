// The worksheet at start-up and the main menu's commands.
#include "scenario.h"
#include "sheets.h"

#include "app/main_loop.h"
#include "app/model.h"
#include "platform/pc.h"
#include "script.h"
#include "version.h"

#include <gtest/gtest.h>

namespace {

const std::string menu = std::string(picture::main_menu) + "  ";

void expect_startup_sheet() {
    EXPECT_EQ(sheet_mismatches(picture::startup), "");
}

void expect_main_menu() {
    EXPECT_EQ(row(25), menu);
    EXPECT_TRUE(attrs_are(1, 25, 78, 112));
    EXPECT_TRUE(attrs_are(79, 25, 2, 7));
    EXPECT_EQ(cur_x, 77);
    EXPECT_EQ(cur_y, 25);
    EXPECT_EQ(text_attr, 7);
}

TEST(Startup, PaintsTheWorksheetWithItsEntryCellsAndTheMainMenu) {
    EXPECT_FALSE(run_program({}));
    expect_startup_sheet();
    EXPECT_EQ(row(1).substr(67), "version " DELVARON_VERSION);
    EXPECT_EQ(row(24), std::string(80, ' '));
    expect_main_menu();
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(held_chain().signal, 0.0);
    EXPECT_EQ(held_chain().noise, 0.0);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(held_device(n).gain, 0.0);
        EXPECT_EQ(held_device(n).clip, 40.0);
        EXPECT_EQ(held_device(n).snr, 125.0);
    }
}

// The program's table of cells against its template: each cell stands on
// the template's blanks (the chain ID on its underscores, the sign-off on
// itself), no two overlap, and each number fits the cell it is written in.
TEST(Startup, TheCellTableLiesOnTheTemplatesBlanks) {
    for (const sheet_cell &c : sheet_cells) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", column " + std::to_string(c.col));
        ASSERT_GE(c.col, 1);
        ASSERT_LE(c.col + c.width - 1, 80);
        std::string under(sheet[c.row - 1] + c.col - 1, static_cast<std::size_t>(c.width));
        if (c.kind == c_id) {
            EXPECT_EQ(under, std::string(54, '_') + " ");
        } else if (c.kind != c_sign_off) {
            EXPECT_EQ(under, std::string(static_cast<std::size_t>(c.width), ' '));
        }
        for (int x = c.col; x < c.col + c.width; ++x)
            EXPECT_EQ(cell_at(x, c.row), &c) << "column " << x;
    }
}

TEST(Startup, UsesTheAttributeFoundUnderTheCursorForTheFrame) {
    script_start({});
    cell_attr(1, 1) = 0x9E; // blinking yellow on blue
    try {
        main_loop();
    } catch (const script_end &) {
    }
    EXPECT_EQ(cell_attr(1, 1), 0x1E);  // frame: blink bit cleared
    EXPECT_EQ(cell_attr(9, 9), 0x1E);  // input S/N cell
    EXPECT_EQ(cell_attr(11, 3), 0x1E); // chain ID field
    EXPECT_EQ(cell_attr(16, 7), 0x1E); // the blank between the input cells
    EXPECT_EQ(cell_attr(9, 7), 112);
    EXPECT_TRUE(attrs_are(1, 25, 78, 112));
    EXPECT_TRUE(attrs_are(79, 25, 2, 7)); // the command line is cleared in 7
    EXPECT_EQ(cell_attr(1, 24), 0x1E);
}

// Keys that are not commands ring once and change nothing.
TEST(MainMenu, UnlistedKeysRingAndChangeNothing) {
    const std::vector<std::string> keys = {"0", "6", "7", "8", "9", "a", "x", "Z", "\t", "\b", " ",
                                           "\x7f", "\x01", ext(sc_up), ext(sc_f1), ext(sc_del),
                                           // scan codes equal to "G", "H", "I", "K", "P", "Q" etc.
                                           ext('I'), ext('Q'), ext('1'), ext('S')};
    for (const std::string &k : keys) {
        EXPECT_FALSE(run_program({k}));
        EXPECT_EQ(bells, 2) << "key " << static_cast<int>(static_cast<unsigned char>(k.back()));
        expect_startup_sheet();
        expect_main_menu();
    }
}

TEST(Quit, EveryQuitKeyAsksAndYesEnds) {
    for (const char *k : {"\r", "\x1b", "Q", "q"})
        for (const char *yes : {"Y", "y"}) {
            EXPECT_TRUE(run_program({k, yes})) << k << yes;
            EXPECT_EQ(bells, 2); // start-up and the question
            for (int y = 1; y <= 25; ++y) {
                EXPECT_EQ(row(y), std::string(80, ' '));
                EXPECT_TRUE(attrs_are(1, y, 80, 7));
            }
            EXPECT_EQ(cur_x, 1);
            EXPECT_EQ(cur_y, 1);
        }
}

TEST(Quit, ShowsTheQuestionWithTheCursorBetweenTheBrackets) {
    EXPECT_FALSE(run_program({"Q"}));
    EXPECT_EQ(row(25),
              std::string("DO YOU REALLY WANT TO QUIT <Y>es or <N>o? < >") + std::string(35, ' '));
    EXPECT_TRUE(attrs_are(1, 25, 45, 112));
    EXPECT_TRUE(attrs_are(46, 25, 35, 7));
    EXPECT_EQ(cur_x, 44);
    EXPECT_EQ(bells, 2);
}

TEST(Quit, AnyOtherAnswerReturnsSilently) {
    for (const std::string &no : {std::string("N"), std::string("n"), std::string("\r"),
                                  std::string("\x1b"), std::string("q"), ext(sc_down)}) {
        EXPECT_FALSE(run_program({"Q", no}));
        EXPECT_EQ(bells, 2);
        expect_startup_sheet();
        expect_main_menu();
    }
}

TEST(Quit, AKeyTypedBeforeTheQuestionAnswersIt) {
    EXPECT_TRUE(run_program({"QY"}));
    EXPECT_EQ(row(12), std::string(80, ' '));
}

TEST(ChainId, Cases) {
    const std::string under55(55, '_');
    struct tc {
        const char *name;
        std::vector<std::string> keys;
        std::string field;
    } cases[] = {
        {"enter at once", typed("C\r"), under55},
        {"esc after text", typed("CHello\x1b"), under55},
        {"two words", typed("cHello World\r"), "Hello_World" + std::string(44, '_')},
        {"leading blank", typed("C  Hello\r"), under55},
        {"percent shows as typed", typed("C100%d\r"), "100%d" + std::string(50, '_')},
        {"full field", typed("C" + std::string(54, 'a') + " bc\r"), std::string(54, 'a') + "_"},
        // Typed in one burst with the C, before the prompt shows: the entry
        // does not discard keys typed ahead of it.
        {"typed ahead of the prompt", {"CStudio B\r"}, "Studio_B" + std::string(47, '_')},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(run_program(c.keys));
        EXPECT_EQ(text(11, 3, 55), c.field);
        EXPECT_TRUE(attrs_are(11, 3, 55, 7));
        EXPECT_EQ(text(1, 3, 10), "DELVARON: ");
        EXPECT_EQ(text(66, 3, 15), std::string(15, ' '));
        expect_main_menu();
    }
}

TEST(ChainId, PromptAndEchoOnTheCommandLine) {
    EXPECT_FALSE(run_program(typed("Cab")));
    EXPECT_EQ(row(25), "DELVARON: ab" + std::string(68, ' '));
    EXPECT_TRUE(attrs_are(1, 25, 9, 112));
    EXPECT_TRUE(attrs_are(10, 25, 71, 7));
    EXPECT_EQ(cur_x, 13);
}

TEST(ChainId, FiftySixthCharacterRings) {
    EXPECT_FALSE(run_program(typed("C" + std::string(56, 'x') + "\r")));
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(text(11, 3, 55), std::string(55, 'x'));
}

TEST(Version, ShowsTheNoticeForAWhileAndDropsKeysTypedMeanwhile) {
    for (const char *v : {"V", "v"}) {
        // "Q" comes during the pause and is dropped: no quit question.
        EXPECT_FALSE(run_program({v, "Q"}));
        EXPECT_EQ(script_paused_ms(), 1500);
        EXPECT_EQ(script_left(), 0u);
        EXPECT_EQ(bells, 2);
        expect_startup_sheet();
        expect_main_menu();
    }
}

TEST(Version, NoticeIsOneReverseLineDuringThePause) {
    EXPECT_FALSE(run_program({"V"}));
    const std::string &at_pause = script_screens().at(1); // the menu, then the pause
    const std::string line = row_of(at_pause, 25), attrs = row_of(at_pause, 25, true);
    std::size_t len = line.find_last_not_of(' ') + 1;
    EXPECT_EQ(line.substr(0, 17), "DELVARON version ");
    EXPECT_LT(len, 80u);
    EXPECT_EQ(attrs.substr(0, len), std::string(len, '\x70'));
    EXPECT_EQ(attrs.substr(len), std::string(80 - len, '\x07'));
}

} // namespace
