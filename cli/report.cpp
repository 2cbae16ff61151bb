// The chain and its results as JSON, CSV, Markdown and HTML, and the analysis in words.
#include "cli/report.h"
#include "chain/text.h"

#include "chain/fields.h"
#include "chain/json.h"
#include "chain/vary.h"
#include "version.h"
#include "views/words.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>

namespace {

std::string printed(const char *f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The figure as the formats show it, as a JSON number.
double rounded(double v, bool volts) {
    if (!std::isfinite(v)) return v;
    return std::strtod(volts ? printed("%.6g", v).c_str() : fixed_text(v).c_str(), nullptr);
}

std::string title_of(const results &m) {
    char b[64];
    model_title(m, b, sizeof b);
    return b;
}

// The lowest clip level at the input sets the chain's clip point.
int clip_device(const results &m) {
    int d = 1;
    for (int n = 2; n <= m.devices(); ++n)
        if (m.node[n].clip_in < m.node[d].clip_in) d = n;
    return d;
}

// A cell whose figure rests on an input level never entered: blank in CSV
// and text, a dash in Markdown and HTML, where a blank could be read as
// nothing to show.
constexpr char not_known[] = "\x1f";
std::string cell_as(const std::string &c, const char *unknown) {
    return c == not_known ? unknown : c;
}

// One row of the table: the columns' texts, empty where a node has none.
struct row {
    std::string cell[9];
};
const char *const heads_db[] = {"node",  "label",       "gain dB",
                                "clip",  "S/N dB",      "output",
                                "noise", "headroom dB", "dynamic range dB"};

std::string head(int i, level_unit u) {
    std::string h = heads_db[i];
    if (i == 3 || i == 5 || i == 6) h += std::string(" ") + unit_name(u);
    return h;
}

row table_row(const chain &c, const results &m, int n, level_unit u) {
    const node_result &d = m.node[n];
    row r;
    r.cell[0] = n == 0 ? "input" : std::to_string(n);
    r.cell[1] = n == 0 ? std::string() : node_label(m.node[n]);
    if (n > 0) {
        r.cell[2] = fixed_text(field_number(c, {c_gain, n}));
        r.cell[3] = level_text(d.clip, u);
        r.cell[4] = fixed_text(field_number(c, {c_snr, n}));
    }
    // What rests on an input level never entered is not known: blank, as
    // the worksheet leaves the level itself.
    bool sig = d.has_signal, noi = d.has_noise;
    if (n > 0) r.cell[7] = sig ? fixed_text(d.headroom) : not_known;
    r.cell[5] = sig ? level_text(d.signal, u) : not_known;
    r.cell[6] = noi ? level_text(d.noise, u) : not_known;
    r.cell[8] = sig && noi ? fixed_text(d.dyn_range) : not_known;
    return r;
}

using peak_db = std::optional<double>;

// Clipped, or with peaks its peaks clip.
bool clips(const node_result &d, const peak_db &pk) {
    return pk ? peaks_clip(d, *pk) : d.clipped;
}

// The peak headroom as the formats write it: blank where the headroom is
// not known.
std::string peak_text(const node_result &d, double peaks) {
    return d.has_signal ? fixed_text(d.headroom - peaks) : not_known;
}

// Which device to improve first: for each device, the output dynamic range
// it would give if noiseless and a dB of its S/N or of its gain gives, null
// without an input noise, on which the shares rest; the least headroom at
// it and after it (what its gain may rise by), null without an input
// signal; and the headroom a dB of its gain takes at every device (0
// before it, -1 from it on), which rests on no input level.
void improve_json(const results &m, json_value &a) {
    const bool sig = m.node[0].has_signal, noi = m.node[0].has_noise;
    const numbered<improvement> v = improvements(m);
    for (const char *k : {"dr_if_noiseless", "dr_per_db_of_snr", "dr_per_db_of_gain"})
        a[k] = noi ? json_value::array() : json_value();
    a["gain_room"] = sig ? json_value::array() : json_value();
    a["headroom_per_db_of_gain"] = json_value::array();
    for (int n = 1; n <= m.devices(); ++n) {
        const improvement &e = v[n - 1];
        if (noi) {
            a["dr_if_noiseless"].push_back(std::isfinite(e.dr_if_noiseless)
                                               ? json_value(rounded(e.dr_if_noiseless, false))
                                               : json_value());
            a["dr_per_db_of_snr"].push_back(std::round(e.dr_per_snr * 1e4) / 1e4);
            a["dr_per_db_of_gain"].push_back(std::round(e.dr_per_gain * 1e4) / 1e4);
        }
        if (sig) a["gain_room"].push_back(rounded(e.room, false));
        json_value h = json_value::array();
        for (int k = 1; k <= m.devices(); ++k)
            h.push_back(k < n ? 0 : -1);
        a["headroom_per_db_of_gain"].push_back(std::move(h));
    }
    a["improve_first"] = noi && m.devices() > 0 ? json_value(improve_order(v)[0]) : json_value();
}

json_value analysis_json(const results &m, level_unit u, const peak_db &pk) {
    bool volts = u == u_v;
    // What rests on an input level never entered is not known: null, as the
    // diagram leaves it out.
    bool sig = m.node[0].has_signal, noi = m.node[0].has_noise;
    json_value a;
    a["limit"] = sig ? json_value(m.limit) : json_value();
    a["limit_headroom"] = sig ? json_value(rounded(m.node[m.limit].headroom, false)) : json_value();
    if (pk) {
        a["peaks"] = *pk;
        a["limit_peak_headroom"] =
            sig ? json_value(rounded(m.node[m.limit].headroom - *pk, false)) : json_value();
        a["peak_headroom"] = sig ? json_value::array() : json_value();
        for (int n = 1; sig && n <= m.devices(); ++n)
            a["peak_headroom"].push_back(rounded(m.node[n].headroom - *pk, false));
    }
    a["clipped"] = sig ? json_value::array() : json_value();
    for (int n = 1; sig && n <= m.devices(); ++n)
        if (clips(m.node[n], pk)) a["clipped"].push_back(n);
    a["noise_share"] = noi ? json_value::array() : json_value();
    for (int n = 0; noi && n <= m.devices(); ++n)
        a["noise_share"].push_back(rounded(m.node[n].share, false));
    a["dominant"] = noi ? json_value(m.dominant) : json_value();
    a["clip_at_input"] = json_value::array();
    for (int n = 1; n <= m.devices(); ++n)
        a["clip_at_input"].push_back(rounded(in_unit(m.node[n].clip_in, u), volts));
    a["noise_at_input"] = json_value::array();
    for (int n = 0; n <= m.devices(); ++n)
        a["noise_at_input"].push_back(
            n == 0 && !noi ? json_value()
                           : json_value(rounded(in_unit(m.node[n].noise_in, u), volts)));
    a["chain_clip"] = rounded(in_unit(m.chain_clip, u), volts);
    a["chain_clip_device"] = clip_device(m);
    // The chain's own noise figures: the devices' needs no input level, the
    // whole noise the input noise, the S/N lost both.
    a["equivalent_input_noise"] =
        std::isfinite(m.ein) ? json_value(rounded(in_unit(m.ein, u), volts)) : json_value();
    a["noise_referred_to_input"] =
        noi ? json_value(rounded(in_unit(m.noise_in_total, u), volts)) : json_value();
    a["lost"] = sig && noi ? json_value::array() : json_value();
    for (int n = 0; sig && noi && n <= m.devices(); ++n)
        a["lost"].push_back(rounded(m.node[n].lost, false));
    improve_json(m, a);
    return a;
}

void limit_lines(const results &m, std::vector<std::string> &l, const peak_db &pk);

// The unit of a report's levels, and for dBFS the full scale it counts from.
void put_units(json_value &j, level_unit u) {
    j["units"] = unit_name(u);
    if (u == u_dbfs) j["full_scale"] = rounded(u.full_scale + 0.0, false);
}

// How a page or a table says what the unit is.
std::string unit_said(level_unit u) {
    return u == u_dbfs ? "0 dBFS = " + fixed_text(u.full_scale) + " dBu, 0 dBm = 0.775 V"
                       : "0 dBm = 0.775 V";
}

// The chain's own noise referred to its input, and the S/N it costs.
void noise_lines(const results &m, level_unit u, std::vector<std::string> &l) {
    const std::string unit = std::string(" ") + unit_name(u);
    if (std::isfinite(m.ein))
        l.push_back("Equivalent input noise of the devices: " + level_text(m.ein, u) + unit +
                    ", their own noise referred to the input.");
    const node_result &in = m.node[0], &out = m.node[m.devices()];
    if (in.has_noise)
        l.push_back("Noise referred to the input: " + level_text(m.noise_in_total, u) + unit +
                    ", the output noise less the chain's gain.");
    else
        l.push_back("Noise referred to the input: not known, no input noise entered.");
    if (!in.has_signal || !in.has_noise)
        l.push_back(std::string("S/N lost: not known, ") +
                    (in.has_signal  ? "no input noise entered."
                     : in.has_noise ? "no input signal entered."
                                    : "no input signal or noise entered."));
    else if (m.devices() > 0)
        l.push_back("S/N lost: " + fixed_text(out.lost) + " dB by the output of " +
                    node_called_in_text(m, m.devices()) + ", from " + fixed_text(in.dyn_range) +
                    " dB at the input to " + fixed_text(out.dyn_range) + " dB.");
}

// The device whose noise costs the most dynamic range, then the others in
// that order.
void improve_line(const results &m, std::vector<std::string> &l) {
    if (m.devices() == 0) return;
    if (!m.node[0].has_noise) {
        l.push_back("Improve first: not known, no input noise entered.");
        return;
    }
    const numbered<improvement> v = improvements(m);
    const std::vector<int> order = improve_order(v);
    const improvement &e = v[order[0] - 1];
    std::string s = "Improve first: " + node_called_in_text(m, order[0]) + ", " +
                    (std::isfinite(e.dr_if_noiseless) ? "+" + fixed_text(e.dr_if_noiseless) + " dB"
                                                      : std::string("all")) +
                    " of output dynamic range if it were noiseless, " +
                    fixed_text(e.dr_per_snr, 3) + " dB for each dB of its S/N";
    if (order.size() > 1) {
        std::string rest;
        for (std::size_t i = 1; i < order.size(); ++i)
            rest += (i == 1                  ? ""
                     : i + 1 == order.size() ? " and "
                                             : ", ") +
                    std::to_string(order[i]);
        s += "; then device" + std::string(order.size() > 2 ? "s " : " ") + rest;
    }
    l.push_back(s + ". Each dB of a device's gain takes a dB of headroom from it and every "
                    "device after it.");
}

// The analysis in sentences, one a line.
std::vector<std::string> analysis_lines(const results &m, level_unit u, const peak_db &pk) {
    std::vector<std::string> l;
    if (!m.node[0].has_signal) {
        l.push_back("The limit: not known, no input signal entered.");
        l.push_back("Clipped: not known.");
    } else {
        limit_lines(m, l, pk);
    }
    if (m.node[0].has_noise) {
        std::vector<int> tied;
        for (int n = 0; n <= m.devices(); ++n)
            if (noise_dominant(m, n)) tied.push_back(n);
        std::string who;
        for (std::size_t i = 0; i < tied.size(); ++i)
            who += (i == 0                 ? ""
                    : i + 1 == tied.size() ? " and "
                                           : ", ") +
                   node_called_in_text(m, tied[i]);
        l.push_back(
            std::string(tied.size() > 1 ? "Noise-dominant sources: " : "Noise-dominant source: ") +
            who + ", " + fixed_text(m.node[m.dominant].share, 1) + "%" +
            (tied.size() > 1 ? " each" : "") + " of the output noise power.");
    } else
        l.push_back("Noise-dominant source: not known, no input noise entered.");
    int d = clip_device(m);
    l.push_back("Chain clip point: " + level_text(m.chain_clip, u) + " " + unit_name(u) +
                " at the input, where " + node_called_in_text(m, d) + " clips.");
    noise_lines(m, u, l);
    improve_line(m, l);
    return l;
}

// Which device leaves the least headroom, and which clip.
void limit_lines(const results &m, std::vector<std::string> &l, const peak_db &pk) {
    std::string lim = "The limit: " + node_called_in_text(m, m.limit) + ", " +
                      fixed_text(m.node[m.limit].headroom) + " dB of headroom";
    if (pk)
        lim += ", " + fixed_text(m.node[m.limit].headroom - *pk) + " dB for peaks " +
               fixed_text(*pk) + " dB above the signal";
    std::string also;
    for (int n = 1; n <= m.devices(); ++n)
        if (m.node[n].at_limit && n != m.limit)
            also += (also.empty() ? "" : ", ") + std::to_string(n);
    std::size_t last = also.rfind(", ");
    if (last != std::string::npos) also.replace(last, 2, " and ");
    if (!also.empty())
        lim += std::string(" (as little at device") + (last != std::string::npos ? "s " : " ") +
               also + ")";
    l.push_back(lim + ".");
    std::string clipped;
    for (int n = 1; n <= m.devices(); ++n)
        if (clips(m.node[n], pk))
            clipped += (clipped.empty() ? "" : ", ") + node_called_in_text(m, n) +
                       (m.node[n].clipped ? "" : " (its peaks)");
    l.push_back("Clipped: " + (clipped.empty() ? "none" : clipped) + ".");
}

// The analysis table: each node's noise share, its figures referred to the
// chain input, the S/N lost by its output, and what the device's own noise
// costs the output's dynamic range.
const char *const aheads[] = {"node",
                              "label",
                              "noise share %",
                              "clips at input",
                              "own noise at input",
                              "S/N lost dB",
                              "dr if noiseless dB",
                              "dr per dB of S/N"};
constexpr int analysis_columns = static_cast<int>(std::size(aheads));
std::string ahead(int i, level_unit u) {
    std::string h = aheads[i];
    if (i == 3 || i == 4) h += std::string(" ") + unit_name(u);
    return h;
}
std::vector<std::string> arow(const results &m, int n, level_unit u, const peak_db &pk) {
    bool noi = m.node[0].has_noise;
    std::vector<std::string> r = {n == 0 ? "input" : std::to_string(n),
                                  n == 0 ? std::string() : node_label(m.node[n]),
                                  noi ? fixed_text(m.node[n].share) : not_known,
                                  n == 0 ? "" : level_text(m.node[n].clip_in, u),
                                  n == 0 && !noi ? not_known : level_text(m.node[n].noise_in, u)};
    const node_result &d = m.node[n];
    r.push_back(d.has_signal && d.has_noise ? fixed_text(d.lost) : not_known);
    // What it would give if noiseless, and a dB of its S/N: a device's.
    if (n > 0 && noi) {
        const improvement e = improvements(m)[n - 1];
        r.push_back(std::isfinite(e.dr_if_noiseless) ? fixed_text(e.dr_if_noiseless) : "");
        r.push_back(fixed_text(e.dr_per_snr, 4));
    } else {
        r.insert(r.end(), 2, n == 0 ? "" : not_known);
    }
    // With peaks: the headroom and the peak headroom after the label.
    if (pk)
        r.insert(r.begin() + 2, {n == 0         ? ""
                                 : d.has_signal ? fixed_text(d.headroom)
                                                : not_known,
                                 n > 0 ? peak_text(d, *pk) : ""});
    return r;
}

// The chain's tables start with two texts, the node and its label.
constexpr int node_texts = 2;

std::string md_table(const std::vector<std::string> &heads,
                     const std::vector<std::vector<std::string>> &rows) {
    std::string s = md_head(heads, node_texts);
    for (const auto &r : rows)
        s += md_row(r, node_texts);
    return s;
}

std::string html_table(const std::vector<std::string> &heads,
                       const std::vector<std::vector<std::string>> &rows) {
    std::string s = "<table>\n<thead><tr>";
    for (const std::string &h : heads)
        s += "<th>" + xml_escaped(h) + "</th>";
    s += "</tr></thead>\n<tbody>\n";
    for (const auto &r : rows) {
        s += "<tr>";
        for (std::size_t i = 0; i < r.size(); ++i)
            s += std::string(i < 2 ? "<td class=\"t\">" : "<td>") +
                 xml_escaped(cell_as(r[i], "\u2014")) + "</td>";
        s += "</tr>\n";
    }
    return s + "</tbody>\n</table>\n";
}

// With peaks, the peak headroom beside the headroom.
const char peak_head[] = "peak headroom dB";
std::vector<std::string> heads(level_unit u, const peak_db &pk) {
    std::vector<std::string> h;
    for (int i = 0; i < 9; ++i)
        h.push_back(head(i, u));
    if (pk) h.insert(h.begin() + 8, peak_head);
    return h;
}
std::vector<std::vector<std::string>> rows(const chain &c, const results &m, level_unit u,
                                           const peak_db &pk) {
    std::vector<std::vector<std::string>> r;
    for (int n = 0; n <= m.devices(); ++n) {
        row x = table_row(c, m, n, u);
        r.emplace_back(x.cell, x.cell + 9);
        if (pk) r.back().insert(r.back().begin() + 8, n > 0 ? peak_text(m.node[n], *pk) : "");
    }
    return r;
}
std::vector<std::string> aheads_of(level_unit u, const peak_db &pk) {
    std::vector<std::string> h;
    for (int i = 0; i < analysis_columns; ++i)
        h.push_back(ahead(i, u));
    if (pk) h.insert(h.begin() + 2, {heads_db[7], peak_head});
    return h;
}
std::vector<std::vector<std::string>> arows(const results &m, level_unit u, const peak_db &pk) {
    std::vector<std::vector<std::string>> r;
    for (int n = 0; n <= m.devices(); ++n)
        r.push_back(arow(m, n, u, pk));
    return r;
}

std::string csv_table(const std::vector<std::string> &h,
                      const std::vector<std::vector<std::string>> &rs) {
    std::string s = csv_row(h, 0);
    for (const auto &r : rs)
        s += csv_row(r, node_texts);
    return s;
}

// When the report was made: SOURCE_DATE_EPOCH, for a build that must come
// out the same, else now.
std::string report_date() {
    return utc_text(source_date(std::time(nullptr)), "%Y-%m-%d %H:%M UTC");
}

const char css[] = R"(body { font: 10pt/1.35 "DejaVu Sans", Helvetica, Arial, sans-serif;
  color: #000; background: #fff; margin: 0 auto; max-width: 180mm; padding: 8mm 0; }
h1 { font-size: 15pt; margin: 0 0 2mm; }
h2 { font-size: 12pt; margin: 6mm 0 2mm; }
p.meta { margin: 0; color: #333; }
table { border-collapse: collapse; width: 100%; page-break-inside: avoid; }
th, td { border: 0.5pt solid #555; padding: 1mm 1.5mm; text-align: right;
  font-variant-numeric: tabular-nums; }
th { background: #eee; font-weight: bold; }
td.t, th:nth-child(1), th:nth-child(2) { text-align: left; }
td.t { white-space: nowrap; }
figure { margin: 4mm 0; page-break-inside: avoid; }
figure svg { max-width: 100%; height: auto; }
ul { margin: 0; padding-left: 5mm; }
@page { margin: 12mm 12mm; }
@media print {
  body { padding: 0; max-width: none; font-size: 8pt; line-height: 1.25; }
  h1 { font-size: 13pt; }
  h2 { font-size: 10pt; margin: 2.5mm 0 1mm; }
  th, td { padding: 0.3mm 1.2mm; }
  figure { margin: 2mm 0; text-align: center; }
  figure svg { width: 100%; height: auto; }
}
)";

} // namespace

const char *unit_name(level_unit u) {
    const char *const n[] = {"dBm", "dBu", "dBV", "V", "dBFS"};
    return n[u.kind];
}

double in_unit(double dbm, level_unit u) {
    switch (u.kind) {
    case u_dbm:
    case u_dbu:
        return dbm;
    case u_dbv:
        // 0 dBV is 1 V and 0 dBm the worksheet's 0.775 V: 2.214 dB apart, as
        // its own volts entry has it (1 V is 2.21 dBm).
        return dbm + 20.0 * std::log10(0.775);
    case u_v:
        return 0.775 * std::pow(10.0, dbm / 20.0);
    case u_dbfs:
        // Full scale is given in dBu, which has dBm's numbers here.
        return dbm - u.full_scale;
    }
    return dbm;
}

bool from_unit(double v, level_unit u, double &dbm) {
    switch (u.kind) {
    case u_dbm:
    case u_dbu:
        dbm = v;
        return true;
    case u_dbv:
        dbm = v - 20.0 * std::log10(0.775);
        return true;
    case u_v:
        dbm = 20.0 * std::log10(v / 0.775);
        return v > 0 && std::isfinite(dbm);
    case u_dbfs:
        dbm = v + u.full_scale;
        return true;
    }
    return false;
}

std::string level_text(double dbm, level_unit u) {
    return u == u_v ? printed("%.6g", in_unit(dbm, u)) : fixed_text(in_unit(dbm, u));
}

double shown_db(double db) {
    return rounded(db, false);
}

double shown_level(double dbm, level_unit u) {
    return rounded(in_unit(dbm, u), u == u_v);
}

std::string csv_row(const std::vector<std::string> &cells, int text_cols) {
    std::string s;
    for (std::size_t i = 0; i < cells.size(); ++i)
        s += (i ? "," : "") +
             csv_field(static_cast<int>(i) < text_cols ? inert(cells[i]) : cell_as(cells[i], ""));
    return s + "\n";
}

std::string md_head(const std::vector<std::string> &heads, int text_cols) {
    std::string s = "|", rule = "|";
    for (std::size_t i = 0; i < heads.size(); ++i)
        s += " " + heads[i] + " |", rule += static_cast<int>(i) < text_cols ? " --- |" : " ---: |";
    return s + "\n" + rule + "\n";
}

std::string md_row(const std::vector<std::string> &cells, int text_cols) {
    std::string s = "|";
    for (std::size_t i = 0; i < cells.size(); ++i)
        s += " " +
             md_escaped(static_cast<int>(i) < text_cols ? inert(cells[i])
                                                        : cell_as(cells[i], "\u2014")) +
             " |";
    return s + "\n";
}

std::string md_escaped(const std::string &s) {
    std::string e;
    for (char c : s) {
        // An & would start an entity: "&lt;" typed would show as <.
        if (c == '&') {
            e += "&amp;";
            continue;
        }
        if (std::string_view("\\`*_[]<>|#").find(c) != std::string_view::npos) e += '\\';
        e += c;
    }
    return e;
}

std::string inert(const std::string &s) {
    if (s.empty() || std::string_view("=+-@\t\r").find(s[0]) == std::string_view::npos) return s;
    return "'" + s;
}

std::string csv_field(const std::string &s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string report(const chain &c, const results &m, out_format f, level_unit u,
                   const std::string &html_svg, const peak_db &pk) {
    switch (f) {
    case fmt_json: {
        json_value j = chain_to_json(c);
        put_units(j, u);
        if (pk) j["peaks"] = *pk;
        bool volts = u == u_v;
        j["results"] = json_value::array();
        for (int n = 1; n <= m.devices(); ++n) {
            const node_result &d = m.node[n];
            // null for what rests on an input level never entered
            auto known = [](bool k, double v) { return k ? json_value(v) : json_value(); };
            json_value r = {{"headroom", known(d.has_signal, rounded(d.headroom, false))}};
            if (pk) r["peak_headroom"] = known(d.has_signal, rounded(d.headroom - *pk, false));
            r["output"] = known(d.has_signal, rounded(in_unit(d.signal, u), volts));
            r["noise"] = known(d.has_noise, rounded(in_unit(d.noise, u), volts));
            r["dr"] = known(d.has_signal && d.has_noise, rounded(d.dyn_range, false));
            j["results"].push_back(r);
        }
        j["analysis"] = analysis_json(m, u, pk);
        return j.dump() + "\n";
    }
    case fmt_csv:
        return csv_table(heads(u, pk), rows(c, m, u, pk));
    case fmt_md: {
        std::string t = title_of(m);
        std::string s =
            "# " + (t.empty() ? std::string("delvaron chain") : md_escaped(inert(t))) + "\n\n";
        s += md_table(heads(u, pk), rows(c, m, u, pk)) + "\n";
        for (const std::string &l : analysis_lines(m, u, pk))
            s += "- " + md_escaped(l) + "\n";
        return s + "\n" + md_table(aheads_of(u, pk), arows(m, u, pk));
    }
    case fmt_html: {
        std::string t = title_of(m);
        std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
        h += "<title>" + xml_escaped(t.empty() ? "delvaron chain" : t) + "</title>\n";
        h += "<style>\n" + std::string(css) + "</style>\n</head>\n<body>\n";
        h += "<h1>" + xml_escaped(t.empty() ? "delvaron chain" : t) + "</h1>\n";
        h += "<p class=\"meta\">Levels in " + std::string(unit_name(u)) + " (" + unit_said(u) +
             "); delvaron " DELVARON_VERSION ", " + report_date() + "</p>\n";
        h += "<h2>The chain</h2>\n" + html_table(heads(u, pk), rows(c, m, u, pk));
        if (!html_svg.empty()) h += "<figure>\n" + html_svg + "\n</figure>\n";
        h += "<h2>Analysis</h2>\n<ul>\n";
        for (const std::string &l : analysis_lines(m, u, pk))
            h += "<li>" + xml_escaped(l) + "</li>\n";
        h += "</ul>\n" + html_table(aheads_of(u, pk), arows(m, u, pk));
        return h + "</body>\n</html>\n";
    }
    case fmt_text:
        break;
    }
    return analysis_report(m, fmt_text, u, pk);
}

std::string analysis_report(const results &m, out_format f, level_unit u, const peak_db &pk) {
    switch (f) {
    case fmt_json: {
        json_value j;
        put_units(j, u);
        j["analysis"] = analysis_json(m, u, pk);
        return j.dump() + "\n";
    }
    case fmt_csv:
        return csv_table(aheads_of(u, pk), arows(m, u, pk));
    case fmt_md: {
        std::string s;
        for (const std::string &l : analysis_lines(m, u, pk))
            s += "- " + md_escaped(l) + "\n";
        return s + "\n" + md_table(aheads_of(u, pk), arows(m, u, pk));
    }
    case fmt_text:
    case fmt_html:
        break;
    }
    std::string s;
    for (const std::string &l : analysis_lines(m, u, pk))
        s += l + "\n";
    std::string t = "\n";
    char b[240];
    const auto h = aheads_of(u, pk);
    const std::size_t k = pk ? 2 : 0;
    // As wide as the widest head, dBFS's too.
    const int w3 = std::max(22, static_cast<int>(h[3 + k].size())),
              w4 = std::max(22, static_cast<int>(h[4 + k].size()));
    // With peaks, the headroom and the peak headroom after the label.
    auto line = [&](std::vector<std::string> r) {
        for (std::string &c : r)
            c = cell_as(c, "");
        std::string both;
        if (pk) {
            std::snprintf(b, sizeof b, " %11s %16s", r[2].c_str(), r[3].c_str());
            both = b;
        }
        std::snprintf(b, sizeof b, "%-6s %-7s%s %13s %*s %*s %12s %18s %16s\n", r[0].c_str(),
                      r[1].c_str(), both.c_str(), r[2 + k].c_str(), w3, r[3 + k].c_str(), w4,
                      r[4 + k].c_str(), r[5 + k].c_str(), r[6 + k].c_str(), r[7 + k].c_str());
        // The input's row has none of the devices' last columns.
        std::string ln = b;
        ln.pop_back();
        while (!ln.empty() && ln.back() == ' ')
            ln.pop_back();
        t += ln + "\n";
    };
    line(h);
    for (int n = 0; n <= m.devices(); ++n)
        line(arow(m, n, u, pk));
    return s + t;
}
