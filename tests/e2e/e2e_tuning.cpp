// Peaks above the signal and the solver's ranges of gain, run as a script
// runs them: --peaks in every format, peak>=X, --solve with --peaks and
// --range, and what will not do.
#include "steps.h"
#include "util.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace e2e;

namespace {

std::vector<std::string> split_lines(const std::string &s) {
    std::vector<std::string> rows;
    for (std::size_t at = 0, nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1)
        rows.push_back(s.substr(at, nl - at));
    return rows;
}

class Peaks : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string dir = tmp.path();
    const std::string demo = tmp.put("demo.txt", picture::capture(picture::demo));
    // The manual's chain: the demonstration chain's values as JSON.
    const std::string json = tmp.put("chain.json", R"({"id": "Studio A mic to line",
 "input": {"signal": -56, "noise": -124},
 "devices": [{"label": "pre amp", "gain": 60, "clip": 24, "snr": 86},
             {"label": "-attn1-", "gain": -30},
             {"label": "mix amp", "gain": 30, "clip": 24, "snr": 88},
             {"label": "-attn2-", "gain": -32},
             {"label": "out amp", "gain": 32, "clip": 24, "snr": 88}]})");
};

// Peaks 20 dB above the demonstration chain's signal reach the clip level
// of its three amplifiers, and no further: 0.00 dB of peak headroom at
// devices 1, 3 and 5, which are not clipped.
TEST_F(Peaks, TheDemonstrationChainsAmplifiersHaveNoPeakHeadroomLeft) {
    for (const std::string &file : {demo, json}) {
        SCOPED_TRACE(file);
        run_result r = run({bin, "--print", "--format", "csv", "--peaks", "20", file});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> rows = split_lines(r.out);
        ASSERT_EQ(rows.size(), 7u) << r.out;
        EXPECT_EQ(rows[0], "node,label,gain dB,clip dBm,S/N dB,output dBm,noise dBm,headroom "
                           "dB,peak headroom dB,dynamic range dB,peak level dBm");
        EXPECT_EQ(rows[1], "input,,,,,-56.00,-124.00,,,68.00,-36.00");
        const char *peak[] = {"0.00", "46.00", "0.00", "48.00", "0.00"};
        for (int n = 1; n <= 5; ++n)
            EXPECT_NE(rows[n + 1].find("," +
                                       std::string(n % 2    ? "20.00"
                                                   : n == 2 ? "66.00"
                                                            : "68.00") +
                                       "," + peak[n - 1] + ","),
                      std::string::npos)
                << rows[n + 1];

        r = run({bin, "--limits", "--format", "json", "--peaks", "20", file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"peak_headroom\": [\n      0.0,\n      46.0,\n      0.0,\n      "
                             "48.0,\n      0.0\n    ]"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\"clipped\": []"), std::string::npos) << r.out;

        r = run({bin, "--check", "peak>=0", "--peaks", "20", file});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        r = run({bin, "--check", "peak>=0.01", "--peaks", "20", file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, file + ": peak>=0.01 fails at device 1 \"pre amp\": 0.00 dB\n" + file +
                             ": peak>=0.01 fails at device 3 \"mix amp\": 0.00 dB\n" + file +
                             ": peak>=0.01 fails at device 5 \"out amp\": 0.00 dB\n");
    }
}

// One hundredth more and the amplifiers' peaks clip: the limits name them,
// and JSON lists them among the clipped; the levels themselves are not.
TEST_F(Peaks, PeaksPastTheClipLevelAreClipped) {
    run_result r = run({bin, "--limits", "--peaks", "20.01", json});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("The limit: device 1 \"pre amp\", 20.00 dB of headroom, -0.01 dB for "
                         "peaks 20.01\n"
                         "  dB above the signal (as little at devices 3 and 5).\n"
                         "Clipped: device 1 \"pre amp\" (its peaks), device 3 \"mix amp\" (its "
                         "peaks),\n"
                         "  device 5 \"out amp\" (its peaks).\n"),
              std::string::npos)
        << r.out;
    r = run({bin, "--limits", "--format", "json", "--peaks", "20.01", json});
    EXPECT_NE(r.out.find("\"clipped\": [\n      1,\n      3,\n      5\n    ]"), std::string::npos)
        << r.out;
    // 0.004 past it still shows 0.00: not clipped, as the headroom's own rule.
    r = run({bin, "--limits", "--format", "json", "--peaks", "20.004", json});
    EXPECT_NE(r.out.find("\"clipped\": []"), std::string::npos) << r.out;
    // Without --peaks, peak is the headroom.
    r = run({bin, "--check", "d2.peak>=66", "--check", "d2.peak<=66", json});
    EXPECT_EQ(r.status, 0) << r.out;
}

