// Chains longer than the worksheet's, through every command of the real
// program, against a model of the levels of its own, worked in milliwatts.
#include "pty_term.h"
#include "steps.h"
#include "util.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#ifdef DELVARON_CAIRO
#include <expat.h>
#endif

using namespace e2e;

// Named apart: the tests are compiled in batches of files.
namespace long_model {
namespace {

// Printed with two decimals, a figure is within half a hundredth of the
// model's.
constexpr double hundredth = 0.005 + 1e-9;
const double none = std::numeric_limits<double>::quiet_NaN();

struct device_spec {
    std::string label;
    double gain, clip, snr;
};

struct chain_spec {
    std::string id;
    double signal, noise;
    std::vector<device_spec> devices;
    int count() const { return static_cast<int>(devices.size()); }
};

// The demonstration chain of the help text, whose figures the README
// shows: as many devices as the worksheet holds.
const chain_spec demo = {"demo",
                         -56,
                         -124,
                         {{"pre amp", 60, 24, 86},
                          {"-attn1-", -30, 40, 125},
                          {"mix amp", 30, 24, 88},
                          {"-attn2-", -32, 40, 125},
                          {"out amp", 32, 24, 88}}};
const int worksheet_devices = demo.count();

// Signal and clip levels and gains of every kind: a device past its clip
// level in the long one, labels that a spreadsheet would take for a formula,
// S/Ns from a wire's to a noisy stage's.
const chain_spec eight = {"Long model eight",
                          -50,
                          -120,
                          {{"mic pre", 45, 22, 84},
                           {"eq", -6, 26, 96},
                           {"-pad10-", -10, 40, 125},
                           {"comp", 12.5, 20, 90},
                           {"fader", -3.25, 30, 110},
                           {"bus amp", 8, 20, 92},
                           {"-trim-", -4, 40, 120},
                           {"line dr", 6, 27, 98}}};

const chain_spec twenty = {
    "Twenty",
    -60,
    -122.5,
    {{"mic", 40, 18, 80},      {"hpf", -3, 24, 100},       {"pre 2", 25.5, 20, 88},
     {"-pad-", -20, 40, 125},  {"eq lo", 4.25, 22, 94},    {"eq hi", -2.75, 22, 94},
     {"comp", 9, 16, 86},      {"gate", 0, 24, 105},       {"insert", -10.5, 30, 98},
     {"ret amp", 14, 18, 90},  {"fader", -6.25, 30, 112},  {"bus", 11, 20, 92},
     {"-trim-", -8, 40, 120},  {"mstr eq", 3.5, 24, 96},   {"limiter", 6, 16, 90},
     {"=split", -14, 30, 118}, {"line in", 18.75, 22, 99}, {"+cable", -1.5, 60, 160},
     {"tx amp", 12, 17, 95},   {"@out", -18, 26, 100}}};

const chain_spec *const chains[] = {&eight, &twenty};

// The eight with device 6 clipping as early as device 1, at the same
// headroom: the first of equals is the limit, and the chain's clip point.
const chain_spec tied = [] {
    chain_spec c = eight;
    c.devices[5].clip = 23.25;
    return c;
}();
const chain_spec *const analysed[] = {&eight, &twenty, &tied};

std::string number_text(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, end);
}

std::string as_json(const chain_spec &c) {
    std::string j = "{\"id\": \"" + c.id + "\", \"input\": {\"signal\": " + number_text(c.signal) +
                    ", \"noise\": " + number_text(c.noise) + "}, \"devices\": [";
    for (const device_spec &d : c.devices)
        j += std::string(&d == &c.devices.front() ? "" : ", ") + "{\"label\": \"" + d.label +
             "\", \"gain\": " + number_text(d.gain) + ", \"clip\": " + number_text(d.clip) +
             ", \"snr\": " + number_text(d.snr) + "}";
    return j + "]}\n";
}

// ---- The model ----------------------------------------------------------

double mw(double dbm) {
    return std::pow(10.0, dbm / 10.0);
}
double dbm_of(double p) {
    return 10.0 * std::log10(p);
}
// A figure as the program shows it, to the hundredth.
double shown(double v) {
    return std::round(v * 100.0) / 100.0;
}

struct node_figures {
    double output, noise, headroom, dr; // headroom NaN for the input
    double share;                       // percent of the output noise power
    double clip_in, noise_in;           // referred to the input; clip_in NaN for the input
};

struct levels {
    std::vector<node_figures> node; // 0 the input, then each device
    int limit = 0, dominant = 0, clip_device = 0;
    std::vector<int> at_limit; // the limit and every device whose headroom shows as its
    double chain_clip = 0;
    std::vector<int> clipped;
    // The devices' own noise and all of it, referred to the input, dBm.
    double devices_noise_in = 0, noise_in = 0;
};

levels model(const chain_spec &c) {
    levels m;
    double signal = c.signal, noise = mw(c.noise), gain = 0;
    m.node.push_back({c.signal, c.noise, none, c.signal - c.noise, 0, none, c.noise});
    for (const device_spec &d : c.devices) {
        signal += d.gain;
        gain += d.gain;
        // The noise that came in, amplified, and the device's own, at minus
        // its S/N, add as powers.
        noise = noise * mw(d.gain) + mw(-d.snr);
        m.node.push_back({signal, dbm_of(noise), d.clip - signal, signal - dbm_of(noise), 0,
                          d.clip - gain, -d.snr - gain});
    }
    // Each source's share, from its level at the input carried through the
    // whole chain's gain: another way to the same total, so that they sum
    // to 100 only if both hold.
    for (node_figures &f : m.node)
        f.share = 100.0 * mw(f.noise_in + gain) / noise;
    double own = 0;
    for (std::size_t i = 1; i < m.node.size(); ++i)
        own += mw(m.node[i].noise_in);
    m.devices_noise_in = dbm_of(own);
    m.noise_in = dbm_of(noise) - gain;
    for (int i = 1; i <= c.count(); ++i) {
        const node_figures &f = m.node[i];
        if (i == 1 || shown(f.headroom) < shown(m.node[m.limit].headroom)) m.limit = i;
        if (shown(f.headroom) < 0) m.clipped.push_back(i);
        if (i == 1 || f.clip_in < m.chain_clip) m.chain_clip = f.clip_in, m.clip_device = i;
    }
    for (int i = 1; i <= c.count(); ++i) {
        if (shown(m.node[i].headroom) == shown(m.node[m.limit].headroom)) m.at_limit.push_back(i);
        if (m.node[i].share > m.node[m.dominant].share) m.dominant = i;
    }
    return m;
}

chain_spec with_gain(chain_spec c, int device, double gain) {
    c.devices[device - 1].gain = gain;
    return c;
}

// The best gains for --solve: every device's output as high as its clip
// level less h allows, the last held at t, each gain within what the device
// can do: kept as it is, or a loss kept a loss, a gain a gain, 0 dB at 0 dB.
// A device's own noise referred to the input is minus its S/N less the gain
// before it, so each output as high as it may be gives the least noise.
std::vector<double> best_gains(const chain_spec &c, double h, double t,
                               const std::vector<int> &keep) {
    const int n = c.count();
    const double inf = std::numeric_limits<double>::infinity();
    auto kept = [&](int i) { return std::find(keep.begin(), keep.end(), i) != keep.end(); };
    std::vector<double> lo(n + 1), hi(n + 1); // each gain's bounds
    for (int i = 1; i <= n; ++i) {
        const double g = c.devices[i - 1].gain;
        if (kept(i) || g == 0)
            lo[i] = hi[i] = g;
        else if (g > 0)
            lo[i] = 0, hi[i] = 100;
        else
            lo[i] = -100, hi[i] = 0;
    }
    // Each output's interval, narrowed against its neighbours' until none
    // moves; then the tops of all of them hold together.
    std::vector<double> low(n + 1, -inf), top(n + 1);
    for (int i = 1; i < n; ++i)
        top[i] = c.devices[i - 1].clip - h;
    low[0] = top[0] = c.signal;
    low[n] = top[n] = t;
    for (bool moved = true; moved;) {
        moved = false;
        auto narrow = [&](double &v, double w, bool down) {
            if (down ? w < v : w > v) v = w, moved = true;
        };
        for (int i = 1; i <= n; ++i) {
            narrow(top[i], top[i - 1] + hi[i], true);
            narrow(low[i], low[i - 1] + lo[i], false);
            narrow(top[i - 1], top[i] - lo[i], true);
            narrow(low[i - 1], low[i] - hi[i], false);
        }
    }
    std::vector<double> gains;
    for (int i = 1; i <= n; ++i)
        gains.push_back(top[i] - top[i - 1]);
    return gains;
}

// ---- Reading what the program printed ----------------------------------

// A number printed alone, blanks around it aside; with unit, that after it.
double number(std::string_view s, std::string_view unit = "") {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = none;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end == s.data() ||
        std::string_view(end, static_cast<std::size_t>(s.data() + s.size() - end)) != unit) {
        ADD_FAILURE() << "not a number: \"" << s << "\"";
        return none;
    }
    return v;
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    if (!s.empty() && s.back() == sep) parts.emplace_back();
    return parts;
}

