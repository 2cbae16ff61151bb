// Two chains compared: the devices paired by position and by label, and
// every change B-A against figures worked out here from the chains' entries.
#include "base/text.h"
#include "chain/fields.h"
#include "chain/pairs.h"
#include "cli/compare.h"
#include "demo_chain.h"
#include "util.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

chain labelled(const std::vector<std::string> &labels) {
    chain c = wire_chain(static_cast<int>(labels.size()));
    std::string why;
    for (std::size_t i = 0; i < labels.size(); ++i)
        EXPECT_TRUE(set_text(c, {v_label, static_cast<int>(i) + 1}, labels[i], why)) << why;
    return c;
}

std::string pairs_text(const std::vector<node_pair> &v) {
    std::string s;
    for (const node_pair &p : v)
        s += (s.empty() ? "" : " ") + std::to_string(p.a) + ":" + std::to_string(p.b);
    return s;
}

TEST(Compare, DevicesArePairedByPositionOrByLabel) {
    struct pairing {
        std::vector<std::string> a, b;
        bool by_label;
        const char *want; // a:b, -1 for none
    };
    const pairing cases[] = {
        {{"x", "y", "z"}, {"x", "y", "z"}, false, "0:0 1:1 2:2 3:3"},
        {{"x", "y"}, {"x", "y", "z"}, false, "0:0 1:1 2:2 -1:3"},
        {{"x", "y", "z"}, {"x"}, false, "0:0 1:1 2:-1 3:-1"},
        // By position a device put in the middle moves the rest along.
        {{"x", "y", "z"}, {"x", "new", "y", "z"}, false, "0:0 1:1 2:2 3:3 -1:4"},
        {{"x", "y", "z"}, {"x", "new", "y", "z"}, true, "0:0 1:1 -1:2 2:3 3:4"},
        {{"x", "y", "z"}, {"x", "z"}, true, "0:0 1:1 2:-1 3:2"},
        {{"x", "y", "z"}, {}, true, "0:0 1:-1 2:-1 3:-1"},
        // Kept in order: z paired first leaves y behind it removed, and the
        // y after it is one added.
        {{"x", "y", "z"}, {"z", "y"}, true, "0:0 1:-1 2:-1 3:1 -1:2"},
        // The first of two of a label, then the next; blanks around aside.
        {{"amp", "amp"}, {" amp", "amp  "}, true, "0:0 1:1 2:2"},
        // No label pairs with nothing, even another without one; what B adds
        // stands where it stands in B, before what A loses after it.
        {{"", "y"}, {"", "y"}, true, "0:0 -1:1 1:-1 2:2"},
    };
    for (const pairing &p : cases) {
        SCOPED_TRACE(p.want);
        EXPECT_EQ(pairs_text(pair_nodes(labelled(p.a), labelled(p.b), p.by_label)), p.want);
    }
}

// The figures of a chain worked out from its entries alone: the signal
// carried through the gains, the noise as powers, each device adding its
// own at minus its S/N in dBm.
struct worked {
    std::vector<double> signal, noise, headroom, dr, lost;
};
worked work_out(const chain &c) {
    worked w;
    double s = c.signal, z = c.noise;
    w.signal.push_back(s), w.noise.push_back(z), w.headroom.push_back(NAN);
    w.dr.push_back(s - z), w.lost.push_back(0);
    for (const device &d : c.devices) {
        s += d.gain;
        z = 10 * std::log10(std::pow(10.0, (z + d.gain) / 10) + std::pow(10.0, -d.snr / 10));
        w.signal.push_back(s), w.noise.push_back(z), w.headroom.push_back(d.clip - s);
        w.dr.push_back(s - z), w.lost.push_back((c.signal - c.noise) - (s - z));
    }
    return w;
}

// A figure as the texts show it, to two decimals.
double shown(double v) {
    return std::round(v * 100) / 100;
}

std::map<std::string, const compared_figure *> by_name(const std::vector<compared_figure> &v) {
    std::map<std::string, const compared_figure *> m;
    for (const compared_figure &f : v)
        m[f.name] = &f;
    return m;
}

