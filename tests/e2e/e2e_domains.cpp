// The chain from the air to the air (a microphone, a preamp, an ADC, a
// digital fader, a DAC, a power amplifier and a loudspeaker): every node in
// its own domain in every format, --check in each domain and --solve, the
// real program on the chain the manual shows.
#include "steps.h"
#include "util.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace e2e;

namespace {

const std::string air = std::string(DELVARON_SOURCE) + "/doc/air.json";

std::string two(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return std::string(b) == "-0.00" ? "0.00" : b;
}

bool has(const std::string &s, const std::string &part) {
    return s.find(part) != std::string::npos;
}

// The chain's levels worked out by hand: 0 dBu is sqrt(0.6) V.
struct hand {
    const double dbv_to_dbu = -20.0 * std::log10(std::sqrt(0.6));
    const double in = 94.0 - 94.0 - 40.0 + dbv_to_dbu; // -40 dBV/Pa at 94 dB SPL
    const double pre = in + 40.0;
    const double adc = pre - 18.0; // EBU R68: 0 dBFS at +18 dBu
    const double fader = adc - 8.0;
    const double dac = fader + 18.0;
    const double amp = dac + 26.0;
    const double amp_clip = 20.0 * std::log10(std::sqrt(1000.0 * 8.0) / std::sqrt(0.6));
    const double watts = 0.6 * std::pow(10.0, amp / 10.0) / 8.0;
    // 90 dB SPL at 1 W, 1 m, from the watts into 8 ohm, at 4 m.
    const double spl = 90.0 + 10.0 * std::log10(watts) - 20.0 * std::log10(4.0);
};

// A row of CSV as its cells; the chain's cells hold no comma.
std::vector<std::string> cells(const std::string &line) {
    std::vector<std::string> v;
    std::stringstream s(line);
    std::string c;
    while (std::getline(s, c, ','))
        v.push_back(c);
    if (!line.empty() && line.back() == ',') v.emplace_back();
    return v;
}

std::vector<std::string> lines(const std::string &s) {
    std::vector<std::string> v;
    std::stringstream in(s);
    std::string l;
    while (std::getline(in, l))
        v.push_back(l);
    return v;
}

TEST(Domains, EveryNodeIsInItsOwnUnitInEveryFormat) {
    const hand h;
    ASSERT_EQ(two(h.in), "-37.78");
    ASSERT_EQ(two(h.amp_clip), "41.25");
    struct node {
        const char *unit, *domain;
        double output, headroom;
    } const want[] = {
        {"dBu", "analog", h.in, 130.0 - 94.0},       {"dBu", "analog", h.pre, 24.0 - h.pre},
        {"dBFS", "digital", h.adc, -h.adc},          {"dBFS", "digital", h.fader, -h.fader},
        {"dBu", "analog", h.dac, 18.0 - h.dac},      {"dBu", "analog", h.amp, h.amp_clip - h.amp},
        {"dB SPL", "acoustic", h.spl, 128.0 - h.spl}};
    const run_result csv = run({bin, "--print", "--format", "csv", "--units", "dBu", air});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> rows = lines(csv.out);
    ASSERT_EQ(rows.size(), 8u) << csv.out;
    EXPECT_EQ(rows[0], "node,label,unit,gain dB,clip,S/N dB,output,noise,headroom dB,"
                       "dynamic range dB,domain,power W");
    const run_result md = run({bin, "--print", "--format", "md", "--units", "dBu", air});
    const run_result html = run({bin, "--print", "--format", "html", "--units", "dBu", air});
    const run_result json = run({bin, "--print", "--format", "json", "--units", "dBu", air});
    for (int n = 0; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const std::vector<std::string> c = cells(rows[static_cast<std::size_t>(n) + 1]);
        ASSERT_EQ(c.size(), 12u) << rows[static_cast<std::size_t>(n) + 1];
        EXPECT_EQ(c[2], want[n].unit);
        EXPECT_EQ(c[6], two(want[n].output));
        EXPECT_EQ(c[8], two(want[n].headroom));
        EXPECT_EQ(c[10], want[n].domain);
        // The power amplifier's output in watts too.
        EXPECT_EQ(c[11], n == 5 ? two(h.watts) : "");
        // The same cells in Markdown and in the page's table.
        EXPECT_TRUE(has(md.out, "| " + c[0] + " | " + c[1] + " | " + c[2] + " | ")) << c[0];
        EXPECT_TRUE(has(html.out, "<td class=\"t\">" + c[2] + "</td>")) << c[2];
        EXPECT_TRUE(has(html.out, "<td>" + c[6] + "</td>")) << c[6];
        if (n > 0) {
            EXPECT_TRUE(has(json.out, "\"unit\": \"" + c[2] + "\"")) << c[2];
            EXPECT_TRUE(has(json.out, "\"domain\": \"" + c[10] + "\""));
        }
    }
    EXPECT_TRUE(has(json.out, "\"watts\": " + two(h.watts).substr(0, 4)));
    EXPECT_TRUE(has(html.out, "Analog levels in dBu (0 dBm = 0.775 V), digital in dBFS, acoustic "
                              "in dB SPL"));
    // --units moves the analog nodes alone: dBV is 2.22 dB below dBu.
    const run_result dbv = run({bin, "--print", "--format", "csv", "--units", "dBV", air});
    const std::vector<std::string> v = lines(dbv.out);
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(cells(v[1])[6], "-40.00");
    EXPECT_EQ(cells(v[3])[6], two(h.adc));
    EXPECT_EQ(cells(v[7])[6], two(h.spl));
}

TEST(Domains, LimitsReferEachDeviceToTheAnalogInput) {
    const hand h;
    // Markdown, whose sentences are not wrapped.
    const run_result r = run({bin, "--limits", "--format", "md", "--units", "dBu", air});
    ASSERT_EQ(r.status, 0) << r.err;
    // The ADC clips first: 0 dBFS is +18 dBu at it, 40 dB after the input;
    // the microphone gives that at 94 dB SPL plus what the input is short of it.
    const double clip_in = 18.0 - 40.0, spl = 94.0 + (clip_in - h.in);
    EXPECT_TRUE(has(r.out, "Chain clip point: " + two(clip_in) + " dBu at the input, " + two(spl) +
                               " dB SPL at the microphone, where device 2 \"ADC\" clips."))
        << r.out;
    // The loudspeaker's maximum SPL referred back through the chain.
    const double through = h.spl - h.in;
    EXPECT_TRUE(has(r.out, "| 6 | speaker | ") && has(r.out, two(128.0 - through))) << r.out;
    const run_result j = run({bin, "--limits", "--format", "json", air});
    EXPECT_TRUE(has(j.out, "\"chain_clip\": -22.0,")) << j.out;
    EXPECT_TRUE(has(j.out, "\"chain_clip_spl\": " + two(spl) + ",")) << j.out;
    // A chain with no microphone says nothing of SPL.
    const std::string demo = std::string(DELVARON_SOURCE) + "/doc/demo.cap";
    EXPECT_FALSE(has(run({bin, "--limits", "--format", "json", demo}).out, "chain_clip_spl"));
}

TEST(Domains, ACheckTakesTheUnitOfTheDomainItNames) {
    const hand h;
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        // The node's own domain: the ADC and the fader in dBFS.
        {{"--check", "d2.output<=-15dBFS"}, 0, "", ""},
        {{"--check", "d2.output<=-16dBFS"},
         1,
         air + ": d2.output<=-16dBFS fails at device 2 \"ADC\": " + two(h.adc) + " dBFS\n",
         ""},
        // A unit names the domain; the other domains' nodes are left alone.
        {{"--check", "output<=-20dBFS"},
         1,
         air + ": output<=-20dBFS fails at device 2 \"ADC\": " + two(h.adc) + " dBFS\n",
         ""},
        {{"--check", "output<=90 dB SPL"}, 0, "", ""},
        {{"--check", "output<=85dBSPL"},
         1,
         air + ": output<=85 dB SPL fails at device 6 \"speaker\": " + two(h.spl) + " dB SPL\n",
         ""},
        {{"--units", "dBV", "--check", "output<=20dBu"},
         1,
         air + ": output<=20dBu fails at device 5 \"amp\": " + two(h.amp) + " dBu\n",
         ""},
        // Without a unit, each node in its own.
        {{"--check", "output<=0"},
         1,
         air + ": output<=0 fails at device 1 \"mic pre\": " + two(h.pre) + " dBm\n" + air +
             ": output<=0 fails at device 5 \"amp\": " + two(h.amp) + " dBm\n" + air +
             ": output<=0 fails at device 6 \"speaker\": " + two(h.spl) + " dB SPL\n",
         ""},
        // A threshold in a domain the device is not in is a usage error.
        {{"--check", "d6.output<=-18dBFS"},
         2,
         "",
         "delvaron: --check \"d6.output<=-18dBFS\": device 6 is acoustic, in dB SPL, not "
         "digital\n"},
        {{"--check", "d2.output<=4dBu"},
         2,
         "",
         "delvaron: --check \"d2.output<=4dBu\": device 2 is digital, in dBFS, not analog\n"},
        {{"--check", "headroom>=20dBu"}, 2, "", ""},
    };
    for (const auto &k : cases) {
        std::vector<std::string> a = {bin};
        a.insert(a.end(), k.args.begin(), k.args.end());
        a.push_back(air);
        SCOPED_TRACE(k.args.back());
        const run_result r = run(a);
        EXPECT_EQ(r.status, k.status) << r.err;
        EXPECT_EQ(r.out, k.out);
        if (!k.err.empty()) {
            EXPECT_EQ(r.err, k.err);
        }
    }
    // A chain with no converter has no digital node to check.
    const std::string demo = std::string(DELVARON_SOURCE) + "/doc/demo.cap";
    const run_result r = run({bin, "--check", "output<=-20dBFS", demo});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "delvaron: --check \"output<=-20dBFS\": no device of the chain is digital\n");
}