// The lines of a text, the last one's newline ending it rather than
// starting another.
std::vector<std::string> lines_of(const std::string &s) {
    std::vector<std::string> l = split(s, '\n');
    if (!l.empty() && l.back().empty()) l.pop_back();
    return l;
}

std::string trimmed(const std::string &s) {
    const auto a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A table's rows, each its cells; header and rule rows left out.
using table = std::vector<std::vector<std::string>>;

bool header(const std::vector<std::string> &cells) {
    return cells.empty() || cells[0] == "node" || cells[0].starts_with("---");
}

table csv_table(const std::string &text) {
    table t;
    for (const std::string &l : lines_of(text))
        if (auto cells = split(l, ','); !l.empty() && !header(cells)) t.push_back(cells);
    return t;
}

table md_table(const std::string &text) {
    table t;
    for (const std::string &l : lines_of(text)) {
        if (!l.starts_with("| ")) continue;
        std::vector<std::string> cells;
        for (const std::string &c : split(l.substr(1, l.size() - 2), '|'))
            cells.push_back(trimmed(c));
        if (!header(cells)) t.push_back(cells);
    }
    return t;
}

table html_table(const std::string &text) {
    table t;
    static const std::regex row("<tr>(.*?)</tr>"), cell("<td[^>]*>([^<]*)</td>");
    for (auto r = std::sregex_iterator(text.begin(), text.end(), row); r != std::sregex_iterator();
         ++r) {
        const std::string inside = (*r)[1];
        std::vector<std::string> cells;
        for (auto c = std::sregex_iterator(inside.begin(), inside.end(), cell);
             c != std::sregex_iterator(); ++c)
            cells.push_back((*c)[1]);
        if (!cells.empty()) t.push_back(cells);
    }
    return t;
}

// The analysis table of --limits in columns: the node, the label, then the
// figures, the input's clip level blank.
table limits_table(const std::string &text) {
    table t;
    bool in_table = false;
    for (const std::string &l : lines_of(text)) {
        if (l.starts_with("node ")) {
            in_table = true;
            continue;
        }
        if (!in_table || l.empty()) continue;
        std::istringstream rest(l.size() > 15 ? l.substr(15) : "");
        std::vector<std::string> cells = {trimmed(l.substr(0, 7)), trimmed(l.substr(7, 8))};
        for (std::string w; rest >> w;)
            cells.push_back(w);
        // The input has no clip level, nor what a device would give noiseless.
        if (cells[0] == "input" && cells.size() == 5) {
            cells.insert(cells.begin() + 3, "");
            cells.insert(cells.end(), {"", ""});
        }
        t.push_back(cells);
    }
    return t;
}

// ---- Units --------------------------------------------------------------

// A level as printed in unit, back in dBm: 0 dBm is 0.775 V, and dBu has
// the same numbers.
double in_dbm(double v, const std::string &unit) {
    if (unit == "dBV") return v - 20.0 * std::log10(0.775);
    if (unit == "V") return 20.0 * std::log10(v / 0.775);
    return v;
}

void expect_level(const std::string &cell, double dbm, const std::string &unit) {
    EXPECT_NEAR(in_dbm(number(cell), unit), dbm, hundredth) << cell << " " << unit;
}

void expect_figure(const std::string &cell, double v) {
    EXPECT_NEAR(number(cell), v, hundredth) << cell;
}

// A label as csv writes it, a ' before one a spreadsheet would take for a
// formula.
std::string quoted(const std::string &label) {
    return label.find_first_of("=+-@") == 0 ? "'" + label : label;
}

// ---- The tables checked against the model -------------------------------

// node, label, gain, clip, S/N, output, noise, headroom, dynamic range.
void expect_results(const table &rows, const chain_spec &c, const std::string &unit, bool quotes) {
    const levels m = model(c);
    ASSERT_EQ(rows.size(), m.node.size());
    const std::vector<std::string> &in = rows[0];
    ASSERT_EQ(in.size(), 9u);
    EXPECT_EQ(in[0], "input");
    for (int k : {1, 2, 3, 4, 7})
        EXPECT_EQ(in[k], "") << k;
    expect_level(in[5], c.signal, unit);
    expect_level(in[6], c.noise, unit);
    expect_figure(in[8], m.node[0].dr);
    for (int i = 1; i <= c.count(); ++i) {
        SCOPED_TRACE("device " + std::to_string(i));
        const std::vector<std::string> &r = rows[i];
        const device_spec &d = c.devices[i - 1];
        const node_figures &f = m.node[i];
        ASSERT_EQ(r.size(), 9u);
        EXPECT_EQ(r[0], std::to_string(i));
        EXPECT_EQ(r[1], quotes ? quoted(d.label) : d.label);
        expect_figure(r[2], d.gain);
        expect_level(r[3], d.clip, unit);
        expect_figure(r[4], d.snr);
        expect_level(r[5], f.output, unit);
        expect_level(r[6], f.noise, unit);
        expect_figure(r[7], f.headroom);
        expect_figure(r[8], f.dr);
    }
}

// The output dynamic range device i would add if it made no noise of its
// own: the model again with its S/N out of reach.
double dr_if_noiseless(const chain_spec &c, int i) {
    chain_spec quiet = c;
    quiet.devices[static_cast<std::size_t>(i - 1)].snr = 1e6;
    return model(quiet).node[static_cast<std::size_t>(c.count())].dr -
           model(c).node[static_cast<std::size_t>(c.count())].dr;
}

// node, label, noise share, clip level and own noise at the input, the
// S/N lost, then the dynamic range a device would add if noiseless and a dB of its S/N
// gives (its share).
void expect_analysis(const table &rows, const chain_spec &c, const std::string &unit, bool quotes) {
    const levels m = model(c);
    ASSERT_EQ(rows.size(), m.node.size());
    double sum = 0;
    for (int i = 0; i <= c.count(); ++i) {
        SCOPED_TRACE("node " + std::to_string(i));
        const std::vector<std::string> &r = rows[i];
        const node_figures &f = m.node[i];
        ASSERT_EQ(r.size(), 8u);
        EXPECT_EQ(r[0], i == 0 ? "input" : std::to_string(i));
        if (i == 0) {
            EXPECT_EQ(r[6], "");
            EXPECT_EQ(r[7], "");
        } else {
            expect_figure(r[6], dr_if_noiseless(c, i));
            EXPECT_NEAR(number(r[7]), f.share / 100, 0.00005 + 1e-12) << r[7];
        }
        EXPECT_EQ(r[1], i == 0   ? ""
                        : quotes ? quoted(c.devices[i - 1].label)
                                 : c.devices[i - 1].label);
        expect_figure(r[2], f.share);
        if (i == 0)
            EXPECT_EQ(r[3], "");
        else
            expect_level(r[3], f.clip_in, unit);
        expect_level(r[4], f.noise_in, unit);
        expect_figure(r[5], m.node[0].dr - f.dr);
        sum += f.share;
    }
    EXPECT_NEAR(sum, 100.0, 1e-9);
}

// How the notes name a device.
std::string called(const chain_spec &c, int i) {
    return i == 0 ? "input" : "device " + std::to_string(i) + " \"" + c.devices[i - 1].label + "\"";
}

// ---- A minimal JSON reader, for --format json ----------------------------

struct json {
    enum { null, boolean, num, str, array, object } kind = null;
    double n = none;
    std::string s;
    std::vector<json> items;
    std::map<std::string, json> members;

    const json &operator[](const std::string &key) const {
        static const json missing;
        auto it = members.find(key);
        if (it == members.end()) ADD_FAILURE() << "no \"" << key << "\"";
        return it == members.end() ? missing : it->second;
    }
    const json &operator[](std::size_t i) const {
        static const json missing;
        if (i >= items.size()) ADD_FAILURE() << "no item " << i;
        return i < items.size() ? items[i] : missing;
    }
};

struct json_reader {
    std::string_view s;
    bool ok = true;

    void blanks() {
        while (!s.empty() && std::string_view(" \t\r\n").find(s.front()) != std::string_view::npos)
            s.remove_prefix(1);
    }
    bool eat(char ch) {
        blanks();
        if (s.empty() || s.front() != ch) return false;
        s.remove_prefix(1);
        return true;
    }
    std::string string() {
        std::string out;
        if (!eat('"')) ok = false;
        while (ok && !s.empty() && s.front() != '"') {
            if (s.front() == '\\') s.remove_prefix(1); // the labels here need no more
            if (s.empty()) break;
            out += s.front();
            s.remove_prefix(1);
        }
        if (!eat('"')) ok = false;
        return out;
    }
    json value() {
        json v;
        blanks();
        if (!ok || s.empty()) {
            ok = false;
        } else if (s.front() == '{') {
            v.kind = json::object;
            s.remove_prefix(1);
            if (!eat('}')) {
                do {
                    std::string key = string();
                    if (!eat(':')) ok = false;
                    v.members[key] = value();
                } while (ok && eat(','));
                if (!eat('}')) ok = false;
            }
        } else if (s.front() == '[') {
            v.kind = json::array;
            s.remove_prefix(1);
            if (!eat(']')) {
                do
                    v.items.push_back(value());
                while (ok && eat(','));
                if (!eat(']')) ok = false;
            }
        } else if (s.front() == '"') {
            v.kind = json::str;
            v.s = string();
        } else if (s.starts_with("null") || s.starts_with("true") || s.starts_with("false")) {
            v.kind = s.front() == 'n' ? json::null : json::boolean;
            s.remove_prefix(s.front() == 'f' ? 5 : 4);
        } else {
            v.kind = json::num;
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v.n);
            ok = ok && ec == std::errc();
            s.remove_prefix(static_cast<std::size_t>(end - s.data()));
        }
        return v;
    }
};

