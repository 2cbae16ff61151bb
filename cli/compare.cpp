// --compare FILE2: the two chains' figures side by side with their changes,
// in every format, a row a figure through the one table writer.
#include "cli/compare.h"

#include "base/outside.h"
#include "base/text.h"
#include "base/wrap.h"
#include "chain/fields.h"
#include "cli/commands.h"
#include "cli/figure.h"
#include "cli/output.h"
#include "cli/request.h"
#include "cli/tasks.h"
#include "files/source.h"
#include "views/chart.h"
#include "views/compare_chart.h"
#include "views/picture.h"
#include "views/words.h"

#include <cmath>
#include <cstdio>

namespace {

// The figures a report compares: those of the values' table, then the
// analysis' own.
enum class fig {
    gain,
    clip,
    snr,
    output,
    noise,
    headroom,
    peak,
    dr,
    lost,
    peak_level,
    share,
    clip_in,
    noise_in
};

// Share, clip_in and noise_in have no kind and would fall through to v_lost, so callers must sort
// them out first, with in_table or a case of their own.
value_kind kind_of(fig f) {
    switch (f) {
    case fig::gain:
        return v_gain;
    case fig::clip:
        return v_clip;
    case fig::snr:
        return v_snr;
    case fig::output:
        return v_out;
    case fig::noise:
        return v_nlev;
    case fig::headroom:
        return v_head;
    case fig::peak:
        return v_peak;
    case fig::dr:
        return v_dyn;
    case fig::lost:
        return v_lost;
    case fig::peak_level:
        return v_peak_level;
    default:
        break;
    }
    return v_lost;
}

// Whether the input has the figure: its levels, not a device's entries.
bool at_input(fig f) {
    switch (f) {
    case fig::output:
    case fig::noise:
    case fig::dr:
    case fig::lost:
    case fig::peak_level:
    case fig::share:
    case fig::noise_in:
        return true;
    default:
        break;
    }
    return false;
}

// The figures that value_of can describe. The other three get their key, name and unit spelled out
// in node_figures.
bool in_table(fig f) {
    return f != fig::share && f != fig::clip_in && f != fig::noise_in;
}

// Which way a rise in the figure counts. Gain, output, peak level and noise share are neither, so
// their changes carry no word.
better direction(fig f) {
    switch (f) {
    case fig::clip:
    case fig::snr:
    case fig::headroom:
    case fig::peak:
    case fig::dr:
    case fig::clip_in:
        return better::up;
    case fig::noise:
    case fig::lost:
    case fig::noise_in:
        return better::down;
    default:
        break;
    }
    return better::neither;
}

// A figure's value at node n of chain c (computed as m): dB, or dBm for a
// level; nullopt where it is not known or the node has none.
std::optional<double> value_at(fig f, const chain &c, const results &m, int n, double peaks) {
    // A negative n is the side a pair lacks, for a device added or removed; it has to be caught
    // before it indexes m.node.
    if (n < 0) return std::nullopt;
    const node_result &d = m.node[n];
    switch (f) {
    case fig::gain:
    case fig::snr:
        if (n == 0) return std::nullopt;
        // Gain and S/N are read from the chain's own entries, not from the computed results.
        return field_number(c, {kind_of(f), n});
    case fig::clip:
    case fig::clip_in:
        if (n == 0) return std::nullopt;
        return f == fig::clip ? d.clip : d.clip_in;
    case fig::share:
        if (!m.node[0].has_noise) return std::nullopt;
        return d.share;
    case fig::noise_in:
        // Only the input's value depends on the noise having been entered here; a device's
        // noise_in is given as computed.
        if (n == 0 && !m.node[0].has_noise) return std::nullopt;
        return d.noise_in;
    default:
        break;
    }
    const value_kind k = kind_of(f);
    // The input has no headroom of either sort; for the rest figure_known decides whether the
    // levels the figure rests on were entered.
    if ((n == 0 && (k == v_head || k == v_peak)) || !figure_known(d, k)) return std::nullopt;
    return figure_at(d, k, peaks);
}

// The figures of a node in the report of set.
std::vector<fig> figures_of(compared_set set, const presentation &p) {
    // The order here is the order of the rows in the report. The two peak figures appear only when
    // peaks are given.
    if (set == compared_set::analysis) return {fig::share, fig::clip_in, fig::noise_in, fig::lost};
    std::vector<fig> v = {fig::gain, fig::clip, fig::snr, fig::output, fig::noise, fig::headroom};
    if (p.peaks) v.push_back(fig::peak);
    v.insert(v.end(), {fig::dr, fig::lost});
    if (p.peaks) v.push_back(fig::peak_level);
    return v;
}

// Shown the way every format shows a figure: a level in the unit asked
// for, the rest in dB (the share in %).
struct shown_as {
    bool level;
    level_unit u;
    cell text(const std::optional<double> &v) const {
        if (!v) return not_known();
        return level ? level_text(*v, u) : fixed_text(*v);
    }
    json_value json(const std::optional<double> &v) const {
        if (!v) return json_value();
        return level ? json_value(shown_level(*v, u)) : json_value(shown_db(*v));
    }
    // The number a change is taken from: a level in volts in dBm.
    double db(double v) const { return level && u != u_v ? shown_level(v, u) : shown_db(v); }
};

// Example: S/N lost counts down as better, so a delta of -1.5 is "better", while -2 on headroom,
// which counts up, is "worse". No change gives no word.
std::string change_word(better dir, double delta) {
    if (delta == 0.0 || dir == better::neither) return "";
    return (delta > 0) == (dir == better::up) ? "better" : "worse";
}

// The figure of both sides: its change where both are known.
compared_figure compared(std::string key, std::string name, std::string unit, const shown_as &s,
                         const std::optional<double> &a, const std::optional<double> &b,
                         better dir) {
    compared_figure r;
    r.key = std::move(key);
    r.name = std::move(name);
    r.unit = std::move(unit);
    r.a = s.text(a), r.b = s.text(b);
    r.ja = s.json(a), r.jb = s.json(b);
    // B less A, so headroom of 10 dB in A and 12.5 in B gives 2.5 and "better". The word is chosen
    // from the delta as shown, so a difference shown as 0 is never called better or worse.
    if (a && b) {
        r.delta = shown_db(s.db(*b) - s.db(*a));
        r.change = change_word(dir, *r.delta);
    }
    return r;
}

// A node named by its number in its own chain, for the chain's figures.
compared_figure named_node(std::string key, std::string name, std::optional<int> a,
                           std::optional<int> b) {
    // Delta and change stay unset, since a difference between two device numbers means nothing;
    // row_of and figure_json_of then show them as not known.
    compared_figure r;
    r.key = std::move(key);
    r.name = std::move(name);
    auto text = [](std::optional<int> n) {
        return !n ? not_known() : *n == 0 ? cell("input") : cell(std::to_string(*n));
    };
    // JSON keeps the input as the number 0, where the text says "input".
    auto json = [](std::optional<int> n) { return n ? json_value(*n) : json_value(); };
    r.a = text(a), r.b = text(b), r.ja = json(a), r.jb = json(b);
    return r;
}

// The node's cell in the table: blank for the side a pair lacks, so an added device has nothing
// under A.
std::string side_text(int n) {
    return n < 0 ? "" : n == 0 ? "input" : std::to_string(n);
}
std::string side_label(const results &m, int n) {
    return n <= 0 ? "" : node_label(m.node[n]);
}

// The ten columns of the table, in the order row_of fills them; a change to one needs the same
// change to the other. The heads A and B come three times, and for nodes and labels the line above
// tells them apart.
std::vector<column> compare_columns() {
    std::vector<column> c = {
        {"A", "", true},      {"B", "", true},     {"A", "", true}, {"B", "", true},
        {"figure", "", true}, {"unit", "", true},  {"A"},           {"B"},
        {"B-A", "dB"},        {"change", "", true}};
    c[0].above = c[1].above = "node";
    c[2].above = c[3].above = "label";
    return c;
}

table_row row_of(const std::string &na, const std::string &nb, const std::string &la,
                 const std::string &lb, const compared_figure &f) {
    return {na,      nb,     la,
            lb,      f.name, f.unit,
            f.a,     f.b,    f.delta ? cell(signed_text(*f.delta)) : not_known(),
            f.change};
}

// A figure without a delta or a word still gets both keys, with an empty value, so that readers
// find the same shape everywhere.
json_value figure_json_of(const compared_figure &f) {
    json_value o{{"a", f.ja}, {"b", f.jb}};
    o["delta"] = f.delta ? json_value(*f.delta) : json_value();
    o["change"] = f.change.empty() ? json_value() : json_value(f.change);
    return o;
}

// A line within 80 columns, its later lines set in.
std::string wrapped_line(const std::string &l) {
    std::string s;
    // Wrapped at 78 because the later lines gain two spaces, which brings them to 80 at most.
    const std::vector<std::string> lines = wrap_words(l, 78);
    for (std::size_t i = 0; i < lines.size(); ++i)
        s += (i ? "  " : "") + lines[i] + "\n";
    return s;
}

// The source's name, followed by the chain's id in quotes when it has one.
std::string chain_said(const chain &c, const std::string &src) {
    const std::string id = field_text(c, {v_id, 0});
    return src + (id.empty() ? "" : " " + in_quotes(id));
}

} // namespace

