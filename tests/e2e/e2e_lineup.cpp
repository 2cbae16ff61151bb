// --measured, the real program: a line-up of the demonstration chain with
// device 3's gain off, read as CSV and as JSON, by number and by label, in
// every unit and format, against levels summed in the test; its exit
// statuses, and the HTML record.
#include "steps.h"
#include "util.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace e2e;

namespace {

// The demonstration chain's planned levels, its -56 dBm input through the
// gains 60, -30, 30, -32 and 32 dB, and its labels.
const double gains[] = {60, -30, 30, -32, 32};
const char *const labels[] = {"input", "pre amp", "-attn1-", "mix amp", "-attn2-", "out amp"};
std::vector<double> planned(double tone = -56) {
    std::vector<double> v = {tone};
    for (double g : gains)
        v.push_back(v.back() + g);
    return v;
}

std::string two(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return std::string(b) == "-0.00" ? "0.00" : b;
}
std::string four(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4f", v);
    return b;
}

bool has(const std::string &s, const std::string &part) {
    return s.find(part) != std::string::npos;
}

std::vector<std::string> lines_of(const std::string &s) {
    std::vector<std::string> v;
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t e = s.find('\n', at);
        v.push_back(s.substr(at, e - at));
        at = e == std::string::npos ? s.size() : e + 1;
    }
    return v;
}

class Lineup : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string demo = tmp.put("demo.cap", picture::capture(picture::demo));

    // The planned levels with `by` dB from device 3 on, in CSV: each node
    // named by its number, or by its label.
    std::string csv(double by, bool by_label, double tone = -56) const {
        std::string s = "node,level\n";
        const std::vector<double> p = planned(tone);
        for (int n = 0; n <= 5; ++n)
            s += std::string(by_label || n == 0 ? labels[n] : std::to_string(n).c_str()) + "," +
                 four(p[static_cast<std::size_t>(n)] + (n >= 3 ? by : 0)) + "\n";
        return s;
    }
    run_result lineup(const std::string &measured, std::vector<std::string> more = {},
                      const std::vector<std::string> &env = {}) const {
        std::vector<std::string> a = {bin, "--measured", measured};
        a.insert(a.end(), more.begin(), more.end());
        a.push_back(demo);
        return run(a, "/dev/null", env);
    }
};

// Device 3 1.5 dB off either way, named by number and by label: every node
// from 3 on outside, device 3 named, the opposite trim proposed, and every
// node after it within once trimmed; status 1.
TEST_F(Lineup, DeviceThreeOffIsNamedAndTrimmed) {
    const std::vector<double> p = planned();
    for (double by : {1.5, -1.5})
        for (bool by_label : {false, true}) {
            SCOPED_TRACE(std::to_string(by) + (by_label ? " by label" : " by number"));
            const std::string f = tmp.put("m.csv", csv(by, by_label));
            run_result r = lineup(f);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err, "");
            const std::string sign = by > 0 ? "+" : "-", trim = by > 0 ? "-" : "+";
            EXPECT_TRUE(has(r.out, "Outside +-0.50 dB: nodes 3, 4 and 5, of 6 measured.\n"))
                << r.out;
            EXPECT_TRUE(has(r.out, "First step off: device 3 \"mix amp\", " + sign +
                                       "1.50 dB against node 2.\n"))
                << r.out;
            EXPECT_TRUE(has(r.out, "Trim: device 3 \"mix amp\" by " + trim + "1.50 dB, its gain " +
                                       two(30) + " dB to " + two(30 - by) + " dB; then\n" +
                                       "  every node measured from it on is within +-0.50 dB.\n"))
                << r.out;
            // In csv each row: planned, measured, deviation, step, result,
            // trimmed.
            r = lineup(f, {"--format", "csv"});
            EXPECT_EQ(r.status, 1) << r.err;
            std::string want = "node,label,planned dBm,measured dBm,deviation dB,step dB,result,"
                               "trimmed dB\n";
            for (int n = 0; n <= 5; ++n) {
                const double dev = n >= 3 ? by : 0;
                const std::string label = n == 0 ? "" : labels[n];
                want += (n == 0 ? std::string("input") : std::to_string(n)) + "," +
                        (label.starts_with("-") ? "'" : "") + label + "," +
                        two(p[static_cast<std::size_t>(n)]) + "," +
                        two(p[static_cast<std::size_t>(n)] + dev) + "," + two(dev) + "," +
                        two(n == 3 ? by : 0) + "," + (n >= 3 ? "FAIL" : "pass") + ",0.00\n";
            }
            EXPECT_EQ(r.out, want);
            // Within 2 dB it passes, status 0, no trim.
            r = lineup(f, {"--tolerance-of-lineup", "2"});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(has(r.out, "Every node measured is within +-2.00 dB: 6 of 6 nodes; no "
                                   "trim.\n"))
                << r.out;
        }
}

