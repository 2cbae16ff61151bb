// Opening a screen capture again: the reader, what it accepts and refuses,
// and the worksheet it gives.
#include "scenario.h"
#include "sheets.h"

#include "app/help.h"
#include "app/main_loop.h"
#include "app/model.h"
#include "files/source.h"
#include "formats/capture.h"
#include "kit/capture.h"
#include "platform/pc.h"
#include "script.h"
#include "util.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace fs = std::filesystem;

namespace {

// The program's working directory is a fresh temporary one, so that the
// capture's short file names land there.
class Load : public ::testing::Test {
  protected:
    temp_dir tmp{true};
};

void spill(const std::string &name, const std::string &bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}

std::vector<std::string> save_as(const std::string &name) {
    return typed("S" + name + "\r");
}

// The 24 rows of a picture, row 24 blank, as a list to edit.
std::vector<std::string> rows_of(const char *const (&pic)[23]) {
    std::vector<std::string> r(pic, pic + 23);
    r.emplace_back(80, ' ');
    return r;
}

std::string crlf(const std::vector<std::string> &rows) {
    std::string s;
    for (const std::string &r : rows)
        s += r + "\r\n";
    return s;
}

// As a text editor might save it: LF alone, trailing blanks gone.
std::string lf_trimmed(const std::vector<std::string> &rows) {
    std::string s;
    for (std::string r : rows) {
        while (!r.empty() && r.back() == ' ')
            r.pop_back();
        s += r + "\n";
    }
    return s;
}

void put_cell(std::vector<std::string> &rows, int x, int y, const std::string &text) {
    rows[y - 1].replace(x - 1, text.size(), text);
}

// What --print writes: the recalculated worksheet as the capture writes it.
std::string printed(const chain &f) {
    script_start({});
    chain_reset();
    start_up(&f);
    std::FILE *t = std::tmpfile();
    EXPECT_TRUE(scrn_to_file(t));
    std::string s(1968 + 1, '\0');
    std::rewind(t);
    s.resize(std::fread(s.data(), 1, s.size(), t));
    std::fclose(t);
    return s;
}

std::string vram_now() {
    return std::string(reinterpret_cast<const char *>(vram), scr_bytes);
}

std::string load_fault(const std::string &bytes) {
    chain f;
    std::string msg;
    if (capture_read(bytes, f, msg)) return "accepted";
    return msg;
}

TEST_F(Load, TheDemonstrationChainSavedOpensAsItWasAndSavesTheSameBytes) {
    EXPECT_FALSE(run_program(demo_keys() + save_as("demo")));
    const std::string typed_in = vram_now();
    const std::string file = slurp("demo");
    ASSERT_EQ(file.size(), 1968u);

    chain f;
    std::string msg;
    ASSERT_TRUE(read_chain("demo", f, msg)) << msg;
    EXPECT_FALSE(run_opened(f, save_as("again")));
    // At the first main menu: every cell and attribute, the command line
    // and the cursor as after typing it all in.
    ASSERT_FALSE(script_screens().empty());
    EXPECT_EQ(script_screens().front(), typed_in);
    for (int y = 1; y <= 23; ++y)
        EXPECT_EQ(row(y), picture::demo[y - 1]) << "row " << y;
    EXPECT_EQ(held_chain().signal, -56.0);
    EXPECT_EQ(held_chain().noise, -124.0);
    const double g[6] = {0, 60, -30, 30, -32, 32};
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(held_device(n).gain, g[n]) << n;
    EXPECT_EQ(slurp("again"), file);
    EXPECT_EQ(printed(f), file);
}

// What the program writes, it reads: random chains typed through the
// editors, the levels in dBm or in volts, values with up to three decimals
// and every limit's edges; saved, opened, saved again. No capture the
// program writes is refused. The cells keep two decimals, so a value typed
// with three opens as it shows, and what is calculated from it may then
// differ in its last digit: what was typed shows the same, and from the
// first opening on a capture saves back as itself. Where every value typed
// has two decimals and the levels are in dBm, the first capture already
// does.
TEST_F(Load, EverySavedChainOpensAgainAndSavesTheSame) {
    std::mt19937 rng(15);
    auto pick = [&](std::initializer_list<double> l) { return *(l.begin() + rng() % l.size()); };
    auto between = [&](double lo, double hi) {
        return lo + (hi - lo) * std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    };
    // A value near the limits lo and hi, or anywhere between, with three
    // decimals or, where two is set, two.
    auto value = [&](double lo, double hi, bool two) {
        const double d = two ? 0.01 : 0.001;
        switch (rng() % 4) {
        case 0:
            return fmt(two ? "%.2f" : "%.3f", pick({lo, lo + d, lo - d, lo + 4 * d}));
        case 1:
            return fmt(two ? "%.2f" : "%.3f", pick({hi, hi - d, hi + d, hi - 4 * d}));
        default:
            return fmt(two ? "%.2f" : "%.3f", between(lo, hi));
        }
    };
    auto printable = [&](std::size_t n) {
        std::string t;
        while (t.size() < n)
            t += static_cast<char>(33 + rng() % 95); // no leading blank: it would leave
        return t;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool two = round % 3 == 0; // two decimals and levels in dBm
        std::vector<std::string> keys = typed("C" + printable(1 + rng() % 55) + "\r");
        for (const char *q : {"S", "N"}) {
            if (!two && rng() % 2) {
                // From below the least level to above the most, in volts.
                const double v = 0.775 * std::pow(10.0, between(-125.5, 40.5) / 20.0);
                keys = keys + typed(std::string("I") + q + "V" +
                                    fmt(v < 0.001 ? "%.3e" : "%.3f", v) + "\r\r");
            } else {
                keys = keys + typed(std::string("I") + q + "D" + value(-125, 40, two) + "\r\r");
            }
        }
        for (int n = 1; n <= 5; ++n) {
            if (rng() % 4 == 0) continue; // a straight wire
            keys = keys + typed(std::to_string(n) + "L" + printable(rng() % 8) + "\r" + "G" +
                                value(-100, 100, two) + "\rC" + value(-125, 60, two) + "\rS" +
                                value(0, 175, two) + "\r\r");
        }
        EXPECT_FALSE(run_program(keys + save_as("first")));
        const std::string first = slurp("first");
        ASSERT_EQ(first.size(), 1968u);
        chain f, g;
        std::string msg;
        ASSERT_TRUE(read_chain("first", f, msg)) << msg << "\n" << first;
        EXPECT_FALSE(run_opened(f, save_as("second")));
        const std::string second = slurp("second");
        ASSERT_TRUE(read_chain("second", g, msg)) << msg << "\n" << second;
        EXPECT_FALSE(run_opened(g, save_as("third")));
        EXPECT_EQ(slurp("third"), second);
        if (two) {
            EXPECT_EQ(second, first);
            continue;
        }
        // What was typed shows as it did: the ID, the dBm cells, the devices.
        for (const sheet_cell &c : sheet_cells) {
            if (c.kind != c_id && c.kind != c_signal && c.kind != c_noise &&
                (c.kind < c_label || c.kind > c_snr))
                continue;
            const std::size_t at = capture_at(c.row, c.col);
            EXPECT_EQ(second.substr(at, static_cast<std::size_t>(c.width)),
                      first.substr(at, static_cast<std::size_t>(c.width)))
                << "row " << c.row << ", column " << c.col;
        }
    }
}

TEST_F(Load, AStartupCaptureOpensWithBlankInputsAndTheResultsOfA0DbmInput) {
    EXPECT_FALSE(run_program(save_as("start")));
    chain f;
    std::string msg;
    ASSERT_TRUE(read_chain("start", f, msg)) << msg;
    EXPECT_FALSE(run_opened(f, {}));
    EXPECT_EQ(held_chain().signal, 0.0);
    EXPECT_EQ(held_chain().noise, 0.0);
    for (int y : {7, 8}) {
        EXPECT_EQ(text(9, y, 18), std::string(18, ' ')) << y;
        EXPECT_TRUE(attrs_are(9, y, 7, 112)) << y;
        EXPECT_TRUE(attrs_are(17, y, 10, 112)) << y;
    }
    EXPECT_EQ(text(9, 9, 7), "   0.00");
    const char *const results[4] = {"  40.00", "   0.00", "   0.00", "  -0.00"};
    for (int y = 1; y <= 23; ++y) {
        if (y < 19 || y > 22) {
            EXPECT_EQ(row(y), y == 9 ? std::string("|S/N dB:   0.00") + (picture::startup[8] + 15)
                                     : std::string(picture::startup[y - 1]))
                << "row " << y;
            continue;
        }
        for (int n = 1; n <= 5; ++n) {
            EXPECT_EQ(text(res_col(n), y, 7), results[y - 19]) << "row " << y << " device " << n;
            EXPECT_TRUE(attrs_are(res_col(n), y, 7, 7));
        }
    }
    EXPECT_EQ(row(25).substr(0, 78), picture::main_menu);
}

TEST(LoadForm, EditedByHandItIsReadAndPrintedRecalculated) {
    std::vector<std::string> rows = rows_of(picture::demo);
    put_cell(rows, 28, 13, "-20    "); // device 2's gain, as a person might type it
    const std::string lf = lf_trimmed(rows);
    std::string no_end = lf;
    no_end.pop_back();
    std::string no_row24 = lf;
    no_row24.pop_back(); // the empty row 24 and its line end go
    const struct {
        const char *name;
        std::string bytes;
    } forms[] = {
        {"CR LF, every blank", crlf(rows)},
        {"LF, trailing blanks trimmed", lf},
        {"no final line end", no_end},
        {"blank last row trimmed off", no_row24},
        {"a byte order mark", "\xEF\xBB\xBF" + lf},
    };
    std::vector<std::string> want = rows_of(picture::demo);
    put_cell(want, 28, 13, " -20.00");
    // From the power sums with device 2 at -20 dB instead of -30 dB.
    const char *const recalc[4][5] = {
        {"  20.00", "  56.00", "  10.00", "  58.00", "  10.00"},
        {"   4.00", " -16.00", "  14.00", " -18.00", "  14.00"},
        {" -63.97", " -83.97", " -53.97", " -85.97", " -53.97"},
        {"  67.97", "  67.97", "  67.97", "  67.97", "  67.97"},
    };
    for (int i = 0; i < 4; ++i)
        for (int n = 1; n <= 5; ++n)
            put_cell(want, res_col(n), 19 + i, recalc[i][n - 1]);
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        chain f;
        std::string msg;
        ASSERT_TRUE(capture_read(form.bytes, f, msg)) << msg;
        EXPECT_EQ(f.devices[2 - 1].gain, -20.0);
        EXPECT_EQ(printed(f), crlf(want));
    }
}

