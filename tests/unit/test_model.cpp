// The level model of the worksheet: its figures against levels worked out
// apart from the program, the cells showing them as the model holds them,
// and what it adds (the limit, clipping, the noise shares and the
// noise-dominant source) right.
#include "scenario.h"
#include "sheets.h"
#include "util.h"

#include "app/model.h"
#include "chain/compute.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace {

struct device_keys {
    const char *label, *gain, *clip, *snr;
};

// The keys that type in a chain: the input levels in dBm, then each device.
std::vector<std::string> chain_keys(const char *signal, const char *noise,
                                    const device_keys (&devs)[5]) {
    auto k = typed(std::string("ISD") + signal + "\rND" + noise + "\r\r");
    for (int n = 0; n < 5; ++n)
        k = k + typed(std::string(1, static_cast<char>('1' + n)) + "L" + devs[n].label + "\rG" +
                      devs[n].gain + "\rC" + devs[n].clip + "\rS" + devs[n].snr + "\r\r");
    return k;
}

// Every figure of the model as its cell shows it: the painting, not the
// figures, since the cells are painted from the same model.
void expect_agrees_with_cells(const results &m) {
    ASSERT_TRUE(m.calculated);
    EXPECT_EQ(std::string(m.id), text(11, 3, 55));
    EXPECT_STREQ(m.node[0].label, "input");
    EXPECT_EQ(fmt("%7.2f", m.node[0].signal), text(9, 7, 7));
    EXPECT_EQ(fmt("%7.2f", m.node[0].noise), text(9, 8, 7));
    EXPECT_EQ(fmt("%7.2f", m.node[0].dyn_range), text(9, 9, 7));
    EXPECT_TRUE(std::isnan(m.node[0].clip));
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE("device " + std::to_string(n));
        const node_result &d = m.node[n];
        int x = 22 + 12 * (n - 1), dx = 16 + 12 * (n - 1);
        EXPECT_EQ(std::string(d.label), text(dx, 12, 7));
        EXPECT_EQ(fmt("%7.2f", d.clip), text(dx, 14, 7));
        EXPECT_EQ(fmt("%7.2f", d.headroom), text(x, 19, 7));
        EXPECT_EQ(fmt("%7.2f", d.signal), text(x, 20, 7));
        EXPECT_EQ(fmt("%7.2f", d.noise), text(x, 21, 7));
        EXPECT_EQ(fmt("%7.2f", d.dyn_range), text(x, 22, 7));
        EXPECT_TRUE(d.has_signal);
        EXPECT_TRUE(d.has_noise);
    }
    double sum = 0.0;
    for (const node_result &d : m.node) {
        EXPECT_GE(d.share, 0.0);
        sum += d.share;
    }
    EXPECT_NEAR(sum, 100.0, 1e-9);
}

// The devices that have a flag, by number.
std::string flags(const results &m, bool node_result::*flag) {
    std::string s;
    for (int n = 1; n <= m.device_count(); ++n)
        if (m.node[n].*flag) s += static_cast<char>('0' + n);
    return s;
}

// The figures each device's row should show: signal, noise, headroom and
// dynamic range, as worked out with python3 from the keys' values alone, not
// by the program: the signal the input's plus the gains so far; the noise
// as powers, 10 log10(10^((noise before + gain)/10) + 10^(-S/N/10)) in dBm;
// the headroom the clip level less the signal; the dynamic range the signal
// less the noise.
struct figures {
    double signal, noise, headroom, dyn_range;
};

TEST(Model, FiguresWorkedOutApartAndFlagsOverChainsThatClipAndAttenuate) {
    struct tc {
        const char *name, *signal, *noise;
        device_keys devs[5];
        int limit;
        const char *at_limit, *clipped;
        int dominant;
        double in_dyn_range;
        figures at[5];
    } cases[] = {
        {"the demonstration chain",
         "-56",
         "-124",
         {{"pre amp", "60", "24", "86"},
          {"-attn1-", "-30", "40", "125"},
          {"mix amp", "30", "24", "88"},
          {"-attn2-", "-32", "40", "125"},
          {"out amp", "32", "24", "88"}},
         1,
         "135",
         "",
         0,
         68,
         {{4.000000, -63.972684, 20.000000, 67.972684},
          {-26.000000, -93.969257, 66.000000, 67.969257},
          {4.000000, -63.952123, 20.000000, 67.952123},
          {-28.000000, -95.946719, 68.000000, 67.946719},
          {4.000000, -63.929674, 20.000000, 67.929674}}},
        // Two devices past their clip level; a noisy one in the middle.
        {"hot pre amp",
         "-10",
         "-100",
         {{"hot pre", "40", "24", "90"},
          {"pad 20", "-20", "40", "125"},
          {"noisy", "10", "18", "60"},
          {"pad 30", "-30", "40", "125"},
          {"--wire-", "0", "40", "125"}},
         1,
         "1",
         "13",
         3,
         90,
         {{30.000000, -59.995659, -6.000000, 89.995659},
          {10.000000, -79.995522, 30.000000, 89.995522},
          {20.000000, -59.585666, -2.000000, 79.585666},
          {-10.000000, -89.584418, 50.000000, 79.584418},
          {-10.000000, -89.583170, 50.000000, 79.583170}}},
        // A pad's own noise, raised by the gain after it, can outweigh the
        // input's; the last device just clips.
        {"pad first",
         "0",
         "-90",
         {{"pad 40", "-40", "40", "125"},
          {"amp", "50", "20", "70"},
          {"trim", "-10", "30", "100"},
          {"--wire-", "0", "40", "125"},
          {"line", "15", "14.5", "95"}},
         5,
         "5",
         "5",
         2,
         90,
         {{-40.000000, -123.806690, 80.000000, 83.806690},
          {10.000000, -68.488669, 10.000000, 78.488669},
          {0.000000, -78.458111, 30.000000, 78.458111},
          {0.000000, -78.458015, 40.000000, 78.458015},
          {15.000000, -63.454971, -0.500000, 78.454971}}},
        // Figures that round in the last shown digit.
        {"odd decimals",
         "-20.5",
         "-97.25",
         {{"a", "23.45", "10", "77.7"},
          {"b", "-6.02", "20", "110"},
          {"c", "19.99", "21", "84.3"},
          {"d", "-12.5", "30", "125"},
          {"e", "8.8", "14", "91"}},
         5,
         "5",
         "",
         0,
         76.75,
         {{2.950000, -72.315885, 7.050000, 75.265885},
          {-3.070000, -78.332926, 23.070000, 75.262926},
          {16.920000, -58.331922, 4.080000, 75.251922},
          {4.420000, -70.831906, 25.580000, 75.251906},
          {13.220000, -62.026402, 0.780000, 75.246402}}},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.name);
        run_program(chain_keys(c.signal, c.noise, c.devs));
        results m = sheet_results();
        expect_agrees_with_cells(m);
        EXPECT_NEAR(m.node[0].dyn_range, c.in_dyn_range, 1e-6);
        for (int n = 1; n <= 5; ++n) {
            SCOPED_TRACE("device " + std::to_string(n));
            const node_result &d = m.node[n];
            const figures &f = c.at[n - 1];
            EXPECT_NEAR(d.signal, f.signal, 1e-6);
            EXPECT_NEAR(d.noise, f.noise, 1e-6);
            EXPECT_NEAR(d.headroom, f.headroom, 1e-6);
            EXPECT_NEAR(d.dyn_range, f.dyn_range, 1e-6);
        }
        EXPECT_EQ(m.limit, c.limit);
        EXPECT_EQ(flags(m, &node_result::at_limit), c.at_limit);
        EXPECT_EQ(flags(m, &node_result::clipped), c.clipped);
        EXPECT_EQ(m.dominant, c.dominant);
    }
}

