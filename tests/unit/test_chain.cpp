// The chain engine on its own: text to number, the limits, the conversions
// between volts and dBm, and the calculation of the results.
#include "scenario.h"
#include "util.h"

#include "app/model.h"
#include "app/worksheet.h"
#include "chain/number.h"
#include "platform/pc.h"
#include "script.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();

// The number is scanned by hand rather than by the C library, so no locale
// can change what a decimal point is; there is nothing locale-dependent to
// test.
TEST(Number, Grammar) {
    enum kind { exact, close, is_nan, tiny };
    const std::string digits400 = "1" + std::string(399, '0');
    struct tc {
        std::string text;
        kind k;
        double want;
    } cases[] = {
        // signs and points
        {"5", exact, 5},
        {"-5", exact, -5},
        {"+5", exact, 5},
        {".5", exact, 0.5},
        {"5.", exact, 5},
        {"-.5e1", exact, -5},
        {"5.e1", exact, 50},
        {"-56       ", exact, -56}, // as the line editor hands it back
        // exponents
        {"1e3", exact, 1000},
        {"1E3", exact, 1000},
        {"1e", exact, 1},
        {"1e+", exact, 1},
        {"1e-", exact, 1},
        {"2E-2x", close, 0.02},
        {"1e000000000000000000003", exact, 1000},
        // trailing text is ignored
        {"12abc", exact, 12},
        {"12.5.3", exact, 12.5},
        {"1.5e2.5", exact, 150},
        // no number at the start
        {"abc", exact, 0},
        {".", exact, 0},
        {"-", exact, 0},
        {"+", exact, 0},
        {"-.e5", exact, 0},
        {"e5", exact, 0},
        {"--5", exact, 0},
        {"+-5", exact, 0},
        {" 5", exact, 0},
        {"", exact, 0},
        // out of range
        {"1e400", exact, DBL_MAX},
        {"-1e400", exact, -DBL_MAX},
        {"1e99999999999999999999", exact, DBL_MAX},
        {digits400, exact, DBL_MAX},
        {"-" + digits400, exact, -DBL_MAX},
        {"0e400", exact, 0},
        {"1e-400", tiny, 0},
        {"-1e-400", tiny, 0},
        {"0.0001e-400", tiny, 0},
        {"1e-99999999999999999999", tiny, 0},
        // a sign and capitals
        {"+INF", exact, inf},
        {"-INF", exact, -inf},
        {"-INFINITY", exact, -inf},
        {"+NAN", is_nan, 0},
        {"-NAN", is_nan, 0},
        // what the C library takes but this grammar does not
        {"0x10", exact, 0},
        {"inf", exact, 0},
        {"INF", exact, 0},
        {"-inf", exact, 0},
        {"+Inf", exact, 0},
        {"nan", exact, 0},
        {"NAN", exact, 0},
        {"-nan", exact, 0},
        {"infinity", exact, 0},
    };
    for (const tc &c : cases) {
        double v = to_number(c.text.c_str());
        const std::string name = c.text.substr(0, 30);
        switch (c.k) {
        case exact:
            EXPECT_EQ(v, c.want) << name;
            break;
        case close:
            EXPECT_DOUBLE_EQ(v, c.want) << name;
            break;
        case is_nan:
            EXPECT_TRUE(std::isnan(v)) << name;
            break;
        case tiny:
            EXPECT_LT(std::fabs(v), 1e-300) << name;
            break;
        }
    }
}

// A comma is the decimal point wherever a point could stand, and ends the
// number anywhere else. "was" is what the point-only grammar gave: a value
// changes only where it stopped at the comma and dropped digits after it.
TEST(Number, DecimalComma) {
    struct tc {
        const char *text;
        double want, was;
    } cases[] = {
        {"12,5", 12.5, 12},  {"-56,25", -56.25, -56}, {"0,775", 0.775, 0},
        {",5", 0.5, 0},      {"-,5", -0.5, 0},        {"12,", 12, 12},
        {"1,000", 1, 1}, // 1.000: a comma never groups thousands
        {"1,5e2", 150, 1},   {"5,e1", 50, 5},         {"12,5 dB", 12.5, 12},
        {"12, 5", 12, 12},   {"1,2,3", 1.2, 1},       {"1,,5", 1, 1},
        {"1,.5", 1, 1},      {"1.5,3", 1.5, 1.5},     {".5,3", 0.5, 0.5},
        {"1e2,5", 100, 100}, {"1e,5", 1, 1},          {",", 0, 0},
        {"-,", 0, 0},        {",e5", 0, 0},           {"+INF,5", HUGE_VAL, HUGE_VAL},
    };
    for (const tc &c : cases) {
        EXPECT_EQ(to_number(c.text), c.want) << c.text;
        // The same text with a point in place of the first comma, where the
        // comma is read as one.
        std::string point = c.text;
        if (c.want != c.was) point[point.find(',')] = '.';
        EXPECT_EQ(to_number(point.c_str()), c.want) << point;
    }
}