// The rows of pair i, for both the table and the JSON. A device that only one chain has still gets
// its rows, with the other side not known.
std::vector<compared_figure> node_figures(const comparison &k, std::size_t i, compared_set set,
                                          const presentation &p) {
    const node_pair &np = k.pairs[i];
    const double pk = p.peaks.value_or(0.0);
    std::vector<compared_figure> v;
    for (fig f : figures_of(set, p)) {
        const std::optional<double> a = value_at(f, k.ca, k.a, np.a, pk),
                                    b = value_at(f, k.cb, k.b, np.b, pk);
        // The input pair leaves out what only devices have, such as gain and headroom. A device's
        // pair keeps all its rows, even where both values are unknown.
        if (np.a == 0 && !at_input(f)) continue;
        // Of the three figures outside the table, clip and noise at input are levels and so follow
        // the unit asked for; the share is a percentage.
        const bool level = in_table(f) ? value_of(kind_of(f))->level : f != fig::share;
        const std::string unit = f == fig::share ? "%"
                                 : level         ? unit_name(p.units)
                                 : in_table(f) && !value_of(kind_of(f))->level
                                     ? value_of(kind_of(f))->unit
                                     : "dB";
        std::string key, name;
        if (in_table(f)) {
            key = value_of(kind_of(f))->json;
            name = value_of(kind_of(f))->column;
        } else {
            key = f == fig::share     ? "noise_share"
                  : f == fig::clip_in ? "clip_at_input"
                                      : "noise_at_input";
            name = f == fig::share     ? "noise share"
                   : f == fig::clip_in ? "clip at input"
                                       : "noise at input";
        }
        compared_figure c = compared(key, name, unit, {level, p.units}, a, b, direction(f));
        // With one side missing, compared left the word empty; here it says why there is no delta.
        if (np.a < 0) c.change = "added";
        if (np.b < 0) c.change = "removed";
        v.push_back(std::move(c));
    }
    return v;
}

