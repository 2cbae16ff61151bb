// The chain and its results as JSON, CSV, Markdown and HTML, and the analysis in words.
#include "cli/report.h"
#include "base/text.h"
#include "base/wrap.h"

#include "chain/fields.h"
#include "chain/vary.h"
#include "cli/figure.h"
#include "cli/table.h"
#include "formats/json.h"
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
    return volts ? std::strtod(printed("%.6g", v).c_str(), nullptr) : fixed_value(v);
}

std::string title_of(const results &m) {
    char b[64];
    model_title(m, b, sizeof b);
    return b;
}

// The lowest clip level at the input sets the chain's clip point.
int clip_device(const results &m) {
    int d = 1;
    for (int n = 2; n <= m.device_count(); ++n)
        if (m.node[n].clip_in < m.node[d].clip_in) d = n;
    return d;
}

// A chain of more than one domain: each row's levels in its node's unit,
// which a column after the label names, with its domain at the end and a
// power amplifier's output in watts.
void domain_columns(std::vector<column> &c) {
    for (column &k : c)
        if (k.unit != "dB" && k.unit != "%" && !k.text) k.unit.clear();
    c.insert(c.begin() + 2, column("unit", "", true));
    c.push_back(column("domain", "", true));
    c.push_back(column("power", "W"));
}

const char *domain_said(signal_domain d) {
    return d == signal_domain::digital    ? "digital"
           : d == signal_domain::acoustic ? "acoustic"
                                          : "analog";
}

double watts(const node_result &d) {
    // V^2 / R, V from its dBu.
    return dbu_volts * dbu_volts * std::pow(10.0, d.signal / 10.0) / d.load;
}

// The chain's table: each node's entries and its figures, with peaks the
// peak headroom beside the headroom. The node and its label are texts.
// The figures of the chain's table after the entries: with peaks the peak
// headroom beside the headroom, and the peak level last, so that the
// columns a script reads by their place stay where they were.
std::vector<value_kind> chain_figures(const presentation &p) {
    std::vector<value_kind> k = {v_out, v_nlev, v_head, v_dyn};
    if (p.peaks) {
        k.insert(k.begin() + 3, v_peak);
        k.push_back(v_peak_level);
    }
    return k;
}

std::vector<column> chain_columns(const presentation &p) {
    std::vector<column> c = {{"node", "", true}, {"label", "", true}};
    for (value_kind k : {v_gain, v_clip, v_snr})
        c.push_back(column(value_of(k)->column,
                           value_of(k)->level ? unit_name(p.units) : value_of(k)->unit));
    for (value_kind k : chain_figures(p))
        c.push_back(figure_column(k, p.units));
    if (p.domains) domain_columns(c);
    return c;
}

// What rests on an input level never entered is not known, as the
// worksheet leaves the level itself blank; the input has no entries, nor
// the figures of a device alone.
table_row chain_row(const chain &c, const results &m, int n, const presentation &p) {
    const node_result &d = m.node[n];
    table_row r;
    r.emplace_back(n == 0 ? "input" : std::to_string(n));
    r.emplace_back(n == 0 ? std::string() : node_label(m.node[n]));
    r.emplace_back(n == 0 ? std::string() : fixed_text(field_number(c, {v_gain, n})));
    const level_unit u = node_unit(d, p.units);
    const bool clip = n > 0 || std::isfinite(d.clip);
    r.emplace_back(clip ? level_text(d.clip, u) : std::string());
    r.emplace_back(n == 0 ? std::string() : fixed_text(field_number(c, {v_snr, n})));
    for (value_kind k : chain_figures(p))
        r.push_back(!clip && (k == v_head || k == v_peak) ? cell() : figure_cell(d, k, p));
    if (p.domains) {
        r.insert(r.begin() + 2, cell(unit_name(u)));
        r.emplace_back(domain_said(d.domain));
        r.push_back(d.kind == device_kind::power_amp && d.has_signal ? cell(fixed_text(watts(d)))
                                                                     : cell());
    }
    return r;
}

using peak_db = std::optional<double>;