TEST(Domains, SolveKeepsEveryDeviceItsHeadroomInItsOwnDomain) {
    temp_dir tmp;
    const std::string out = tmp.path() + "/proposed.json";
    const run_result r = run({bin, "--solve", "--headroom", "20", "--write", out, air});
    ASSERT_EQ(r.status, 0) << r.err;
    const hand h;
    // The output held where it is, in dB SPL.
    EXPECT_TRUE(has(r.out, "Output " + two(h.spl) + " dB SPL, every device at least 20.00 dB"))
        << r.out;
    const run_result c = run({bin, "--check", "headroom>=20", out});
    EXPECT_EQ(c.status, 0) << c.out;
    const run_result p = run({bin, "--print", "--format", "csv", out});
    const std::vector<std::string> rows = lines(p.out);
    ASSERT_EQ(rows.size(), 8u) << p.out;
    EXPECT_EQ(cells(rows[7])[6], two(h.spl));
    // The ADC's headroom was 15.78 dB: it takes 20 now, so its output is
    // -20 dBFS.
    EXPECT_EQ(cells(rows[3])[6], "-20.00");
}

TEST(Domains, TheWorksheetAndTheDbfsOfAnotherConverterRefuseTheChain) {
    const run_result text = run({bin, "--print", air});
    EXPECT_EQ(text.status, 2);
    EXPECT_EQ(text.err, "delvaron: " + air +
                            ": 6 devices; the worksheet holds 5 (use --print "
                            "--format json, csv, md or html)\n");
    temp_dir tmp;
    const std::string small = tmp.put(
        "small.json",
        R"({"devices": [{"kind": "adc", "align": "ebu-r68"}, {"kind": "dac", "full_scale": 18}]})");
    const run_result s = run({bin, "--print", small});
    EXPECT_EQ(s.status, 2);
    EXPECT_EQ(s.err,
              "delvaron: " + small +
                  ": a chain of converters, transducers or a microphone; the worksheet "
                  "holds plain devices in dBm (use --print --format json, csv, md or html)\n");
    const run_result u =
        run({bin, "--print", "--format", "csv", "--units", "dBFS", "--align", "ebu-r68", small});
    EXPECT_EQ(u.status, 2);
    EXPECT_TRUE(has(u.err, "--units names the analog unit")) << u.err;
}