// The figures of the chain as a whole, which follow the nodes in the report. A side whose input
// levels or devices are lacking is passed on as nullopt, and so comes out as not known without a
// delta.
std::vector<compared_figure> chain_figures_compared(const comparison &k, const presentation &p) {
    const results &a = k.a, &b = k.b;
    const std::string lu = unit_name(p.units);
    // The value is worked out before known is looked at, so limit must be a valid node index even
    // where the figure is then dropped.
    auto when = [](bool known, double v) {
        return known ? std::optional<double>(v) : std::nullopt;
    };
    const bool sa = a.node[0].has_signal, sb = b.node[0].has_signal;
    const bool za = a.node[0].has_noise, zb = b.node[0].has_noise;
    // The device whose clip point, referred to the input, is lowest. The strict < keeps the
    // earlier one on a tie: equal values at 2 and 3 give 2. Without devices the answer is 1, which
    // the caller hides by testing the count.
    auto clip_first = [](const results &m) {
        int d = 1;
        for (int n = 2; n <= m.device_count(); ++n)
            if (m.node[n].clip_in < m.node[d].clip_in) d = n;
        return d;
    };
    // The count is also the index of the last device, so node[ea] below is the chain's output.
    const int ea = a.device_count(), eb = b.device_count();
    auto device = [](bool known, int n) { return known ? std::optional<int>(n) : std::nullopt; };
    std::vector<compared_figure> v;
    v.push_back(
        named_node("limit", "limit", device(sa && ea > 0, a.limit), device(sb && eb > 0, b.limit)));
    v.push_back(compared("limit_headroom", "limit headroom", "dB", {false, p.units},
                         when(sa && ea > 0, a.node[a.limit].headroom),
                         when(sb && eb > 0, b.node[b.limit].headroom), better::up));
    v.push_back(compared("chain_clip", "clip point", lu, {true, p.units},
                         when(ea > 0, a.chain_clip), when(eb > 0, b.chain_clip), better::up));
    v.push_back(named_node("chain_clip_device", "clips first", device(ea > 0, clip_first(a)),
                           device(eb > 0, clip_first(b))));
    // The noise referred to the input can come out infinite or undefined; such a value is shown as
    // not known.
    v.push_back(compared("equivalent_input_noise", "EIN", lu, {true, p.units},
                         when(std::isfinite(a.chain_ein), a.chain_ein),
                         when(std::isfinite(b.chain_ein), b.chain_ein), better::down));
    v.push_back(compared("noise_referred_to_input", "noise at input", lu, {true, p.units},
                         when(za, a.noise_in_total), when(zb, b.noise_in_total), better::down));
    // The loss at the last device is the loss of the whole chain, and it needs both input levels.
    v.push_back(compared("lost", "S/N lost", "dB", {false, p.units},
                         when(sa && za, a.node[ea].lost), when(sb && zb, b.node[eb].lost),
                         better::down));
    v.push_back(
        named_node("dominant", "noise-dominant", device(za, a.dominant), device(zb, b.dominant)));
    return v;
}

