// A figure that rounds to zero from below: the text print, the worksheet's
// screen, shows it as -0.00 as the PC did; no other format writes a zero
// with a minus.
#include "chain/compute.h"
#include "chain/fields.h"
#include "chain/sheet.h"
#include "cli/report.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// A zero with a minus, as a table or JSON could write it: -0, -0.0, -0.00,
// not part of a longer number (-0.01, 1e-05).
bool has_minus_zero(const std::string &s) {
    auto of_number = [&](std::size_t i) {
        return i < s.size() &&
               ((s[i] >= '0' && s[i] <= '9') || s[i] == '.' || s[i] == 'e' || s[i] == 'E');
    };
    for (std::size_t i = s.find("-0"); i != std::string::npos; i = s.find("-0", i + 1)) {
        if (i > 0 && of_number(i - 1)) continue;
        std::size_t j = i + 2;
        if (j + 1 < s.size() && s[j] == '.' && s[j + 1] == '0')
            for (++j; j < s.size() && s[j] == '0';)
                ++j;
        if (!of_number(j)) return true;
    }
    return false;
}

TEST(MinusZero, TheHelperFindsAZeroWithAMinusAlone) {
    const struct {
        const char *text;
        bool has;
    } cases[] = {{"  -0.00 ", true}, {"x,-0.00\n", true}, {"\"dr\": -0.0,", true},
                 {"[-0]", true},     {"-0.01", false},    {"1e-05", false},
                 {"-0.005", false},  {"10.00", false},    {"0.00", false},
                 {"-10.00", false},  {"1.2e-0", false},   {"-0.001", false}};
    for (const auto &k : cases)
        EXPECT_EQ(has_minus_zero(k.text), k.has) << k.text;
}

// Random chains of values with two decimals, as typed, and the chain with
// nothing entered, whose dynamic range is a hair below 0 dB.
TEST(MinusZero, OnlyTheTextPrintShowsIt) {
    std::mt19937 rng(8);
    auto two = [&](double lo, double hi) {
        const double v = lo + (hi - lo) * std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        return std::round(v * 100) / 100;
    };
    const level_unit units[] = {u_dbm, u_dbu, u_dbv, u_v, {u_dbfs, 18.0}};
    int shown_on_screen = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        chain c = wire_chain(sheet_devices);
        std::string why;
        if (round > 0) {
            // Near 0 dBm often, where a figure's sign is a hair's.
            const bool near = rng() % 2;
            ASSERT_TRUE(set_number(c, {v_signal, 0}, near ? two(-0.05, 0.05) : two(-125, 40), why));
            ASSERT_TRUE(set_number(c, {v_noise, 0}, two(-125, near ? -100 : 40), why));
            for (int n = 1; n <= sheet_devices; ++n) {
                if (rng() % 3 == 0) continue;
                ASSERT_TRUE(
                    set_number(c, {v_gain, n}, near ? two(-0.05, 0.05) : two(-100, 100), why));
                ASSERT_TRUE(set_number(c, {v_clip, n}, two(-125, 60), why));
                ASSERT_TRUE(set_number(c, {v_snr, n}, two(0.01, 175), why));
            }
        }
        const results m = compute(c);
        if (has_minus_zero(capture_of(c, &m))) ++shown_on_screen;
        const level_unit u = units[static_cast<std::size_t>(round) % std::size(units)];
        for (out_format f : {fmt_json, fmt_csv, fmt_md, fmt_html}) {
            const std::string r = report(c, m, f, u);
            EXPECT_FALSE(has_minus_zero(r)) << "format " << f << "\n" << r;
        }
        for (out_format f : {fmt_text, fmt_json, fmt_csv, fmt_md})
            EXPECT_FALSE(has_minus_zero(analysis_report(m, f, u))) << "analysis " << f;
    }
    // The screen as the PC showed it: %7.2f of a hair below zero.
    EXPECT_GT(shown_on_screen, 0);
}

} // namespace