// Clipped, or with peaks its peaks clip.
bool clips(const node_result &d, const peak_db &pk) {
    return pk ? peaks_clip(d, *pk) : d.clipped;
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
    for (int n = 1; n <= m.device_count(); ++n) {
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
        for (int k = 1; k <= m.device_count(); ++k)
            h.push_back(k < n ? 0 : -1);
        a["headroom_per_db_of_gain"].push_back(std::move(h));
    }
    a["improve_first"] =
        noi && m.device_count() > 0 ? json_value(improve_order(v)[0]) : json_value();
}

// The source resistance's thermal noise in the band, where the input
// gives one or the band is stated (150 ohm then, as datasheets take it).
struct source_noise {
    bool shown = false;
    double ohms = 0.0, dbu = 0.0;
    double nf = NAN; // the devices' noise figure over it, dB; NaN for none
};
source_noise source_noise_of(const results &m) {
    source_noise s;
    if (!(m.source_ohms > 0) && !m.band_stated) return s;
    s.shown = true;
    s.ohms = m.source_ohms > 0 ? m.source_ohms : 150.0;
    s.dbu = thermal_dbu(s.ohms, m.band);
    if (std::isfinite(m.chain_ein))
        s.nf = 10.0 * std::log10(1.0 + std::pow(10.0, (m.chain_ein - s.dbu) / 10.0));
    return s;
}

json_value analysis_json(const results &m, level_unit u, const peak_db &pk) {
    bool volts = u == u_v;
    const presentation shown{fmt_json, u, pk};
    // What rests on an input level never entered is not known: null, as the
    // diagram leaves it out.
    bool sig = m.node[0].has_signal, noi = m.node[0].has_noise;
    json_value a;
    a["limit"] = sig && m.device_count() > 0 ? json_value(m.limit) : json_value();
    a["limit_headroom"] = sig ? json_value(rounded(m.node[m.limit].headroom, false)) : json_value();
    if (pk) {
        a["peaks"] = *pk;
        a["limit_peak_headroom"] =
            sig ? json_value(rounded(m.node[m.limit].headroom - *pk, false)) : json_value();
        json_value &peak = a[value_of(v_peak)->json];
        peak = sig ? json_value::array() : json_value();
        for (int n = 1; sig && n <= m.device_count(); ++n)
            peak.push_back(figure_json(m.node[n], v_peak, shown));
    }
    a["clipped"] = sig ? json_value::array() : json_value();
    for (int n = 1; sig && n <= m.device_count(); ++n)
        if (clips(m.node[n], pk)) a["clipped"].push_back(n);
    a["noise_share"] = noi ? json_value::array() : json_value();
    for (int n = 0; noi && n <= m.device_count(); ++n)
        a["noise_share"].push_back(rounded(m.node[n].share, false));
    a["dominant"] = noi ? json_value(m.dominant) : json_value();
    a["clip_at_input"] = json_value::array();
    for (int n = 1; n <= m.device_count(); ++n)
        a["clip_at_input"].push_back(rounded(in_unit(m.node[n].clip_in, u), volts));
    a["noise_at_input"] = json_value::array();
    for (int n = 0; n <= m.device_count(); ++n)
        a["noise_at_input"].push_back(
            n == 0 && !noi ? json_value()
                           : json_value(rounded(in_unit(m.node[n].noise_in, u), volts)));
    a["chain_clip"] = rounded(in_unit(m.chain_clip, u), volts);
    if (std::isfinite(m.to_spl)) a["chain_clip_spl"] = rounded(m.chain_clip + m.to_spl, false);
    a["chain_clip_device"] = m.device_count() > 0 ? json_value(clip_device(m)) : json_value();
    // The chain's own noise figures: the devices' needs no input level, the
    // whole noise the input noise, the S/N lost both.
    a["equivalent_input_noise"] = std::isfinite(m.chain_ein)
                                      ? json_value(rounded(in_unit(m.chain_ein, u), volts))
                                      : json_value();
    a["noise_referred_to_input"] =
        noi ? json_value(rounded(in_unit(m.noise_in_total, u), volts)) : json_value();
    if (const source_noise s = source_noise_of(m); s.shown) {
        a["source_ohms"] = s.ohms;
        a["source_thermal_noise"] = rounded(in_unit(s.dbu, u), volts);
        a["noise_figure"] = std::isfinite(s.nf) ? json_value(rounded(s.nf, false)) : json_value();
    }
    json_value &lost = a[value_of(v_lost)->json];
    lost = sig && noi ? json_value::array() : json_value();
    for (int n = 0; sig && noi && n <= m.device_count(); ++n)
        lost.push_back(figure_json(m.node[n], v_lost, shown));
    improve_json(m, a);
    return a;
}

