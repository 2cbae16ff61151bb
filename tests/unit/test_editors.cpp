// The input level editor and the device editor, driven through the whole
// program on a scripted keyboard, the demonstration chain typed in, and
// what the worksheet holds after them.
#include "scenario.h"
#include "sheets.h"
#include "util.h"

#include "app/model.h"
#include "chain/fields.h"
#include "formats/json.h"
#include "invariants.h"
#include "platform/pc.h"
#include "script.h"

#include <gtest/gtest.h>

namespace {

// Worksheet cells are compared at their full width of seven columns, so an empty one equals seven
// blanks rather than an empty string.
const std::string blank7(7, ' ');

using picture::main_menu;
// The menus here and below end in "< >" and the cursor waits on the blank between the brackets:
// this one is 46 characters long, so the tests expect column 45.
const char input_menu[] = "SELECT: INPUT <S>ignal, <N>oise or <ENTER> < >";
const char sig_unit[] = "ENTER INPUT SIGNAL in <d>Bm or <V>olts < >";
const char noise_unit[] = "ENTER INPUT NOISE LEVEL in <d>Bm or <V>olts < >";
// The entry prompts end in a colon instead. One blank column follows and then the line editor, so
// this text of 32 characters puts the editor's first column at 34.
const char sig_dbm[] = "ENTER INPUT SIGNAL LEVEL in dBM:";
const char sig_volts[] = "ENTER INPUT SIGNAL LEVEL in Volts:";
const char noise_dbm[] = "ENTER INPUT NOISE LEVEL in dBM:";
const char noise_volts[] = "ENTER INPUT NOISE LEVEL in Volts:";

// The device number must be a single digit for the columns checked in MenuPrompt to hold; with one
// the text is 77 characters long.
std::string dev_menu(int n) {
    return "DEVICE #" + std::to_string(n) +
           ": <L>abel, <G>ain, <C>lip level, <S>nr, <D>eflt, <Dev#>, <ENTER> < >";
}

// Takes the upper-case letter of the entry, and any other letter gives the S/N prompt. The N key
// leads to the same prompt, so its cases ask for 'S'.
std::string dev_prompt(char entry, int n) {
    const std::string d = std::to_string(n);
    switch (entry) {
    case 'L':
        return "Enter DEVICE " + d + " LABEL <7 chars>:";
    case 'G':
        return "ENTER DEVICE " + d + " GAIN in <d>B:";
    case 'C':
        return "ENTER DEVICE " + d + " CLIP LEVEL in <d>Bm:";
    default:
        return "ENTER DEVICE " + d + " SNR in <d>B:";
    }
}

// The input S/N cell and the 20 result cells are blank until the first
// calculation.
bool results_blank() {
    // A single filled cell is enough for false, so a test expecting true proves that no
    // calculation has reached the screen, while false proves only that some cell is filled.
    if (text(9, 9, 7) != blank7) return false;
    for (int n = 1; n <= 5; ++n)
        for (int y = 19; y <= 22; ++y)
            if (text(res_col(n), y, 7) != blank7) return false;
    return true;
}

// The input cells of one row: dBm, the blank between, microvolts.
void expect_input_cells(int y, const std::string &dbm, const std::string &uv) {
    // The fields are right-aligned text, so the strings passed in must carry their leading blanks:
    // seven columns for dBm and ten for microvolts.
    EXPECT_EQ(text(9, y, 7), dbm);
    EXPECT_EQ(text(17, y, 10), uv);
    // Attribute 112 is reverse video and 7 is normal. The column between the two cells must stay
    // normal, which catches a write that runs over the edge of the dBm cell.
    EXPECT_TRUE(attrs_are(9, y, 7, 112));
    EXPECT_TRUE(attrs_are(16, y, 1, 7));
    EXPECT_TRUE(attrs_are(17, y, 10, 112));
}

// Checks the whole of row 25, not just the prompt, so the remains of a longer prompt or of an
// earlier entry make it fail. The reverse band must end exactly with the text, which holds for the
// input prompts but not for the device menu.
void expect_prompt(const std::string &prompt, int cursor) {
    EXPECT_EQ(row(25), pad(prompt, 80));
    EXPECT_TRUE(attrs_are(1, 25, static_cast<int>(prompt.size()), 112));
    EXPECT_TRUE(attrs_are(static_cast<int>(prompt.size()) + 1, 25,
                          80 - static_cast<int>(prompt.size()), 7));
    EXPECT_EQ(cur_x, cursor);
    EXPECT_EQ(cur_y, 25);
}

// The three key strings stop at successive depths of the editor, so the run ends while a prompt is
// still waiting and its cursor can be read.
TEST(InputEditor, MenuAndUnitPrompts) {
    struct tc {
        const char *keys, *prompt;
        int cursor;
    } cases[] = {{"I", input_menu, 45}, {"IS", sig_unit, 41}, {"IN", noise_unit, 46}};
    for (const tc &c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_FALSE(run_program(typed(c.keys)));
        expect_prompt(c.prompt, c.cursor);
    }
}

// Upper and lower case must lead to the same prompt at the unit choice as well as at the menus,
// hence the mixed forms such as "Isd".
TEST(InputEditor, EntryPromptsSeparatorAndEcho) {
    struct tc {
        const char *keys;
        const char *prompt;
        int editor; // first column of the line editor
    } cases[] = {
        {"ISD", sig_dbm, 34},     {"Isd", sig_dbm, 34},     {"ISV", sig_volts, 36},
        {"isv", sig_volts, 36},   {"IND", noise_dbm, 33},   {"Ind", noise_dbm, 33},
        {"INV", noise_volts, 35}, {"inv", noise_volts, 35},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_FALSE(run_program(typed(c.keys)));
        expect_prompt(c.prompt, c.editor);
        // The second run starts afresh and types two characters more, so the prompt is seen both
        // before and after the echo.
        EXPECT_FALSE(run_program(typed(std::string(c.keys) + "-5")));
        EXPECT_EQ(row(25), pad(std::string(c.prompt) + " -5", 80));
        // From the separator blank to column 80 all is normal video. With the editor at 34 that is
        // 48 columns from 33; the typed text must not take on the prompt's reverse.
        EXPECT_TRUE(attrs_are(c.editor - 1, 25, 80 - c.editor + 2, 7));
        EXPECT_EQ(cur_x, c.editor + 2);
    }
}

// Where each key leads, how often it rings and whether the editor was left
// (the main loop then recalculates, and with nothing entered the input S/N
// cell shows 0.00).
TEST(InputEditor, StateTable) {
    // A run in which nothing is refused still counts one bell, so 1 here means that no key rang
    // and 2 that one did.
    struct tc {
        const char *name;
        std::vector<std::string> keys;
        std::string prompt; // row 25 while the program waits
        long bells;
        bool left;
    } cases[] = {
        {"enter leaves", typed("I\r"), main_menu, 1, true},
        {"esc rings", typed("I\x1b"), input_menu, 2, false},
        {"digit rings", typed("I1"), input_menu, 2, false},
        {"other letter rings", typed("Ix"), input_menu, 2, false},
        {"blank rings", typed("I "), input_menu, 2, false},
        {"S", typed("IS"), sig_unit, 1, false},
        {"s", typed("Is"), sig_unit, 1, false},
        {"N", typed("IN"), noise_unit, 1, false},
        {"n", typed("In"), noise_unit, 1, false},
        // the scan code is dropped by the next flush and never acts
        {"extended S at the menu", {"I", ext('S')}, input_menu, 2, false},
        {"extended N at the menu", {"I", ext('N')}, input_menu, 2, false},
        {"F1 at the menu", {"I", ext(sc_f1)}, input_menu, 2, false},
        {"wrong unit goes to the menu", typed("ISx"), input_menu, 2, false},
        {"enter at the unit choice rings", typed("IN\r"), input_menu, 2, false},
        {"esc at the unit choice rings", typed("IS\x1b"), input_menu, 2, false},
        {"extended D at the unit choice", {"I", "S", ext('D')}, input_menu, 2, false},
        {"extended V at the unit choice", {"I", "N", ext('V')}, input_menu, 2, false},
        {"then the menu works again", typed("ISxS"), sig_unit, 2, false},
        {"empty entry leaves", typed("ISD\r"), main_menu, 1, true},
        {"esc in the entry leaves", typed("INVab\x1b"), main_menu, 1, true},
        {"leading blank leaves", typed("ISD 5\r"), main_menu, 1, true},
        {"leading blank in volts leaves", typed("ISV 1\r"), main_menu, 1, true},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(run_program(c.keys));
        EXPECT_EQ(row(25), pad(c.prompt, 80));
        EXPECT_EQ(bells, c.bells);
        // Leaving fills the S/N cell even though no level was taken, which makes that cell the
        // sign that the main loop has calculated.
        EXPECT_EQ(text(9, 9, 7), c.left ? "   0.00" : blank7);
        EXPECT_EQ(results_blank(), !c.left);
        // An abandoned entry stores nothing. The levels stay at 0 and their cells stay blank,
        // unlike an accepted 0, which shows as 0.00.
        EXPECT_EQ(held_chain().signal, 0.0);
        EXPECT_EQ(held_chain().noise, 0.0);
        expect_input_cells(7, blank7, std::string(10, ' '));
        expect_input_cells(8, blank7, std::string(10, ' '));
    }
}

// Either unit is stored as dBm relative to 0.775 V, and both cells are filled from it: -56 dBm is
// 0.775 * 10^(-56/20) V, or 1228.3 microvolts. Text after a leading number is ignored, and text
// with no number reads as 0, which is a valid level in dBm.
TEST(InputEditor, AcceptedValuesShowInBothCells) {
    struct tc {
        const char *keys; // after I
        bool noise;
        double stored;
        const char *dbm, *uv;
    } cases[] = {
        {"SD-56\r", false, -56, " -56.00", "    1228.3"},
        {"ND-124\r", true, -124, "-124.00", "       0.5"},
        {"sd40\r", false, 40, "  40.00", "77500000.0"},
        {"nd-125\r", true, -125, "-125.00", "       0.4"},
        {"SDabc\r", false, 0, "   0.00", "  775000.0"},
        {"SD12abc\r", false, 12, "  12.00", nullptr},
        {"SD-1e1\r", false, -10, " -10.00", nullptr},
        {"NV0.775\r", true, 0, "   0.00", "  775000.0"},
        {"nv0.01\r", true, -37.786, " -37.79", "   10000.0"},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_FALSE(run_program(typed(std::string("I") + c.keys)));
        EXPECT_EQ(bells, 1);
        EXPECT_EQ(row(25), pad(input_menu, 80));
        // Levels entered in volts go through a logarithm, so they are compared with a tolerance:
        // 0.01 V gives 20 log10(0.01 / 0.775), about -37.786.
        EXPECT_NEAR(c.noise ? held_chain().noise : held_chain().signal, c.stored, 0.001);
        // The level that was not entered must keep its value, and its row must stay blank below,
        // so a mix-up of signal and noise shows at once.
        EXPECT_EQ(c.noise ? held_chain().signal : held_chain().noise, 0.0);
        int y = c.noise ? 8 : 7;
        EXPECT_EQ(text(9, y, 7), c.dbm);
        // A null microvolt text marks a case that checks the dBm cell alone.
        if (c.uv) {
            EXPECT_EQ(text(17, y, 10), c.uv);
        }
        EXPECT_TRUE(attrs_are(9, y, 7, 112));
        EXPECT_TRUE(attrs_are(16, y, 1, 7));
        EXPECT_TRUE(attrs_are(17, y, 10, 112));
        expect_input_cells(c.noise ? 7 : 8, blank7, std::string(10, ' '));
        // An accepted value returns to the input menu, not to the main loop, so nothing has been
        // calculated yet.
        EXPECT_TRUE(results_blank());
    }
    // 1 V: the microvolts come from the stored level, not from the 2.21 shown.
    EXPECT_FALSE(run_program(typed("ISV1\r")));
    // Worked back from the rounded 2.21, the microvolts would come to about 999543 instead of
    // 1000000.0.
    EXPECT_NEAR(held_chain().signal, 2.21397, 1e-5);
    expect_input_cells(7, "   2.21", " 1000000.0");
}

// A refusal rings once, keeps the last accepted value and its cells, and
// goes back to the input menu.
TEST(InputEditor, RefusalsChangeNothing) {
    // The limits are -125 to 40 dBm in either unit. 100 V is about 42.2 dBm, too high, and
    // 0.0000001 V about -137.8, too low. Zero, negative or non-numeric volts have no logarithm to
    // store, 1e400 is beyond a double, and infinities and NaNs are refused whatever their sign.
    const char *const signal_bad[] = {
        "D41",   "D40.01", "D-125.01", "D1e400",     "D-1e400", "D+INF",  "D-INF",
        "D-NAN", "D+NAN",  "V0",       "V-1",        "V1e400",  "V1e308", "Vabc",
        "V100",  "V+INF",  "V-NAN",    "V0.0000001", "V-INF",   "V+NAN",
    };
    for (const char *bad : signal_bad) {
        SCOPED_TRACE(bad);
        // A good level goes in first, so a refusal that cleared the value or wrote 0 would be told
        // apart from one that leaves it alone.
        EXPECT_FALSE(run_program(typed(std::string("ISD-56\rS") + bad + "\r")));
        EXPECT_EQ(bells, 2);
        EXPECT_EQ(row(25), pad(input_menu, 80));
        EXPECT_EQ(held_chain().signal, -56.0);
        expect_input_cells(7, " -56.00", "    1228.3");
    }
    // The noise has the same limits but its own value and row, so a shorter list is run through it
    // too.
    for (const char *bad : {"D-125.01", "D40.01", "V0", "V-1", "V+INF"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(run_program(typed(std::string("IND-124\rN") + bad + "\r")));
        EXPECT_EQ(bells, 2);
        EXPECT_EQ(held_chain().noise, -124.0);
        expect_input_cells(8, "-124.00", "       0.5");
    }
}

TEST(InputEditor, EditorKeysWithinTheEntry) {
    // An extended key with room left is swallowed silently, scan code and all.
    EXPECT_FALSE(run_program({"I", "S", "D", ext('5'), "1", "\r"}));
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(held_chain().signal, 1.0);
    // An eleventh character rings and is not taken.
    EXPECT_FALSE(run_program(typed("ISD00000000056\r")));
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(held_chain().signal, 5.0);
    EXPECT_EQ(text(9, 7, 7), "   5.00");
}

TEST(InputEditor, LeavingRecalculatesWithTheAcceptedLevels) {
    // The refused 99 must not reach the calculation. The S/N is -56 - (-124) = 68, and the noise
    // after device 1 is a sum of powers: -124 dBm with the -125 dBm of a wire's S/N of 125 gives
    // -121.46.
    EXPECT_FALSE(run_program(typed("ISD-56\rND-124\rSD99\r\r")));
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(row(25), pad(main_menu, 80));
    EXPECT_EQ(text(9, 9, 7), "  68.00");
    EXPECT_EQ(text(res_col(1), 20, 7), " -56.00");
    EXPECT_EQ(text(res_col(1), 21, 7), "-121.46");
}

TEST(DeviceEditor, MenuPrompt) {
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(run_program(typed(std::string(1, static_cast<char>('0' + n)))));
        EXPECT_EQ(row(25), pad(dev_menu(n), 80));
        // The reverse band runs one column past the 77 characters of the text, so expect_prompt
        // cannot be used here. The cursor still sits between the brackets, at 76.
        EXPECT_TRUE(attrs_are(1, 25, 78, 112));
        EXPECT_TRUE(attrs_are(79, 25, 2, 7));
        EXPECT_EQ(cur_x, 76);
        EXPECT_EQ(bells, 1);
    }
}

TEST(DeviceEditor, EntryPrompts) {
    struct tc {
        char key;
        int reverse; // prompt columns, all reverse
    } cases[] = {{'L', 31}, {'G', 28}, {'C', 35}, {'S', 27}};
    for (const tc &c : cases)
        for (int n : {1, 4}) {
            // Two device numbers are enough to show that the prompt names the chosen device and
            // not a fixed one.
            const std::string p = dev_prompt(c.key, n);
            const std::string keys = std::string(1, static_cast<char>('0' + n)) + c.key;
            SCOPED_TRACE(keys);
            EXPECT_FALSE(run_program(typed(keys)));
            EXPECT_EQ(row(25), pad(p, 80));
            EXPECT_TRUE(attrs_are(1, 25, c.reverse, 112));
            EXPECT_TRUE(attrs_are(c.reverse + 1, 25, 80 - c.reverse, 7));
            // One blank separates the prompt from the editor, so the cursor starts two columns
            // after the last reverse one and moves on by two once "ab" is echoed.
            EXPECT_EQ(cur_x, c.reverse + 2);
            EXPECT_FALSE(run_program(typed(keys + "ab")));
            EXPECT_EQ(row(25), pad(p + " ab", 80));
            EXPECT_TRUE(attrs_are(c.reverse + 1, 25, 80 - c.reverse, 7));
            EXPECT_EQ(cur_x, c.reverse + 4);
        }
}

TEST(DeviceEditor, MenuKeys) {
    // The leading 1 opens the editor on device 1. The digits 1 to 5 then change the device without
    // a ring, whereas 0 and 6 to 9 ring and leave device 1 current, as other unknown keys do.
    struct tc {
        std::vector<std::string> keys; // after 1
        std::string prompt;
        long bells;
    } cases[] = {
        {{"L"}, dev_prompt('L', 1), 1},
        {{"l"}, dev_prompt('L', 1), 1},
        {{"G"}, dev_prompt('G', 1), 1},
        {{"g"}, dev_prompt('G', 1), 1},
        {{"C"}, dev_prompt('C', 1), 1},
        {{"c"}, dev_prompt('C', 1), 1},
        {{"S"}, dev_prompt('S', 1), 1},
        {{"s"}, dev_prompt('S', 1), 1},
        {{"N"}, dev_prompt('S', 1), 1},
        {{"n"}, dev_prompt('S', 1), 1},
        {{"D"}, dev_menu(1), 1},
        {{"d"}, dev_menu(1), 1},
        {{"1"}, dev_menu(1), 1},
        {{"2"}, dev_menu(2), 1},
        {{"3"}, dev_menu(3), 1},
        {{"4"}, dev_menu(4), 1},
        {{"5"}, dev_menu(5), 1},
        {{"\x1b"}, dev_menu(1), 2},
        {{"0"}, dev_menu(1), 2},
        {{"6"}, dev_menu(1), 2},
        {{"7"}, dev_menu(1), 2},
        {{"8"}, dev_menu(1), 2},
        {{"9"}, dev_menu(1), 2},
        {{"x"}, dev_menu(1), 2},
        {{" "}, dev_menu(1), 2},
        {{"\t"}, dev_menu(1), 2},
        // the scan codes equal "G", "L" and "3" but never act
        {{ext('G')}, dev_menu(1), 2},
        {{ext('L')}, dev_menu(1), 2},
        {{ext('3')}, dev_menu(1), 2},
        {{ext(sc_f1)}, dev_menu(1), 2},
    };
    for (const tc &c : cases) {
        // An extended key is a string whose first byte is zero and whose second is the scan code.
        // Printed as it stands it would say nothing, so the trace gives the code's number.
        const std::string &k = c.keys[0];
        SCOPED_TRACE(k[0] ? k : "extended " + std::to_string(k[1]));
        EXPECT_FALSE(run_program(std::vector<std::string>{"1"} + c.keys));
        EXPECT_EQ(row(25), pad(c.prompt, 80));
        EXPECT_EQ(bells, c.bells);
        // Neither a reset with D nor a change of device calculates anything; only leaving the
        // editor does.
        EXPECT_TRUE(results_blank());
    }
    // Enter leaves, and the main loop recalculates.
    EXPECT_FALSE(run_program(typed("1\r")));
    EXPECT_EQ(row(25), pad(main_menu, 80));
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(text(9, 9, 7), "   0.00");
    // Device 5's headroom is a wire's clip level of 40 less a signal of 0, so the calculation has
    // run to the end of the chain.
    EXPECT_EQ(text(res_col(5), 19, 7), "  40.00");
}

TEST(DeviceEditor, SwitchingDevicesRecalculatesOnlyOnLeaving) {
    // Still inside the editor: the program waits, and nothing is calculated.
    EXPECT_FALSE(run_program(typed("13G-6\r")));
    EXPECT_EQ(row(25), pad(dev_menu(3), 80));
    // The entry goes to the device switched to, not to the one the editor was opened on.
    EXPECT_EQ(held_device(3).gain, -6.0);
    EXPECT_EQ(held_device(1).gain, 0.0);
    EXPECT_EQ(text(dev_col(3), 13, 7), "  -6.00");
    EXPECT_TRUE(attrs_are(dev_col(3), 13, 7, 112));
    EXPECT_EQ(text(dev_col(1), 13, 7), "   0.00");
    EXPECT_TRUE(results_blank());

    EXPECT_FALSE(run_program(typed("13G-6\r5\r")));
    EXPECT_EQ(row(25), pad(main_menu, 80));
    EXPECT_EQ(bells, 1);
    // With no input entered the signal counts as 0 dBm. The loss of 6 dB at device 3 carries
    // through the wires after it, so the headroom there is 40 - (-6) = 46.
    const char *const head[5] = {"  40.00", "  40.00", "  46.00", "  46.00", "  46.00"};
    const char *const out[5] = {"   0.00", "   0.00", "  -6.00", "  -6.00", "  -6.00"};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(text(res_col(n), 19, 7), head[n - 1]);
        EXPECT_EQ(text(res_col(n), 20, 7), out[n - 1]);
    }
}

