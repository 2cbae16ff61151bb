// The line-up worked out on the demonstration chain: the deviations, the
// step that jumps, the trim and what it leaves, against levels summed here
// from the chain's own input and gains; and the measured file's two forms
// read, their faults named by line or place.
#include "chain/fields.h"
#include "chain/lineup.h"
#include "formats/measured.h"
#include "tests/support/demo_chain.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// The demonstration chain's planned levels, its -56 dBm input carried
// through the gains 60, -30, 30, -32 and 32 dB: -56, 4, -26, 4, -28, 4.
std::vector<double> planned_levels() {
    const double gains[] = {60, -30, 30, -32, 32};
    std::vector<double> v = {-56};
    for (double g : gains)
        v.push_back(v.back() + g);
    return v;
}

// The planned levels with off[n] dB added at node n, measured at the
// nodes named (all when none are).
numbered<std::optional<double>> measured(const std::vector<double> &off,
                                         const std::vector<int> &at = {}) {
    const std::vector<double> p = planned_levels();
    numbered<std::optional<double>> m(p.size());
    for (std::size_t n = 0; n < p.size(); ++n)
        if (at.empty() || std::find(at.begin(), at.end(), static_cast<int>(n)) != at.end())
            m[static_cast<int>(n)] = p[n] + (n < off.size() ? off[n] : 0.0);
    return m;
}

// A device's gain off by so much moves its node and every node after it by
// as much: the line-up names that device, proposes the opposite trim, and
// once trimmed every node is back where it was planned.
TEST(Lineup, AGainOffIsFoundAtItsDeviceAndTrimmedOut) {
    const results r = compute(demo_chain());
    ASSERT_EQ(r.device_count(), 5);
    for (double by : {1.5, -1.5}) {
        SCOPED_TRACE(by);
        const std::vector<double> off = {0, 0, 0, by, by, by};
        const lineup l = line_up(r, measured(off), 0.5);
        const std::vector<double> p = planned_levels();
        for (int n = 0; n <= 5; ++n) {
            SCOPED_TRACE(n);
            EXPECT_TRUE(l.node[n].measured);
            EXPECT_DOUBLE_EQ(l.node[n].planned, p[static_cast<std::size_t>(n)]);
            EXPECT_DOUBLE_EQ(l.node[n].deviation, n >= 3 ? by : 0.0);
            EXPECT_DOUBLE_EQ(l.node[n].step, n == 3 ? by : 0.0);
            EXPECT_EQ(l.node[n].within, n < 3);
            EXPECT_DOUBLE_EQ(l.node[n].trimmed, 0.0);
            EXPECT_TRUE(l.node[n].trimmed_within);
        }
        EXPECT_FALSE(l.all_within);
        EXPECT_EQ(l.measured, 6);
        EXPECT_EQ(l.outside, 3);
        EXPECT_FALSE(l.tone_off);
        EXPECT_EQ(l.off, 3);
        EXPECT_EQ(l.at, 3);
        EXPECT_EQ(l.from, 2);
        EXPECT_FALSE(l.built_up);
        EXPECT_DOUBLE_EQ(l.trim, -by);
        EXPECT_TRUE(l.trimmed_within);
    }
}

// A device planned past its clip level at the tone gives out no more than
// its clip level: what is measured from it on is its clipping, and no gain
// raised would bring it up. The line-up names that device, and proposes no
// trim where the step off is at it or after it; a device off before the
// one that clips is still trimmed.
TEST(Lineup, ADevicePlannedPastItsClipIsNamedAndNotTrimmedUp) {
    struct {
        int device;  // its gain raised so far that its planned level passes its clip
        double gain; // to this
        double past; // so far, its planned level less its clip level of 24 dBm
        std::vector<double> off;
        int off_at; // the first step off
        bool trim;  // proposed
    } cases[] = {
        // Device 1 at 86 dB: planned 30 dBm, measured at its clip, 24 dBm,
        // and every node after 6 dB down with it.
        {1, 86, 6, {0, -6, -6, -6, -6, -6}, 1, false},
        // Device 5 at 56 dB: planned -28 + 56 = 28 dBm, measured 24.
        {5, 56, 4, {0, 0, 0, 0, 0, -4}, 5, false},
        // Device 5 at 54 dB, planned 2 dB past its clip, device 3 1.5 dB off
        // before it: device 3 is trimmed by -1.5 dB.
        {5, 54, 2, {0, 0, 0, 1.5, 1.5, -2}, 3, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.device);
        chain c = demo_chain();
        std::string why;
        ASSERT_TRUE(set_number(c, {v_gain, k.device}, k.gain, why)) << why;
        const results r = compute(c);
        numbered<std::optional<double>> at(6);
        double level = -56;
        const double gains[] = {60, -30, 30, -32, 32};
        for (int n = 0; n <= 5; ++n) {
            if (n > 0) level += n == k.device ? k.gain : gains[n - 1];
            at[n] = level + k.off[static_cast<std::size_t>(n)];
        }
        EXPECT_DOUBLE_EQ(r.node[k.device].signal - 24, k.past);
        const lineup l = line_up(r, at, 0.5);
        EXPECT_EQ(l.clips, k.device);
        EXPECT_EQ(l.off, k.off_at);
        EXPECT_EQ(l.trim_withheld, !k.trim);
        if (k.trim) {
            EXPECT_DOUBLE_EQ(l.trim, -1.5);
            EXPECT_DOUBLE_EQ(l.node[4].trimmed, 0.0);
        } else {
            // Nothing trimmed: each node once trimmed is where it was.
            for (int n = 0; n <= 5; ++n)
                EXPECT_DOUBLE_EQ(l.node[n].trimmed, k.off[static_cast<std::size_t>(n)]) << n;
            EXPECT_FALSE(l.trimmed_within);
        }
    }
    // Nothing planned past its clip: none named.
    EXPECT_EQ(line_up(compute(demo_chain()), measured({0, 0, 0, 1.5, 1.5, 1.5}), 0.5).clips, 0);
}