// Where the number read ends, for telling a cell read whole from one with
// text left over.
TEST(Number, WhereTheNumberEnds) {
    struct tc {
        const char *text;
        int end;
    } cases[] = {
        {"12,5", 4}, {"1,000", 5}, {"1.2.3", 3}, {"24 dB", 2}, {"abc", 0},
        {"-", 0},    {"+INF", 4},  {"-NANx", 4}, {"1e+", 1},   {"1e+5x", 4},
    };
    for (const tc &c : cases) {
        const char *end = nullptr;
        scan_number(c.text, &end);
        EXPECT_EQ(end - c.text, c.end) << c.text;
    }
}

// Through the editors: a comma typed as the point is stored and shown as a
// point.
TEST(Number, ACommaTypedInTheEditors) {
    EXPECT_FALSE(run_program(typed("1G12,5\r\rISV0,775\r\r")));
    EXPECT_EQ(held_device(1).gain, 12.5);
    EXPECT_EQ(text(16, 13, 7), "  12.50");
    EXPECT_EQ(held_chain().signal, volts_to_dbm(0.775));
    EXPECT_EQ(text(9, 7, 18), "   0.00   775000.0");
}

TEST(Limits, AtAndJustPastEveryBound) {
    struct tc {
        limit_row row;
        double value;
        bool ok;
    } cases[] = {
        {lim_level, 40, true},
        {lim_level, 40.01, false},
        {lim_level, -125, true},
        {lim_level, -125.01, false},
        {lim_level, 0, true},
        {lim_gain, 100, true},
        {lim_gain, 100.01, false},
        {lim_gain, -100, true},
        {lim_gain, -100.01, false},
        {lim_clip, 60, true},
        {lim_clip, 60.01, false},
        {lim_clip, -125, true},
        {lim_clip, -125.01, false},
        {lim_snr, 175, true},
        {lim_snr, 175.01, false},
        {lim_snr, 0.01, true},
        {lim_snr, 0, false},
        {lim_snr, -0.0, false},
        {lim_snr, -5, false},
        // volts: tested in dBm after conversion, never converting a non-positive
        {lim_volts, 0.775, true},
        {lim_volts, 1, true},
        {lim_volts, 77, true},
        {lim_volts, 78, false},
        {lim_volts, 100, false},
        {lim_volts, 1e-6, true},  // -117.8 dBm
        {lim_volts, 4e-7, false}, // -125.7 dBm
        {lim_volts, 0, false},
        {lim_volts, -0.0, false},
        {lim_volts, -1, false},
        {lim_volts, 1e308, false},
        {lim_volts, DBL_MAX, false},
    };
    for (const tc &c : cases)
        EXPECT_EQ(within(c.row, c.value), c.ok) << "row " << c.row << " value " << c.value;
    for (limit_row r : {lim_level, lim_volts, lim_gain, lim_clip, lim_snr})
        for (double v : {nan_v, -nan_v, inf, -inf})
            EXPECT_FALSE(within(r, v)) << "row " << r << " value " << v;
}

TEST(Chain, VoltsToDbm) {
    EXPECT_EQ(volts_to_dbm(0.775), 0.0);
    struct tc {
        double volts;
        const char *shown;
    } cases[] = {{0.775, "   0.00"}, {1, "   2.21"}, {0.01, " -37.79"}, {100, "  42.21"}};
    for (const tc &c : cases)
        EXPECT_EQ(fmt("%7.2f", volts_to_dbm(c.volts)), c.shown) << c.volts;
    // The largest voltage gives a finite level far above the limit.
    EXPECT_TRUE(std::isfinite(volts_to_dbm(DBL_MAX)));
    EXPECT_GT(volts_to_dbm(DBL_MAX), 6000.0);
}