// What a number cell may hold, and what each gives; the other entry cells
// as they stand.
TEST(LoadForm, CellsAreReadAsTheyWouldBeTyped) {
    std::vector<std::string> rows = rows_of(picture::demo);
    put_cell(rows, 16, 13, "  12,5 "); // device 1 gain: a decimal comma
    put_cell(rows, 28, 13, "  1,000"); // device 2 gain: 1, as typed
    put_cell(rows, 40, 13, " 1e1   "); // device 3 gain
    put_cell(rows, 52, 13, "       "); // device 4 gain blank: the straight wire's
    put_cell(rows, 52, 14, "       "); // and its clip level
    put_cell(rows, 64, 15, "       "); // device 5 S/N
    put_cell(rows, 28, 12, "       "); // a blank label, as typed empty
    put_cell(rows, 40, 12, "~x{}|\x7F#");
    put_cell(rows, 9, 8, "       "); // noise never entered
    put_cell(rows, 11, 3, "Plan B, with blanks");
    put_cell(rows, 68, 1, "version 0.9.1"); // another version's sign-off
    put_cell(rows, 17, 7, "garbage!!!");    // the calculated cells are not read
    put_cell(rows, 9, 9, "?     ?");
    put_cell(rows, 22, 19, "xxxxxxx");
    const std::string bytes = crlf(rows);
    chain f;
    std::string msg;
    ASSERT_TRUE(capture_read(bytes, f, msg)) << msg;
    const double g[5] = {12.5, 1.0, 10.0, 0.0, 32.0};
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(f.devices[n - 1].gain, g[n - 1]) << "device " << n;
    EXPECT_EQ(f.devices[4 - 1].clip, 40.0);
    EXPECT_EQ(f.devices[5 - 1].snr, 125.0);
    EXPECT_TRUE(f.has_signal);
    EXPECT_FALSE(f.has_noise);

    script_start({});
    chain_reset();
    start_up(&f);
    EXPECT_EQ(row(1), picture::demo[0]);
    EXPECT_EQ(text(11, 3, 55), "Plan B, with blanks" + std::string(picture::demo[2] + 10 + 19, 36));
    EXPECT_EQ(text(16, 12, 55), "pre amp|   |       |   |~x{}|\x7F#|   |-attn2-|   |out amp");
    EXPECT_EQ(text(16, 13, 55), "  12.50|   |   1.00|   |  10.00|   |   0.00|   |  32.00");
    EXPECT_EQ(text(52, 14, 7), "  40.00");
    EXPECT_EQ(text(64, 15, 7), " 125.00");
    EXPECT_EQ(row(7), picture::demo[6]);
    EXPECT_EQ(text(9, 8, 18), std::string(18, ' '));
    EXPECT_TRUE(attrs_are(9, 8, 7, 112));
    EXPECT_EQ(text(9, 9, 7), " -56.00");   // -56 less a noise of 0 dBm
    EXPECT_EQ(text(22, 19, 7), "  67.50"); // a clip level of 24 over -56 + 12.5
    for (int y = 12; y <= 15; ++y)
        for (int n = 1; n <= 5; ++n)
            EXPECT_TRUE(attrs_are(dev_col(n), y, 7, 112)) << y << " " << n;
}