// A picture takes --units for its analog scale, and --meter's thresholds;
// the HTML page's figure is on the scale its table is in.
TEST(Domains, APictureTakesTheUnitsAndTheMeter) {
    temp_dir tmp;
    const std::string png = tmp.path() + "/air.png";
    const run_result r = run({bin, "--diagram", png, "--units", "dBu", "--meter", "-40:-6", air});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(slurp(png).starts_with("\x89PNG"));
    const std::string demo = std::string(DELVARON_SOURCE) + "/doc/demo.cap";
    const run_result d = run(
        {bin, "--diagram", tmp.path() + "/d.svg", "--units", "dBFS", "--align", "ebu-r68", demo});
    EXPECT_EQ(d.status, 0) << d.err;
    // Device 1's 4.00 dBm is -14.00 dBFS under EBU R68, in the table and
    // in the figure beside it.
    const run_result h =
        run({bin, "--print", "--format", "html", "--units", "dBFS", "--align", "ebu-r68", demo});
    ASSERT_EQ(h.status, 0) << h.err;
    const std::size_t fig = h.out.find("<figure>");
    ASSERT_NE(fig, std::string::npos);
    EXPECT_TRUE(has(h.out.substr(0, fig), "<td>-14.00</td>"));
    EXPECT_TRUE(has(h.out.substr(fig), ">-14.00</text>"));
    EXPECT_FALSE(has(h.out.substr(fig), ">4.00</text>"));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"--diagram", "x.png", "--units", "V"},
         "delvaron: --diagram: a diagram's scale is in dB: --units dBm, dBu, dBV or dBFS, not V\n"},
        {{"--diagram", "x.png", "--meter", "-6:-40"},
         "delvaron: --meter \"-6:-40\": SIGNAL below OVER, both from -200 to 0 dBFS\n"},
        {{"--diagram", "x.png", "--meter", "loud"},
         "delvaron: --meter \"loud\" is not SIGNAL:OVER, two numbers of dBFS\n"},
    };
    for (const auto &k : refused) {
        std::vector<std::string> a = {bin};
        a.insert(a.end(), k.args.begin(), k.args.end());
        a.push_back(air);
        const run_result x = run(a);
        EXPECT_EQ(x.status, 2);
        EXPECT_TRUE(x.err.starts_with(k.err)) << x.err;
    }
}