json parse_json(const std::string &text) {
    json_reader r{text};
    json v = r.value();
    r.blanks();
    EXPECT_TRUE(r.ok && r.s.empty()) << "not JSON from: " << r.s.substr(0, 80);
    return v;
}

// ---- The tests ------------------------------------------------------------

class LongModel : public ::testing::Test {
  protected:
    temp_dir tmp;
    const std::string dir = tmp.path();

    std::string file(const chain_spec &c) {
        return tmp.put("long" + std::to_string(c.count()) + ".json", as_json(c));
    }
    run_result delvaron(std::vector<std::string> args, const chain_spec &c) {
        args.insert(args.begin(), bin);
        args.push_back(file(c));
        return run(args);
    }
    // A command that does its work: status 0 and nothing on standard error.
    std::string output(const std::vector<std::string> &args, const chain_spec &c) {
        run_result r = delvaron(args, c);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }
};

// The model agrees with the worksheet's own demonstration figures (the
// README's), so that what follows tests the program, not the model.
TEST_F(LongModel, TheModelGivesTheDemonstrationChainsFigures) {
    const levels m = model(demo);
    const double noise[] = {-124.00, -63.97, -93.97, -63.95, -95.95, -63.93};
    for (int i = 0; i <= demo.count(); ++i)
        EXPECT_NEAR(m.node[i].noise, noise[i], hundredth) << i;
    EXPECT_NEAR(m.node[demo.count()].dr, 67.93, hundredth);
    EXPECT_NEAR(m.node[0].share, 98.4, 0.05);
    EXPECT_EQ(m.limit, 1);
    EXPECT_NEAR(m.chain_clip, -36.00, hundredth);
    // And the program's own print of it, a chain the worksheet holds.
    expect_results(csv_table(output({"--print", "--format", "csv"}, demo)), demo, "dBm", true);
    // The README's solve: 62, -30, 30, -32, 30 keeping d2 and d4 at 18 dB.
    const std::vector<double> want = {62, -30, 30, -32, 30},
                              got = best_gains(demo, 18, m.node[demo.count()].output, {2, 4});
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST_F(LongModel, EveryTableFormatHasEveryDevicesFigures) {
    // Each format in each unit; the figures read back from the text.
    const struct {
        std::string format, unit;
        table (*read)(const std::string &);
        bool quotes, analysis;
    } cases[] = {
        {"csv", "dBm", csv_table, true, false},   {"csv", "dBu", csv_table, true, false},
        {"csv", "dBV", csv_table, true, false},   {"csv", "V", csv_table, true, false},
        {"md", "dBm", md_table, false, true},     {"md", "dBV", md_table, false, true},
        {"html", "dBm", html_table, false, true}, {"html", "V", html_table, false, true},
    };
    for (const chain_spec *c : chains)
        for (const auto &k : cases) {
            SCOPED_TRACE(k.format + " in " + k.unit + ", " + std::to_string(c->count()) +
                         " devices");
            const std::string text =
                output({"--print", "--format", k.format, "--units", k.unit}, *c);
            EXPECT_NE(text.find("output " + k.unit), std::string::npos) << text.substr(0, 400);
            // The results, then the analysis, told apart by their columns.
            table results, analysis;
            for (const auto &row : k.read(text))
                (row.size() == 8 ? analysis : results).push_back(row);
            expect_results(results, *c, k.unit, k.quotes);
            if (k.analysis)
                expect_analysis(analysis, *c, k.unit, k.quotes);
            else
                EXPECT_TRUE(analysis.empty());
        }
}

// A value set past the worksheet's devices, then every figure after it.
TEST_F(LongModel, SetPastTheFifthDeviceChangesTheFiguresAfterIt) {
    for (const chain_spec *c : chains) {
        const int d = c->count() - 1;
        SCOPED_TRACE(d);
        ASSERT_GT(d, worksheet_devices);
        const std::string s = output(
            {"--set", "d" + std::to_string(d) + ".gain=3.5", "--print", "--format", "csv"}, *c);
        expect_results(csv_table(s), with_gain(*c, d, 3.5), "dBm", true);
    }
}

TEST_F(LongModel, JsonHasTheChainItsResultsAndItsAnalysis) {
    for (const chain_spec *c : analysed) {
        SCOPED_TRACE(c->count());
        const json j = parse_json(output({"--print", "--format", "json"}, *c));
        const levels m = model(*c);
        EXPECT_EQ(j["id"].s, c->id);
        EXPECT_EQ(j["units"].s, "dBm");
        EXPECT_NEAR(j["input"]["signal"].n, c->signal, 1e-9);
        EXPECT_NEAR(j["input"]["noise"].n, c->noise, 1e-9);
        ASSERT_EQ(j["devices"].items.size(), c->devices.size());
        ASSERT_EQ(j["results"].items.size(), c->devices.size());
        const json &a = j["analysis"];
        for (int i = 1; i <= c->count(); ++i) {
            SCOPED_TRACE(i);
            const device_spec &d = c->devices[i - 1];
            const json &dev = j["devices"][i - 1], &r = j["results"][i - 1];
            EXPECT_EQ(dev["label"].s, d.label);
            EXPECT_NEAR(dev["gain"].n, d.gain, 1e-9);
            EXPECT_NEAR(dev["clip"].n, d.clip, 1e-9);
            EXPECT_NEAR(dev["snr"].n, d.snr, 1e-9);
            EXPECT_NEAR(r["headroom"].n, m.node[i].headroom, hundredth);
            EXPECT_NEAR(r["output"].n, m.node[i].output, hundredth);
            EXPECT_NEAR(r["noise"].n, m.node[i].noise, hundredth);
            EXPECT_NEAR(r["dr"].n, m.node[i].dr, hundredth);
            EXPECT_NEAR(a["clip_at_input"][i - 1].n, m.node[i].clip_in, hundredth);
        }
        ASSERT_EQ(a["noise_share"].items.size(), m.node.size());
        ASSERT_EQ(a["noise_at_input"].items.size(), m.node.size());
        for (std::size_t i = 0; i < m.node.size(); ++i) {
            EXPECT_NEAR(a["noise_share"][i].n, m.node[i].share, hundredth) << i;
            EXPECT_NEAR(a["noise_at_input"][i].n, m.node[i].noise_in, hundredth) << i;
        }
        EXPECT_EQ(a["limit"].n, m.limit);
        EXPECT_NEAR(a["limit_headroom"].n, m.node[m.limit].headroom, hundredth);
        std::vector<int> clipped;
        for (const json &k : a["clipped"].items)
            clipped.push_back(static_cast<int>(k.n));
        EXPECT_EQ(clipped, m.clipped);
        EXPECT_EQ(a["dominant"].n, m.dominant);
        EXPECT_NEAR(a["chain_clip"].n, m.chain_clip, hundredth);
        EXPECT_EQ(a["chain_clip_device"].n, m.clip_device);
        EXPECT_NEAR(a["equivalent_input_noise"].n, m.devices_noise_in, hundredth);
        EXPECT_NEAR(a["noise_referred_to_input"].n, m.noise_in, hundredth);
        ASSERT_EQ(a["lost"].items.size(), m.node.size());
        for (std::size_t i = 0; i < m.node.size(); ++i)
            EXPECT_NEAR(a["lost"][i].n, m.node[0].dr - m.node[i].dr, hundredth) << i;
    }
}

TEST_F(LongModel, LimitsNameTheLimitTheClipPointAndTheReferredLevels) {
    for (const chain_spec *c : analysed)
        for (const std::string unit : {"dBm", "V"}) {
            SCOPED_TRACE(std::to_string(c->count()) + " devices in " + unit);
            const std::string s = unwrapped(output({"--limits", "--units", unit}, *c));
            const levels m = model(*c);
            std::smatch x;
            ASSERT_TRUE(std::regex_search(
                s, x, std::regex("The limit: (.*), (\\S+) dB of headroom(.*)\\.\n")))
                << s;
            EXPECT_EQ(x[1], called(*c, m.limit));
            expect_figure(x[2], m.node[m.limit].headroom);
            // Those as short of it, after.
            std::string also;
            for (int i : m.at_limit)
                if (i != m.limit) also += (also.empty() ? "" : ", ") + std::to_string(i);
            EXPECT_EQ(x[3], also.empty() ? "" : " (as little at device " + also + ")");
            std::string clipped;
            for (int i : m.clipped)
                clipped += (clipped.empty() ? "" : ", ") + called(*c, i);
            EXPECT_NE(s.find("\nClipped: " + (clipped.empty() ? "none" : clipped) + ".\n"),
                      std::string::npos)
                << s;
            ASSERT_TRUE(std::regex_search(
                s, x,
                std::regex("Noise-dominant source: (.*), (\\S+)% of the output noise power")));
            EXPECT_EQ(x[1], called(*c, m.dominant));
            EXPECT_NEAR(number(x[2].str()), m.node[m.dominant].share, 0.05 + 1e-9);
            ASSERT_TRUE(std::regex_search(s, x,
                                          std::regex("Chain clip point: (\\S+) " + unit +
                                                     " at the input, where (.*) clips\\.")))
                << s;
            expect_level(x[1], m.chain_clip, unit);
            EXPECT_EQ(x[2], called(*c, m.clip_device));
            expect_analysis(limits_table(s), *c, unit, false);
            // The device whose noise costs the most, by the model.
            int first = 1;
            for (int i = 2; i <= c->count(); ++i)
                if (dr_if_noiseless(*c, i) > dr_if_noiseless(*c, first) + 1e-9) first = i;
            ASSERT_TRUE(std::regex_search(
                s, x, std::regex("Improve first: (.*), \\+(\\S+) dB of output dynamic range")))
                << s;
            EXPECT_EQ(x[1], called(*c, first));
            expect_figure(x[2], dr_if_noiseless(*c, first));
        }
}

// A failing check lists exactly the devices the model says, in order.
TEST_F(LongModel, CheckListsEveryFailingDeviceAndPassesWhenAllHold) {
    const struct {
        const chain_spec *c;
        std::string condition;
        int device; // 0 for every device
        double least;
    } cases[] = {
        {&eight, "headroom>=28.6", 0, 28.6}, {&eight, "headroom>=20", 0, 20},
        {&eight, "d8.headroom>=30", 8, 30},  {&eight, "d7.headroom>=30", 7, 30},
        {&twenty, "headroom>=20", 0, 20},    {&twenty, "headroom>=-2", 0, -2},
        {&twenty, "d19.headroom>=0", 19, 0}, {&twenty, "headroom>=45.5", 0, 45.5},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.c->count()) + " devices: " + k.condition);
        const std::string path = file(*k.c);
        const levels m = model(*k.c);
        std::vector<int> want;
        for (int i = 1; i <= k.c->count(); ++i)
            if ((k.device == 0 || k.device == i) && shown(m.node[i].headroom) < k.least)
                want.push_back(i);
        run_result r = delvaron({"--check", k.condition}, *k.c);
        EXPECT_EQ(r.status, want.empty() ? 0 : 1) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<int> got;
        const std::regex line(
            std::regex_replace(path, std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
            ": (\\S+) fails at device (\\d+) \"([^\"]*)\": (\\S+) dB");
        for (const std::string &l : lines_of(r.out)) {
            if (l.empty()) continue;
            std::smatch x;
            ASSERT_TRUE(std::regex_match(l, x, line)) << l;
            const int i = std::stoi(x[2]);
            got.push_back(i);
            EXPECT_EQ(x[1], k.condition);
            ASSERT_TRUE(i >= 1 && i <= k.c->count()) << l;
            EXPECT_EQ(x[3], k.c->devices[i - 1].label);
            expect_figure(x[4], m.node[i].headroom);
        }
        EXPECT_EQ(got, want);
    }
}