namespace {

// One chain's half of a chart column. The side a pair lacks comes back as constructed, without has
// set.
compare_side side_of(const results &m, int n) {
    compare_side s;
    if (n < 0) return s;
    const node_result &d = m.node[n];
    s.has = true;
    s.has_signal = d.has_signal, s.has_noise = d.has_noise, s.has_clip = n > 0;
    s.signal = d.signal, s.noise = d.noise;
    // The input neither clips nor has headroom, so those two are left as they were and has_clip is
    // false.
    if (n > 0) s.clip = d.clip, s.headroom = d.headroom;
    return s;
}

// A pair's column as the chart names it: its number where both chains
// give it the same, A's and B's where they differ, +N for B's device
// added, -N for A's removed.
std::string column_label(const node_pair &p) {
    if (p.a == 0) return "in";
    if (p.a < 0) return "+" + std::to_string(p.b);
    if (p.b < 0) return "-" + std::to_string(p.a);
    // A device that is 2 in A and 3 in B gives "2>3"; one that is 2 in both gives "2".
    return p.a == p.b ? std::to_string(p.a) : std::to_string(p.a) + ">" + std::to_string(p.b);
}

} // namespace

compare_drawing drawing_of(const comparison &k, const std::string &src_a,
                           const std::string &src_b) {
    compare_drawing d;
    d.heading = chain_heading(k.b);
    d.a_name = src_a, d.b_name = src_b;
    for (const node_pair &p : k.pairs) {
        compare_column c;
        c.label = column_label(p);
        // The column takes its name from B where B has the node, and from A only for a removed
        // device.
        const results &m = p.b >= 0 ? k.b : k.a;
        const int n = p.b >= 0 ? p.b : p.a;
        c.name = n == 0 ? "input" : node_called(m, n);
        // Set only for a device that both chains have under different numbers; neither the input
        // nor an added or removed device counts as moved.
        if (p.a > 0 && p.b > 0 && p.a != p.b) c.moved = std::to_string(p.a) + " in A";
        c.a = side_of(k.a, p.a), c.b = side_of(k.b, p.b);
        d.nodes.push_back(std::move(c));
    }
    return d;
}