TEST(DeviceEditor, Labels) {
    // A label differs from a number in how an empty entry ends: it is taken as a blank label and
    // the editor stays open, where an empty number leaves the editor.
    struct tc {
        const char *name;
        const char *keys; // device 1 unless another is chosen
        const char *cell; // in the label cell of device dev
        int dev;
        long bells;
    } cases[] = {
        {"seven characters", "1Lpre amp\r", "pre amp", 1, 1},
        {"three replace seven", "1Lpre amp\rLabc\r", "abc    ", 1, 1},
        {"eighth character rings", "1Labcdefgh\r", "abcdefg", 1, 2},
        {"empty blanks the cell", "1Lpre amp\rL\r", "       ", 1, 1},
        {"esc blanks the cell", "1Lpre amp\rLxy\x1b", "       ", 1, 1},
        {"a leading blank is kept", "1L  ab\r", "  ab   ", 1, 1},
        {"other device", "5Lout amp\r", "out amp", 5, 1},
        {"after switching", "14l-attn2-\r", "-attn2-", 4, 1},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(run_program(typed(c.keys)));
        // The cell is compared over all seven columns, so a short label must also wipe what a
        // longer one left: "abc" after "pre amp" shows four blanks.
        EXPECT_EQ(text(dev_col(c.dev), 12, 7), c.cell);
        EXPECT_TRUE(attrs_are(dev_col(c.dev), 12, 7, 112));
        EXPECT_EQ(bells, c.bells);
        EXPECT_EQ(row(25), pad(dev_menu(c.dev), 80)); // still in the editor
        for (int n = 1; n <= 5; ++n)
            if (n != c.dev) {
                EXPECT_EQ(text(dev_col(n), 12, 7), "--wire-") << "device " << n;
            }
    }
}