// Each row of a sweep is the chain with that step's gain.
TEST_F(LongModel, SweepRowsAreTheChainAtEachStep) {
    const struct {
        const chain_spec *c;
        int device;
        std::string from, to, step;
    } cases[] = {
        {&twenty, 12, "5", "12.5", "2.5"},
        {&twenty, 12, "-20", "20", "7"},
        {&eight, 7, "-4", "4.5", "0.75"},
    };
    for (const auto &k : cases) {
        const std::string name = "d" + std::to_string(k.device) + ".gain";
        SCOPED_TRACE(std::to_string(k.c->count()) + " devices: " + name);
        const std::vector<std::string> rows =
            lines_of(output({"--sweep", name + "=" + k.from + ":" + k.to + ":" + k.step}, *k.c));
        ASSERT_FALSE(rows.empty());
        const std::vector<std::string> head = split(rows[0], ',');
        // Four figures a device, then each device's S/N lost.
        const std::size_t n = k.c->devices.size();
        ASSERT_EQ(head.size(), 1u + 5u * n);
        EXPECT_EQ(head[0], name + " dB");
        EXPECT_EQ(head[4 * n], "d" + std::to_string(k.c->count()) + " dr dB");
        EXPECT_EQ(head.back(), "d" + std::to_string(k.c->count()) + " lost dB");
        const double from = number(k.from), to = number(k.to), step = number(k.step);
        std::size_t steps = 0;
        for (; from + static_cast<double>(steps) * step <= to + 1e-9; ++steps) {
            SCOPED_TRACE(steps);
            ASSERT_LT(steps + 1, rows.size());
            const std::vector<std::string> r = split(rows[steps + 1], ',');
            ASSERT_EQ(r.size(), head.size());
            const double gain = from + static_cast<double>(steps) * step;
            expect_figure(r[0], gain);
            const levels m = model(with_gain(*k.c, k.device, gain));
            for (int i = 1; i <= k.c->count(); ++i) {
                const node_figures &f = m.node[i];
                const std::size_t at = 1 + 4 * static_cast<std::size_t>(i - 1);
                expect_figure(r[at], f.headroom);
                expect_figure(r[at + 1], f.output);
                expect_figure(r[at + 2], f.noise);
                expect_figure(r[at + 3], f.dr);
                expect_figure(r[4 * n + static_cast<std::size_t>(i)], m.node[0].dr - f.dr);
            }
        }
        EXPECT_EQ(rows.size(), steps + 1);
    }
}