void limit_lines(const results &m, std::vector<std::string> &l, const peak_db &pk);

// A node's domain and unit, and a power amplifier's output in watts.
void domain_json(const node_result &d, level_unit u, json_value &r) {
    r["domain"] = domain_said(d.domain);
    r["unit"] = unit_name(node_unit(d, u));
    if (d.kind == device_kind::power_amp)
        r["watts"] = d.has_signal ? json_value(std::round(watts(d) * 100.0) / 100.0) : json_value();
}

// The unit of a report's levels, and for dBFS the full scale it counts from.
void put_units(json_value &j, level_unit u) {
    j["units"] = unit_name(u);
    if (u == u_dbfs) j["full_scale"] = rounded(u.full_scale + 0.0, false);
}

// The band a report's noise is in, where it says so.
void put_band(json_value &j, const results &m) {
    if (m.band_stated) j["noise_band"] = band_json(m.band);
}

// The chain's own noise referred to its input, and the S/N it costs.
void noise_lines(const results &m, level_unit u, std::vector<std::string> &l) {
    const std::string unit = std::string(" ") + unit_name(u);
    if (m.band_stated) l.push_back(band_line(m.band));
    if (const source_noise s = source_noise_of(m); s.shown)
        l.push_back("Thermal noise of the " + shortest(s.ohms) + " ohm source" +
                    (m.source_ohms > 0 ? "" : " (taken, none given)") +
                    " at 290 K: " + level_text(s.dbu, u) + unit +
                    (std::isfinite(s.nf)
                         ? "; the devices' noise figure over it " + fixed_text(s.nf) + " dB."
                         : "."));
    if (std::isfinite(m.chain_ein))
        l.push_back("Equivalent input noise of the devices: " + level_text(m.chain_ein, u) + unit +
                    ", their own noise referred to the input.");
    const node_result &in = m.node[0], &out = m.node[m.device_count()];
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
    else if (m.device_count() > 0)
        l.push_back("S/N lost: " + fixed_text(out.lost) + " dB by the output of " +
                    node_called_in_text(m, m.device_count()) + ", from " +
                    fixed_text(in.dyn_range) + " dB at the input to " + fixed_text(out.dyn_range) +
                    " dB.");
}