TEST(DeviceEditor, NumberEntries) {
    // The order matters: the value picks the member in the table of fields below and, added to 13,
    // the worksheet row, so gain, clip and S/N must stay in this order.
    enum field { g, cl, sn };
    // Gain runs from -100 to 100, clip from -125 to 60, and S/N from above 0 to 175. Text without
    // a number reads as 0, which gain and clip accept but S/N refuses. A refused value leaves the
    // wire's 0, 40 or 125, or the 5 entered before it.
    struct tc {
        const char *keys; // after 1
        field f;
        double stored;
        const char *cell;
        long bells;
    } cases[] = {
        {"G100\r", g, 100, " 100.00", 1},
        {"G-100\r", g, -100, "-100.00", 1},
        {"G100.01\r", g, 0, "   0.00", 2},
        {"G-100.01\r", g, 0, "   0.00", 2},
        {"G5\rGabc\r", g, 0, "   0.00", 1},
        {"G5\rG1e400\r", g, 5, "   5.00", 2},
        {"G5\rG+INF\r", g, 5, "   5.00", 2},
        {"G5\rG-NAN\r", g, 5, "   5.00", 2},
        {"g12.3456xyz\r", g, 12.3456, "  12.35", 1},
        {"C60\r", cl, 60, "  60.00", 1},
        {"C-125\r", cl, -125, "-125.00", 1},
        {"C60.01\r", cl, 40, "  40.00", 2},
        {"C-125.01\r", cl, 40, "  40.00", 2},
        {"Cabc\r", cl, 0, "   0.00", 1},
        {"C-INF\r", cl, 40, "  40.00", 2},
        {"C+NAN\r", cl, 40, "  40.00", 2},
        {"S175\r", sn, 175, " 175.00", 1},
        {"N0.01\r", sn, 0.01, "   0.01", 1},
        {"s0\r", sn, 125, " 125.00", 2},
        {"n-5\r", sn, 125, " 125.00", 2},
        {"S175.01\r", sn, 125, " 125.00", 2},
        {"Sabc\r", sn, 125, " 125.00", 2},
        {"S+INF\r", sn, 125, " 125.00", 2},
        {"S-NAN\r", sn, 125, " 125.00", 2},
    };
    double device::*const fields[] = {&device::gain, &device::clip, &device::snr};
    for (const tc &c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_FALSE(run_program(typed(std::string("1") + c.keys)));
        // The comparison is exact, so 12.3456 must be stored in full although the cell rounds it
        // to 12.35.
        EXPECT_EQ(held_device(1).*fields[c.f], c.stored);
        const int y = 13 + c.f;
        EXPECT_EQ(text(dev_col(1), y, 7), c.cell);
        EXPECT_TRUE(attrs_are(dev_col(1), y, 7, 112));
        EXPECT_EQ(bells, c.bells);
        EXPECT_EQ(row(25), pad(dev_menu(1), 80));
        EXPECT_TRUE(results_blank());
    }
}