// The proposal, put through the model: every headroom at least the one
// asked for, the output held, the kept gains kept, and the dynamic range the
// best there is.
TEST_F(LongModel, SolveProposesTheBestGainsThatMeetTheHeadroom) {
    const struct {
        const chain_spec *c;
        std::vector<std::string> args;
        double headroom, output; // NaN: the chain's own output
        std::vector<int> keep;
    } cases[] = {
        {&eight, {}, 20, none, {}},
        {&eight, {"--headroom", "25", "--keep", "d2,d7"}, 25, none, {2, 7}},
        {&eight, {"--headroom", "12.5", "--output", "4"}, 12.5, 4, {}},
        // Its last device is at 0 dB, so stays there: the output fixes
        // device 19's level, which leaves it 17 dB of headroom.
        {&twenty, {"--headroom", "15"}, 15, none, {}},
        {&twenty, {"--headroom", "15", "--keep", "d4,d9,d18"}, 15, none, {4, 9, 18}},
    };
    for (const auto &k : cases) {
        std::vector<std::string> args = {"--solve"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        SCOPED_TRACE(
            std::to_string(k.c->count()) + " devices: " +
            std::accumulate(args.begin(), args.end(), std::string(),
                            [](std::string a, const std::string &b) { return a + " " + b; }));
        const int n = k.c->count();
        const levels now = model(*k.c);
        const double held = std::isnan(k.output) ? now.node[n].output : k.output;
        const std::vector<std::string> rows = lines_of(output(args, *k.c));
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(n + 3));
        EXPECT_TRUE(rows[0].starts_with("device label")) << rows[0];
        chain_spec proposed = *k.c;
        std::vector<double> proposed_room;
        for (int i = 1; i <= n; ++i) {
            SCOPED_TRACE(i);
            const std::string &l = rows[static_cast<std::size_t>(i)];
            ASSERT_GT(l.size(), 15u);
            EXPECT_EQ(trimmed(l.substr(0, 7)), std::to_string(i));
            EXPECT_EQ(trimmed(l.substr(7, 7)), k.c->devices[i - 1].label);
            std::istringstream in(l.substr(15));
            std::vector<std::string> w;
            for (std::string s; in >> s;)
                w.push_back(s);
            // A device at 0 dB stays there, as a kept one.
            const bool kept =
                std::count(k.keep.begin(), k.keep.end(), i) > 0 || k.c->devices[i - 1].gain == 0;
            ASSERT_EQ(w.size(), kept ? 5u : 4u) << l;
            if (kept) {
                EXPECT_EQ(w[4], "(kept)");
            }
            expect_figure(w[0], k.c->devices[i - 1].gain);
            expect_figure(w[2], now.node[i].headroom);
            proposed.devices[i - 1].gain = number(w[1]);
            if (kept) {
                EXPECT_EQ(proposed.devices[i - 1].gain, k.c->devices[i - 1].gain);
            }
            proposed_room.push_back(number(w[3]));
        }
        const levels then = model(proposed);
        for (int i = 1; i <= n; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(proposed_room[static_cast<std::size_t>(i - 1)], then.node[i].headroom,
                        hundredth);
            EXPECT_GE(shown(then.node[i].headroom), k.headroom);
        }
        EXPECT_NEAR(then.node[n].output, held, hundredth);
        std::smatch x;
        const std::string &out_line = rows[static_cast<std::size_t>(n + 1)];
        ASSERT_TRUE(std::regex_match(
            out_line, x,
            std::regex("Output (\\S+) dBm, every device at least (\\S+) dB below clipping\\.")))
            << out_line;
        expect_figure(x[1], held);
        expect_figure(x[2], k.headroom);
        const std::string &dr_line = rows[static_cast<std::size_t>(n + 2)];
        ASSERT_TRUE(std::regex_match(
            dr_line, x,
            std::regex("Output dynamic range: (\\S+) dB now, (\\S+) dB proposed, (\\S+) dB\\.")))
            << dr_line;
        expect_figure(x[1], now.node[n].dr);
        expect_figure(x[2], then.node[n].dr);
        expect_figure(x[3], then.node[n].dr - now.node[n].dr);
        // No better gains: the model's own best are those proposed.
        const std::vector<double> best = best_gains(*k.c, k.headroom, held, k.keep);
        for (int i = 1; i <= n; ++i)
            EXPECT_NEAR(proposed.devices[i - 1].gain, best[i - 1], hundredth) << i;
    }
}