// Seeded edits of a capture, a few bytes each: whatever opens is shown so
// that its own capture opens again to the very same bytes, and whatever is
// refused says where.
TEST(LoadForm, WhatOpensSavesAgainToAFileThatOpensTheSame) {
    const std::string base = crlf(rows_of(picture::demo));
    const char bytes[] = " 0123456789.,-+eE|_xINFA\t\r\n\x7F\xB1";
    std::mt19937 rng(10);
    int opened = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string s = base;
        for (int k = 1 + rng() % 3; k > 0; --k) {
            std::size_t at = rng() % (s.size() + 1);
            char c = bytes[rng() % (sizeof bytes - 1)];
            switch (rng() % 4) {
            case 0:
                if (at < s.size()) s[at] = c;
                break;
            case 1:
                s.insert(at, 1, c);
                break;
            case 2:
                if (at < s.size()) s.erase(at, 1);
                break;
            default:
                s.resize(at);
            }
        }
        chain f;
        std::string msg;
        if (!capture_read(s, f, msg)) {
            const std::string m = msg;
            ASSERT_TRUE(m.starts_with("line ") || m.starts_with("ends after line ") ||
                        m == "empty file, not a delvaron worksheet")
                << m;
            continue;
        }
        ++opened;
        const std::string once = printed(f);
        chain g;
        ASSERT_TRUE(capture_read(once, g, msg)) << msg;
        ASSERT_EQ(printed(g), once);
    }
    // Enough of them open for the property to mean something.
    EXPECT_GT(opened, 100);
}