// Writes the report for one set of figures. JSON is streamed and returns early; the other formats
// share one pass over rows and one table writer. The status is that of writing the output:
// differences between the chains do not change it.
int run_compare(const comparison &k, compared_set set, const presentation &p,
                const std::string &src_a, const std::string &src_b, bool by_label) {
    const out_format f = p.format;
    const std::string matched = by_label ? "label" : "position";
    if (f == fmt_json) {
        // Written part by part, so the order of the calls is the order of the keys, and the open
        // and close calls must balance.
        json_stream js(put_part_to, nullptr);
        js.open_object();
        js.value("a", {{"file", src_a}, {"id", field_text(k.ca, {v_id, 0})}});
        js.value("b", {{"file", src_b}, {"id", field_text(k.cb, {v_id, 0})}});
        js.value("units", unit_name(p.units));
        if (p.units == u_dbfs) js.value("full_scale", shown_db(p.units.full_scale));
        if (p.peaks) js.value("peaks", *p.peaks);
        js.value("match", by_label ? "label" : "position");
        js.open_array("nodes");
        // The loop gives up once a write to standard output has failed; finish_stdout then gives
        // the status.
        for (std::size_t i = 0; i < k.pairs.size() && !std::ferror(stdout); ++i) {
            const node_pair &np = k.pairs[i];
            json_value o;
            o["a"] = np.a < 0 ? json_value() : json_value(np.a);
            o["b"] = np.b < 0 ? json_value() : json_value(np.b);
            o["label_a"] = np.a > 0 ? json_value(side_label(k.a, np.a)) : json_value();
            o["label_b"] = np.b > 0 ? json_value(side_label(k.b, np.b)) : json_value();
            o["change"] = np.a < 0   ? json_value("added")
                          : np.b < 0 ? json_value("removed")
                                     : json_value();
            // The figures sit beside a, b, label_a, label_b and change in the same object, so a
            // figure's key must not be one of those.
            for (const compared_figure &c : node_figures(k, i, set, p))
                o[c.key] = figure_json_of(c);
            js.value(o);
        }
        js.close();
        json_value whole;
        for (const compared_figure &c : chain_figures_compared(k, p))
            whole[c.key] = figure_json_of(c);
        js.value("chain", whole);
        js.close();
        return finish_stdout();
    }
    std::vector<column> cols = compare_columns();
    // Hands the rows to put one at a time, the nodes' first and then the chain's, until put
    // returns false. The text format goes through it twice, to measure and then to write, and the
    // figures are worked out anew each time.
    const auto each_row = [&](const auto &put) {
        for (std::size_t i = 0; i < k.pairs.size(); ++i) {
            const node_pair &np = k.pairs[i];
            const std::string na = side_text(np.a), nb = side_text(np.b);
            const std::string la = side_label(k.a, np.a), lb = side_label(k.b, np.b);
            for (const compared_figure &c : node_figures(k, i, set, p))
                if (!put(row_of(na, nb, la, lb, c))) return;
        }
        for (const compared_figure &c : chain_figures_compared(k, p))
            if (!put(row_of("chain", "chain", "", "", c))) return;
    };
    // Only text lines its columns up, so only it needs the widths before the first row is written.
    // This has to happen before cols is moved into the writer.
    if (f == fmt_text) {
        // Each head's two lines, which the text format writes one over the
        // other.
        table_row above, below;
        for (const column &c : cols) {
            above.emplace_back(c.above);
            // The unit is part of the head and so counts towards the width: "B-A" with "dB" is
            // measured as "B-A dB".
            below.emplace_back(c.unit.empty() ? c.name : c.name + " " + c.unit);
        }
        widen(cols, above);
        widen(cols, below);
        each_row([&](const table_row &r) {
            widen(cols, r);
            return true;
        });
    }
    std::string s;
    if (f == fmt_md) s = "# " + md_escaped(src_b + " against " + src_a) + "\n\n";
    if (f == fmt_html) s = html_page_start(src_b + " against " + src_a, p.units);
    // Who A and B are, how the devices were paired and how to read the change. Text wraps these
    // lines itself; for the other formats note_line decides their form.
    std::string notes;
    for (const std::string &l :
         {"A: " + chain_said(k.ca, src_a), "B: " + chain_said(k.cb, src_b),
          "Devices paired by " + matched +
              "; B-A in dB (in points for a noise share), better or worse as the figure goes."})
        notes += f == fmt_text ? wrapped_line(l) : note_line(f, l);
    if (f == fmt_html) notes = "<ul>\n" + notes + "</ul>\n";
    // A format for which note_line gives nothing gets no blank line ahead of its table either.
    if (!notes.empty()) s += notes + (f == fmt_html ? "" : "\n");
    const auto w = table_writer_for(f, std::move(cols));
    s += w->head();
    // When the start cannot be written, no row is worked out.
    if (!put_part(s)) return finish_stdout();
    std::string line;
    // put_part's answer goes back to each_row, so a failed write ends the rows.
    each_row([&](const table_row &r) {
        line.clear();
        w->put_row(r, line);
        return put_part(line);
    });
    put_part(w->end());
    if (f == fmt_html) {
        // The picture of B over A on the page, where pictures are drawn.
        const std::string svg = compare_bytes(drawing_of(k, src_a, src_b), picture_format::svg);
        // The part before "<svg", such as an XML declaration, does not belong inside an HTML page
        // and is cut. When no picture was drawn nothing is found, and the page goes without a
        // figure.
        if (const std::size_t at = svg.find("<svg"); at != std::string::npos)
            put_part("<figure>\n" + svg.substr(at) + "\n</figure>\n");
        put_part(html_page_end());
    }
    return finish_stdout();
}