#ifdef DELVARON_CAIRO
// The picture's root and every text in it, read by an XML parser.
struct svg_read {
    bool root_svg = false;
    double width = 0, height = 0;
    int elements = 0, depth = 0;
    std::vector<std::string> texts;
};

svg_read read_svg(const std::string &svg) {
    svg_read t;
    XML_Parser xp = XML_ParserCreate("UTF-8");
    XML_SetUserData(xp, &t);
    XML_SetElementHandler(
        xp,
        [](void *d, const XML_Char *name, const XML_Char **attrs) {
            auto *t = static_cast<svg_read *>(d);
            if (t->elements++ == 0) {
                t->root_svg = std::string_view(name) == "svg";
                for (int a = 0; attrs[a]; a += 2)
                    if (std::string_view(attrs[a]) == "width")
                        t->width = number(attrs[a + 1], "pt");
                    else if (std::string_view(attrs[a]) == "height")
                        t->height = number(attrs[a + 1], "pt");
            }
            if (std::string_view(name) == "text") {
                ++t->depth;
                t->texts.emplace_back();
            }
        },
        [](void *d, const XML_Char *name) {
            auto *t = static_cast<svg_read *>(d);
            if (std::string_view(name) == "text") --t->depth;
        });
    XML_SetCharacterDataHandler(xp, [](void *d, const XML_Char *s, int len) {
        auto *t = static_cast<svg_read *>(d);
        if (t->depth) t->texts.back().append(s, static_cast<std::size_t>(len));
    });
    EXPECT_EQ(XML_Parse(xp, svg.data(), static_cast<int>(svg.size()), 1), XML_STATUS_OK)
        << XML_ErrorString(XML_GetErrorCode(xp)) << " at line " << XML_GetCurrentLineNumber(xp);
    XML_ParserFree(xp);
    return t;
}