// What each measurement makes of the chain: the device named, where the
// trim goes, by how much, and whether that brings the rest within.
TEST(Lineup, EachKindOfMeasurement) {
    const results r = compute(demo_chain());
    struct tc {
        const char *what;
        std::vector<double> off;
        std::vector<int> at; // nodes measured; all when empty
        double tolerance;
        bool all_within, tone_off, built_up, trimmed_within;
        int off_at, from, trim_at;
        double trim;
    } cases[] = {
        {"every node as planned", {}, {}, 0.5, true, false, false, true, 0, 0, 0, 0},
        // Within either way at the tolerance itself, at two decimals.
        {"at the tolerance",
         {0.5, 0, -0.5, 0, 0, 0.5},
         {},
         0.5,
         true,
         false,
         false,
         true,
         0,
         0,
         0,
         0},
        {"a hundredth past it",
         {0, 0, 0, 0, 0.51, 0.51},
         {},
         0.5,
         false,
         false,
         false,
         true,
         4,
         3,
         4,
         -0.51},
        // A wider tolerance takes 1.5 dB in.
        {"within 2 dB", {0, 0, 0, 1.5, 1.5, 1.5}, {}, 2, true, false, false, true, 0, 0, 0, 0},
        // Nodes 2 and 3 not measured: the jump at 4 is at one of devices 2
        // to 4, and the trim goes on the first of them.
        {"a gap", {0, 0, 0, 0, 1, 1}, {0, 1, 4, 5}, 0.5, false, false, false, true, 4, 1, 2, -1},
        // The tone 1 dB high: every node follows, no device is named.
        {"the tone off", {1, 1, 1, 1, 1, 1}, {}, 0.5, false, true, false, true, 0, 0, 0, 0},
        // The tone off and device 2 off as well: the step is against the
        // input's deviation, and the trim leaves the tone's.
        {"tone and device",
         {1, 1, 2.5, 2.5, 2.5, 2.5},
         {},
         0.5,
         false,
         true,
         false,
         false,
         2,
         1,
         2,
         -1.5},
        // Steps of 0.3 dB, none off alone, add up past the tolerance at
        // device 2.
        {"built up",
         {0, 0.3, 0.6, 0.9, 1.2, 1.5},
         {},
         0.5,
         false,
         false,
         true,
         false,
         2,
         1,
         2,
         -0.6},
        // Two devices off: the first is named, the second still outside
        // once the first is trimmed.
        {"two off", {0, 1, 1, 1, 3, 3}, {}, 0.5, false, false, false, false, 1, 0, 1, -1},
        // Only the output measured, off: the jump is somewhere in the chain.
        {"the output alone", {0, 0, 0, 0, 0, -2}, {5}, 0.5, false, false, false, true, 5, 0, 1, 2},
    };
    for (const tc &k : cases) {
        SCOPED_TRACE(k.what);
        const lineup l = line_up(r, measured(k.off, k.at), k.tolerance);
        EXPECT_EQ(l.all_within, k.all_within);
        EXPECT_EQ(l.tone_off, k.tone_off);
        EXPECT_EQ(l.built_up, k.built_up);
        EXPECT_EQ(l.off, k.off_at);
        EXPECT_EQ(l.at, k.trim_at);
        if (k.off_at) {
            EXPECT_EQ(l.from, k.from);
            EXPECT_NEAR(l.trim, k.trim, 1e-9);
            EXPECT_EQ(l.trimmed_within, k.trimmed_within);
        }
        // Every node's figures from the offsets: the deviation its own, the
        // step against the measured node before, the trim from its device
        // on.
        double before = 0;
        int outside = 0, count = 0;
        for (int n = 0; n <= 5; ++n) {
            SCOPED_TRACE(n);
            const bool at = k.at.empty() || std::count(k.at.begin(), k.at.end(), n);
            EXPECT_EQ(l.node[n].measured, at);
            if (!at) continue;
            ++count;
            const double dev = static_cast<std::size_t>(n) < k.off.size() ? k.off[n] : 0.0;
            EXPECT_NEAR(l.node[n].deviation, dev, 1e-9);
            EXPECT_NEAR(l.node[n].step, dev - before, 1e-9);
            const bool within = std::fabs(dev) <= k.tolerance + 1e-9;
            EXPECT_EQ(l.node[n].within, within);
            outside += !within;
            const double trimmed = dev + (k.off_at && n >= k.trim_at ? k.trim : 0.0);
            EXPECT_NEAR(l.node[n].trimmed, trimmed, 1e-9);
            EXPECT_EQ(l.node[n].trimmed_within, std::fabs(trimmed) <= k.tolerance + 1e-9);
            before = dev;
        }
        EXPECT_EQ(l.measured, count);
        EXPECT_EQ(l.outside, outside);
    }
}

