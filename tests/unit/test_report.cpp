// The formats keep whatever a label or the chain ID holds as text: quoted in
// CSV, escaped in Markdown and HTML; and the units convert as the worksheet
// has 0 dBm = 0.775 V.
#include "base/text.h"
#include "chain/fields.h"
#include "chain/sheet.h"
#include "cli/report.h"
#include "util.h"
#include "views/words.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

chain awkward() {
    chain c = wire_chain(sheet_devices);
    std::string why;
    EXPECT_TRUE(set_text(c, {v_label, 1}, "a,\"b\"", why)) << why;
    EXPECT_TRUE(set_text(c, {v_label, 2}, "<i>|*_", why)) << why;
    EXPECT_TRUE(set_text(c, {v_id, 0}, "R&D <test>", why)) << why;
    EXPECT_TRUE(set_number(c, {v_signal, 0}, -20, why)) << why;
    return c;
}

// A chain longer than the worksheet's: every device computed and in every
// format's table, the figures carried on past the fifth.
TEST(Report, EightDevicesInEveryFormat) {
    chain c = wire_chain(8);
    std::string why;
    ASSERT_TRUE(set_number(c, {v_signal, 0}, -20, why)) << why;
    ASSERT_TRUE(set_number(c, {v_noise, 0}, -100, why)) << why;
    for (int n = 1; n <= 8; ++n)
        ASSERT_TRUE(set_number(c, {v_gain, n}, 2, why)) << why;
    ASSERT_TRUE(set_text(c, {v_label, 8}, "eighth", why)) << why;
    results m = compute(c);
    ASSERT_EQ(m.device_count(), 8);
    EXPECT_NEAR(m.node[8].signal, -4, 1e-9);
    EXPECT_NEAR(m.node[8].headroom, 44, 1e-9);
    EXPECT_NEAR(m.node[5].signal, -10, 1e-9);
    std::string csv = report(c, m, fmt_csv, u_dbm);
    EXPECT_NE(csv.find("\n8,eighth,2.00,40.00,125.00,-4.00,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\n7,'--wire-,2.00,40.00,125.00,-6.00,"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("\n9,"), std::string::npos) << csv;
    std::string md = report(c, m, fmt_md, u_dbm);
    EXPECT_NE(md.find("| 8 | eighth |"), std::string::npos) << md;
    std::string html = report(c, m, fmt_html, u_dbm);
    EXPECT_NE(html.find("<td class=\"t\">eighth</td>"), std::string::npos);
    std::string json = report(c, m, fmt_json, u_dbm);
    EXPECT_NE(json.find("\"eighth\""), std::string::npos);
}

TEST(Report, TextsAreSafeInEveryFormat) {
    chain c = awkward();
    results m = compute(c);
    std::string csv = report(c, m, fmt_csv, u_dbm);
    EXPECT_NE(csv.find("\n1,\"a,\"\"b\"\"\",0.00,40.00,125.00,-20.00,"), std::string::npos) << csv;
    std::string md = report(c, m, fmt_md, u_dbm);
    EXPECT_TRUE(md.starts_with("# R&amp;D \\<test\\>\n")) << md;
    EXPECT_NE(md.find("| 2 | \\<i\\>\\|\\*\\_ |"), std::string::npos) << md;
    std::string html = report(c, m, fmt_html, u_dbm);
    EXPECT_NE(html.find("<h1>R&amp;D &lt;test&gt;</h1>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"t\">&lt;i&gt;|*_</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"t\">a,&quot;b&quot;</td>"), std::string::npos);
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    // The input noise was never entered: blank, and so its S/N.
    EXPECT_NE(csv.find("\ninput,,,,,-20.00,,,\n"), std::string::npos) << csv;
}

// A text cell a spreadsheet would take for a formula gets a ' in front in
// CSV, in the chain's table and the analysis's; a number that starts with
// - does not, and Markdown (which no spreadsheet opens, and which would
// show the '), JSON and HTML keep the text as it is.
TEST(Report, TextsThatLookLikeFormulasStayTextInCsv) {
    const struct {
        const char *label, *csv, *md;
    } cases[] = {
        {"=1+1", "'=1+1", "=1+1"},
        {"+A1", "'+A1", "+A1"},
        {"-attn1-", "'-attn1-", "-attn1-"},
        {"@SUM(x", "'@SUM(x", "@SUM(x"},
        {"-a,b", "\"'-a,b\"", "-a,b"},
        {"=a|_", "'=a|_", "=a\\|\\_"},
        {"a=b-c", "a=b-c", "a=b-c"},
        // The report shows a label without the blanks around it.
        {" =x", "'=x", "=x"},
        {"'=x", "'=x", "'=x"},
        {"R&D", "R&D", "R&amp;D"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.label);
        chain c = wire_chain(sheet_devices);
        std::string why;
        ASSERT_TRUE(set_text(c, {v_label, 1}, k.label, why)) << why;
        ASSERT_TRUE(set_number(c, {v_signal, 0}, -20, why)) << why;
        results m = compute(c);
        const std::string csv = report(c, m, fmt_csv, u_dbm), md = report(c, m, fmt_md, u_dbm);
        EXPECT_NE(csv.find(std::string("\n1,") + k.csv + ",0.00,"), std::string::npos) << csv;
        EXPECT_NE(md.find(std::string("| 1 | ") + k.md + " | 0.00 |"), std::string::npos) << md;
        const std::string acsv = analysis_report(m, fmt_csv, u_dbm),
                          amd = analysis_report(m, fmt_md, u_dbm);
        EXPECT_NE(acsv.find(std::string("\n1,") + k.csv + ","), std::string::npos) << acsv;
        EXPECT_NE(amd.find(std::string("| 1 | ") + k.md + " |"), std::string::npos) << amd;
        // The input's level, a number, as it is.
        EXPECT_NE(csv.find("\ninput,,,,,-20.00,"), std::string::npos) << csv;
        EXPECT_NE(md.find("| input |  |  |  |  | -20.00 |"), std::string::npos) << md;
        std::string label = k.label;
        EXPECT_NE(report(c, m, fmt_json, u_dbm).find("\"label\": \"" + label + "\""),
                  std::string::npos);
        const std::string shown = label.substr(label.find_first_not_of(' '));
        EXPECT_NE(report(c, m, fmt_html, u_dbm).find("<td class=\"t\">" + xml_escaped(shown) + "<"),
                  std::string::npos);
    }
    // The chain ID is the Markdown title.
    chain c = wire_chain(sheet_devices);
    std::string why;
    ASSERT_TRUE(set_text(c, {v_id, 0}, "=HYPERLINK(x)", why)) << why;
    results m = compute(c);
    EXPECT_TRUE(report(c, m, fmt_md, u_dbm).starts_with("# =HYPERLINK(x)\n")) << why;
    EXPECT_NE(report(c, m, fmt_html, u_dbm).find("<h1>=HYPERLINK(x)</h1>"), std::string::npos);
    // A tab and a CR, which no label or ID holds, all the same.
    EXPECT_EQ(inert("\tx"), "'\tx");
    EXPECT_EQ(inert("\rx"), "'\rx");
    EXPECT_EQ(inert(""), "");
    EXPECT_EQ(inert("x\t"), "x\t");
}

// What rests on an input level never entered is not known, and says so,
// rather than figures made of the 0 dBm the calculation takes for it.
TEST(Report, AnalysisLeavesOutWhatRestsOnAnInputNeverEntered) {
    struct {
        bool signal, noise;
        bool limit_known, noise_known;
    } cases[] = {{true, true, true, true},
                 {true, false, true, false},
                 {false, true, false, true},
                 {false, false, false, false}};
    for (const auto &k : cases) {
        chain c = wire_chain(sheet_devices);
        std::string why;
        if (k.signal) {
            EXPECT_TRUE(set_number(c, {v_signal, 0}, -40, why)) << why;
        }
        if (k.noise) {
            EXPECT_TRUE(set_number(c, {v_noise, 0}, -120, why)) << why;
        }
        EXPECT_TRUE(set_number(c, {v_gain, 1}, 20, why)) << why;
        results m = compute(c);
        std::string text = analysis_report(m, fmt_text, u_dbm);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find("The limit: not known") == std::string::npos, k.limit_known);
        EXPECT_EQ(text.find("Noise-dominant source: not known") == std::string::npos,
                  k.noise_known);
        // The chain's clip point rests on the gains alone: 40 - 20 dBm.
        EXPECT_NE(text.find("Chain clip point: 20.00 dBm"), std::string::npos);
        std::string json = report(c, m, fmt_json, u_dbm);
        EXPECT_EQ(json.find("\"dominant\": null") == std::string::npos, k.noise_known) << json;
        EXPECT_EQ(json.find("\"limit\": null") == std::string::npos, k.limit_known) << json;
        // In the tables: a dash in Markdown and HTML, a blank in CSV; the
        // input's own gain and clip, which it has none of, blank in all.
        const std::string md = report(c, m, fmt_md, u_dbm), html = report(c, m, fmt_html, u_dbm),
                          csv = report(c, m, fmt_csv, u_dbm);
        const node_result &d = m.node[1];
        const std::string dash = "\u2014", out = k.signal ? fixed_text(d.signal) : dash,
                          noise = k.noise ? fixed_text(d.noise) : dash,
                          room = k.signal ? fixed_text(d.headroom) : dash,
                          dr = k.signal && k.noise ? fixed_text(d.dyn_range) : dash;
        EXPECT_NE(md.find("| 125.00 | " + out + " | " + noise + " | " + room + " | " + dr + " |\n"),
                  std::string::npos)
            << md;
        EXPECT_NE(html.find("<td>125.00</td><td>" + out + "</td><td>" + noise + "</td><td>" + room +
                            "</td><td>" + dr + "</td></tr>"),
                  std::string::npos)
            << html;
        auto blank = [&](const std::string &v) { return v == dash ? std::string() : v; };
        EXPECT_NE(csv.find(",125.00," + blank(out) + "," + blank(noise) + "," + blank(room) + "," +
                           blank(dr) + "\n"),
                  std::string::npos)
            << csv;
        EXPECT_EQ(csv.find("\u2014"), std::string::npos);
    }
}