TEST_F(LongModel, ThePictureTakesRowsAndNamesEveryDevice) {
    chain_spec five = eight;
    five.devices.resize(static_cast<std::size_t>(worksheet_devices));
    const std::string five_svg = dir + "/five.svg";
    ASSERT_EQ(output({"--diagram", five_svg}, five), "");
    const svg_read five_read = read_svg(slurp(five_svg));
    double taller = five_read.height;
    for (const chain_spec *c : chains) {
        SCOPED_TRACE(c->count());
        const std::string svg = dir + "/long" + std::to_string(c->count()) + ".svg";
        EXPECT_EQ(output({"--diagram", svg}, *c), "");
        const svg_read t = read_svg(slurp(svg));
        EXPECT_TRUE(t.root_svg);
        // As wide as the worksheet's chain, taller with each longer one: a
        // row of six columns under another, each row saying which it holds.
        EXPECT_EQ(t.width, five_read.width);
        EXPECT_GT(t.height, taller);
        taller = t.height;
        const int rows = (c->count() + 1 + 5) / 6;
        EXPECT_NE(std::find(t.texts.begin(), t.texts.end(),
                            "Devices " + std::to_string(6 * rows - 6) + " to " +
                                std::to_string(c->count()) + " of " + std::to_string(c->count()) +
                                ", row " + std::to_string(rows) + " of " + std::to_string(rows)),
                  t.texts.end());
        const levels m = model(*c);
        // Under each device its label, its number, its headroom and its
        // dynamic range.
        for (int i = 1; i <= c->count(); ++i) {
            SCOPED_TRACE(i);
            auto at = std::find(t.texts.begin(), t.texts.end(), "device " + std::to_string(i));
            ASSERT_TRUE(at != t.texts.end() && at != t.texts.begin() && t.texts.end() - at > 2);
            EXPECT_EQ(at[-1], c->devices[i - 1].label);
            ASSERT_TRUE(at[1].ends_with(" dB")) << at[1];
            expect_figure(at[1].substr(0, at[1].size() - 3), m.node[i].headroom);
            ASSERT_TRUE(at[2].ends_with(" dB")) << at[2];
            expect_figure(at[2].substr(0, at[2].size() - 3), m.node[i].dr);
        }
        // The figures' rows named in the margin, once a row (and the
        // headroom once more in the legend).
        EXPECT_EQ(std::count(t.texts.begin(), t.texts.end(), "headroom"), rows + 1);
        EXPECT_EQ(std::count(t.texts.begin(), t.texts.end(), "dynamic"), rows);
        EXPECT_EQ(std::count(t.texts.begin(), t.texts.end(), "range"), rows);
        EXPECT_EQ(std::count(t.texts.begin(), t.texts.end(), "S/N"), 0);
    }
    EXPECT_GT(taller, five_read.height);
}
#endif

