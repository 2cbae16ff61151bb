// What varies, run as a script runs it: --tolerance with --worst-case and
// --monte-carlo in every format, the yield of --check, and what is refused.
#include "needs.h"
#include "steps.h"
#include "util.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace e2e;

namespace {

class Vary : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string demo = tmp.put("demo.json", picture::demo_json);
};

// The text row of device n's figure: "5  out amp  headroom  dB  17.50 ...".
std::string vary_row_of(const std::string &out, const std::string &start) {
    std::size_t p = out.find("\n" + start);
    if (p == std::string::npos) return "";
    return out.substr(p + 1, out.find('\n', p + 1) - p - 1);
}

TEST_F(Vary, TheWorstCaseOfEveryGainInEveryFormat) {
    run_result t = run({bin, demo, "--worst-case", "--tolerance", "all.gain=0.5"});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    // The row's figures, then the corners below it.
    const std::string row = vary_row_of(t.out, "5       out amp  headroom");
    EXPECT_NE(row.find("17.50    20.00    22.50"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find(row + "\n  lowest at   d1.gain+0.5 d2.gain+0.5 d3.gain+0.5 d4.gain+0.5 "
                               "d5.gain+0.5\n  highest at  d1.gain-0.5 d2.gain-0.5 d3.gain-0.5 "
                               "d4.gain-0.5 d5.gain-0.5\n"),
              std::string::npos)
        << t.out;
    run_result c =
        run({bin, demo, "--worst-case", "--tolerance", "all.gain=0.5", "--format", "csv"});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out.substr(0, c.out.find('\n')),
              "device,label,figure,unit,lowest,nominal,highest,lowest at,highest at");
    EXPECT_NE(c.out.find("\n5,out amp,headroom,dB,17.50,20.00,22.50,d1.gain+0.5 d2.gain+0.5 "
                         "d3.gain+0.5 d4.gain+0.5 d5.gain+0.5,"),
              std::string::npos)
        << c.out;
    run_result m = run({bin, demo, "--worst-case", "--tolerance", "all.gain=0.5", "--format", "md",
                        "--peaks", "10"});
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_NE(m.out.find("| 5 | out amp | peak | dB | 7.50 | 10.00 | 12.50 |"), std::string::npos)
        << m.out;
    run_result j = run({bin, demo, "--worst-case", "--tolerance", "d5.gain=0.5", "--format", "json",
                        "--units", "dBu"});
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_NE(j.out.find("\"units\": \"dBu\""), std::string::npos);
    EXPECT_NE(j.out.find("\"lowest\": 19.5"), std::string::npos) << j.out;
    // The lowest headroom with the gain at its top.
    const std::size_t low = j.out.find("\"lowest_at\"", j.out.rfind("\"headroom\""));
    EXPECT_LT(j.out.find("\"name\": \"d5.gain\"", low), j.out.find("\"moved\": 0.5", low));
    EXPECT_LT(j.out.find("\"moved\": 0.5", low), j.out.find("\"highest_at\"", low)) << j.out;
}

// A chain of n devices, amplifiers of 10 dB and pads of 10 dB by turns.
std::string up_and_down(int n) {
    std::string j = R"({"input": {"signal": -40, "noise": -124}, "devices": [)";
    for (int i = 0; i < n; ++i)
        j += std::string(i ? ", " : "") + (i % 2 ? R"({"gain": -10, "clip": 40, "snr": 125})"
                                                 : R"({"gain": 10, "clip": 24, "snr": 100})");
    return j + "]}";
}

