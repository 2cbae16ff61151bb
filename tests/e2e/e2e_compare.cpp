// --compare run as a script runs it: two chains side by side in every
// format, a device added and removed, --match label, the checks of B and of
// the change, and what is refused.
#include "needs.h"
#include "steps.h"
#include "util.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace e2e;

namespace {

// The demonstration chain, doc/demo.cap, as A; B the same with device 2 at
// -20 dB, not -30, so that from device 2 on the signal is 10 dB up: device
// 3, 24 dBm clip, outputs -56 + 60 - 30 + 30 = 4 dBm in A (20 dB headroom)
// and 14 dBm in B (10 dB).
class CompareCli : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string a = std::string(DELVARON_SOURCE) + "/doc/demo.cap";
    const std::string b = tmp.path() + "/b.json";
    void SetUp() override {
        run_result w = run({bin, "--set", "d2.gain=-20", "--write", b, a});
        ASSERT_EQ(w.status, 0) << w.err;
    }
    // The demonstration chain with a device put in after device 2.
    std::string six() const {
        std::string j = picture::demo_json;
        const std::string mix = "{\"label\": \"mix amp\"";
        const std::size_t at = j.find(mix);
        EXPECT_NE(at, std::string::npos) << j;
        j.insert(at, "{\"label\": \"eq\", \"gain\": 6, \"clip\": 24, \"snr\": 90},\n");
        return tmp.put("six.json", j);
    }
};

std::vector<std::string> words_of(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// The text rows whose words start as given.
std::vector<std::vector<std::string>> rows_starting(const std::string &out,
                                                    const std::vector<std::string> &start) {
    std::vector<std::vector<std::string>> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words_of(line);
        if (w.size() >= start.size() && std::equal(start.begin(), start.end(), w.begin()))
            v.push_back(w);
    }
    return v;
}

TEST_F(CompareCli, DeviceTwoUpInEveryFormat) {
    run_result t = run({bin, "--print", "--compare", b, a});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    std::istringstream in(t.out);
    for (std::string line; std::getline(in, line);)
        EXPECT_LE(columns_of(line), 80u) << line;
    using row = std::vector<std::string>;
    auto one = [&](const row &start) {
        const auto r = rows_starting(t.out, start);
        EXPECT_EQ(r.size(), 1u) << t.out;
        return r.empty() ? row{} : r[0];
    };
    EXPECT_EQ(one({"3", "3", "mix", "amp", "mix", "amp", "headroom"}),
              (row{"3", "3", "mix", "amp", "mix", "amp", "headroom", "dB", "20.00", "10.00",
                   "-10.00", "worse"}));
    EXPECT_EQ(one({"2", "2", "-attn1-", "-attn1-", "gain"}),
              (row{"2", "2", "-attn1-", "-attn1-", "gain", "dB", "-30.00", "-20.00", "+10.00"}));
    // Device 1, before the change, is as it was.
    EXPECT_EQ(one({"1", "1", "pre", "amp", "pre", "amp", "output"}),
              (row{"1", "1", "pre", "amp", "pre", "amp", "output", "dBm", "4.00", "4.00", "0.00"}));
    EXPECT_EQ(
        one({"5", "5", "out", "amp", "out", "amp", "output"}),
        (row{"5", "5", "out", "amp", "out", "amp", "output", "dBm", "4.00", "14.00", "+10.00"}));
    // Devices 3 and 5 at 10 dB: the first of them is the limit; device 3
    // clips first, at 24 - (60 - 20 + 30) = -46 dBm at the input.
    EXPECT_EQ(
        one({"chain", "chain", "limit", "headroom"}),
        (row{"chain", "chain", "limit", "headroom", "dB", "20.00", "10.00", "-10.00", "worse"}));
    EXPECT_EQ(
        one({"chain", "chain", "clip", "point"}),
        (row{"chain", "chain", "clip", "point", "dBm", "-36.00", "-46.00", "-10.00", "worse"}));
    EXPECT_EQ(rows_starting(t.out, {"chain", "chain", "limit", "1", "3"}).size(), 1u) << t.out;

    run_result c = run({bin, "--print", "--compare", b, a, "--format", "csv"});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.out.substr(0, c.out.find('\n')),
              "node A,node B,label A,label B,figure,unit,A,B,B-A dB,change");
    EXPECT_NE(c.out.find("\n3,3,mix amp,mix amp,headroom,dB,20.00,10.00,-10.00,worse\n"),
              std::string::npos)
        << c.out;
    // A label a spreadsheet would take for a formula stays text.
    EXPECT_NE(c.out.find("\n2,2,'-attn1-,'-attn1-,gain,dB,-30.00,-20.00,+10.00,\n"),
              std::string::npos)
        << c.out;
    run_result m = run({bin, "--print", "--compare", b, a, "--format", "md"});
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_NE(m.out.find("| 3 | 3 | mix amp | mix amp | headroom | dB | 20.00 | 10.00 | -10.00 | "
                         "worse |"),
              std::string::npos)
        << m.out;
    run_result h = run({bin, "--print", "--compare", b, a, "--format", "html"});
    ASSERT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(h.out.substr(0, 15), "<!DOCTYPE html>");
    EXPECT_NE(h.out.find("<td class=\"t\">headroom</td><td class=\"t\">dB</td><td>20.00</td><td>"
                         "10.00</td><td>-10.00</td><td class=\"t\">worse</td>"),
              std::string::npos)
        << h.out;
    EXPECT_NE(h.out.find("</html>\n"), std::string::npos);