// The text chart keys every device, and its notes are the model's.
TEST_F(LongModel, TheTextChartListsEveryDeviceAndTheLimit) {
    for (const chain_spec *c : analysed) {
        SCOPED_TRACE(c->count());
        const std::string s = output({"--diagram", "-"}, *c);
        const levels m = model(*c);
        for (int i = 1; i <= c->count(); ++i) {
            const std::string key = std::to_string(i) + " " + c->devices[i - 1].label;
            EXPECT_TRUE(s.find("\n" + key) != std::string::npos ||
                        s.find("  " + key) != std::string::npos)
                << key << "\n"
                << s;
        }
        // The notes, joined where the chart's width broke them.
        const std::size_t from = s.find("\nLimit: "), to = s.find("\nNoise-dominant: ");
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << s;
        std::string limit = s.substr(from + 1, to - from - 1);
        std::replace(limit.begin(), limit.end(), '\n', ' ');
        auto short_name = [&](int i) { return std::to_string(i) + " " + c->devices[i - 1].label; };
        std::string clipped;
        for (int i : m.clipped)
            clipped += (clipped.empty() ? "" : ", ") + short_name(i);
        std::smatch x;
        ASSERT_TRUE(std::regex_match(
            limit, x,
            std::regex(
                "Limit: (.*) with (\\S+) dB headroom;(?: clipped: (.*);)? the chain clips at "
                "(\\S+) dBm input")))
            << limit;
        std::string at_limit;
        for (int i : m.at_limit)
            at_limit += (at_limit.empty() ? "" : ", ") + short_name(i);
        EXPECT_EQ(x[1], at_limit);
        expect_figure(x[2], m.node[m.limit].headroom);
        EXPECT_EQ(x[3], clipped);
        expect_figure(x[4], m.chain_clip);
        const std::string dominant = m.dominant == 0 ? "input" : short_name(m.dominant);
        EXPECT_NE(s.find("\nNoise-dominant: " + dominant + ", "), std::string::npos) << s;
        // Where the chart has room for them, the figures in whole dB.
        const std::size_t sig = s.find("\nsig ");
        if (sig == std::string::npos) continue;
        const char *rows[] = {"sig ", "noi ", "room"};
        for (int r = 0; r < 3; ++r) {
            const std::size_t at = s.find(std::string("\n") + rows[r]);
            ASSERT_NE(at, std::string::npos) << rows[r];
            std::istringstream in(s.substr(at + 5, s.find('\n', at + 1) - at - 5));
            std::vector<double> got;
            for (std::string w; in >> w;)
                got.push_back(number(w));
            ASSERT_EQ(got.size(), m.node.size() - (r == 2 ? 1 : 0)) << rows[r];
            for (std::size_t i = 0; i < got.size(); ++i) {
                const node_figures &f = m.node[i + (r == 2 ? 1 : 0)];
                EXPECT_NEAR(got[i],
                            r == 0   ? f.output
                            : r == 1 ? f.noise
                                     : f.headroom,
                            0.5 + 1e-9)
                    << rows[r] << " " << i;
            }
        }
    }
}

// What the worksheet's five devices cannot hold is refused, one line and
// status 2, before anything is written.
TEST_F(LongModel, TheWorksheetTheTextPrintAndACaptureRefuseTheLongChain) {
    const std::string path = file(eight), cap = dir + "/out.cap";
    const std::string holds = "delvaron: " + path + ": " + std::to_string(eight.count()) +
                              " devices; the worksheet holds " + std::to_string(worksheet_devices);
    const std::string screen = holds + " (use --print --format json, csv, md or html)\n";
    const std::string capture = holds + " (use --write OUT.json)\n";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--print", "--format", "text"}, screen},
        {{"--set", "d8.gain=1", "--write", cap}, capture},
        {{"--solve", "--write", cap}, capture},
    };
    const std::vector<std::string> before = names_in(dir);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.args.back());
        run_result r = delvaron(k.args, eight);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, k.err);
        EXPECT_EQ(names_in(dir), before);
    }
    // In the worksheet: the one line is all the terminal gets, and its
    // modes are as they were.
    pty_options o;
    o.args = {path};
    o.own_dir = true;
    pty_term t(o);
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.status(), 2);
    std::string line = screen;
    line.insert(line.size() - 1, "\r");
    EXPECT_EQ(t.output(), line);
    EXPECT_EQ(t.modes(), t.modes_before());
    EXPECT_EQ(names_in(t.dir()), std::vector<std::string>{});
    EXPECT_EQ(names_in(dir), before);
}

} // namespace
} // namespace long_model