// A value within the limits may show rounded to one outside them: an S/N of
// 0.001 shows as 0.00. Such a cell opens as the nearest value within, which
// shows the same.
TEST(LoadForm, ACellShownRoundedFromWithinTheLimitsOpensAsTheNearestValueWithin) {
    const std::vector<std::string> demo = rows_of(picture::demo);
    const struct {
        int x, y;
        const char *cell;
        double device::*dev;
        int n;
        double want;
    } cases[] = {
        {64, 15, "   0.00", &device::snr, 5, std::nextafter(0.0, 1.0)},
        {64, 15, "  0.004", &device::snr, 5, 0.004}, // within: as it stands
        {64, 15, "175.004", &device::snr, 5, 175.0},
        {16, 13, "100.004", &device::gain, 1, 100.0},
        {28, 14, " 60.004", &device::clip, 2, 60.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell);
        std::vector<std::string> r = demo;
        put_cell(r, c.x, c.y, c.cell);
        const std::string bytes = crlf(r);
        chain f;
        std::string msg;
        ASSERT_TRUE(capture_read(bytes, f, msg)) << msg;
        EXPECT_EQ(f.devices[c.n - 1].*c.dev, c.want);
        // What that prints opens, and from then on prints back as itself.
        const std::string once = printed(f);
        chain g, h;
        ASSERT_TRUE(capture_read(once, g, msg)) << msg;
        const std::string twice = printed(g);
        ASSERT_TRUE(capture_read(twice, h, msg)) << msg;
        EXPECT_EQ(printed(h), twice);
    }
}

