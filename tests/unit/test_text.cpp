// The fixed-point writer every output's figures go through, held against
// printf's "%.*f" over edge values and many random ones: the same digits,
// halves rounded as printf rounds the exact binary value.
#include "base/text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string printed(double v, int decimals) {
    char b[fixed_room];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

std::string written(double v, int decimals) {
    char b[fixed_room];
    return std::string(b, put_fixed(b, v, decimals));
}

// The values printf's rounding turns on: exact halves (k/8), the decimal
// halves that are not exact, either side of each, the ends of the fast
// range, subnormals and the largest doubles.
std::vector<double> edge_values() {
    std::vector<double> v = {0.0,
                             0.005,
                             0.015,
                             0.025,
                             0.045,
                             1.005,
                             2.675,
                             1.125,
                             1.375,
                             0.125,
                             0.375,
                             0.5,
                             1.5,
                             2.5,
                             9.995,
                             99.995,
                             999.995,
                             0.0049999999999999999,
                             0.0005,
                             0.0015,
                             -56.0,
                             -124.0,
                             63.97,
                             -93.965,
                             1e-320,
                             DBL_TRUE_MIN,
                             DBL_MIN,
                             std::ldexp(1.0, 50),
                             std::ldexp(1.0, 50) - 0.5,
                             std::ldexp(1.0, 50) + 0.25,
                             std::ldexp(1.0, 52) + 0.5,
                             std::ldexp(1.0, 53),
                             1e15,
                             123456789012.345,
                             1e300,
                             DBL_MAX};
    const std::size_t base = v.size();
    for (std::size_t i = 0; i < base; ++i) {
        v.push_back(std::nextafter(v[i], HUGE_VAL));
        v.push_back(std::nextafter(v[i], -HUGE_VAL));
    }
    for (std::size_t i = 0, n = v.size(); i < n; ++i)
        v.push_back(-v[i]);
    return v;
}

TEST(FixedPoint, WritesPrintfsDigitsAtTheEdges) {
    for (double x : edge_values())
        for (int d = 0; d <= 6; ++d) {
            EXPECT_EQ(written(x, d), printed(x, d)) << "%." << d << "f of " << x;
        }
}

TEST(FixedPoint, WritesPrintfsDigitsForManyRandomValues) {
    std::mt19937_64 rng(20270104);
    std::uniform_real_distribution<double> levels(-250.0, 250.0);
    std::uniform_int_distribution<int> hundredths(-2000000, 2000000), ulps(-3, 3),
        eighths(-8000, 8000);
    auto nudged = [&](double x) {
        for (int u = ulps(rng); u != 0; u += u > 0 ? -1 : 1)
            x = std::nextafter(x, u > 0 ? HUGE_VAL : -HUGE_VAL);
        return x;
    };
    auto any_double = [&] {
        // Every exponent alike: the bits of a double drawn at random.
        for (;;) {
            const std::uint64_t bits = rng();
            double x;
            std::memcpy(&x, &bits, sizeof x);
            if (std::isfinite(x)) return x;
        }
    };
    int checked = 0, mismatched = 0;
    for (int i = 0; i < 50000; ++i) {
        const double values[] = {levels(rng),
                                 nudged(hundredths(rng) / 100.0),
                                 nudged(hundredths(rng) / 1000.0 + 0.0005),
                                 eighths(rng) / 8.0,
                                 any_double(),
                                 std::ldexp(levels(rng), -20)};
        for (double x : values)
            for (int d = 0; d <= 4; ++d, ++checked)
                if (written(x, d) != printed(x, d) && ++mismatched <= 10) {
                    ADD_FAILURE() << "%." << d << "f of " << printed(x, 20) << ": wrote "
                                  << written(x, d) << ", printf " << printed(x, d);
                }
    }
    EXPECT_EQ(mismatched, 0) << "of " << checked;
}

// The shown form is printf's but for a value that rounds to zero from
// below, which is written without its minus.
TEST(FixedPoint, ShowsAZeroWithoutItsMinus) {
    const struct {
        double v;
        int decimals;
        const char *text;
    } cases[] = {{-0.0, 2, "0.00"},   {-0.004, 2, "0.00"},     {-0.005, 2, "-0.01"},
                 {-0.0049, 1, "0.0"}, {-0.4, 0, "0"},          {-0.5, 0, "0"},
                 {-0.51, 0, "-1"},    {-1e-300, 3, "0.000"},   {-12.345, 2, "-12.35"},
                 {0.0, 2, "0.00"},    {-0.00001, 4, "0.0000"}, {-HUGE_VAL, 2, "-inf"},
                 {HUGE_VAL, 2, "inf"}};
    for (const auto &c : cases) {
        EXPECT_EQ(fixed_text(c.v, c.decimals), c.text) << c.v << " to " << c.decimals;
        char b[fixed_room];
        EXPECT_EQ(std::string(b, put_fixed_shown(b, c.v, c.decimals)), c.text);
    }
    // Otherwise the same as printf.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> levels(-150.0, 150.0);
    for (int i = 0; i < 20000; ++i) {
        const double x = levels(rng);
        const std::string p = printed(x, 2);
        EXPECT_EQ(fixed_text(x), p == "-0.00" ? "0.00" : p);
    }
}

// The number a figure's text reads back as, bit for bit, the sign of a
// zero too.
TEST(FixedPoint, GivesTheNumberItsTextReadsBackAs) {
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    std::vector<double> values = edge_values();
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> levels(-250.0, 250.0), tiny(-0.02, 0.02);
    for (int i = 0; i < 30000; ++i)
        values.insert(values.end(), {levels(rng), tiny(rng), std::ldexp(levels(rng), 40)});
    for (double x : values)
        for (int d = 0; d <= 5; ++d) {
            const double back = std::strtod(fixed_text(x, d).c_str(), nullptr);
            EXPECT_TRUE(same(fixed_value(x, d), back))
                << printed(x, 20) << " to " << d << ": " << printed(fixed_value(x, d), 20)
                << ", read back " << printed(back, 20);
        }
    EXPECT_TRUE(std::isnan(fixed_value(std::nan(""))));
    EXPECT_EQ(fixed_value(-HUGE_VAL), -HUGE_VAL);
}

// A change carries its sign where it shows one: a + only before a figure
// that shows above zero, so a rounding to zero from either side is 0.00.
TEST(FixedPoint, AChangeShowsItsSign) {
    const struct {
        double v;
        int decimals;
        const char *shown;
    } cases[] = {{10, 2, "+10.00"},  {-1.5, 2, "-1.50"},  {0, 2, "0.00"},
                 {0.004, 2, "0.00"}, {-0.004, 2, "0.00"}, {0.006, 2, "+0.01"},
                 {0.04, 1, "0.0"},   {0.06, 1, "+0.1"},   {-0.06, 1, "-0.1"}};
    for (const auto &c : cases)
        EXPECT_EQ(signed_text(c.v, c.decimals), c.shown) << c.v;
}

} // namespace
