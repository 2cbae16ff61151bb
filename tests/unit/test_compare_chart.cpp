// Two chains on one diagram as text: each chain's marks on the rows of its
// own levels, A's left of B's, a device only B has drawn for B alone, and
// the changes under the columns.
#include "views/compare_chart.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

compare_side side(double signal, double noise, double clip) {
    compare_side s;
    s.has = s.has_signal = s.has_noise = true;
    s.signal = signal, s.noise = noise;
    s.has_clip = clip == clip;
    s.clip = s.has_clip ? clip : 0;
    s.headroom = s.has_clip ? clip - signal : 0;
    return s;
}

std::vector<std::string> lines_of(const std::string &s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

// The line of the plot whose scale reads v: "     20 |...".
std::string scale_line(const std::vector<std::string> &lines, const std::string &v) {
    for (const std::string &l : lines)
        if (l.size() > 8 && l[8] == '|' &&
            l.substr(0, 7).find_first_not_of(' ') != std::string::npos &&
            l.substr(l.find_first_not_of(' '),
                     l.find(' ', l.find_first_not_of(' ')) - l.find_first_not_of(' ')) == v)
            return l;
    return "";
}

TEST(CompareChart, EachChainsMarksOnItsOwnRows) {
    compare_drawing d;
    d.a_name = "a.json", d.b_name = "b.json";
    // The input alike in both; device 1 20 dB up in B, 40 dBm clip in
    // both; device 2 only in B.
    d.nodes.push_back({"in", "input", "", side(-40, -100, NAN), side(-40, -100, NAN)});
    d.nodes.push_back({"1", "1 amp", "", side(0, -60, 40), side(20, -40, 40)});
    compare_column added{"+2", "2 amp", "", {}, side(-20, -80, 40)};
    d.nodes.push_back(added);
    const std::string out = compare_chart_text(d, 80, 30);
    const std::vector<std::string> l = lines_of(out);
    for (const std::string &x : l)
        EXPECT_LE(x.size(), 80u) << x;
    // The plot from column 9, under the bar of the scale; columns of
    // (80 - 10) / 3 = 23, capped at 12: A's half the first
    // five characters, B's the next five.
    constexpr std::size_t plot = 9, col = 12, half = 5;
    auto cells = [&](const std::string &v, std::size_t column, bool b) {
        const std::string line = scale_line(l, v);
        const std::size_t at = plot + column * col + (b ? half : 0);
        return line.size() <= at ? std::string() : line.substr(at, half);
    };
    EXPECT_EQ(cells("20", 1, true), "ooooo") << out;   // B's signal at 20 dBm
    EXPECT_EQ(cells("0", 1, false), "*****") << out;   // A's at 0
    EXPECT_EQ(cells("40", 1, false), "=====") << out;  // A's clip
    EXPECT_EQ(cells("40", 1, true), "#####") << out;   // B's
    EXPECT_EQ(cells("-40", 1, true), ".....") << out;  // B's noise
    EXPECT_EQ(cells("-60", 1, false), "~~~~~") << out; // A's
    EXPECT_EQ(cells("-40", 0, false), "*****") << out;
    EXPECT_EQ(cells("-40", 0, true), "ooooo") << out;
    // The device only B has: nothing on A's side of its column.
    EXPECT_EQ(cells("-20", 2, true), "ooooo") << out;
    for (const std::string &x : l) {
        if (x.size() > 8 && x[8] == '|' && x.size() > plot + 2 * col) {
            EXPECT_EQ(x.substr(plot + 2 * col, half).find_first_not_of(' '), std::string::npos)
                << x;
        }
    }
    // Under the columns their names, then B - A: device 1's signal up by
    // 20, its headroom down by as much; none for the device added.
    auto row = [&](const std::string &head) {
        for (const std::string &x : l)
            if (x.rfind(head, 0) == 0) return x;
        return std::string();
    };
    EXPECT_EQ(row("sig B-A"), "sig B-A  0.0         +20.0");
    EXPECT_EQ(row("HR B-A"), "HR B-A               -20.0");
    EXPECT_NE(out.find("         in          1           +2\n"), std::string::npos) << out;
    // The key names each chain's marks.
    std::string key;
    for (std::size_t i = 0; i < l.size(); ++i)
        if (l[i].rfind("dBm.", 0) == 0)
            for (std::size_t k = i; k < l.size(); ++k)
                key += (k > i ? " " : "") + l[k];
    EXPECT_NE(key.find("A a.json: * signal, ~ noise, = clip"), std::string::npos) << key;
    EXPECT_NE(key.find("B b.json: o signal, . noise, # clip"), std::string::npos) << key;
}

// A chain of 20 devices against one of 8 paired by position, 21 columns
// in 80: each column 3 wide ((80 - 10) / 21), the chart within 80, and each
// column's name, or a change, too wide for its column set under it on one
// of two rows, the even columns' on the first, the odd ones' on the second.
TEST(CompareChart, TwentyDevicesFitEightyColumnsEachColumnNamed) {
    compare_drawing d;
    d.a_name = "a.json", d.b_name = "b.json";
    d.nodes.push_back({"in", "input", "", side(-40, -120, NAN), side(-40, -120, NAN)});
    for (int n = 1; n <= 20; ++n) {
        const bool paired = n <= 8;
        // B's device 5 26 dB up on A's, and so every paired node after it.
        const double a = n % 2 ? -20 : -40, b = a + (n >= 5 ? 26 : 0);
        d.nodes.push_back({paired ? std::to_string(n) : "-" + std::to_string(n), "", "",
                           side(a, -100, 24), paired ? side(b, -100, 24) : compare_side{}});
    }
    const std::string out = compare_chart_text(d, 80, 30);
    const std::vector<std::string> l = lines_of(out);
    for (const std::string &x : l)
        EXPECT_LE(x.size(), 80u) << x;
    std::size_t names = 0;
    while (names < l.size() && l[names].find("+---") == std::string::npos)
        ++names;
    ASSERT_LT(names + 6, l.size()) << out;
    ++names; // the row under the bar
    constexpr std::size_t plot = 9, col = 3;
    for (std::size_t i = 0; i < d.nodes.size(); ++i) {
        const std::string &name = d.nodes[i].label;
        const std::string &row = l[names + i % 2];
        SCOPED_TRACE(name);
        EXPECT_EQ(row.substr(plot + i * col, name.size()), name) << out;
    }
    // The signal's change, +26.0, under device 5 (column 5, odd: the second
    // of its two rows) and device 6 (column 6, even: the first).
    std::size_t sig = 0;
    while (sig < l.size() && l[sig].rfind("sig B-A", 0) != 0)
        ++sig;
    ASSERT_LT(sig + 1, l.size()) << out;
    EXPECT_EQ(l[sig + 1].substr(plot + 5 * col, 5), "+26.0") << out;
    EXPECT_EQ(l[sig].substr(plot + 6 * col, 5), "+26.0") << out;
}

} // namespace