TEST(Report, UnitsFollowTheWorksheetsVolt) {
    EXPECT_EQ(level_text(0, u_dbm), "0.00");
    EXPECT_EQ(level_text(0, u_dbu), "0.00");
    EXPECT_EQ(level_text(0, u_v), "0.775");
    EXPECT_EQ(level_text(2.21, u_dbv), "0.00"); // -0.004 dBV: zero, never "-0.00"
    EXPECT_EQ(level_text(-125, u_v), "4.35815e-07");
    EXPECT_EQ(level_text(40, u_v), "77.5");
    EXPECT_EQ(level_text(4, u_dbv), "1.79");
    EXPECT_EQ(fixed_text(67.965), "67.97"); // as %.2f: the double just above 67.965
    EXPECT_EQ(shown_level(4, u_v), 1.22829);
}

// A value that rounds to zero from below shows as zero at every precision;
// one that rounds away from it keeps its sign.
TEST(Report, NothingShowsAsMinusZero) {
    struct {
        double v;
        int decimals;
        const char *shown;
    } cases[] = {{-0.004, 2, "0.00"}, {-0.0049, 2, "0.00"},  {-0.005, 2, "-0.01"},
                 {-0.0, 2, "0.00"},   {-0.04, 1, "0.0"},     {-0.4, 0, "0"},
                 {-0.6, 0, "-1"},     {-0.004, 3, "-0.004"}, {0.004, 2, "0.00"},
                 {-12.5, 2, "-12.50"}};
    for (const auto &k : cases)
        EXPECT_EQ(fixed_text(k.v, k.decimals), k.shown) << k.v << " " << k.decimals;
    // JSON writes the figure as shown, so no -0.0 there either.
    EXPECT_FALSE(std::signbit(shown_db(-0.004)));
}