TEST(Chain, DbmToMicrovolts) {
    struct tc {
        double dbm;
        const char *shown;
    } cases[] = {
        {-56, "    1228.3"}, {-124, "       0.5"}, {-125, "       0.4"},
        {40, "77500000.0"},  {0, "  775000.0"},
    };
    for (const tc &c : cases)
        EXPECT_EQ(fmt("%10.1f", dbm_to_uv(c.dbm)), c.shown) << c.dbm;
    EXPECT_EQ(fmt("%10.1f", dbm_to_uv(volts_to_dbm(1.0))), " 1000000.0");
    EXPECT_EQ(fmt("%10.1f", dbm_to_uv(volts_to_dbm(0.01))), "   10000.0");
}

struct dev {
    double gain, clip, snr;
};
constexpr dev wire = {0, 40, 125};

// A painted worksheet with a frame attribute other than 7, so that the
// teletype-written S/N cell can be told from the attribute-written results.
void sheet_with(double level, double noise, const dev (&d)[5]) {
    script_start({});
    chain_reset();
    cell_attr(1, 1) = 0x1E;
    start_paint();
    for (int n = 1; n <= 5; ++n)
        device_deflt(n);
    chain &w = the_sheet.held;
    w.has_signal = w.has_noise = true;
    w.signal = level;
    w.noise = noise;
    for (int n = 1; n <= 5; ++n) {
        w.devices[n - 1].gain = d[n - 1].gain;
        w.devices[n - 1].clip = d[n - 1].clip;
        w.devices[n - 1].snr = d[n - 1].snr;
    }
}

TEST(Calc, Cases) {
    // A null cell is not checked.
    using cells = const char *[5];
    struct tc {
        const char *name;
        double level, noise;
        dev d[5];
        const char *in_snr;
        cells head, out, nlev, dyn;
    } cases[] = {
        {"demonstration chain",
         -56,
         -124,
         {{60, 24, 86}, {-30, 40, 125}, {30, 24, 88}, {-32, 40, 125}, {32, 24, 88}},
         "  68.00",
         {"  20.00", "  66.00", "  20.00", "  68.00", "  20.00"},
         {"   4.00", " -26.00", "   4.00", " -28.00", "   4.00"},
         {" -63.97", " -93.97", " -63.95", " -95.95", " -63.93"},
         {"  67.97", "  67.97", "  67.95", "  67.95", "  67.93"}},
        {"two equal noises add 3 dB",
         0,
         -100,
         {{0, 40, 100}, wire, wire, wire, wire},
         " 100.00",
         {"  40.00"},
         {"   0.00"},
         {" -96.99"},
         {"  96.99"}},
        {"five straight wires each add noise",
         -56,
         -124,
         {wire, wire, wire, wire, wire},
         "  68.00",
         {"  96.00", "  96.00", "  96.00", "  96.00", "  96.00"},
         {" -56.00", " -56.00", " -56.00", " -56.00", " -56.00"},
         {"-121.46", "-119.87", "-118.71", "-117.79", "-117.04"},
         {"  65.46", "  63.87", "  62.71", "  61.79", "  61.04"}},
        {"S/N 175 adds too little to show",
         -56,
         -124,
         {{60, 24, 175}, {-30, 40, 125}, {30, 24, 88}, {-32, 40, 125}, {32, 24, 88}},
         "  68.00",
         {"  20.00"},
         {"   4.00"},
         {" -64.00"},
         {"  68.00"}},
        {"S/N 0.01 puts the own noise near 0 dBm",
         -56,
         -125,
         {{0, 40, 0.01}, wire, wire, wire, wire},
         "  69.00",
         {"  96.00"},
         {" -56.00"},
         {"  -0.01"},
         {" -55.99"}},
        // The noise lies a hair above 0 dBm, so the range prints as -0.00.
        {"nothing entered",
         0,
         0,
         {wire, wire, wire, wire, wire},
         "   0.00",
         {"  40.00", "  40.00", "  40.00", "  40.00", "  40.00"},
         {"   0.00", "   0.00", "   0.00", "   0.00", "   0.00"},
         {"   0.00", "   0.00", "   0.00", "   0.00", "   0.00"},
         {"  -0.00", "  -0.00", "  -0.00", "  -0.00", "  -0.00"}},
        {"loudest: five gains of 100",
         40,
         40,
         {{100, -125, 125}, {100, -125, 125}, {100, -125, 125}, {100, -125, 125}, {100, -125, 125}},
         "   0.00",
         {"-265.00", "-365.00", "-465.00", "-565.00", "-665.00"},
         {" 140.00", " 240.00", " 340.00", " 440.00", " 540.00"},
         {" 140.00", " 240.00", " 340.00", " 440.00", " 540.00"},
         {}},
        {"quietest: five gains of -100",
         -125,
         -125,
         {{-100, 60, 125}, {-100, 60, 125}, {-100, 60, 125}, {-100, 60, 125}, {-100, 60, 125}},
         "   0.00",
         {" 285.00", " 385.00", " 485.00", " 585.00", " 685.00"},
         {"-225.00", "-325.00", "-425.00", "-525.00", "-625.00"},
         {"-125.00", "-125.00", "-125.00", "-125.00", "-125.00"},
         {"-100.00", "-200.00", "-300.00", "-400.00", "-500.00"}},
    };
    for (const tc &c : cases) {
        sheet_with(c.level, c.noise, c.d);
        calc();
        EXPECT_EQ(text(9, 9, 7), c.in_snr) << c.name;
        EXPECT_TRUE(attrs_are(9, 9, 7, 0x1E)) << c.name;
        const struct {
            int row;
            const cells &want;
        } rows[] = {{19, c.head}, {20, c.out}, {21, c.nlev}, {22, c.dyn}};
        for (const auto &r : rows)
            for (int n = 1; n <= 5; ++n) {
                if (r.want[n - 1]) {
                    EXPECT_EQ(text(res_col(n), r.row, 7), r.want[n - 1])
                        << c.name << " device " << n << " row " << r.row;
                }
                EXPECT_TRUE(attrs_are(res_col(n), r.row, 7, 7)) << c.name;
            }
    }
}