TEST(Model, DemonstrationChainReferredToTheInput) {
    run_program(demo_keys());
    results m = sheet_results();
    expect_agrees_with_cells(m);
    char title[64];
    model_title(m, title, sizeof title);
    EXPECT_STREQ(title, picture::demo_id);
    EXPECT_EQ(node_label(m.node[2]), "-attn1-");
    // Devices 1, 3 and 5 clip at -36 dBm in: 24 dBm less the 60 dB before each.
    const double clip_in[] = {0, -36, 10, -36, 12, -36};
    const double noise_in[] = {-124, -146, -155, -148, -153, -148};
    for (int n = 1; n <= 5; ++n) {
        EXPECT_NEAR(m.node[n].clip_in, clip_in[n], 1e-9) << n;
        EXPECT_NEAR(m.node[n].noise_in, noise_in[n], 1e-9) << n;
    }
    EXPECT_NEAR(m.node[0].noise_in, -124.0, 1e-9);
    EXPECT_NEAR(m.chain_clip, -36.0, 1e-9);
    // At the output the input noise is -64 dBm against -86, -95, -88, -93
    // and -88 from the devices.
    double p[] = {-64, -86, -95, -88, -93, -88}, sum = 0;
    for (double &d : p)
        sum += d = std::pow(10.0, d / 10.0);
    for (int n = 0; n <= 5; ++n)
        EXPECT_NEAR(m.node[n].share, 100.0 * p[n] / sum, 1e-6) << n;
}

TEST(Model, EqualNoiseSourcesShareEqually) {
    // The input noise and device 1's own, both -100 dBm; four straight wires
    // add -125 dBm each.
    run_program(typed("ISD-56\rND-100\r\r1S100\r\r"));
    results m = sheet_results();
    expect_agrees_with_cells(m);
    EXPECT_EQ(text(22, 21, 7), " -96.99");
    double wire = std::pow(10.0, -2.5), each = 100.0 / (2 + 4 * wire);
    EXPECT_NEAR(m.node[0].share, each, 1e-9);
    EXPECT_NEAR(m.node[1].share, each, 1e-9);
    for (int n = 2; n <= 5; ++n)
        EXPECT_NEAR(m.node[n].share, each * wire, 1e-9);
    EXPECT_EQ(m.dominant, 0); // the first of equals
    EXPECT_EQ(flags(m, &node_result::at_limit), "12345");
}

TEST(Model, BlankBeforeTheFirstCalculation) {
    run_program({});
    results m = sheet_results();
    EXPECT_FALSE(m.calculated);
    EXPECT_EQ(std::string(m.id), std::string(54, '_') + " ");
    for (int n = 1; n <= 5; ++n)
        EXPECT_STREQ(m.node[n].label, "--wire-");
    char title[64];
    model_title(m, title, sizeof title);
    EXPECT_STREQ(title, "");
    for (const node_result &d : m.node) {
        EXPECT_FALSE(d.has_signal);
        EXPECT_FALSE(d.has_noise);
    }
}

TEST(Model, NoFiguresForInputsNeverEntered) {
    struct tc {
        const char *keys;
        bool signal, noise;
    } cases[] = {
        {"1G10\r\r", false, false},
        {"ISD-20\r\r", true, false},
        {"IND-90\r\r", false, true},
        {"ISD-20\rND-90\r\r", true, true},
    };
    for (const tc &c : cases) {
        SCOPED_TRACE(c.keys);
        run_program(typed(c.keys));
        results m = sheet_results();
        EXPECT_TRUE(m.calculated);
        for (const node_result &d : m.node) {
            EXPECT_EQ(d.has_signal, c.signal);
            EXPECT_EQ(d.has_noise, c.noise);
        }
    }
}

} // namespace