// The device whose noise costs the most dynamic range, then the others in
// that order.
void improve_line(const results &m, std::vector<std::string> &l) {
    if (m.device_count() == 0) return;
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
    if (m.device_count() == 0) {
        l.push_back("The limit: none, no devices.");
        l.push_back("Clipped: none.");
    } else if (!m.node[0].has_signal) {
        l.push_back("The limit: not known, no input signal entered.");
        l.push_back("Clipped: not known.");
    } else {
        limit_lines(m, l, pk);
    }
    if (m.node[0].has_noise) {
        std::vector<int> tied;
        for (int n = 0; n <= m.device_count(); ++n)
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
    if (m.device_count() == 0) {
        l.push_back("Chain clip point: none, no devices.");
    } else {
        int d = clip_device(m);
        l.push_back("Chain clip point: " + level_text(m.chain_clip, u) + " " + unit_name(u) +
                    " at the input" +
                    (std::isfinite(m.to_spl)
                         ? ", " + fixed_text(m.chain_clip + m.to_spl) + " dB SPL at the microphone"
                         : std::string()) +
                    ", where " + node_called_in_text(m, d) + " clips.");
    }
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
    for (int n = 1; n <= m.device_count(); ++n)
        if (m.node[n].at_limit && n != m.limit)
            also += (also.empty() ? "" : ", ") + std::to_string(n);
    std::size_t last = also.rfind(", ");
    if (last != std::string::npos) also.replace(last, 2, " and ");
    if (!also.empty())
        lim += std::string(" (as little at device") + (last != std::string::npos ? "s " : " ") +
               also + ")";
    l.push_back(lim + ".");
    std::string clipped;
    for (int n = 1; n <= m.device_count(); ++n)
        if (clips(m.node[n], pk))
            clipped += (clipped.empty() ? "" : ", ") + node_called_in_text(m, n) +
                       (m.node[n].clipped ? "" : " (its peaks)");
    l.push_back("Clipped: " + (clipped.empty() ? "none" : clipped) + ".");
}

// The analysis table: each node's noise share, its figures referred to the
// chain input, the S/N lost by its output, and what the device's own noise
// costs the output's dynamic range; with peaks the headroom and the peak
// headroom after the label. The widths are the text format's, each head
// over two lines, so that the table without the peaks fits 80 columns.
std::vector<column> analysis_columns(const presentation &p) {
    const std::string level = unit_name(p.units);
    std::vector<column> c = {{"node", "", true},  {"label", "", true},
                             {"share", "%"},      {"input", level},
                             {"at input", level}, figure_column(v_lost, p.units),
                             {"noiseless", "dB"}, {"of S/N"}};
    c[2].above = "noise";
    c[3].above = "clips at";
    c[4].above = "own noise";
    c[5].above = "S/N", c[5].name = "lost";
    c[6].above = "dr if";
    c[7].above = "dr per dB";
    if (p.peaks) {
        c.insert(c.begin() + 2, {figure_column(v_head, p.units), figure_column(v_peak, p.units)});
        c[3].above = "peak", c[3].name = "headroom";
    }
    const std::size_t k = p.peaks ? 2 : 0;
    // As wide as the widest head, dBFS's too, and a level in volts.
    auto level_width = [&](std::size_t i) {
        const column &l = c[i + k];
        return std::max(11, static_cast<int>((l.name + " " + l.unit).size()));
    };
    const int widths[] = {6, 7, 7, level_width(3), level_width(4), 7, 12, 9};
    for (std::size_t i = 0; i < 8; ++i)
        c[i < 2 ? i : i + k].width = widths[i];
    if (p.peaks) c[2].width = 11, c[3].width = 11;
    return c;
}

table_row analysis_row(const results &m, int n, const presentation &p) {
    const level_unit u = p.units;
    const bool noi = m.node[0].has_noise;
    const node_result &d = m.node[n];
    auto known = [](bool k, const std::string &t) { return k ? cell(t) : not_known(); };
    table_row r = {n == 0 ? "input" : std::to_string(n),
                   n == 0 ? std::string() : node_label(m.node[n]),
                   known(noi, fixed_text(d.share)),
                   n == 0 ? std::string() : level_text(d.clip_in, u),
                   known(n > 0 || noi, level_text(d.noise_in, u)),
                   known(d.has_signal && d.has_noise, fixed_text(d.lost))};
    // What it would give if noiseless, and a dB of its S/N: a device's.
    if (n > 0 && noi) {
        const improvement e = improvements(m)[n - 1];
        r.emplace_back(std::isfinite(e.dr_if_noiseless) ? fixed_text(e.dr_if_noiseless) : "");
        r.emplace_back(fixed_text(e.dr_per_snr, 4));
    } else {
        r.insert(r.end(), 2, n == 0 ? cell() : not_known());
    }
    if (p.peaks)
        r.insert(r.begin() + 2,
                 {n == 0 ? cell() : known(d.has_signal, fixed_text(d.headroom)),
                  n == 0 ? cell() : known(d.has_signal, fixed_text(d.headroom - *p.peaks))});
    return r;
}

// A table of a row a node.
template <class make_row>
std::string node_table(out_format f, const std::vector<column> &cols, const results &m,
                       make_row row_at) {
    const auto w = table_writer_for(f, cols);
    std::string s = w->head();
    for (int n = 0; n <= m.device_count(); ++n)
        s += w->row(row_at(n));
    return s + w->end();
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

std::string report_date() {
    return utc_text(source_date(std::time(nullptr)), "%Y-%m-%d %H:%M UTC");
}

std::string unit_said(level_unit u) {
    return u == u_dbfs ? "0 dBFS = " + fixed_text(u.full_scale) + " dBu, 0 dBm = 0.775 V"
                       : "0 dBm = 0.775 V";
}

std::string page_open(const std::string &title, const std::string &more_css) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
           xml_escaped(title) + "</title>\n<style>\n" + std::string(css) + more_css +
           "</style>\n</head>\n<body>\n";
}

std::string band_line(const noise_band &b) {
    return "Noise in " + band_text(b) + ": every noise figure as white noise.";
}

json_value band_json(const noise_band &b) {
    return {{"low", b.lo}, {"high", b.hi}, {"weighting", weighting_name(b.w)}};
}

const char *unit_name(level_unit u) {
    const char *const n[] = {"dBm", "dBu", "dBV", "V", "dBFS", "dB SPL"};
    return n[u.kind];
}

level_unit node_unit(const node_result &d, level_unit u) {
    // A digital node's level is already dBFS: from a full scale of 0.
    if (d.domain == signal_domain::digital) return level_unit(u_dbfs, 0.0);
    if (d.domain == signal_domain::acoustic) return level_unit(u_spl);
    return u;
}

double in_unit(double dbm, level_unit u) {
    switch (u.kind) {
    case u_dbm:
    case u_dbu:
    case u_spl:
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
    case u_spl:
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
    char b[fixed_room];
    return std::string(b, put_level(b, dbm, u));
}

char *put_level(char *out, double dbm, level_unit u) {
    const double v = in_unit(dbm, u);
    if (u == u_v) return out + std::snprintf(out, fixed_room, "%.6g", v);
    return put_fixed_shown(out, v);
}

double shown_db(double db) {
    return rounded(db, false);
}

double shown_level(double dbm, level_unit u) {
    return rounded(in_unit(dbm, u), u == u_v);
}

std::string md_escaped(const std::string &s) {
    std::string e;
    put_md_escaped(e, s);
    return e;
}

void put_md_escaped(std::string &out, std::string_view s) {
    static constexpr std::string_view special = "&\\`*_[]<>|#";
    if (s.find_first_of(special) == std::string_view::npos) {
        out += s;
        return;
    }
    for (char c : s) {
        // An & would start an entity: "&lt;" typed would show as <.
        if (c == '&') {
            out += "&amp;";
            continue;
        }
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
}

bool formula_like(std::string_view s) {
    return !s.empty() && std::string_view("=+-@\t\r").find(s[0]) != std::string_view::npos;
}

std::string inert(const std::string &s) {
    return formula_like(s) ? "'" + s : s;
}

std::string csv_field(const std::string &s) {
    std::string q;
    put_csv_field(q, s, false);
    return q;
}

void put_csv_field(std::string &out, std::string_view s, bool text) {
    const bool mark = text && formula_like(s);
    bool plain = true;
    for (char c : s)
        plain = plain && c != ',' && c != '"' && c != '\r' && c != '\n';
    if (plain) {
        if (mark) out += '\'';
        out += s;
        return;
    }
    out += '"';
    if (mark) out += '\'';
    for (char c : s)
        c == '"' ? out += "\"\"" : out += c;
    out += '"';
}

std::string report(const chain &c, const results &m, const presentation &given,
                   const std::string &html_svg) {
    presentation p = given;
    p.domains = has_domains(c);
    const out_format f = p.format;
    const level_unit u = p.units;
    const peak_db &pk = p.peaks;
    auto chain_table = [&] {
        return node_table(f, chain_columns(p), m, [&](int n) { return chain_row(c, m, n, p); });
    };
    auto analysis_table = [&] {
        return node_table(f, analysis_columns(p), m, [&](int n) { return analysis_row(m, n, p); });
    };
    switch (f) {
    case fmt_json: {
        json_value j = chain_to_json(c);
        put_units(j, u);
        put_band(j, m);
        if (pk) j["peaks"] = *pk;
        j["results"] = json_value::array();
        for (int n = 1; n <= m.device_count(); ++n) {
            const node_result &d = m.node[n];
            // null for what rests on an input level never entered
            json_value r;
            for (value_kind k : {v_head, v_peak, v_out, v_nlev, v_dyn, v_peak_level})
                if ((k != v_peak && k != v_peak_level) || pk)
                    r[value_of(k)->json] = figure_json(d, k, p);
            if (p.domains) domain_json(d, p.units, r);
            j["results"].push_back(r);
        }
        if (p.domains) {
            // The input's own, which the results of the devices leave out.
            json_value in;
            domain_json(m.node[0], u, in);
            in[value_of(v_out)->json] = figure_json(m.node[0], v_out, p);
            in[value_of(v_nlev)->json] = figure_json(m.node[0], v_nlev, p);
            if (std::isfinite(m.node[0].headroom))
                in[value_of(v_head)->json] = figure_json(m.node[0], v_head, p);
            j["input_results"] = std::move(in);
        }
        j["analysis"] = analysis_json(m, u, pk);
        return j.dump() + "\n";
    }
    case fmt_csv:
        return chain_table();
    case fmt_md: {
        std::string t = title_of(m);
        std::string s = "# " + (t.empty() ? std::string("delvaron chain") : md_escaped(t)) + "\n\n";
        s += chain_table() + "\n";
        for (const std::string &l : analysis_lines(m, u, pk))
            s += note_line(f, l);
        return s + "\n" + analysis_table();
    }
    case fmt_html: {
        std::string t = title_of(m);
        std::string h = html_page_start(t.empty() ? "delvaron chain" : t, u, p.domains);
        h += "<h2>The chain</h2>\n" + chain_table();
        if (!html_svg.empty()) h += "<figure>\n" + html_svg + "\n</figure>\n";
        h += "<h2>Analysis</h2>\n<ul>\n";
        for (const std::string &l : analysis_lines(m, u, pk))
            h += note_line(f, l);
        h += "</ul>\n" + analysis_table();
        return h + html_page_end();
    }
    case fmt_text:
        break;
    }
    return analysis_report(m, presentation{fmt_text, u, pk});
}

std::string html_page_start(const std::string &title, level_unit u, bool domains) {
    std::string h = page_open(title);
    h += "<h1>" + xml_escaped(title) + "</h1>\n";
    h += "<p class=\"meta\">" +
         (domains ? "Analog levels in " + std::string(unit_name(u)) + " (" + unit_said(u) +
                        "), digital in dBFS, acoustic in dB SPL"
                  : "Levels in " + std::string(unit_name(u)) + " (" + unit_said(u) + ")") +
         "; delvaron " DELVARON_VERSION ", " + report_date() + "</p>\n";
    return h;
}

std::string html_page_end() {
    return "</body>\n</html>\n";
}

std::string analysis_report(const results &m, const presentation &p) {
    const out_format f = p.format;
    const level_unit u = p.units;
    const peak_db &pk = p.peaks;
    std::string s;
    switch (f) {
    case fmt_json: {
        json_value j;
        put_units(j, u);
        put_band(j, m);
        j["analysis"] = analysis_json(m, u, pk);
        return j.dump() + "\n";
    }
    case fmt_csv:
        break;
    case fmt_md:
    case fmt_text:
    case fmt_html:
        // The sentences, then the table after a blank line; the analysis
        // alone has no page, so html is text here.
        for (const std::string &l : analysis_lines(m, u, pk)) {
            if (f == fmt_md) {
                s += note_line(f, l);
                continue;
            }
            // Within 80 columns, a sentence's later lines set in.
            const std::vector<std::string> lines = wrap_words(l, 78);
            if (lines.empty()) s += "\n";
            for (std::size_t i = 0; i < lines.size(); ++i)
                s += (i ? "  " : "") + lines[i] + "\n";
        }
        s += "\n";
        break;
    }
    const out_format table = f == fmt_html ? fmt_text : f;
    if (table != fmt_text || !p.peaks)
        return s + node_table(table, analysis_columns(p), m,
                              [&](int n) { return analysis_row(m, n, p); });
    // Within 80 columns the peaks' headrooms take a table of their own,
    // after the rest.
    presentation without = p;
    without.peaks.reset();
    s += node_table(table, analysis_columns(without), m,
                    [&](int n) { return analysis_row(m, n, without); });
    std::vector<column> cols = analysis_columns(p);
    cols.resize(4);
    return s + "\n" + node_table(table, cols, m, [&](int n) {
               table_row r = analysis_row(m, n, p);
               r.resize(4);
               return r;
           });
}