// Sources whose shares show the same are all noise-dominant, in the
// analysis and in the diagram's note alike.
TEST(Report, ATieForTheNoiseDominantSourceNamesEveryOne) {
    struct {
        double noise, snr1, snr3; // the others are wires, 125 dB
        const char *line, *note;
    } cases[] = {
        {-100, 100, 125,
         "Noise-dominant sources: input and device 1 \"--wire-\", 49.7% each of the output "
         "noise power.",
         "Noise-dominant: input, 1 --wire-, 49.7% each of the output noise power"},
        {-125, 95, 95,
         "Noise-dominant sources: device 1 \"--wire-\" and device 3 \"--wire-\", 49.9% each of "
         "the output noise power.",
         "Noise-dominant: 1 --wire-, 3 --wire-, 49.9% each of the output noise power"},
        {-100, 90, 125,
         "Noise-dominant source: device 1 \"--wire-\", 90.8% of the output noise power.",
         "Noise-dominant: 1 --wire-, 90.8% of the output noise power"},
    };
    for (const auto &k : cases) {
        chain c = wire_chain(sheet_devices);
        std::string why;
        EXPECT_TRUE(set_number(c, {v_signal, 0}, 0, why)) << why;
        EXPECT_TRUE(set_number(c, {v_noise, 0}, k.noise, why)) << why;
        EXPECT_TRUE(set_number(c, {v_snr, 1}, k.snr1, why)) << why;
        EXPECT_TRUE(set_number(c, {v_snr, 3}, k.snr3, why)) << why;
        results m = compute(c);
        std::string text = unwrapped(analysis_report(m, fmt_text, u_dbm));
        EXPECT_NE(text.find(k.line), std::string::npos) << text;
        EXPECT_EQ(noise_note(m), k.note);
    }
}

} // namespace