TEST(DeviceEditor, EmptyOrBlankLedNumberLeaves) {
    // An entry that is empty, starts with a blank or is ended by Esc changes no figure and leaves
    // the editor altogether, unlike a refused number, which rings and returns to the device menu.
    for (const char *keys :
         {"1G\r", "1G 5\r", "1Gab\x1b", "1C\r", "1C -5\r", "1S\x1b", "1N 100\r"}) {
        SCOPED_TRACE(keys);
        EXPECT_FALSE(run_program(typed(keys)));
        EXPECT_EQ(row(25), pad(main_menu, 80));
        EXPECT_EQ(bells, 1);
        EXPECT_EQ(held_device(1).gain, 0.0);
        EXPECT_EQ(held_device(1).clip, 40.0);
        EXPECT_EQ(held_device(1).snr, 125.0);
        EXPECT_EQ(text(res_col(1), 19, 7), "  40.00"); // recalculated
    }
}

// A refused value keeps the last accepted one, and the calculation uses it.
TEST(DeviceEditor, RefusalKeepsTheLastAcceptedValueForTheCalculation) {
    // Had the refused 200 been used, or the gain put back to 0, the results would differ from an
    // output of 10 and a headroom of 40 - 10 = 30.
    EXPECT_FALSE(run_program(typed("1G10\rG200\r\r")));
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(held_device(1).gain, 10.0);
    EXPECT_EQ(text(res_col(1), 19, 7), "  30.00");
    EXPECT_EQ(text(res_col(1), 20, 7), "  10.00");
}