namespace {

// A figure of one side as a condition on its change reads it: in dB, a
// level in the unit asked for (in dBm for volts, which have no dB).
double change_basis(const node_result &d, value_kind q, level_unit u, double peaks) {
    // Volts are not a dB scale, so for them the level is left in dBm: a condition on a change
    // stays in dB whatever the unit.
    const double v = figure_at(d, q, peaks);
    return value_of(q)->level && u != u_v ? shown_level(v, u) : shown_db(v);
}

std::string side_figure(const node_result &d, value_kind q, level_unit u, double peaks) {
    const double v = figure_at(d, q, peaks);
    return (value_of(q)->level ? level_text(v, u) : fixed_text(shown_db(v))) + " " +
           figure_unit(q, u);
}

// Why the figure of a side is not known, else empty.
std::string unknown_why(const node_result &d, value_kind q, const char *side) {
    // A known figure gives an empty string, which the caller takes as leave to judge it.
    if (figure_known(d, q)) return "";
    const unsigned r = value_of(q)->rests;
    const bool sig = (r & rests_on_signal) && !d.has_signal;
    const bool noi = (r & rests_on_noise) && !d.has_noise;
    // Example: a figure that rests on both levels, with only the signal entered in A, gives "not
    // known, no input noise entered in A".
    return std::string("not known, no input ") +
           (sig && noi ? "signal or noise"
            : sig      ? "signal"
                       : "noise") +
           " entered in " + side;
}

} // namespace