// Every line of the worst case within 80 columns, whatever the tolerances,
// the unit and the peaks, and the corners whole: wrapped at their blanks,
// the later lines set in.
TEST_F(Vary, TheWorstCaseFitsEightyColumns) {
    const std::string cap = std::string(DELVARON_SOURCE) + "/doc/demo.cap";
    const std::string twenty = tmp.put("twenty.json", up_and_down(20));
    const std::vector<std::string> every = {
        "--tolerance",  "all.gain=0.5", "--tolerance", "all.clip=1",  "--tolerance",
        "all.snr=2.25", "--tolerance",  "in.signal=1", "--tolerance", "in.noise=0.125"};
    const auto with_every = [&](std::vector<std::string> a) {
        a.insert(a.end(), every.begin(), every.end());
        return a;
    };
    const struct {
        std::string file;
        std::vector<std::string> args;
    } cases[] = {
        {cap, {}},
        {cap, every},
        {cap, with_every({"--units", "V", "--peaks", "10"})},
        {twenty, {}},
        {twenty, {"--tolerance", "all.gain=1"}},
        {twenty, with_every({"--units", "dBFS", "--full-scale", "24", "--peaks", "6"})},
        // Drawn as bands, the title broken to fit.
        {cap, with_every({"--diagram", "-"})},
        {twenty, with_every({"--diagram", "-"})},
    };
    for (const auto &k : cases) {
        std::vector<std::string> argv = {bin, k.file, "--worst-case"};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        SCOPED_TRACE(k.file + " with " + std::to_string(k.args.size()) + " arguments");
        const run_result r = run(argv);
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        int lines = 0;
        for (std::string l; std::getline(in, l); ++lines)
            EXPECT_LE(columns_of(l), 80u) << l;
        EXPECT_GT(lines, 34);
    }
    // The last output of twenty: -40 dBm through ten gains up and ten down,
    // at its lowest with every gain 1 dB down, 20 dB lower; its corner
    // names all twenty.
    const run_result r = run({bin, twenty, "--worst-case", "--tolerance", "all.gain=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string row = vary_row_of(r.out, "20      --wire-  output");
    EXPECT_NE(row.find("-60.00   -40.00   -20.00"), std::string::npos) << r.out;
    std::size_t p = r.out.find(row + "\n  lowest at   ");
    ASSERT_NE(p, std::string::npos) << r.out;
    std::istringstream block(r.out.substr(p + row.size() + 1));
    std::string corner, l;
    for (int i = 0; std::getline(block, l) && (i == 0 || l.rfind("              ", 0) == 0); ++i)
        corner += l.substr(14) + " ";
    std::string every_gain;
    for (int d = 1; d <= 20; ++d)
        every_gain += "d" + std::to_string(d) + ".gain-1 ";
    EXPECT_EQ(corner, every_gain) << r.out;
}

TEST_F(Vary, AJsonChainsOwnToleranceIsTakenAndTheCommandLineOverridesIt) {
    const std::string f = tmp.put("tol.json", R"({"input": {"signal": -56, "noise": -124},
        "devices": [{"gain": 60, "clip": 24, "snr": 86, "tolerance": {"gain": 2}}]})");
    run_result r = run({bin, f, "--worst-case", "--format", "csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n1,'--wire-,headroom,dB,18.00,20.00,22.00,d1.gain+2,d1.gain-2\n"),
              std::string::npos)
        << r.out;
    r = run({bin, f, "--worst-case", "--format", "csv", "--tolerance", "d1.gain=1"});
    EXPECT_NE(r.out.find("\n1,'--wire-,headroom,dB,19.00,20.00,21.00,d1.gain+1,d1.gain-1\n"),
              std::string::npos)
        << r.out;
}

// One gain uniform over ±1 dB before a headroom of 20 dB: headroom>=19.5 is
// met, at two decimals, by 75.25% of the trials.
TEST_F(Vary, TheYieldOfOneGainAgainstItsCheck) {
    run_result r = run({bin, demo, "--monte-carlo", "200000", "--tolerance", "d5.gain=1", "--check",
                        "d5.headroom>=19.5", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Long enough for progress, it shows none where standard error is not a
    // terminal.
    EXPECT_EQ(r.err, "");
    auto number_after = [&](const std::string &key) {
        std::size_t p = r.out.find("\"" + key + "\": ");
        return p == std::string::npos ? -1.0 : std::stod(r.out.substr(p + key.size() + 4));
    };
    const double lo = number_after("low"), hi = number_after("high");
    EXPECT_LE(lo, 0.7525) << r.out;
    EXPECT_GE(hi, 0.7525) << r.out;
    EXPECT_LT(hi - lo, 0.004);
    EXPECT_NE(r.out.find("\"condition\": \"d5.headroom>=19.5\""), std::string::npos);
    run_result t = run({bin, demo, "--monte-carlo", "100000", "--tolerance", "d5.gain=1", "--check",
                        "d5.headroom>=19.5", "--check", "dr>=60"});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("d5.headroom>=19.5 fails most often, in 24."), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("\nYield: 75."), std::string::npos) << t.out;
}

TEST_F(Vary, TheSameSeedGivesTheSameFiguresOnAnyNumberOfThreads) {
    auto trials = [&](const std::string &seed, const std::string &threads) {
        run_result r =
            run({bin, demo, "--monte-carlo", "50000", "--tolerance", "all.gain=0.5", "--tolerance",
                 "all.snr=3", "--seed", seed, "--threads", threads, "--format", "csv"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    };
    const std::string one = trials("7", "1");
    EXPECT_EQ(one.substr(0, one.find('\n')),
              "device,label,figure,unit,mean,sigma,p1,p5,p50,p95,p99,min,max");
    EXPECT_EQ(trials("7", "5"), one);
    EXPECT_NE(trials("8", "5"), one);
}

TEST_F(Vary, WhatWillNotDoIsOneLineAndStatus2) {
    struct {
        std::vector<std::string> args;
        std::string err_has;
    } cases[] = {
        {{"--worst-case", "--tolerance", "d1.gain=-1"}, "a tolerance is a spread either way"},
        {{"--worst-case", "--tolerance", "d1.gain=x"}, "\"x\" is not a number"},
        {{"--worst-case", "--tolerance", "d7.gain=1"}, "--tolerance d7: the chain has 5 devices"},
        {{"--worst-case", "--tolerance", "d1.gain=50"},
         "--tolerance d1.gain 60+-50 reaches 110, outside the limits, -100 to 100 dB"},
        {{"--monte-carlo", "0"}, "the trials are a whole number from 1 to 10000000"},
        {{"--monte-carlo", "10000001"}, "the trials are a whole number from 1 to 10000000"},
        {{"--monte-carlo", "10", "--seed", "1.5"}, "--seed \"1.5\" is not a whole number"},
        {{"--monte-carlo", "10", "--seed", "-3"}, "is not a whole number"},
        {{"--tolerance", "d1.gain=1", "--print"}, "--tolerance needs --worst-case or"},
        {{"--worst-case", "--monte-carlo", "10"}, "excludes"},
        {{"--monte-carlo", "10", "--units", "V"}, "in a dB unit, not V"},
    };
    for (const auto &k : cases) {
        std::vector<std::string> argv = {bin, demo};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        run_result r = run(argv);
        EXPECT_EQ(r.status, 2) << k.err_has;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(k.err_has), std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(0, 10), "delvaron: ");
    }
}

// A chain changed by --set and saved beside what varies would leave the
// figures undone: refused before anything is read or written (the
// proposal of --solve is written beside them).
TEST_F(Vary, AWriteBesideWhatVariesIsRefusedAndWritesNothing) {
    const std::vector<std::string> tasks[] = {{"--worst-case"}, {"--monte-carlo", "10"}};
    for (const auto &t : tasks) {
        const std::string out = tmp.path() + "/changed.json";
        std::vector<std::string> argv = {bin, demo, "--set", "d1.gain=50", "--write", out};
        argv.insert(argv.end(), t.begin(), t.end());
        run_result r = run(argv);
        EXPECT_EQ(r.status, 2) << t[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  "delvaron: --write excludes " + t[0] + ", but with --solve");
        EXPECT_FALSE(std::filesystem::exists(out)) << t[0];
    }
}

} // namespace

namespace {

// The sweep drawn: three panels, each device's mark at its figure, and the
// thresholds of --check as lines named at their ends.
TEST_F(Vary, ASweepDrawnAsATextChartWithItsThresholds) {
    run_result r = run({bin, demo, "--sweep", "d1.gain=40:70:0.5", "--diagram", "-", "--check",
                        "headroom>=10", "--check", "d5.lost<=1"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *title : {"headroom dB\n", "\ndynamic range dB\n", "\nS/N lost dB\n"})
        EXPECT_NE(r.out.find(title), std::string::npos) << title << r.out;
    // The preamp's headroom falls from 40 dB at 40 dB of gain to 10 dB at
    // 70: its mark on the threshold's row at the right end, and the row
    // named.
    std::size_t at = r.out.find(" headroom>=10\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::size_t start = r.out.rfind('\n', at) + 1;
    const std::string row = r.out.substr(start, at - start);
    EXPECT_EQ(row.back(), '1') << row;
    EXPECT_NE(row.find("-----"), std::string::npos) << row;
    EXPECT_NE(r.out.find(" d5.lost<=1\n"), std::string::npos);
    EXPECT_NE(r.out.find("40.00"), std::string::npos);
    EXPECT_NE(r.out.find("d1.gain dB"), std::string::npos);
    // Every line within the 80 columns.
    for (std::size_t p = 0, q; (q = r.out.find('\n', p)) != std::string::npos; p = q + 1)
        EXPECT_LE(q - p, 80u);
    // --check with --sweep only when drawn.
    run_result bad = run({bin, demo, "--sweep", "d1.gain=40:70:1", "--check", "dr>=60"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--check with --sweep needs --diagram,"), std::string::npos) << bad.err;
    bad = run({bin, demo, "--diagram", "-", "--check", "dr>=60"});
    EXPECT_EQ(bad.status, 2);
}

} // namespace

namespace {

// The rows of a text chart on which column x holds ch.
std::vector<int> vary_rows_with(const std::string &out, std::size_t x, char ch) {
    std::vector<int> rows;
    int row = 0;
    for (std::size_t p = 0, q; (q = out.find('\n', p)) != std::string::npos; p = q + 1, ++row)
        if (q - p > x && out[p + x] == ch) rows.push_back(row);
    return rows;
}

// The line of a text chart that a level takes on the scale its first two
// figures give: "     50 |" on line a, "      0 |" on line b.
double vary_line_of(const std::string &out, double level) {
    std::vector<std::pair<int, double>> marks;
    int line = 0;
    for (std::size_t p = 0, q; (q = out.find('\n', p)) != std::string::npos && marks.size() < 2;
         p = q + 1, ++line) {
        const std::string head = out.substr(p, std::min<std::size_t>(q - p, 9));
        if (head.size() == 9 && head.ends_with(" |") && head.find_first_not_of(' ') < 7)
            marks.emplace_back(line, std::stod(head));
    }
    if (marks.size() < 2) return -1;
    const double per = (marks[0].second - marks[1].second) / (marks[1].first - marks[0].first);
    return marks[0].first + (marks[0].second - level) / per;
}

// The bands drawn: the wider the tolerance, the more rows the last
// device's signal band takes, its nominal mark inside it, each on the row
// its level takes on the chart's scale.
TEST_F(Vary, TheWorstCaseAndTheTrialsDrawnAsBands) {
    auto chart = [&](const std::vector<std::string> &more) {
        std::vector<std::string> argv = {bin, demo, "--diagram", "-"};
        argv.insert(argv.end(), more.begin(), more.end());
        run_result r = run(argv);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string narrow = chart({"--worst-case", "--tolerance", "all.gain=1"});
    const std::string wide = chart({"--worst-case", "--tolerance", "all.gain=4"});
    for (const std::string *c : {&narrow, &wide}) {
        EXPECT_NE(c->find("\n          in    1     2     3     4     5\n"), std::string::npos)
            << *c;
        EXPECT_NE(c->find("= the clip level."), std::string::npos);
    }
    // Device 5's column starts at 9 + 5 * 6 + 1.
    const std::size_t x5 = 40;
    const std::vector<int> band1 = vary_rows_with(narrow, x5, '#'),
                           band4 = vary_rows_with(wide, x5, '#');
    const std::vector<int> mid1 = vary_rows_with(narrow, x5, '*');
    ASSERT_EQ(mid1.size(), 1u) << narrow;
    EXPECT_GT(band4.size(), band1.size()) << narrow << wide;
    ASSERT_FALSE(band1.empty()) << narrow;
    // Device 5 puts out 4 dBm, and five gains at +-1 dB move it 5 dB
    // either way: its band from 9 to -1 dBm, its middle over it at 4.
    const auto line_of = [&](double level) {
        return static_cast<int>(std::lround(vary_line_of(narrow, level)));
    };
    EXPECT_EQ(mid1[0], line_of(4.0)) << narrow;
    std::vector<int> rows = band1;
    rows.push_back(mid1[0]);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows.front(), line_of(9.0)) << narrow;
    EXPECT_EQ(rows.back(), line_of(-1.0)) << narrow;
    EXPECT_EQ(rows.back() - rows.front() + 1, static_cast<int>(rows.size())) << narrow;
    const std::string trials = chart({"--monte-carlo", "2000", "--tolerance", "all.gain=1"});
    EXPECT_NE(trials.find("2000 trials over d1.gain+-1"), std::string::npos) << trials;
    EXPECT_EQ(vary_rows_with(trials, x5, '*').size(), 1u) << trials;
}

// The bands and the sweep as pictures of the demonstration capture, each
// file in the format its name asks for.
TEST_F(Vary, BandsAndSweepDrawnAsPictures) {
    const std::string cap = std::string(DELVARON_SOURCE) + "/doc/demo.cap";
    const std::string png = tmp.path() + "/bands.png", svg = tmp.path() + "/sweep.svg",
                      pdf = tmp.path() + "/trials.pdf";
    run_result r = run({bin, "--worst-case", "--tolerance", "all.gain=1", "--diagram", png, cap});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(slurp(png).starts_with("\x89PNG\r\n\x1a\n"));
    r = run({bin, "--sweep", "d1.gain=50:70:1", "--check", "headroom>=15", "--diagram", svg, cap});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string s = slurp(svg);
    EXPECT_TRUE(s.starts_with("<?xml ")) << s.substr(0, 40);
    EXPECT_NE(s.find(">headroom&gt;=15</text>"), std::string::npos);
    EXPECT_NE(s.find(">1 pre amp</text>"), std::string::npos);
    r = run({bin, "--monte-carlo", "200", "--tolerance", "all.gain=1", "--diagram", pdf, cap});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(slurp(pdf).starts_with("%PDF-"));
    // A picture takes no --format.
    r = run({bin, "--worst-case", "--diagram", png, "--format", "csv", cap});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("in no --format"), std::string::npos) << r.err;
}

// The trials under a cut address space (RLIMIT_AS, set as `ulimit -v`
// sets it, in the child before it execs the program): they run within
// their stated memory whatever --threads says, on the threads that can be
// started, and say so in one line when there is not enough even for one.
// The sanitizers' runtime reserves far more address space than these
// limits, so these run against the program built without them.
class UnsanitizedVaryMemory : public unsanitized_test<Vary> {
  protected:
    // Thread stacks as a shell's default, whatever the test's own.
    static run_result within(long kib, const std::vector<std::string> &argv) {
        std::vector<std::string> a = {
            "sh", "-c", "ulimit -s 8192 && ulimit -v \"$0\" && exec \"$@\"", std::to_string(kib)};
        a.insert(a.end(), argv.begin(), argv.end());
        return run(a);
    }
    // A chain of n devices, amplifiers and pads by turns.
    std::string long_chain(int n) const {
        std::string j = R"({"input": {"signal": -40, "noise": -124}, "devices": [)";
        for (int i = 0; i < n; ++i)
            j += std::string(i ? ", " : "") + (i % 2 ? R"({"gain": -10, "clip": 40, "snr": 125})"
                                                     : R"({"gain": 10, "clip": 24, "snr": 100})");
        return tmp.put("long" + std::to_string(n) + ".json", j + "]}");
    }
};

// 16 blocks of trials of 99 devices, 16 MB of histograms a thread, on as
// many threads as the memory holds: within 300 MiB of address space and
// 128 MiB of memory beside what the program holds without the trials.
TEST_F(UnsanitizedVaryMemory, UnderAMemoryLimitAThousandThreadsStayWithinTheBound) {
    const std::string big = long_chain(99);
    const std::vector<std::string> args = {bin,        big,           "--monte-carlo",
                                           "262144",   "--tolerance", "all.gain=0.5",
                                           "--format", "csv",         "--threads"};
    auto with = [&](std::vector<std::string> a, const std::string &threads) {
        a.push_back(threads);
        return a;
    };
    const run_result bare = run({bin, big, "--print", "--format", "json"});
    ASSERT_EQ(bare.status, 0) << bare.err;
    const run_result many = within(300 * 1024, with(args, "1024"));
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.err, "");
    EXPECT_LE(many.peak_kb, bare.peak_kb + 128 * 1024) << "without the trials " << bare.peak_kb;
    const run_result one = run(with(args, "1"));
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(many.out, one.out);
}

// 64 blocks of the demonstration chain's trials want 64 threads, whose
// stacks the limit holds a few of: the rest of the blocks go to those, and
// the figures and the yield are the same bytes as on one thread.
TEST_F(UnsanitizedVaryMemory, UnderAMemoryLimitThreadsThatCannotStartLeaveTheSameFigures) {
    const std::vector<std::string> args = {bin,
                                           demo,
                                           "--monte-carlo",
                                           "1048576",
                                           "--tolerance",
                                           "all.gain=0.5",
                                           "--tolerance",
                                           "all.snr=3",
                                           "--check",
                                           "d5.headroom>=19.5",
                                           "--format",
                                           "csv",
                                           "--threads"};
    std::vector<std::string> many = args, one = args;
    many.push_back("1024");
    one.push_back("1");
    const run_result cut = within(200 * 1024, many);
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.err, "");
    const run_result whole = run(one);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find("\n\nyield %,"), std::string::npos) << whole.out;
    EXPECT_EQ(cut.out, whole.out);
}

// A sweep of 99 devices over 2001 steps, 27 MB of JSON, written within 100
// MiB of address space (a program that held the rows until the end took
// ten times that): each step's row is written as it is made. Its bytes are
// the layout a one-step sweep writes, row after row, at the first, a middle
// and the last step; the same for CSV.
TEST_F(UnsanitizedVaryMemory, UnderAMemoryLimitALongSweepIsWrittenAsItIsMade) {
    const std::string big = long_chain(99);
    constexpr long steps = 2001;
    const struct {
        const char *format, *first, *between, *last;
    } cases[] = {
        // A row of JSON is an element of the array, a row of CSV a line.
        {"json", "[\n", "\n  },\n  {", "\n]\n"},
        {"csv", "", "\n", "\n"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.format);
        const std::string out = tmp.path() + "/sweep." + k.format;
        const run_result r =
            run({"sh", "-c", "ulimit -v 102400 && exec \"$@\" > \"$0\"", out, bin, big, "--sweep",
                 "d1.gain=-50:-49.8:0.0001", "--format", k.format});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string all = slurp(out);
        ASSERT_TRUE(all.starts_with(k.first) && all.ends_with(k.last)) << all.substr(0, 200);
        // The rows, each with its own value of the gain.
        std::vector<std::string> rows;
        std::size_t from = std::string_view(k.first).size();
        const std::string csv_head = all.substr(0, all.find('\n') + 1);
        if (std::string(k.format) == "csv") from = csv_head.size();
        for (std::size_t at; (at = all.find(k.between, from)) != std::string::npos &&
                             at + std::string_view(k.last).size() < all.size();
             from = at + std::string_view(k.between).size())
            rows.push_back(all.substr(from, at - from));
        rows.push_back(all.substr(from, all.size() - std::string_view(k.last).size() - from));
        ASSERT_EQ(static_cast<long>(rows.size()), steps);
        for (std::size_t i : {std::size_t{0}, rows.size() / 2, rows.size() - 1}) {
            SCOPED_TRACE(i);
            // The gain as the row writes it, swept over that one value.
            const std::string &row = rows[i];
            const std::size_t v = std::string(k.format) == "csv" ? 0 : row.find(": ") + 2;
            const std::string gain = row.substr(v, row.find_first_of(",\n", v) - v);
            const run_result one = run(
                {bin, big, "--sweep", "d1.gain=" + gain + ":" + gain + ":1", "--format", k.format});
            ASSERT_EQ(one.status, 0) << one.err;
            const std::string whole = std::string(k.format) == "csv"
                                          ? csv_head + row + "\n"
                                          : "[\n" + std::string(i ? "  {" : "") + row +
                                                (i + 1 < rows.size() ? "\n  }" : "") + "\n]\n";
            EXPECT_EQ(one.out, whole);
        }
    }
}

// The worst case of 99 devices over every gain and S/N, 7.2 MB of JSON, is
// written a device at a time within 32 MiB of address space (a program that
// built the whole document first needed over 48), the same bytes as without the
// limit; its text format, which measures its columns first, too.
TEST_F(UnsanitizedVaryMemory, UnderAMemoryLimitTheWorstCaseOf99DevicesIsWrittenADeviceAtATime) {
    const std::string big = long_chain(99);
    for (const char *format : {"json", "text"}) {
        SCOPED_TRACE(format);
        const std::vector<std::string> args = {
            bin,           big,         "--worst-case", "--tolerance", "all.gain=0.5",
            "--tolerance", "all.snr=2", "--format",     format};
        const run_result whole = run(args);
        ASSERT_EQ(whole.status, 0) << whole.err;
        const run_result cut = within(32 * 1024, args);
        ASSERT_EQ(cut.status, 0) << cut.err;
        EXPECT_EQ(cut.err, "");
        EXPECT_TRUE(cut.out == whole.out)
            << "under the limit, " << cut.out.size() << " bytes of " << whole.out.size();
    }
}

// The limit is set a little above what the same request of a one-device
// chain needs: enough to start, read the chain and load what draws the
// picture, not for the 16 MB that one thread's histograms take at 99
// devices. One line, status 2, nothing on standard output, and OUT as it
// was, with nothing left beside it.
TEST_F(UnsanitizedVaryMemory, UnderAMemoryLimitThatHoldsNoTrialsItSaysSoAndLeavesOutAsItWas) {
    const std::string big = long_chain(99), small = long_chain(1);
    const std::string svg = tmp.path() + "/bands.svg";
    const std::string old_picture = "<svg>an older picture</svg>\n";
    struct {
        std::vector<std::string> out;
    } cases[] = {{{"--format", "csv"}}, {{"--diagram", "-"}}, {{"--diagram", svg}}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.out.back());
        auto request = [&](const std::string &chain_file) {
            std::vector<std::string> a = {bin, chain_file,    "--monte-carlo",
                                          "1", "--tolerance", "all.gain=0.5"};
            a.insert(a.end(), k.out.begin(), k.out.end());
            return a;
        };
        // The least that the one-device chain's run takes, to 256 KiB.
        long lo = 1024, hi = 256 * 1024;
        ASSERT_EQ(within(hi, request(small)).status, 0);
        while (hi - lo > 256) {
            const long mid = (lo + hi) / 2;
            (within(mid, request(small)).status == 0 ? hi : lo) = mid;
        }
        tmp.put("bands.svg", old_picture);
        const std::vector<std::string> before = names_in(tmp.path());
        const run_result r = within(hi + 8 * 1024, request(big));
        EXPECT_EQ(r.status, 2) << "at " << hi + 8 * 1024 << " KiB: " << r.err;
        EXPECT_EQ(r.err, "delvaron: --monte-carlo: not enough memory\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(slurp(svg), old_picture);
        EXPECT_EQ(names_in(tmp.path()), before);
    }
}

} // namespace