TEST(DeviceEditor, DefaultResetsTheCurrentDeviceOnly) {
    // The last Enter leaves the editor, so the results are already on the screen when the runs
    // below open it again. Both devices are given values unlike a wire's, so a reset of the wrong
    // one would show.
    const std::string setup = "1Lpre amp\rG10\rC20\rS30\r2Lattn\rG5\rC35\rS50\r\r";
    // Results of the chain before the reset: device 2 outputs 15, headroom 20.
    // The editor is entered on device 1 and switched to 2 before the reset.
    EXPECT_FALSE(run_program(typed(setup + "12D")));
    EXPECT_EQ(row(25), pad(dev_menu(2), 80));
    EXPECT_EQ(bells, 1);
    const char *const wire_cells[4] = {"--wire-", "   0.00", "  40.00", " 125.00"};
    const char *const dev1_cells[4] = {"pre amp", "  10.00", "  20.00", "  30.00"};
    // The four rows from 12 down are label, gain, clip and S/N, the order of both arrays above.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text(dev_col(2), 12 + i, 7), wire_cells[i]);
        EXPECT_TRUE(attrs_are(dev_col(2), 12 + i, 7, 112));
        EXPECT_EQ(text(dev_col(1), 12 + i, 7), dev1_cells[i]);
    }
    EXPECT_EQ(held_device(2).gain, 0.0);
    EXPECT_EQ(held_device(2).clip, 40.0);
    EXPECT_EQ(held_device(2).snr, 125.0);
    EXPECT_EQ(held_device(1).gain, 10.0);
    EXPECT_EQ(text(res_col(2), 19, 7), "  20.00"); // not yet recalculated
    EXPECT_EQ(text(res_col(2), 20, 7), "  15.00");

    EXPECT_FALSE(run_program(typed(setup + "12D\r")));
    // Device 2 is now a wire that passes on the 10 dBm of device 1, so its headroom is 40 - 10 =
    // 30.
    EXPECT_EQ(text(res_col(2), 19, 7), "  30.00");
    EXPECT_EQ(text(res_col(2), 20, 7), "  10.00");
}