// Judges the conditions of --check against a comparison: those on a change between A and B here,
// the plain ones through run_check on B alone. Device numbers in conditions are B's. Gives 0 when
// all hold, 1 when one fails, or another status when the check could not be carried out.
int run_compare_check(const std::vector<condition> &conds, const comparison &k,
                      const std::string &src_b, level_unit u, double peaks) {
    // All the conditions are looked at before one is judged, so a device that B does not have is
    // refused before a line of results is written.
    std::string why;
    for (const condition &c : conds)
        if (!has_device(k.cb, c.dev, why)) return refuse(src_b + ": --check " + why);
    std::vector<condition> plain;
    for (const condition &c : conds)
        if (!c.delta) plain.push_back(c);
    // 0 and 1 are run_check's verdicts, and 1 must not stop the conditions on changes from being
    // judged. Anything higher means the output failed, so it ends here.
    int st = plain.empty() ? 0 : run_check(plain, k.b, src_b, u, peaks);
    if (st > 1) return st;
    std::string out;
    for (const condition &c : conds) {
        if (!c.delta) continue;
        // The change at a device of B from its device of A; at is how a
        // line names the place.
        const auto judge = [&](int na, int nb, const std::string &at) {
            const node_result &da = k.a.node[na], &db = k.b.node[nb];
            // A is asked first, so when both sides are unknown the line names A only. A change
            // that cannot be known counts as a failure, since it adds a line to out.
            std::string missing = unknown_why(da, c.what, "A");
            if (missing.empty()) missing = unknown_why(db, c.what, "B");
            if (!missing.empty()) {
                out += at + missing + "\n";
                return;
            }
            const double d =
                shown_db(change_basis(db, c.what, u, peaks) - change_basis(da, c.what, u, peaks));
            // The limit itself passes: a change of 0.5 dB holds for both "at most 0.5" and "at
            // least 0.5".
            if (c.at_most ? d <= c.x : d >= c.x) return;
            out += at + signed_text(d) + " dB, from " + side_figure(da, c.what, u, peaks) + " to " +
                   side_figure(db, c.what, u, peaks) + "\n";
        };
        const auto device_said = [&](const results &m, int n) {
            const std::string label = node_label(m.node[n]);
            return "device " + std::to_string(n) + (label.empty() ? "" : " " + in_quotes(label));
        };
        const std::string fails = src_b + ": " + condition_text(c) + " fails at ";
        bool outputs_paired = false;
        const int la = k.a.device_count(), lb = k.b.device_count();
        for (const node_pair &np : k.pairs) {
            // Noted ahead of the skips below, so that it covers the whole list of pairs.
            outputs_paired = outputs_paired || (np.a == la && np.b == lb);
            // Skips the input and the devices removed from B, which have no place in B to report,
            // and all but the named device when there is one.
            if (np.b <= 0 || (c.dev && np.b != c.dev)) continue;
            const std::string at = fails + device_said(k.b, np.b) + ": ";
            if (np.a < 0) {
                // Only a device named has to have one to compare with.
                if (c.dev) out += at + "added in B, nothing to compare with\n";
                continue;
            }
            judge(np.a, np.b, at);
        }
        // A device added or removed at the end leaves the outputs unpaired,
        // and what the change costs there would go unjudged: the outputs
        // are compared too.
        if (!c.dev && !outputs_paired && la > 0 && lb > 0)
            judge(la, lb,
                  fails + "the output, " + device_said(k.b, lb) + " against " +
                      device_said(k.a, la) + " of A: ");
    }
    // A failed write comes before the verdict, as the lines that explain a 1 may not have been
    // seen.
    if (int w = put_stdout(out)) return w;
    return st || !out.empty() ? 1 : 0;
}

// Draws B over A: as a text chart on standard output for "-", else as a picture written to out.
int compare_diagram(const std::string &out, const comparison &k, const std::string &src_a,
                    const std::string &src_b) {
    const compare_drawing d = drawing_of(k, src_a, src_b);
    if (out == "-") return put_stdout(compare_chart_text(d, chart_width, 30));
    picture_format f{};
    // The answer is not looked at, so out must already be known to name a picture format, which is
    // what diagram_target checks.
    picture_format_of(out.c_str(), f);
    return write_picture(out.c_str(), compare_bytes(d, f));
}

// Carries out r's task on a, the chain already made ready by the caller, against the file that
// --compare names. That file is read here and compared as read, without r's changes put on it.
int compare_task(const request &r, const chain &a, const std::string &src) {
    chain b;
    std::string why;
    // A second file that cannot be read is refused under its own name, not that of the first
    // chain.
    if (!read_chain(r.compare, b, why)) return refuse(source_name(r.compare) + ": " + why);
    const std::string src_b = source_name(r.compare);
    const comparison k(a, b, r.match_label);
    const presentation p{r.format, r.units, r.peaks};
    switch (r.what) {
    case task::limits:
        return run_compare(k, compared_set::analysis, p, src, src_b, r.match_label);
    case task::check:
        return run_compare_check(r.checks, k, src_b, r.units, r.peaks.value_or(0.0));
    case task::diagram:
        return compare_diagram(r.diagram, k, src, src_b);
    default:
        break;
    }
    // Tasks without a case of their own get the side-by-side report of the chain's figures.
    return run_compare(k, compared_set::chain, p, src, src_b, r.match_label);
}