// The peak level, each node's output plus the peaks, in every format that
// shows the peaks, and --check on it: the demonstration chain's outputs are
// -56 dBm at the input and 4, -26, 4, -28 and 4 dBm at the devices.
TEST_F(Peaks, ThePeakLevelIsEachOutputPlusThePeaksInEveryFormat) {
    const struct {
        std::vector<std::string> ask;
        std::vector<std::string> want; // each in the output
    } cases[] = {
        {{"--print", "--format", "csv"},
         {",dynamic range dB,peak level dBm\n", "input,,,,,-56.00,-124.00,,,68.00,-36.00\n",
          ",20.00,0.00,67.97,24.00\n", ",66.00,46.00,67.97,-6.00\n", ",68.00,48.00,67.95,-8.00\n"}},
        // In volts, ten times the output: peaks 20 dB above it.
        {{"--print", "--format", "csv", "--units", "V"},
         {",peak level V\n", ",0.00122829,4.88992e-07,,,68.00,0.0122829\n", ",67.97,12.2829\n"}},
        {{"--print", "--format", "md"},
         {"| dynamic range dB | peak level dBm |", "| 67.97 | 24.00 |"}},
        {{"--print", "--format", "html"}, {"<th>peak level dBm</th>", "<td>-6.00</td>"}},
        {{"--print", "--format", "json"},
         {"\"dr\": 67.97,\n      \"peak_level\": 24.0\n", "\"peak_level\": -8.0\n"}},
        {{"--tolerance", "d1.gain=1", "--worst-case"},
         {"1       pre amp  peak_level  dBm    23.00    24.00    25.00\n  lowest at   "
          "d1.gain-1\n"}},
        {{"--tolerance", "d1.gain=1", "--worst-case", "--format", "json"},
         {"\"peak_level\": {\n          \"lowest\": 23.0,\n          \"nominal\": 24.0,"}},
        {{"--tolerance", "d1.gain=1", "--monte-carlo", "50", "--format", "csv"},
         {"1,pre amp,peak_level,dBm,"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), c.ask.begin(), c.ask.end());
        argv.insert(argv.end(), {"--peaks", "20", json});
        SCOPED_TRACE(c.ask[0] + " " + c.ask.back());
        const run_result r = run(argv);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &w : c.want) {
            EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out;
        }
    }
    // On the peak level as shown: 24.00 at the amplifiers, -6.00 and -8.00
    // at the pads; without --peaks it is the output itself.
    run_result r = run({bin, "--check", "peak_level<=24", "--peaks", "20", json});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = run({bin, "--check", "d2.peak_level<=-6.01", "--peaks", "20", json});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, json + ": d2.peak_level<=-6.01 fails at device 2 \"-attn1-\": -6.00 dBm\n");
    r = run({bin, "--check", "d1.peak_level>=4", "--check", "d1.peak_level<=4", json});
    EXPECT_EQ(r.status, 0) << r.out;
}