TEST(ChainDemo, TypedInItMatchesTheDemonstrationScreen) {
    EXPECT_FALSE(run_program(demo_keys()));
    EXPECT_EQ(bells, 1);
    // An empty string means that no cell differs, and a failure prints what the comparison found.
    EXPECT_EQ(sheet_mismatches(picture::demo), "");
    EXPECT_EQ(row(25), pad(main_menu, 80));
    EXPECT_EQ(held_chain().signal, -56.0);
    EXPECT_EQ(held_chain().noise, -124.0);
    // Element 0 is only a filler, so the arrays can be indexed by device number from 1 to 5.
    const double g[6] = {0, 60, -30, 30, -32, 32}, c[6] = {0, 24, 40, 24, 40, 24},
                 s[6] = {0, 86, 125, 88, 125, 88};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(held_device(n).gain, g[n]);
        EXPECT_EQ(held_device(n).clip, c[n]);
        EXPECT_EQ(held_device(n).snr, s[n]);
    }
}

// What the worksheet holds after the keys, against what its cells show:
// the ID with its blanks as underscores (the template's one short of an
// entry's), each label as typed, blanks included, an input level entered
// only once taken, and no results until an editor first returns.
TEST(WorksheetValue, HoldsWhatItsCellsShow) {
    const std::string fresh_id = std::string(54, '_') + " ", empty_id(55, '_');
    // Fills up to the field's 55 columns. The text must not be longer than that, since the
    // subtraction is unsigned and would wrap round to a huge count.
    auto id = [](const std::string &s) { return s + std::string(55 - s.size(), '_'); };
    // The three flags are independent: a refused 99 leaves the signal not entered although the
    // editor's return still calculates, and changing the ID alone does not calculate.
    struct tc {
        const char *keys;
        std::string id;
        const char *label;
        bool signal, noise, calculated;
    } cases[] = {
        {"", fresh_id, "--wire-", false, false, false},
        {"Ca b\r", id("a_b"), "--wire-", false, false, false},
        {"C\r", empty_id, "--wire-", false, false, false},
        {"C x\r", empty_id, "--wire-", false, false, false},
        {"1L a b\r\r", fresh_id, " a b   ", false, false, true},
        {"1L\r\r", fresh_id, "       ", false, false, true},
        {"1Lmic\x1b\r", fresh_id, "       ", false, false, true},
        {"1\r", fresh_id, "--wire-", false, false, true},
        {"ISD99\r\r", fresh_id, "--wire-", false, false, true},
        {"ISD-56\r\r", fresh_id, "--wire-", true, false, true},
        {"INV0.775\r\r", fresh_id, "--wire-", false, true, true},
        {"ISD-56\rND-124\r\rCmix\r", id("mix"), "--wire-", true, true, true},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_FALSE(run_program(typed(c.keys)));
        ASSERT_TRUE(at_main_menu());
        const chain &w = held_chain();
        // The same ID is expected in the held chain and on the screen, so neither can drift from
        // the other unnoticed.
        EXPECT_EQ(w.id, c.id);
        EXPECT_EQ(text(id_col, id_row, id_width), c.id);
        EXPECT_EQ(held_device(1).label, std::string(c.label));
        EXPECT_EQ(text(dev_col(1), label_row, 7), c.label);
        EXPECT_EQ(w.has_signal, c.signal);
        EXPECT_EQ(w.has_noise, c.noise);
        EXPECT_EQ(the_sheet.figures.calculated, c.calculated);
        // The views see the ID as it now stands, calculated or not.
        const results r = sheet_results();
        EXPECT_EQ(r.calculated, c.calculated);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.node[1].label, std::string(c.label));
        EXPECT_EQ(sheet_fault(), "");
    }
}