#ifdef DELVARON_CAIRO
    // The page holds the picture of B over A, its key's texts within.
    const std::size_t fig = h.out.find("<figure>\n<svg");
    EXPECT_NE(fig, std::string::npos);
    EXPECT_LT(fig, h.out.find(">B signal</text>", fig));
    EXPECT_LT(h.out.find(">B signal</text>", fig), h.out.find("</figure>", fig));
#endif
    run_result j = run({bin, "--print", "--compare", b, a, "--format", "json", "--units", "dBu"});
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_NE(j.out.find("\"units\": \"dBu\""), std::string::npos);
    EXPECT_NE(j.out.find("\"match\": \"position\""), std::string::npos);
    const std::size_t node3 = j.out.find("\"label_a\": \"mix amp\"");
    ASSERT_NE(node3, std::string::npos) << j.out;
    const std::size_t head = j.out.find("\"headroom\"", node3);
    EXPECT_LT(head, j.out.find("\"a\": 20.0", head));
    EXPECT_LT(j.out.find("\"a\": 20.0", head), j.out.find("\"b\": 10.0", head));
    EXPECT_LT(j.out.find("\"b\": 10.0", head), j.out.find("\"delta\": -10.0", head));
    EXPECT_LT(j.out.find("\"delta\": -10.0", head), j.out.find("\"change\": \"worse\"", head));
    EXPECT_LT(j.out.find("\"change\": \"worse\"", head), j.out.find("\"dr\"", head));
    EXPECT_NE(j.out.find("\"chain\": {"), std::string::npos);
}

TEST_F(CompareCli, TheLimitsSideBySide) {
    run_result t = run({bin, "--limits", "--compare", b, a});
    ASSERT_EQ(t.status, 0) << t.err;
    std::istringstream in(t.out);
    for (std::string line; std::getline(in, line);)
        EXPECT_LE(columns_of(line), 80u) << line;
    // Device 3 clips at 24 - 60 dBm at the input in A, 24 - 70 in B.
    EXPECT_EQ(rows_starting(t.out, {"3", "3", "mix", "amp", "mix", "amp", "clip", "at", "input",
                                    "dBm", "-36.00", "-46.00", "-10.00", "worse"})
                  .size(),
              1u)
        << t.out;
    // Device 2's own noise, -125 dBm at its output, is 60 - 30 dB up the
    // chain in A, 60 - 20 in B.
    EXPECT_EQ(rows_starting(t.out, {"2", "2", "-attn1-", "-attn1-", "noise", "at", "input", "dBm",
                                    "-155.00", "-165.00", "-10.00", "better"})
                  .size(),
              1u)
        << t.out;
    EXPECT_EQ(rows_starting(t.out, {"3", "3", "mix", "amp", "mix", "amp", "gain"}).size(), 0u);
}