// The demonstration chain against itself with device 2 at -20 dB, not -30:
// from device 2 on the signal is 10 dB up and the headroom 10 dB down; the
// noise follows the gain where the carried noise outweighs a device's own.
TEST(Compare, DemoAgainstItselfWithDeviceTwoTenDbUp) {
    const chain a = demo_chain();
    chain b = a;
    std::string why;
    ASSERT_TRUE(set_number(b, {v_gain, 2}, -20, why)) << why;
    const worked wa = work_out(a), wb = work_out(b);
    ASSERT_NEAR(wa.noise[1], -63.97, 0.005); // the model here is the worksheet's
    ASSERT_NEAR(wa.noise[5], -63.93, 0.005);
    const comparison k(a, b, false);
    const presentation p{fmt_text, u_dbm, {}};
    ASSERT_EQ(k.pairs.size(), 6u);
    for (int n = 0; n <= 5; ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        const std::vector<compared_figure> v =
            node_figures(k, static_cast<std::size_t>(n), compared_set::chain, p);
        const auto f = by_name(v);
        auto delta_of = [&](const char *name) {
            const compared_figure *c = f.at(name);
            EXPECT_TRUE(c->delta.has_value()) << name;
            return c->delta.value_or(NAN);
        };
        auto expect = [&](const char *name, double want, const char *word) {
            SCOPED_TRACE(name);
            EXPECT_NEAR(delta_of(name), want, 1e-9);
            EXPECT_EQ(f.at(name)->change, word);
            EXPECT_EQ(f.at(name)->delta ? signed_text(*f.at(name)->delta) : "",
                      want > 0 ? "+" + fixed_text(want) : fixed_text(want));
        };
        // The change is that of the figures shown.
        const double dz = shown(wb.noise[n]) - shown(wa.noise[n]);
        const double dd = shown(wb.dr[n]) - shown(wa.dr[n]);
        const double dl = shown(wb.lost[n]) - shown(wa.lost[n]);
        expect("output", n >= 2 ? 10 : 0, "");
        expect("noise", dz, dz > 0 ? "worse" : dz < 0 ? "better" : "");
        expect("dynamic range", dd, dd > 0 ? "better" : dd < 0 ? "worse" : "");
        expect("S/N lost", dl, dl < 0 ? "better" : dl > 0 ? "worse" : "");
        if (n == 0) {
            EXPECT_EQ(f.count("gain") + f.count("headroom") + f.count("clip"), 0u);
            continue;
        }
        expect("gain", n == 2 ? 10 : 0, "");
        expect("clip", 0, "");
        expect("S/N", 0, "");
        expect("headroom", n >= 2 ? -10 : 0, n >= 2 ? "worse" : "");
        EXPECT_EQ(f.at("headroom")->a.text, fixed_text(wa.headroom[n]));
        EXPECT_EQ(f.at("headroom")->b.text, fixed_text(wb.headroom[n]));
        // Device 2's own noise is far below what it carries: its noise
        // moves by the gain, as its signal does.
        if (n == 2) {
            EXPECT_NEAR(dz, 10, 1e-9);
        }
        // After it the amplifiers' own noise holds the rise under 10 dB.
        if (n >= 3) {
            EXPECT_LT(dz, 10);
            EXPECT_GT(dz, 9.9);
        }
    }
    // The chain as a whole: the limit moves from device 1 at 20 dB to
    // device 3 at 10 dB (the first of 3 and 5); the clip point at the
    // input falls by the 10 dB, and the devices' EIN with the gain before
    // devices 3 to 5.
    const auto w = chain_figures_compared(k, p);
    const auto c = by_name(w);
    EXPECT_EQ(c.at("limit")->a.text, "1");
    EXPECT_EQ(c.at("limit")->b.text, "3");
    EXPECT_FALSE(c.at("limit")->delta);
    EXPECT_NEAR(*c.at("limit headroom")->delta, -10, 1e-9);
    EXPECT_EQ(c.at("clip point")->a.text, fixed_text(24 - 60.0));
    EXPECT_EQ(c.at("clip point")->b.text, fixed_text(24 - 70.0));
    EXPECT_EQ(c.at("clip point")->change, "worse");
    EXPECT_EQ(c.at("clips first")->b.text, "3");
    auto ein = [](const chain &x) {
        double g = 0, p = 0;
        for (const device &d : x.devices) {
            g += d.gain;
            p += std::pow(10.0, (-d.snr - g) / 10);
        }
        return 10 * std::log10(p);
    };
    EXPECT_NEAR(*c.at("EIN")->delta, shown(ein(b)) - shown(ein(a)), 1e-9);
    EXPECT_EQ(c.at("EIN")->change, "better");
    EXPECT_NEAR(*c.at("S/N lost")->delta, shown(wb.lost[5]) - shown(wa.lost[5]), 1e-9);
    EXPECT_EQ(c.at("noise-dominant")->a.text, "input");
}