// The JSON form of the file gives the same line-up; the JSON report says
// it in its keys.
TEST_F(Lineup, TheJsonFormOfTheFileAndOfTheReport) {
    const std::vector<double> p = planned();
    std::string j = "{\"unit\": \"dBm\", \"levels\": [";
    for (int n = 0; n <= 5; ++n)
        j += std::string(n ? ", " : "") +
             "{\"node\": " + (n % 2 ? std::to_string(n) : "\"" + std::string(labels[n]) + "\"") +
             ", \"level\": " + four(p[static_cast<std::size_t>(n)] + (n >= 3 ? 1.5 : 0)) + "}";
    const std::string f = tmp.put("m.json", j + "]}");
    run_result r = lineup(f);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.out, "First step off: device 3 \"mix amp\", +1.50 dB against node 2.\n"))
        << r.out;
    r = lineup(f, {"--format", "json"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.out, "\"tone\": -56.0,\n  \"tolerance\": 0.5,")) << r.out;
    EXPECT_TRUE(
        has(r.out, "      \"node\": 4,\n      \"label\": \"-attn2-\",\n      \"planned\": " +
                       std::string("-28.0,\n      \"measured\": -26.5,\n      ") +
                       "\"deviation\": 1.5,\n      \"step\": 0.0,\n      \"within\": "
                       "false,\n      \"trimmed\": 0.0\n"))
        << r.out;
    EXPECT_TRUE(has(r.out,
                    "\"within\": false,\n  \"tone_off\": false,\n  \"first_off\": {\n    "
                    "\"device\": 3,\n    \"label\": \"mix amp\",\n    \"from\": 2,\n    "
                    "\"to\": 3,\n    \"step\": 1.5,\n    \"built_up\": false\n  },\n  "
                    "\"trim\": {\n    \"device\": 3,\n    \"by\": -1.5,\n    \"gain\": "
                    "30.0,\n    \"trimmed_gain\": 28.5,\n    \"rest_within\": true\n  }\n}\n"))
        << r.out;
}

// Every node at its planned level: all within, status 0, in each format;
// the text within 80 columns.
TEST_F(Lineup, AllWithinIsStatusZeroInEveryFormat) {
    const std::string f = tmp.put("m.csv", csv(0, true));
    for (const char *fmt : {"text", "json", "csv", "md", "html"}) {
        SCOPED_TRACE(fmt);
        run_result r = lineup(f, {"--format", fmt});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(has(r.out, "FAIL")) << r.out;
        if (std::string(fmt) == "text") {
            for (const std::string &line : lines_of(r.out))
                EXPECT_LE(columns_of(line), 80u) << line;
            EXPECT_TRUE(has(r.out, "Every node measured is within +-0.50 dB: 6 of 6 nodes; no "
                                   "trim.\n"))
                << r.out;
        }
    }
}