// What a chain file held that the worksheet has no cell for stays with the
// device until the device is edited so: its EIN or bits while its S/N is
// kept, its range and tolerances until it is made a wire again.
TEST(WorksheetValue, KeepsWhatAFileHeldBeyondTheCells) {
    chain f = wire_chain(sheet_devices);
    std::string why;
    ASSERT_TRUE(json_to_chain(R"({"devices": [
      {"label": "mic pre", "gain": 40, "clip": 24, "ein": -128, "range": [20, 60],
       "tolerance": {"gain": 0.5}},
      {"label": "eq", "gain": -6, "clip": 20, "snr": 95, "tolerance": {"clip": 1}},
      {"label": "adc", "gain": 0, "clip": 18, "bits": 16}],
     "input": {"signal": -50, "noise": -120, "tolerance": {"signal": 1.5}}})",
                              f, why))
        << why;
    const device mic = f.devices[0], eq = f.devices[1], adc = f.devices[2];
    // The cells can show an EIN only as an S/N: 128 less the gain of 40 is 88. The cases below
    // rely on this starting figure.
    ASSERT_EQ(mic.snr, 88.0);
    struct tc {
        const char *keys;
        device want1, want3;
    };
    // The expected devices start as copies of what was read, and just the edited fields are
    // changed, so every other field is required to survive the edit.
    device mic_at_30 = mic, adc_typed = adc, adc_at_12 = adc;
    // At a gain of 30 the EIN of -128 would give 98, but the edit keeps both the 88 and the record
    // that an EIN was given.
    mic_at_30.gain = 30; // its S/N as shown, 88, no longer what its EIN gives
    // Typing an S/N replaces the bits as the source of the noise figure, whereas a new clip level,
    // as in the next copy, leaves the bits in place.
    adc_typed.given = noise_given::snr, adc_typed.snr = 90;
    adc_at_12.clip = 12;
    const tc cases[] = {
        {"", mic, adc},
        {"1G30\r\r", mic_at_30, adc},
        {"1D\r", wire_device, adc},
        {"3S90\r\r", mic, adc_typed},
        {"3C12\r\r", mic, adc_at_12},
    };
    auto same = [](const device &a, const device &b) {
        EXPECT_EQ(std::string(a.label), b.label);
        EXPECT_EQ(a.gain, b.gain);
        EXPECT_EQ(a.clip, b.clip);
        EXPECT_EQ(a.snr, b.snr);
        EXPECT_EQ(a.given, b.given);
        // Once the S/N itself is what was given, the value kept for an EIN or for bits is not
        // compared.
        if (b.given != noise_given::snr) {
            EXPECT_EQ(a.given_value, b.given_value);
        }
        EXPECT_EQ(a.has_range, b.has_range);
        EXPECT_EQ(a.range_lo, b.range_lo);
        EXPECT_EQ(a.range_hi, b.range_hi);
        EXPECT_EQ(a.tol_gain, b.tol_gain);
        EXPECT_EQ(a.tol_clip, b.tol_clip);
        EXPECT_EQ(a.tol_snr, b.tol_snr);
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.keys);
        // Each case opens the same chain anew. The empty key string shows that opening it changes
        // nothing by itself.
        EXPECT_FALSE(run_opened(f, typed(c.keys)));
        ASSERT_TRUE(at_main_menu());
        same(held_device(1), c.want1);
        // No case edits device 2, so it must come through each of them unchanged, with its clip
        // tolerance.
        same(held_device(2), eq);
        same(held_device(3), c.want3);
        // The input's tolerance belongs to the chain and not to a device, so even making device 1
        // a wire must leave it.
        EXPECT_EQ(held_chain().tol_signal, 1.5);
        EXPECT_EQ(sheet_fault(), "");
    }
}

} // namespace