TEST_F(CompareCli, ADeviceAddedAndRemovedByPositionAndByLabel) {
    const std::string s = six();
    // By position device 3 of A faces the eq, and the sixth is added.
    run_result p = run({bin, "--print", "--format", "csv", "--compare", s, a});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_NE(p.out.find("\n3,3,mix amp,eq,gain,dB,30.00,6.00,-24.00,\n"), std::string::npos)
        << p.out;
    EXPECT_NE(p.out.find("\n,6,,out amp,gain,dB,,32.00,,added\n"), std::string::npos) << p.out;
    // By label the eq alone is added, device 3 of A is device 4 of B with
    // the eq's 6 dB more before it: 4 + 6 = 10 dBm out.
    run_result l = run({bin, "--print", "--format", "csv", "--compare", s, "--match", "label", a});
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_NE(l.out.find("\n,3,,eq,gain,dB,,6.00,,added\n"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("\n3,4,mix amp,mix amp,gain,dB,30.00,30.00,0.00,\n"), std::string::npos)
        << l.out;
    EXPECT_NE(l.out.find("\n3,4,mix amp,mix amp,output,dBm,4.00,10.00,+6.00,\n"), std::string::npos)
        << l.out;
    EXPECT_EQ(l.out.find("added\n", l.out.find("\n3,4,")), std::string::npos) << l.out;
    // The other way round the eq is removed.
    run_result r = run({bin, "--print", "--format", "csv", "--compare", a, "--match", "label", s});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n3,,eq,,gain,dB,6.00,,,removed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n4,3,mix amp,mix amp,output,dBm,10.00,4.00,-6.00,\n"), std::string::npos)
        << r.out;
    run_result j = run({bin, "--print", "--format", "json", "--compare", s, "--match", "label", a});
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_NE(j.out.find("\"match\": \"label\""), std::string::npos);
    const std::size_t eq = j.out.find("\"label_b\": \"eq\"");
    ASSERT_NE(eq, std::string::npos) << j.out;
    EXPECT_LT(j.out.find("\"change\": \"added\"", eq), j.out.find("\"gain\"", eq));
    EXPECT_NE(j.out.rfind("\"a\": null", eq), std::string::npos);
}

TEST_F(CompareCli, TheChecksJudgeBAndTheChange) {
    struct checked {
        std::vector<std::string> checks;
        int status;
        std::string out;
    };
    const std::string bj = b;
    const checked cases[] = {
        // Device 2's 10 dB cost no dynamic range anywhere.
        {{"delta.dr>=0"}, 0, ""},
        {{"d5.delta.output<=10"}, 0, ""},
        {{"d5.delta.output<=9.99"},
         1,
         bj + ": d5.delta.output<=9.99 fails at device 5 \"out amp\": +10.00 dB, from 4.00 dBm "
              "to 14.00 dBm\n"},
        {{"d3.delta.headroom>=-5"},
         1,
         bj + ": d3.delta.headroom>=-5 fails at device 3 \"mix amp\": -10.00 dB, from 20.00 dB "
              "to 10.00 dB\n"},
        // B's own figures: device 3 and 5 at 10 dB.
        {{"headroom>=15"},
         1,
         bj + ": headroom>=15 fails at device 3 \"mix amp\": 10.00 dB\n" + bj +
             ": headroom>=15 fails at device 5 \"out amp\": 10.00 dB\n"},
        {{"headroom>=10", "delta.headroom>=-10"}, 0, ""},
    };
    for (const checked &k : cases) {
        std::vector<std::string> argv = {bin, "--compare", b, a};
        for (const std::string &c : k.checks)
            argv.insert(argv.end(), {"--check", c});
        SCOPED_TRACE(k.checks[0]);
        run_result r = run(argv);
        EXPECT_EQ(r.status, k.status) << r.err;
        EXPECT_EQ(r.out, k.out);
        EXPECT_EQ(r.err, "");
    }
    // A device named that only B has fails a condition on its change.
    const std::string s = six();
    run_result r =
        run({bin, "--check", "d3.delta.output>=0", "--compare", s, "--match", "label", a});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, s + ": d3.delta.output>=0 fails at device 3 \"eq\": added in B, nothing to "
                         "compare with\n");
}