// Every format shows the peak headroom beside the headroom with --peaks,
// and none without it.
TEST_F(Peaks, EveryFormatShowsThePeakHeadroomOnlyWhenAsked) {
    const std::vector<std::vector<std::string>> asks = {
        {"--print", "--format", "json"},
        {"--print", "--format", "csv"},
        {"--print", "--format", "md"},
        {"--print", "--format", "html"},
        {"--limits"},
        {"--limits", "--format", "json"},
        {"--limits", "--format", "csv"},
        {"--limits", "--format", "md"},
        {"--solve", "--headroom", "14"},
        {"--solve", "--format", "json", "--headroom", "14"},
        {"--diagram", "-"}};
    for (const auto &ask : asks) {
        std::vector<std::string> plain = {bin}, peaked = {bin};
        plain.insert(plain.end(), ask.begin(), ask.end());
        peaked.insert(peaked.end(), ask.begin(), ask.end());
        plain.push_back(json);
        peaked.insert(peaked.end(), {"--peaks", "6", json});
        SCOPED_TRACE(ask[0] + " " + ask.back());
        run_result a = run(plain), b = run(peaked);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_EQ(a.out.find("peak"), std::string::npos) << a.out;
        EXPECT_NE(b.out.find("peak"), std::string::npos) << b.out;
        // The peak headroom of the pre amp, 20 less 6.
        if (ask[0] != "--diagram") {
            EXPECT_NE(b.out.find("14.0"), std::string::npos) << b.out;
        }
    }
    // A report with peaks reads back as the same chain.
    const std::string report =
        tmp.put("report.json", run({bin, "--print", "--format", "json", "--peaks", "6", json}).out);
    EXPECT_EQ(run({bin, "--print", "--format", "json", report}).out,
              run({bin, "--print", "--format", "json", json}).out);
    // Without --peaks, the table has no peak column: the manual's table.
    run_result r = run({bin, "--print", "--format", "csv", json});
    EXPECT_EQ(split_lines(r.out)[0], "node,label,gain dB,clip dBm,S/N dB,output dBm,noise "
                                     "dBm,headroom dB,dynamic range dB");
}

// The text chart marks each node's peak level on its column, in the
// legend too; the chart is otherwise drawn for the peaks' span.
TEST_F(Peaks, TheTextChartMarksThePeakLevels) {
    run_result r = run({bin, "--diagram", "-", "--peaks", "20", demo}, "/dev/null", {"LC_ALL=C"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("^ peaks"), std::string::npos) << r.out;
    // Every one of the six columns has a mark.
    std::vector<std::string> rows = split_lines(r.out);
    int marked = 0;
    for (int col = 5; col < 80; ++col) {
        bool here = false;
        for (std::size_t y = 1; y + 6 < rows.size(); ++y)
            here = here || (col < static_cast<int>(rows[y].size()) && rows[y][col] == '^' &&
                            (col == 0 || rows[y][col - 1] != '^'));
        marked += here;
    }
    EXPECT_EQ(marked, 6) << r.out;
    EXPECT_EQ(run({bin, "--diagram", "-", demo}, "/dev/null", {"LC_ALL=C"}).out.find('^'),
              std::string::npos);
    // In a UTF-8 locale, a light dashed line.
    r = run({bin, "--diagram", "-", "--peaks", "20", demo}, "/dev/null", {"LC_ALL=C.UTF-8"});
    EXPECT_NE(r.out.find("┈ peaks"), std::string::npos) << r.out;
}

TEST_F(Peaks, SolveKeepsThePeaksBelowClippingAndTheDevicesWithinTheirRanges) {
    // The peaks 10 dB above the signal, 10 dB below clipping: 20 dB of
    // headroom, as the demonstration chain has at its amplifiers.
    run_result r = run({bin, "--solve", "--peaks", "10", "--headroom", "10", json});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Output 4.00 dBm, every device's peaks (10.00 dB above the signal) at "
                         "least 10.00 dB below clipping."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1      pre amp        60.00        60.00          20.00          20.00 "
                         "         10.00          10.00\n"),
              std::string::npos)
        << r.out;
    // The pads stay pads; a preamp's knob goes from 0 to 50 dB.
    const std::string out = dir + "/proposed.json";
    r = run({bin, "--solve", "--range", "d1=0:50", "--output", "-6", "--write", out, json});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1      pre amp        60.00        50.00"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2      -attn1-       -30.00         0.00"), std::string::npos) << r.out;
    // The range is saved with the chain, and reads back as the same chain.
    const std::string saved = slurp(out);
    EXPECT_NE(saved.find("\"range\": [\n        0.0,\n        50.0\n      ]"), std::string::npos)
        << saved;
    r = run({bin, "--print", "--format", "json", out});
    EXPECT_NE(r.out.find("\"range\": [\n        0.0,\n        50.0\n      ]"), std::string::npos)
        << r.out;
    // A range in the file is the solver's as well: the same proposal again.
    r = run({bin, "--solve", "--output", "-6", out});
    EXPECT_NE(r.out.find("1      pre amp        50.00        50.00"), std::string::npos) << r.out;
    // What cannot be met is said, status 2.
    r = run({bin, "--solve", "--range", "d1=70:80", json});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: " + json +
                         ": no gains meet the conditions: device 1 cannot keep 20.00 dB of "
                         "headroom (clip level 24.00 dBm): the gains up to it, within what each "
                         "allows, give at least 14.00 dBm there\n");
    r = run({bin, "--solve", "--range", "d6=0:10", json});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: --range d6: the chain has 5 devices\n");
}

