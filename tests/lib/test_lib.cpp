// libdelvaron as a client sees it: its C API and the C++ wrapper, against
// figures worked out here from the demonstration chain's values.
#include "delvaron/delvaron.h"
#include "delvaron/delvaron.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const std::string demo = std::string(DELVARON_SOURCE) + "/doc/demo.cap";

// The demonstration chain's values as its capture holds them.
constexpr double signal_in = -56.0, noise_in = -124.0;
constexpr double gains[] = {60, -30, 30, -32, 32}, clips[] = {24, 40, 24, 40, 24},
                 snrs[] = {86, 125, 88, 125, 88};

double power_sum(double a, double b) {
    return 10.0 * std::log10(std::pow(10.0, a / 10.0) + std::pow(10.0, b / 10.0));
}

// Each device's output, noise and headroom: the signal and the input's noise
// carried through the gains, each device adding its own noise, minus its S/N
// in dBm.
struct expected {
    double output[5], noise[5], headroom[5];
};
expected worked_out() {
    expected e{};
    double s = signal_in, n = noise_in;
    for (int i = 0; i < 5; ++i) {
        s += gains[i];
        n = power_sum(n + gains[i], -snrs[i]);
        e.output[i] = s;
        e.noise[i] = n;
        e.headroom[i] = clips[i] - s;
    }
    return e;
}

delvaron_chain *load_demo() {
    delvaron_chain *c = nullptr;
    EXPECT_EQ(delvaron_load(demo.c_str(), &c), DELVARON_OK) << delvaron_message();
    return c;
}

std::vector<double> figure(const delvaron_chain *c, const char *name) {
    std::vector<double> v(static_cast<std::size_t>(delvaron_devices(c)), -999.0);
    EXPECT_EQ(delvaron_figure(c, name, v.data(), delvaron_devices(c)), DELVARON_OK)
        << delvaron_message();
    return v;
}

TEST(LibC, FiguresOfTheDemonstrationChain) {
    delvaron_chain *c = load_demo();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(delvaron_devices(c), 5);
    const expected e = worked_out();
    const std::vector<double> out = figure(c, "output"), noise = figure(c, "noise"),
                              head = figure(c, "headroom"), dr = figure(c, "dr");
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(out[i], e.output[i], 1e-9) << "device " << i + 1;
        EXPECT_NEAR(noise[i], e.noise[i], 1e-9) << "device " << i + 1;
        EXPECT_NEAR(head[i], e.headroom[i], 1e-9) << "device " << i + 1;
        EXPECT_NEAR(dr[i], e.output[i] - e.noise[i], 1e-9) << "device " << i + 1;
    }
    delvaron_free(c);
}

TEST(LibC, FiguresAreTheTablesOwnByName) {
    // Every figure named is one the chain gives, and its unit says dB.
    delvaron_chain *c = load_demo();
    ASSERT_GT(delvaron_figure_count(), 4);
    for (int i = 0; i < delvaron_figure_count(); ++i) {
        ASSERT_NE(delvaron_figure_name(i), nullptr);
        EXPECT_NE(std::strstr(delvaron_figure_unit(i), "dB"), nullptr) << delvaron_figure_name(i);
        double v[5];
        EXPECT_EQ(delvaron_figure(c, delvaron_figure_name(i), v, 5), DELVARON_OK);
    }
    EXPECT_EQ(delvaron_figure_name(delvaron_figure_count()), nullptr);
    EXPECT_EQ(delvaron_figure_name(-1), nullptr);
    double v[5];
    EXPECT_EQ(delvaron_figure(c, "gain", v, 5), DELVARON_REFUSED);
    EXPECT_STREQ(delvaron_message(), "\"gain\": not a figure");
    EXPECT_EQ(delvaron_figure(c, "output", v, 6), DELVARON_REFUSED);
    delvaron_free(c);
}