// The two forms of the file give the same entries; a unit given for the
// whole file stands where a level has none.
TEST(Lineup, TheFileReadAsCsvAndAsJson) {
    std::vector<measured_entry> csv, json;
    std::string why;
    ASSERT_TRUE(measured_from_text("node,level,unit\r\ninput,-56,dBm\n\n# after a blank\n"
                                   "mix amp,\"5,5\",\n3 ,  -26.5 ,dBu\n\"a, b\",1,V\n",
                                   csv, why))
        << why;
    ASSERT_TRUE(measured_from_text(R"({"unit": "dBm", "levels": [
        {"node": "input", "level": -56}, {"node": "mix amp", "level": 5.5, "unit": ""},
        {"node": 3, "level": -26.5, "unit": "dBu"}, {"node": "a, b", "level": 1, "unit": "V"}]})",
                                   json, why))
        << why;
    ASSERT_EQ(csv.size(), 4u);
    ASSERT_EQ(json.size(), 4u);
    const char *nodes[] = {"input", "mix amp", "3", "a, b"};
    const double levels[] = {-56, 5.5, -26.5, 1};
    const char *csv_units[] = {"dBm", "", "dBu", "V"};
    const char *json_units[] = {"dBm", "", "dBu", "V"};
    const char *lines[] = {"line 2", "line 5", "line 6", "line 7"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(csv[i].node, nodes[i]);
        EXPECT_EQ(json[i].node, nodes[i]);
        EXPECT_DOUBLE_EQ(csv[i].level, levels[i]);
        EXPECT_DOUBLE_EQ(json[i].level, levels[i]);
        EXPECT_EQ(csv[i].unit, csv_units[i]);
        EXPECT_EQ(json[i].unit, json_units[i]);
        EXPECT_EQ(csv[i].where, lines[i]);
        EXPECT_EQ(json[i].where, "/levels/" + std::to_string(i));
    }
    // The levels alone as an array, and a header without the unit.
    ASSERT_TRUE(measured_from_text(R"([{"node": 1, "level": 4}])", json, why)) << why;
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0].node, "1");
    ASSERT_TRUE(measured_from_text("Node,Level\n1,4\n", csv, why)) << why;
    ASSERT_EQ(csv.size(), 1u);
    EXPECT_EQ(csv[0].unit, "");
}

// A file that will not do is refused in one line that says where.
TEST(Lineup, AFaultyFileSaysWhere) {
    const struct {
        const char *text, *why;
    } cases[] = {
        {"", "empty: no header node,level[,unit]"},
        {"node,level\n", "no levels after the header"},
        {"node,lvl\n1,4\n", "line 1: \"node,lvl\" is not the header node,level or node,level,unit"},
        {"node,level\n1,4\n2,four\n", "line 3: level \"four\" is not a number"},
        {"node,level\n1,4,dBu\n", "line 2: 3 fields where the header has 2"},
        {"node,level\n,4\n", "line 2: no node"},
        {"node,level\n\"1,4\n", "line 2: a quote left open"},
        {"{\"levels\": [{\"node\": 1}]}", "/levels/0: no \"level\""},
        {"{\"levels\": [{\"level\": 1}]}", "/levels/0: no \"node\""},
        {"{\"levels\": [{\"node\": \"\", \"level\": 1}]}", "/levels/0: no \"node\""},
        {"{\"id\": \"A\", \"levels\": []}", "/id: not a field of measured levels"},
        {"{\"levels\": [{\"node\": true, \"level\": 1}]}",
         "/levels/0/node: true or false where a node's number or name belongs"},
        {"{\"levels\": [{\"node\": 1, \"levle\": 1}]}",
         "/levels/0/levle: not a field of a measured level; did you mean level?"},
        {"{\"levels\": []}", "/levels: no levels"},
        {"{\"unit\": \"dBu\"}", "/: no \"levels\""},
        {"{\"levels\": [1]}", "/levels/0: a number where an object belongs"},
        {"{\"levels\": [", "not JSON: parse error at line 1, column 13: syntax error while "
                           "parsing value - unexpected end of input; expected '[', '{', or a "
                           "literal"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        std::vector<measured_entry> v;
        std::string why;
        EXPECT_FALSE(measured_from_text(k.text, v, why));
        EXPECT_EQ(why, k.why);
    }
}

} // namespace