// A report in JSON reads back as the chain it was made of, as every
// report does: what it adds for the domains is not read.
TEST(Domains, AJsonReportReadsBackAsItsChain) {
    temp_dir tmp;
    const run_result j = run({bin, "--print", "--format", "json", air});
    ASSERT_EQ(j.status, 0) << j.err;
    ASSERT_TRUE(has(j.out, "\"input_results\""));
    const std::string back = tmp.put("back.json", j.out);
    const run_result a = run({bin, "--print", "--format", "csv", air});
    const run_result b = run({bin, "--print", "--format", "csv", back});
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.out, a.out);
}

// --output is the last node's own level, dB SPL after a loudspeaker,
// whatever --units; a tolerance only where the kind has the value; a
// joined chain still crosses its domains in order.
TEST(Domains, OutputToleranceAndJoinKeepToTheKinds) {
    const run_result s =
        run({bin, "--solve", "--headroom", "20", "--output", "85", "--units", "V", air});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_TRUE(has(s.out, "Output 85.00 dB SPL")) << s.out;
    const run_result all = run({bin, "--worst-case", "--tolerance", "all.gain=0.5", air});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(has(all.out, "d5.gain+-0.5:")) << all.out;
    EXPECT_FALSE(has(all.out, "d6.gain"));
    const run_result one = run({bin, "--worst-case", "--tolerance", "d6.gain=0.5", air});
    EXPECT_EQ(one.status, 2);
    EXPECT_EQ(one.err, "delvaron: --tolerance d6.gain: a device of kind loudspeaker has no gain\n");
    temp_dir tmp;
    const std::string adc =
        tmp.put("adc.json", R"({"devices": [{"kind": "adc", "align": "ebu-r68"}]})");
    const run_result j = run({bin, "--print", "--format", "csv", "--join", adc, adc});
    EXPECT_EQ(j.status, 2);
    EXPECT_EQ(j.err, "delvaron: the joined chain: device 2: a device of kind adc cannot take the "
                     "digital output of device 1\n");
}

} // namespace