// Chains the solver once refused or missed: each proposal saved, and what
// it promises checked in the file; then a proposal saved at one headroom
// solves at another as the original does.
TEST_F(Peaks, SolveProposesWhatCanBeMetAndASavedProposalSolvesAsTheOriginal) {
    const std::string ein = tmp.put("ein.json", R"({"input": {"signal": -50, "noise": -130},
 "devices": [{"gain": 10, "clip": 24, "ein": -20}, {"gain": 20, "clip": 24, "snr": 100}]})");
    const std::string fine = tmp.put("fine.json", R"({"input": {"signal": -44.103, "noise": -130},
 "devices": [{}, {}, {}, {}, {}]})");
    const std::string p = dir + "/p.json";
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::vector<std::string> checks; // on the proposal saved
    } cases[] = {
        {"an EIN that bounds its gain",
         {ein},
         {"headroom>=20", "d1.output>=-30.01", "d1.output<=-30.01"}},
        {"an input to the thousandth", {fine}, {"d5.output>=-44.11", "d5.output<=-44.10"}},
        {"the demonstration chain kept whole, its input to the thousandth",
         {"--keep", "d1,d2,d3,d4,d5", "--set", "in.signal=-56.004", demo},
         {"headroom>=20", "d5.output>=4", "d5.output<=4"}},
        {"the same a hair higher, each amplifier's headroom showing 20.00",
         {"--keep", "d1,d2,d3,d4,d5", "--set", "in.signal=-55.996", demo},
         {"headroom>=20", "d1.headroom<=20", "d5.headroom<=20"}},
        {"an output whose hundredths round up",
         {"--output", "3.996", demo},
         {"headroom>=20", "d5.output>=4", "d5.output<=4"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::string> args = {bin, "--solve", "--write", p};
        args.insert(args.end(), k.args.begin(), k.args.end());
        run_result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        if (r.status != 0) continue;
        std::vector<std::string> check = {bin};
        for (const std::string &c : k.checks)
            check.insert(check.end(), {"--check", c});
        check.push_back(p);
        r = run(check);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }

    // At 20 dB the pads come to 0 dB; the proposal saved, solved at 10 dB,
    // frees them as the original does, and saves the same proposal.
    const std::string at20 = dir + "/at20.json", a = dir + "/a.json", b = dir + "/b.json";
    ASSERT_EQ(run({bin, "--solve", "--headroom", "20", "--write", at20, demo}).status, 0);
    run_result from_demo = run({bin, "--solve", "--headroom", "10", "--write", a, demo});
    run_result from_saved = run({bin, "--solve", "--headroom", "10", "--write", b, at20});
    ASSERT_EQ(from_demo.status, 0) << from_demo.err;
    ASSERT_EQ(from_saved.status, 0) << from_saved.err;
    EXPECT_EQ(slurp(b), slurp(a));
    EXPECT_NE(from_saved.out.find("67.98 dB proposed"), std::string::npos) << from_saved.out;
    EXPECT_EQ(from_saved.out.find("(kept)"), std::string::npos) << from_saved.out;
}

TEST_F(Peaks, WhatWillNotDoIsAUsageError) {
    const std::vector<std::string> bad[] = {
        {"--peaks", "41", "--limits"},
        {"--peaks", "-1", "--limits"},
        {"--peaks", "x", "--limits"},
        {"--peaks", "10", "--print"},
        {"--peaks", "10", "--sweep", "d1.gain=0:10:5"},
        {"--range", "d1=0:10", "--print"},
        {"--range", "d1=10:0", "--solve"},
        {"--range", "d1=0:101", "--solve"},
        {"--range", "d1:0:10", "--solve"},
        {"--range", "d0=0:10", "--solve"},
        {"--headroom", "-1", "--solve"},
        {"--check", "peaks>=1"},
    };
    for (const auto &args : bad) {
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(json);
        SCOPED_TRACE(args[0] + " " + args[1]);
        run_result r = run(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("\nusage: delvaron [OPTIONS] [FILE]\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(args[0]), std::string::npos) << r.err;
    }
    // A range in a file is checked as every value is.
    std::string bad_range = tmp.put("r.json", R"({"devices": [{"range": [5, 1]}]})");
    run_result r = run({bin, "--solve", bad_range});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: " + bad_range +
                         ": /devices/0/range: a range from 5 to 1 dB runs backwards\n");
    bad_range = tmp.put("r2.json", R"({"devices": [{"range": [0]}]})");
    r = run({bin, "--solve", bad_range});
    EXPECT_EQ(r.err, "delvaron: " + bad_range +
                         ": /devices/0/range: an array where an array of two numbers belongs\n");
}

// The README's example of the solver and the manual's of the peaks are the
// program's own output for their chains.
TEST_F(Peaks, TheReadmeAndTheManualShowWhatTheProgramWrites) {
    const std::string readme = slurp(std::string(DELVARON_SOURCE) + "/README.md");
    // The manual's example blocks as the page shows them: its escapes read
    // as the characters they stand for, \e last as it makes a backslash.
    std::string manual = slurp(std::string(DELVARON_SOURCE) + "/doc/delvaron.1.in");
    for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\\-", "-"}, {"\\(aq", "'"}, {"\\e", "\\"}})
        for (std::size_t at = 0; (at = manual.find(from, at)) != std::string::npos; at += to.size())
            manual.replace(at, from.size(), to);
    // The lines after "$ COMMAND", up to the next command or the block's end.
    auto shown = [](const std::string &doc, const std::string &indent, const std::string &command) {
        std::size_t at = doc.find(indent + "$ " + command + "\n");
        if (at == std::string::npos) return "(not shown: " + command + ")";
        std::string out;
        for (at = doc.find('\n', at) + 1; doc.compare(at, indent.size(), indent) == 0 &&
                                          doc.compare(at, 1, ".") != 0 &&
                                          doc.compare(at + indent.size(), 2, "$ ") != 0;) {
            std::size_t nl = doc.find('\n', at);
            out += doc.substr(at + indent.size(), nl + 1 - (at + indent.size()));
            at = nl + 1;
        }
        return out;
    };
    // The README solves the demonstration chain as a capture; this one is
    // its JSON twin, and the table is the same.
    run_result r =
        run({bin, "--solve", "--headroom", "18", "--write", dir + "/proposed.json", json});
    EXPECT_EQ(r.out, shown(readme, "    ",
                           "delvaron --solve --headroom 18 --write proposed.json doc/demo.cap"));
    r = run({bin, "--print", "--format", "csv", "--peaks", "20", json});
    std::string cut;
    for (const std::string &row : split_lines(r.out)) {
        // Fields 1, 2, 8 and 9: none of the manual chain's fields holds a comma.
        std::vector<std::string> f;
        for (std::size_t a = 0, b; a <= row.size(); a = b + 1) {
            b = std::min(row.find(',', a), row.size());
            f.push_back(row.substr(a, b - a));
        }
        cut += f[0] + "," + f[1] + "," + f[7] + "," + f[8] + "\n";
    }
    EXPECT_EQ(cut,
              shown(manual, "",
                    "delvaron --print --format csv --peaks 20 chain.json | cut -d, -f1,2,8,9"));
}

} // namespace