TEST(LoadForm, EveryFaultIsNamedByLineAndCell) {
    const std::vector<std::string> demo = rows_of(picture::demo);
    auto with = [&](int x, int y, const std::string &text) {
        std::vector<std::string> r = demo;
        put_cell(r, x, y, text);
        return crlf(r);
    };
    std::string help;
    for (int i = 0; i < 24; ++i)
        help += std::string(chain_info[0][i]) + "\r\n";
    std::string long_line = crlf(demo);
    long_line.insert(capture_at(5, 81), " "); // line 5 one blank too long
    std::string two_faults = with(27, 6, " ");
    two_faults.replace(capture_at(13, 28), 7, " 200.00");
    const struct {
        const char *name;
        std::string bytes, fault;
    } cases[] = {
        {"gain above its limit", with(28, 13, " 200.00"),
         "line 13, device 2 gain: \"200.00\" is outside the limits, -100 to 100 dB"},
        {"S/N below 0", with(64, 15, "  -0.01"),
         "line 15, device 5 S/N: \"-0.01\" is outside the limits, more than 0 and up to 175 dB"},
        {"S/N of minus 0, which no S/N shows", with(64, 15, "  -0.00"),
         "line 15, device 5 S/N: \"-0.00\" is outside the limits, more than 0 and up to 175 dB"},
        {"S/N that shows as 175.01", with(64, 15, "175.006"),
         "line 15, device 5 S/N: \"175.006\" is outside the limits, more than 0 and up to 175 dB"},
        {"clip level below its limit", with(40, 14, "-125.01"),
         "line 14, device 3 clip level: \"-125.01\" is outside the limits, -125 to 60 dBm"},
        {"signal above its limit", with(9, 7, "  40.01"),
         "line 7, input signal dBm: \"40.01\" is outside the limits, -125 to 40 dBm"},
        {"a sign and INF", with(9, 8, "   -INF"),
         "line 8, input noise dBm: \"-INF\" is not a number"},
        {"a sign and NAN", with(16, 13, "   +NAN"),
         "line 13, device 1 gain: \"+NAN\" is not a number"},
        {"a minus and NAN", with(64, 15, "   -NAN"),
         "line 15, device 5 S/N: \"-NAN\" is not a number"},
        {"a unit after the number", with(40, 14, "  24 dB"),
         "line 14, device 3 clip level: \"24 dB\" is not a number"},
        {"two points", with(16, 13, "  1.2.3"),
         "line 13, device 1 gain: \"1.2.3\" is not a number"},
        {"a comma after the point", with(16, 13, "  1.2,3"),
         "line 13, device 1 gain: \"1.2,3\" is not a number"},
        {"no number at all", with(16, 15, "    abc"),
         "line 15, device 1 S/N: \"abc\" is not a number"},
        {"a control character in a number", with(16, 15, "  8\t6  "),
         "line 15, device 1 S/N: \"8\\x096\" is not a number"},
        {"a control character in a label", with(16, 12, "pre\tamp"),
         "line 12, device 1 label: column 19 holds byte 0x09, a control character"},
        {"a control character in the chain ID", with(40, 3, "\x1B"),
         "line 3, chain ID: column 40 holds byte 0x1B, a control character"},
        {"a byte above 127 in a label",
         with(40, 12,
              "x\x9B"
              "2J"),
         "line 12, device 3 label: column 41 holds byte 0x9B, which cannot be typed"},
        {"a byte above 127 in the chain ID", with(11, 3, "Studio \xE9"),
         "line 3, chain ID: column 18 holds byte 0xE9, which cannot be typed"},
        {"a broken frame", with(27, 6, " "),
         "line 6, frame: column 27 is ' ', not '|' as in a delvaron worksheet"},
        {"the blank between the signal cells", with(16, 7, "0"),
         "line 7, frame: column 16 is '0', not ' ' as in a delvaron worksheet"},
        {"something in row 24", with(1, 24, "x"),
         "line 24, frame: column 1 is 'x', not ' ' as in a delvaron worksheet"},
        {"the first fault in the file", two_faults,
         "line 6, frame: column 27 is ' ', not '|' as in a delvaron worksheet"},
        {"a help page's capture", help,
         "line 3, frame: column 1 is 'W', not 'D' as in a delvaron worksheet"},
        {"empty", "", "empty file, not a delvaron worksheet"},
        {"a byte order mark alone", "\xEF\xBB\xBF", "empty file, not a delvaron worksheet"},
        {"a line too long", long_line,
         "line 5: longer than 80 characters, not a delvaron worksheet"},
        {"25 lines", crlf(demo) + "\r\n", "line 25: more than 24 lines, not a delvaron worksheet"},
        {"cut short", crlf(demo).substr(0, capture_at(11)),
         "ends after line 10 of 24, not a delvaron worksheet"},
        {"CR alone between lines",
         [&] {
             std::string s;
             for (const std::string &r : demo)
                 s += r + "\r";
             return s;
         }(),
         "line 1: longer than 80 characters, not a delvaron worksheet"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(load_fault(c.bytes), c.fault) << c.name;
}

TEST_F(Load, AFileThatCannotBeReadGivesTheSystemsReason) {
    fs::create_directory("adir");
    const struct {
        const char *path;
        int err;
    } cases[] = {{"missing", ENOENT}, {"adir", EISDIR}};
    for (const auto &c : cases) {
        chain f;
        std::string msg;
        EXPECT_FALSE(read_chain(c.path, f, msg));
        EXPECT_EQ(msg, std::strerror(c.err)) << c.path;
    }
    spill("empty", "");
    chain f;
    std::string msg;
    EXPECT_FALSE(read_chain("empty", f, msg));
    EXPECT_EQ(msg, "empty file, not a delvaron worksheet");
}

} // namespace