// A noisy device put at the end of the chain: no device of A faces it,
// and the outputs, B's device 6 against A's 5, are judged as well.
TEST_F(CompareCli, TheOutputsAreJudgedWhereTheyAreNotPaired) {
    std::string j = picture::demo_json;
    j.insert(j.rfind(']'), ",\n {\"label\": \"noisy\", \"gain\": 0, \"clip\": 24, \"snr\": 70}");
    const std::string tail = tmp.put("tail.json", j);
    // The noise worked out from the entries: each device's gain on what it
    // is fed, its own at minus its S/N in dBm added as a power.
    const double gains[] = {60, -30, 30, -32, 32}, snrs[] = {86, 125, 88, 125, 88};
    double z = -124;
    for (int n = 0; n < 5; ++n)
        z = 10 * std::log10(std::pow(10.0, (z + gains[n]) / 10) + std::pow(10.0, -snrs[n] / 10));
    const double z6 = 10 * std::log10(std::pow(10.0, z / 10) + std::pow(10.0, -70 / 10.0));
    auto two = [](double v) { return std::round(v * 100) / 100; };
    const double dr5 = two(4 - z), dr6 = two(4 - z6);
    run_result r = run({bin, "--check", "delta.dr>=0", "--compare", tail, a});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, tail +
                         ": delta.dr>=0 fails at the output, device 6 \"noisy\" against "
                         "device 5 \"out amp\" of A: " +
                         fmt("%.2f", dr6 - dr5) + " dB, from " + fmt("%.2f", dr5) + " dB to " +
                         fmt("%.2f", dr6) + " dB\n");
    // Less than a dB: a condition that allows as much holds.
    EXPECT_GT(dr6 - dr5, -1);
    EXPECT_EQ(run({bin, "--check", "delta.dr>=-1", "--compare", tail, a}).status, 0);
    // Taken away, it costs nothing.
    EXPECT_EQ(run({bin, "--check", "delta.dr>=0", "--compare", a, tail}).status, 0);
}

TEST_F(CompareCli, TheDiagramDrawsBOverA) {
    run_result t = run({bin, "--diagram", "-", "--compare", b, a});
    ASSERT_EQ(t.status, 0) << t.err;
    std::istringstream in(t.out);
    for (std::string line; std::getline(in, line);)
        EXPECT_LE(columns_of(line), 80u) << line;
    // From device 2 on, the signal 10 dB up and the headroom 10 dB down.
    EXPECT_EQ(rows_starting(t.out, {"sig", "B-A", "0.0", "0.0", "+10.0", "+10.0", "+10.0", "+10.0"})
                  .size(),
              1u)
        << t.out;
    EXPECT_EQ(rows_starting(t.out, {"HR", "B-A", "0.0", "-10.0", "-10.0", "-10.0", "-10.0"}).size(),
              1u)
        << t.out;
    EXPECT_NE(t.out.find("o signal"), std::string::npos);
    // The added device's column by B's number.
    run_result l = run({bin, "--diagram", "-", "--compare", six(), "--match", "label", a});
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(rows_starting(l.out, {"in", "1", "2", "+3", "3>4", "4>5", "5>6"}).size(), 1u)
        << l.out;
    const std::string png = tmp.path() + "/cmp.png";
    run_result p = run({bin, "--diagram", png, "--compare", b, a});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(slurp(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    run_result f = run({bin, "--diagram", "-", "--format", "csv", "--compare", b, a});
    EXPECT_EQ(f.status, 2);
}

TEST_F(CompareCli, WhatWillNotDoIsStatusTwo) {
    struct refused {
        std::vector<std::string> args;
        std::string says;
    };
    const refused cases[] = {
        {{"--check", "delta.dr>=0", a}, "a change needs --compare FILE2"},
        {{"--print", "--match", "label", a}, "--match needs --compare"},
        {{"--print", "--compare", b, "--match", "name", a}, "--match"},
        {{"--compare", b, "--sweep", "d1.gain=0:1:1", a}, "--compare needs --print"},
        {{"--compare", b, "--solve", a}, "--compare needs --print"},
        {{"--print", "--compare", "", a}, "--compare needs a file name"},
        {{"--print", "--compare", tmp.path() + "/none.json", a}, "none.json"},
        {{"--check", "d6.delta.dr>=0", "--compare", b, a}, "the chain has 5 devices"},
        {{"--print", "--compare", "-", "-"}, "standard input can be read once"},
    };
    for (const refused &k : cases) {
        std::vector<std::string> argv = {bin};
        argv.insert(argv.end(), k.args.begin(), k.args.end());
        SCOPED_TRACE(k.says);
        run_result r = run(argv);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
    }
}

} // namespace