// A device only one chain has: its figures on its side alone, no change,
// and added or removed on each of its rows.
TEST(Compare, ADeviceAddedOrRemovedHasNoChange) {
    const chain a = demo_chain();
    chain b = a;
    b.devices.push_back(wire_device);
    b.devices.back().gain = 6;
    const presentation p{fmt_text, u_dbm, {}};
    for (bool added : {true, false}) {
        SCOPED_TRACE(added ? "added" : "removed");
        const comparison k(added ? a : b, added ? b : a, false);
        ASSERT_EQ(k.pairs.size(), 7u);
        const std::vector<compared_figure> v = node_figures(k, 6, compared_set::chain, p);
        ASSERT_FALSE(v.empty());
        for (const compared_figure &f : v) {
            SCOPED_TRACE(f.name);
            EXPECT_EQ(f.change, added ? "added" : "removed");
            EXPECT_FALSE(f.delta);
            EXPECT_EQ((added ? f.a : f.b).known, false);
            EXPECT_TRUE((added ? f.b : f.a).known);
        }
        // 4 dBm out of device 5, 6 dB up, under the wire's 40 dBm clip.
        EXPECT_EQ(by_name(v).at("output")->b.text, added ? "10.00" : "");
        EXPECT_EQ(by_name(v).at("headroom")->a.text, added ? "" : "30.00");
    }
}

// A level in volts changes in dB, as the level does: 10 dB up is 3.16
// times the volts.
TEST(Compare, ALevelInVoltsChangesInDb) {
    const chain a = demo_chain();
    chain b = a;
    std::string why;
    ASSERT_TRUE(set_number(b, {v_gain, 5}, 42, why)) << why;
    const comparison k(a, b, false);
    const auto v = node_figures(k, 5, compared_set::chain, {fmt_text, u_v, {}});
    const auto f = by_name(v);
    EXPECT_EQ(f.at("output")->unit, "V");
    EXPECT_EQ(f.at("output")->a.text, fmt("%.6g", 0.775 * std::pow(10.0, 4 / 20.0)));
    EXPECT_EQ(f.at("output")->b.text, fmt("%.6g", 0.775 * std::pow(10.0, 14 / 20.0)));
    EXPECT_NEAR(*f.at("output")->delta, 10, 1e-9);
}

} // namespace

namespace {

// A chain of no devices beside one of five: every device added, the
// chain's figures of the empty one not known but its input's.
TEST(Compare, AChainOfNoDevices) {
    chain none = wire_chain(0);
    std::string why;
    ASSERT_TRUE(set_number(none, {v_signal, 0}, -10, why)) << why;
    const chain five = demo_chain();
    const comparison k(none, five, false);
    const presentation p{fmt_text, u_dbm, {}};
    ASSERT_EQ(k.pairs.size(), 6u);
    for (std::size_t i = 1; i < k.pairs.size(); ++i)
        for (const compared_figure &f : node_figures(k, i, compared_set::analysis, p)) {
            EXPECT_EQ(f.change, "added");
            EXPECT_FALSE(f.a.known);
        }
    const std::vector<compared_figure> whole = chain_figures_compared(k, p);
    const auto c = by_name(whole);
    EXPECT_FALSE(c.at("limit")->a.known);
    EXPECT_EQ(c.at("limit")->b.text, "1");
    EXPECT_FALSE(c.at("clip point")->a.known);
    EXPECT_FALSE(c.at("EIN")->delta);
    // No input noise in A: its S/N lost is not known, B's is.
    EXPECT_FALSE(c.at("S/N lost")->a.known);
    EXPECT_TRUE(c.at("S/N lost")->b.known);
}

} // namespace