// What the report says where the fault is not one device's step: the
// tone off, a gap in the nodes measured, small steps that add up, and a
// second device off after the first. The demonstration chain's planned
// levels are -56, 4, -26, 4, -28 and 4 dBm.
TEST_F(Lineup, WhatItSaysOfEachFault) {
    const struct {
        const char *what, *csv;
        int status;
        std::vector<std::string> said;
    } cases[] = {
        {"the tone 1 dB high",
         "node,level\ninput,-55\n1,5\n3,5\n5,5\n",
         1,
         {"Outside +-0.50 dB: the input and nodes 1, 3 and 5, of 4 measured.\n",
          "The tone at the input is +1.00 dB off the stated level, and every node after\n  it "
          "follows; set the tone before trimming a device.\n"}},
        {"nodes 2 and 3 not measured",
         "node,level\n1,4\n4,-27\n5,5\n",
         1,
         {"First step off: between node 1 and node 4, +1.00 dB, at one of devices 2 to 4\n  (the "
          "nodes between were not measured).\n",
          "Trim: device 2 \"-attn1-\" by -1.00 dB, its gain -30.00 dB to -31.00 dB; then\n  every "
          "node measured from it on is within +-0.50 dB.\n"}},
        {"steps of 0.3 dB",
         "node,level\n1,4.3\n2,-25.4\n3,4.9\n4,-26.8\n5,5.5\n",
         1,
         {"No device's own step is more than +-0.50 dB off; the deviation builds up to\n  +0.60 "
          "dB by device 2 \"-attn1-\".\n",
          "Trim: device 2 \"-attn1-\" by -0.60 dB, its gain -30.00 dB to -30.60 dB; then\n  nodes "
          "4 and 5 are still outside +-0.50 dB.\n"}},
        {"devices 1 and 4 off",
         "node,level\n1,3\n2,-27\n3,3\n4,-27\n5,5\n",
         1,
         {"First step off: device 1 \"pre amp\", -1.00 dB against the input.\n",
          "then\n  nodes 4 and 5 are still outside +-0.50 dB.\n"}},
        {"one node, within",
         "node,level\nout amp,4.4\n",
         0,
         {"Every node measured is within +-0.50 dB: 1 of 6 nodes; no trim.\n"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        run_result r = lineup(tmp.put("m.csv", k.csv));
        EXPECT_EQ(r.status, k.status) << r.err;
        for (const std::string &s : k.said)
            EXPECT_TRUE(has(r.out, s)) << s << "\nin\n" << r.out;
    }
}

// The tone at another level: the planned levels follow it, here 6 dB
// higher, and a file taken at that level passes.
TEST_F(Lineup, TheToneAtTheSetInputLevel) {
    const std::string f = tmp.put("m.csv", csv(0, false, -50));
    EXPECT_EQ(lineup(f).status, 1);
    run_result r = lineup(f, {"--set", "in.signal=-50"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(has(r.out, "Tone: -50.00 dBm at the input")) << r.out;
}

// A tone of -30 dBm plans device 1 at -30 + 60 = 30 dBm, 6 dB past its
// 24 dBm clip level, and it is measured at that clip, node 2 30 dB under
// it: device 1 is named as clipping, and no trim (of +6 dB, into the clip)
// is proposed, in text or in json.
TEST_F(Lineup, AToneThatClipsADeviceIsSaidAndNotTrimmedUp) {
    const std::string f = tmp.put("m.csv", "node,level\n1,24\n2,-6\n");
    run_result r = lineup(f, {"--set", "in.signal=-30"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(unwrapped(r.out), "Planned past its clip level at the tone: device 1 \"pre "
                                      "amp\", by 6.00 dB, so what is measured from it on is its "
                                      "clipping."))
        << r.out;
    EXPECT_TRUE(has(r.out, "No trim: ")) << r.out;
    EXPECT_FALSE(has(r.out, "Trim: ")) << r.out;
    r = lineup(f, {"--set", "in.signal=-30", "--format", "json"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.out, R"("clips": {
    "device": 1,
    "label": "pre amp",
    "past": 6.0
  })")) << r.out;
    EXPECT_TRUE(has(r.out, R"("trim": null)")) << r.out;
}

// Levels in each unit, converted here: dBu has dBm's numbers, dBV is
// 20 log10(0.775) below, V is 0.775 V at 0 dBm, dBFS counts down from the
// full scale; the report in another unit still finds device 3.
TEST_F(Lineup, LevelsInEveryUnit) {
    const std::vector<double> p = planned();
    const double dbv = 20 * std::log10(0.775);
    std::string s = "node,level,unit\n";
    for (int n = 0; n <= 5; ++n) {
        const double dbm = p[static_cast<std::size_t>(n)] + (n >= 3 ? 1.5 : 0);
        switch (n % 4) {
        case 0:
            s += std::to_string(n) + "," + four(dbm + dbv) + ",dBV\n";
            break;
        case 1:
            s += std::to_string(n) + "," + four(dbm) + ",dBu\n";
            break;
        case 2:
            s += std::to_string(n) + "," + std::to_string(0.775 * std::pow(10, dbm / 20)) + ",V\n";
            break;
        default:
            s += std::to_string(n) + "," + four(dbm - 18) + ",dbfs\n";
        }
    }
    s.replace(s.find("\n0,"), 3, "\ninput,");
    const std::string f = tmp.put("units.csv", s);
    // dBFS needs its full scale.
    run_result r = lineup(f);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "delvaron: " + f + ": line 5: a level in dBFS needs --full-scale or --align\n");
    EXPECT_EQ(r.out, "");
    for (const std::vector<std::string> &more :
         std::vector<std::vector<std::string>>{{"--align", "ebu-r68"},
                                               {"--full-scale", "18"},
                                               {"--units", "dBV", "--align", "ebu-r68"},
                                               {"--units", "dBFS", "--align", "ebu-r68"}}) {
        SCOPED_TRACE(more[0] + " " + more[1]);
        r = lineup(f, more);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(has(r.out, "First step off: device 3 \"mix amp\", +1.50 dB against node 2."))
            << r.out;
        EXPECT_TRUE(has(r.out, "then\n  every node measured from it on is within")) << r.out;
    }
    // The planned levels in the unit asked for: node 1's 4 dBm.
    r = lineup(f, {"--units", "dBV", "--align", "ebu-r68", "--format", "csv"});
    EXPECT_TRUE(has(r.out, "\n1,pre amp," + two(4 + dbv) + "," + two(4 + dbv) + ",0.00,")) << r.out;
    r = lineup(f, {"--units", "dBFS", "--align", "ebu-r68", "--format", "csv"});
    EXPECT_TRUE(has(r.out, "\n1,pre amp," + two(4 - 18.0) + "," + two(4 - 18.0) + ",0.00,"))
        << r.out;
}

// A file that will not do: one line naming it and where, status 2, and
// nothing on standard output.
TEST_F(Lineup, AFileThatWillNotDoIsStatusTwo) {
    const struct {
        const char *name, *text, *why;
    } cases[] = {
        {"bad.csv", "node,level\n1,4\n2,loud\n", "line 3: level \"loud\" is not a number"},
        {"head.csv", "where,level\n1,4\n",
         "line 1: \"where,level\" is not the header node,level or node,level,unit"},
        {"far.csv", "node,level\n6,4\n", "line 2: node 6: the chain's devices are 1 to 5"},
        {"name.csv", "node,level\nmix amq,4\n",
         "line 2: node \"mix amq\": not input, a device's number or a label; did you mean mix "
         "amp?"},
        {"twice.csv", "node,level\n3,4\nmix amp,4\n",
         "line 3: device 3 \"mix amp\" measured twice, also at line 2"},
        {"unit.csv", "node,level,unit\n1,4,dBW\n",
         "line 2: unit \"dBW\": dBm, dBu, dBV, V or dBFS"},
        {"volts.csv", "node,level,unit\n1,0,V\n", "line 2: level 0 V is not a level"},
        {"bad.json", "{\"levels\": [{\"node\": 1, \"level\": \"4\"}]}",
         "/levels/0/level: a text where a number belongs"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string f = tmp.put(k.name, k.text);
        run_result r = lineup(f);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "delvaron: " + f + ": " + k.why + "\n");
        EXPECT_EQ(r.out, "");
    }
    run_result r = lineup(tmp.path() + "/none.csv");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: " + tmp.path() + "/none.csv: No such file or directory\n");
    // And the options around it.
    r = run(
        {bin, "--measured", tmp.put("m.csv", csv(0, true)), "--tolerance-of-lineup", "-1", demo});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("delvaron: --tolerance-of-lineup \"-1\": 0 to 100 dB either "
                                  "way\n"))
        << r.err;
    r = run({bin, "--tolerance-of-lineup", "1", "--print", demo});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("delvaron: --tolerance-of-lineup needs --measured\n")) << r.err;
    r = run({bin, "--measured", "-", "-"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with(
        "delvaron: --measured -: standard input can be read once, and FILE reads it\n"))
        << r.err;
}

// The record: dated by SOURCE_DATE_EPOCH, the chain's ID, the alignment,
// the table with pass and FAIL, and the diagram with the measured levels.
TEST_F(Lineup, TheHtmlRecord) {
    std::vector<std::string> env = {"SOURCE_DATE_EPOCH=1767225600", "PATH=/usr/bin:/bin"};
    for (const char *v : {"LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *l = std::getenv(v)) env.push_back(std::string(v) + "=" + l);
    const std::string f = tmp.put("m.csv", csv(1.5, false));
    run_result r = lineup(f, {"--format", "html", "--align", "smpte-rp155"}, env);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.out.starts_with("<!DOCTYPE html>\n")) << r.out.substr(0, 200);
    const char *const parts[] = {
        ("<h1>Line-up: Demo of a typical input-to-output of a brdcst console</h1>"),
        ("<dt>Date</dt><dd>2026-01-01 00:00 UTC</dd>"),
        ("<dt>Chain ID</dt><dd>Demo of a typical input-to-output of a brdcst "
         "console</dd>"),
        ("<dt>Alignment</dt><dd>SMPTE RP155 (0 dBFS = 24.00 dBu)</dd>"),
        ("<dt>Result</dt><dd>FAIL: 3 of 6 nodes measured outside tolerance</dd>"),
        "<tr><td class=\"t\">2</td><td class=\"t\">-attn1-</td><td>-26.00</td><td>-26.00</td>"
        "<td>0.00</td><td>0.00</td><td class=\"t\">pass</td><td>0.00</td></tr>",
        "<tr><td class=\"t\">3</td><td class=\"t\">mix amp</td><td>4.00</td><td>5.50</td>"
        "<td>1.50</td><td>1.50</td><td class=\"t\">FAIL</td><td>0.00</td></tr>",
        ("<li>Trim: device 3 &quot;mix amp&quot; by -1.50 dB")};
    for (const std::string part : parts)
        EXPECT_TRUE(has(r.out, part)) << part;
#ifdef DELVARON_CAIRO
    // The diagram, its key naming the marks the line-up drew.
    EXPECT_TRUE(has(r.out, "<figure>\n<svg")) << r.out.substr(0, 4000);
    EXPECT_TRUE(has(r.out, ">measured, within</text>"));
    EXPECT_TRUE(has(r.out, ">measured, outside</text>"));
    EXPECT_TRUE(r.out.ends_with("</figure>\n</body>\n</html>\n"));
    // Without a line-up the page's diagram has no such marks.
    r = run({bin, "--print", "--format", "html", demo}, "/dev/null", env);
    EXPECT_TRUE(has(r.out, "<svg"));
    EXPECT_FALSE(has(r.out, "measured, within"));
#else
    EXPECT_TRUE(r.out.ends_with("</ul>\n</body>\n</html>\n"));
#endif
}

} // namespace