TEST(LibC, ValuesByTheNamesSetTakes) {
    // Every number listed, its dN as device 2, reads back what was set: an
    // EIN of -124 dBu at 14 dB of gain is an S/N of 110 dB, 16 bits at a
    // clip level of 14 dBm one of 6.02 * 16 + 1.76 - 14, each within the
    // limits.
    const std::pair<const char *, const char *> taken[] = {
        {"signal", "-14"}, {"noise", "-114"}, {"gain", "14"}, {"clip", "14"},
        {"snr", "94"},     {"ein", "-124"},   {"bits", "16"}};
    delvaron_chain *c = load_demo();
    int numbers = 0;
    for (int i = 0; i < delvaron_value_count(); ++i) {
        std::string name = delvaron_value_name(i);
        if (name.rfind("dN.", 0) == 0) name.replace(0, 2, "d2");
        const char *value = nullptr;
        for (const auto &[suffix, v] : taken)
            if (name.ends_with(std::string(".") + suffix)) value = v;
        if (!value) continue; // the ID and the labels, texts
        ASSERT_EQ(delvaron_set(c, name.c_str(), value), DELVARON_OK)
            << name << ": " << delvaron_message();
        char *t = nullptr;
        ASSERT_EQ(delvaron_get(c, name.c_str(), &t), DELVARON_OK) << name;
        ASSERT_NE(t, nullptr) << name;
        EXPECT_STREQ(t, value) << name;
        delvaron_text_free(t);
        ++numbers;
    }
    EXPECT_EQ(numbers, 7);
    // The bits, set last, gave device 2's S/N.
    double snr = 0;
    char *t = nullptr;
    ASSERT_EQ(delvaron_get(c, "d2.snr", &t), DELVARON_OK);
    snr = std::strtod(t, nullptr);
    delvaron_text_free(t);
    EXPECT_NEAR(snr, 6.02 * 16 + 1.76 - 14, 1e-9);
    EXPECT_EQ(delvaron_value_name(delvaron_value_count()), nullptr);
    delvaron_free(c);
}

TEST(LibC, NotKnownWithoutAnInputLevel) {
    // Straight wires with no input entered: the headroom rests on the
    // signal, so it is not known; the gain is the wire's.
    delvaron_chain *c = nullptr;
    ASSERT_EQ(delvaron_wires(2, &c), DELVARON_OK);
    EXPECT_TRUE(std::isnan(figure(c, "headroom")[1]));
    char *t = nullptr;
    ASSERT_EQ(delvaron_get(c, "in.signal", &t), DELVARON_OK);
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(delvaron_set(c, "in.signal", "-10"), DELVARON_OK) << delvaron_message();
    ASSERT_EQ(delvaron_set(c, "d2.gain", "6.5"), DELVARON_OK) << delvaron_message();
    // A wire clips at +40 dBm.
    EXPECT_NEAR(figure(c, "headroom")[1], 40.0 - (-10.0 + 6.5), 1e-9);
    ASSERT_EQ(delvaron_get(c, "d2.gain", &t), DELVARON_OK);
    EXPECT_STREQ(t, "6.5");
    delvaron_text_free(t);
    EXPECT_EQ(delvaron_wires(0, &c), DELVARON_REFUSED);
    delvaron_free(c);
}

TEST(LibC, ABadValueLeavesTheChainAndSaysWhy) {
    delvaron_chain *c = load_demo();
    EXPECT_EQ(delvaron_set(c, "d1.gain", "148"), DELVARON_REFUSED);
    EXPECT_STREQ(delvaron_message(),
                 "--set \"d1.gain=148\": 148 is outside the limits, -100 to 100 dB");
    EXPECT_NEAR(figure(c, "output")[0], -56.0 + 60.0, 1e-12);
    EXPECT_EQ(delvaron_set(c, "d9.gain", "1"), DELVARON_REFUSED);
    EXPECT_STREQ(delvaron_message(), "--set \"d9.gain=1\": d9: the chain has 5 devices");
    EXPECT_EQ(delvaron_set(c, "d1.gane", "1"), DELVARON_REFUSED);
    // The names the values table holds, as the command line lists them.
    const std::string said = delvaron_message();
    EXPECT_TRUE(said.starts_with("--set \"d1.gane\" is not a name: id, in.signal, in.noise"))
        << said;
    EXPECT_NE(said.find(" or dN.label, dN.gain, dN.clip, dN.snr, dN.ein, dN.bits"),
              std::string::npos)
        << said;
    EXPECT_TRUE(said.ends_with(" with N from 1 to 99")) << said;
    delvaron_free(c);

    delvaron_chain *none = nullptr;
    EXPECT_EQ(delvaron_load("/nonexistent/chain.json", &none), DELVARON_REFUSED);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(std::string(delvaron_message()).rfind("/nonexistent/chain.json: ", 0), 0u)
        << delvaron_message();
    const char bad[] = "{\"devices\": [{\"gain\": 140}]}";
    EXPECT_EQ(delvaron_read(bad, sizeof bad - 1, "x.json", &none), DELVARON_REFUSED);
    EXPECT_STREQ(delvaron_message(),
                 "x.json: /devices/0/gain: 140 is outside the limits, -100 to 100 dB");
}