TEST(Calc, SeedsTheInputAndKeepsTheLinksInStep) {
    sheet_with(-56, -124,
               {{60, 24, 86}, {-30, 40, 125}, {30, 24, 88}, {-32, 40, 125}, {32, 24, 88}});
    calc();
    EXPECT_EQ(the_sheet.figures.node[0].signal, -56.0);
    EXPECT_EQ(the_sheet.figures.node[0].noise, -124.0);
    const double out[6] = {-56, 4, -26, 4, -28, 4};
    const double noise[6] = {-124, -63.97, -93.97, -63.95, -95.95, -63.93};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(the_sheet.figures.node[i].signal, out[i]) << i;
        EXPECT_NEAR(the_sheet.figures.node[i].noise, noise[i], 0.005) << i;
    }
    // The inputs are only read.
    EXPECT_EQ(held_chain().signal, -56.0);
    EXPECT_EQ(held_device(3).gain, 30.0);
}

// calc owns the input S/N cell and the 20 result cells and nothing else, and
// running it again changes nothing.
TEST(Calc, WritesOnlyItsCellsAndRepeatsExactly) {
    sheet_with(-56, -124, {{60, 24, 86}, wire, wire, wire, wire});
    std::string before(reinterpret_cast<const char *>(vram), scr_bytes);
    calc();
    std::string once(reinterpret_cast<const char *>(vram), scr_bytes);
    auto owned = [](int x, int y) {
        if (y == 9) return x >= 9 && x <= 15;
        if (y < 19 || y > 22) return false;
        for (int n = 1; n <= 5; ++n)
            if (x >= res_col(n) && x < res_col(n) + 7) return true;
        return false;
    };
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            if (!owned(x, y)) {
                std::size_t at = ((y - 1) * 80 + (x - 1)) * 2;
                ASSERT_EQ(once.compare(at, 2, before, at, 2), 0) << "(" << x << "," << y << ")";
            }
    calc();
    EXPECT_EQ(std::memcmp(once.data(), vram, scr_bytes), 0);
}

} // namespace