TEST(LibC, JsonReadsBackAsItself) {
    delvaron_chain *c = load_demo(), *back = nullptr;
    ASSERT_EQ(delvaron_set(c, "d3.label", "mix"), DELVARON_OK);
    char *t = nullptr;
    size_t n = 0;
    ASSERT_EQ(delvaron_to_json(c, &t, &n), DELVARON_OK);
    ASSERT_EQ(std::strlen(t), n);
    ASSERT_EQ(delvaron_read(t, n, nullptr, &back), DELVARON_OK) << delvaron_message();
    char *t2 = nullptr;
    ASSERT_EQ(delvaron_to_json(back, &t2, nullptr), DELVARON_OK);
    EXPECT_STREQ(t, t2);
    EXPECT_NE(std::strstr(t, "\"label\": \"mix\""), nullptr) << t;
    delvaron_text_free(t);
    delvaron_text_free(t2);
    delvaron_free(back);
    delvaron_free(c);
}

TEST(LibC, CommandsRunOnTheChainInMemory) {
    delvaron_chain *c = load_demo();
    // The same device changed in memory shows in the command's report.
    ASSERT_EQ(delvaron_set(c, "d1.gain", "50"), DELVARON_OK);
    const char *print[] = {"--print", "--format", "csv"};
    char *out = nullptr;
    size_t n = 0;
    ASSERT_EQ(delvaron_run(c, print, 3, &out, &n), DELVARON_OK) << delvaron_message();
    ASSERT_NE(out, nullptr);
    const std::string csv(out, n);
    delvaron_text_free(out);
    // Device 1's row: gain 50, output -56 + 50 = -6 dBm, then its noise,
    // then its headroom, 24 - -6.
    const std::size_t row = csv.find("\n1,pre amp,50.00,24.00,86.00,-6.00,");
    ASSERT_NE(row, std::string::npos) << csv;
    const std::string line = csv.substr(row + 1, csv.find('\n', row + 1) - row - 1);
    EXPECT_NE(line.find(",30.00,"), std::string::npos) << line;

    // A condition unmet is status 1, with its lines.
    const char *check[] = {"--check", "headroom>=35"};
    ASSERT_EQ(delvaron_run(c, check, 2, &out, &n), DELVARON_UNMET);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(std::string(out, n).find("device 3"), std::string::npos) << out;
    delvaron_text_free(out);

    // A refusal gives the program's line, and no output.
    const char *bad[] = {"--monte-carlo", "0"};
    ASSERT_EQ(delvaron_run(c, bad, 2, &out, &n), DELVARON_REFUSED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(std::string(delvaron_message()).rfind("--monte-carlo", 0), 0u) << delvaron_message();
    EXPECT_EQ(std::strchr(delvaron_message(), '\n'), nullptr);
    const char *nothing[] = {"--units", "dBu"};
    EXPECT_EQ(delvaron_run(c, nothing, 2, &out, &n), DELVARON_REFUSED);
    delvaron_free(c);
}

TEST(LibC, TrialsOnManyThreadsAtOnceAreTheSame) {
    // Each thread's command collects its own output: the same seed gives
    // the same bytes on every thread.
    delvaron_chain *c = load_demo();
    const char *mc[] = {"--monte-carlo", "20000", "--tolerance", "all.gain=0.5",
                        "--seed",        "7",     "--check",     "headroom>=19.5",
                        "--format",      "json",  "--threads",   "1"};
    std::vector<std::string> got(4);
    std::vector<std::thread> ts;
    for (std::size_t i = 0; i < got.size(); ++i)
        ts.emplace_back([&, i] {
            char *out = nullptr;
            size_t n = 0;
            if (delvaron_run(c, mc, 12, &out, &n) == DELVARON_OK) got[i].assign(out, n);
            delvaron_text_free(out);
        });
    for (std::thread &t : ts)
        t.join();
    ASSERT_NE(got[0].find("\"yield\""), std::string::npos) << got[0];
    for (const std::string &g : got)
        EXPECT_EQ(g, got[0]);
    delvaron_free(c);
}

TEST(LibC, EachTrialIsTheMonteCarlosOwn) {
    // The trials drawn one at a time pass a condition as often as the run
    // of them all says: device 3's headroom at least 19.7 dB, compared at
    // two decimals as --check compares.
    delvaron_chain *c = load_demo();
    const long n = 20000;
    const char *mc[] = {"--monte-carlo", "20000", "--tolerance", "all.gain=0.5", "--seed", "11"};
    std::vector<double> v(static_cast<std::size_t>(n) * 5 * delvaron_trial_figure_count());
    ASSERT_EQ(delvaron_trials(c, mc, 6, 0, n, v.data()), DELVARON_OK) << delvaron_message();
    ASSERT_STREQ(delvaron_trial_figure_name(0), "headroom");
    long passed = 0;
    for (long t = 0; t < n; ++t) {
        double h = v[static_cast<std::size_t>((t * 5 + 2) * delvaron_trial_figure_count())];
        if (std::fabs(h - 19.7) < 0.01) h = std::round(h * 100.0) / 100.0;
        passed += h >= 19.7;
    }
    const char *run[] = {"--monte-carlo", "20000", "--tolerance", "all.gain=0.5",
                         "--seed",        "11",    "--check",     "d3.headroom>=19.7",
                         "--format",      "json"};
    char *out = nullptr;
    size_t size = 0;
    ASSERT_EQ(delvaron_run(c, run, 10, &out, &size), DELVARON_OK) << delvaron_message();
    const std::string json(out, size);
    delvaron_text_free(out);
    EXPECT_GT(passed, 0);
    EXPECT_LT(passed, n);
    EXPECT_NE(json.find("\"passed\": " + std::to_string(passed) + ","), std::string::npos)
        << passed << "\n"
        << json;
    EXPECT_EQ(delvaron_trials(c, mc, 6, n - 1, 2, v.data()), DELVARON_REFUSED);
    delvaron_free(c);
}

TEST(LibCpp, WrapperThrowsTheMessageAndCopiesByValue) {
    delvaron::chain c = delvaron::chain::load(demo);
    delvaron::chain d = c;
    d.set("d2.gain", "-20");
    EXPECT_EQ(c.get("d2.gain").value(), "-30");
    EXPECT_EQ(d.get("d2.gain").value(), "-20");
    // Device 2's output follows its gain: -56 + 60 - 20.
    EXPECT_NEAR(d.figure("output")[1], -16.0, 1e-12);
    EXPECT_NEAR(c.figure("output")[1], -26.0, 1e-12);
    try {
        d.set("d1.snr", "-5");
        FAIL() << "a negative S/N was taken";
    } catch (const delvaron::error &e) {
        EXPECT_EQ(e.status(), DELVARON_REFUSED);
        EXPECT_EQ(std::string(e.what()).rfind("--set \"d1.snr=-5\": ", 0), 0u) << e.what();
    }
    const delvaron::output o = c.run({"--check", "headroom>=25"});
    EXPECT_EQ(o.status, 1);
    EXPECT_THROW(c.run({"--no-such-option"}), delvaron::error);
    EXPECT_EQ(delvaron::chain::read(c.to_json()).to_json(), c.to_json());
    EXPECT_EQ(delvaron::version(), DELVARON_TEST_VERSION);
}

} // namespace
