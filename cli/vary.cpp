// --worst-case and --monte-carlo: what the chain's figures do over its
// tolerances, in text, json, csv or md.
#include "base/outside.h"
#include "base/text.h"
#include "base/wrap.h"
#include "cli/commands.h"
#include "cli/request.h"

#include "chain/vary.h"
#include "cli/figure.h"
#include "cli/output.h"
#include "cli/table.h"
#include "formats/json.h"
#include "views/chart.h"
#include "views/picture.h"
#include "views/spread_chart.h"
#include "views/words.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <sched.h>
#include <system_error>
#include <thread>

std::string spreads_line(const std::vector<spread> &s) {
    std::string t;
    for (const spread &x : s)
        t += (t.empty() ? "" : ", ") + spread_text(x);
    return t.empty() ? "none" : t;
}

json_value spreads_json(const std::vector<spread> &s) {
    json_value a = json_value::array();
    for (const spread &x : s)
        a.push_back({{"name", field_name(x.f)}, {"x", x.x}});
    return a;
}

namespace {

// The figures shown: the five that vary, then with --peaks the peak
// headroom, the headroom less the peaks, and the peak level, the output
// plus the peaks.
struct shown_figure {
    vary_figure from;
    value_kind kind;
    const char *name; // as --check names it
    bool level;
    double less = 0.0; // the peaks, off the headroom (onto the output)
};
std::vector<shown_figure> figures_shown(const std::optional<double> &peaks) {
    std::vector<shown_figure> f;
    auto shown = [](vary_figure from, value_kind k, double less) {
        return shown_figure{from, k, value_of(k)->name, value_of(k)->level, less};
    };
    for (int k = 0; k < vf_count; ++k) {
        auto v = static_cast<vary_figure>(k);
        f.push_back(shown(v, vary_figure_kind(v), 0.0));
    }
    if (peaks) {
        f.push_back(shown(vf_headroom, v_peak, *peaks));
        f.push_back(shown(vf_output, v_peak_level, -*peaks));
    }
    return f;
}

std::string unit_of_figure(const shown_figure &f, level_unit u) {
    return figure_unit(f.kind, u);
}
std::string value_text(const shown_figure &f, double v, level_unit u) {
    return f.level ? level_text(v - f.less, u) : fixed_text(v - f.less);
}
json_value value_json(const shown_figure &f, double v, level_unit u) {
    return f.level ? shown_level(v - f.less, u) : shown_db(v - f.less);
}

std::string chain_title(const chain &c) {
    results m;
    std::memcpy(m.id, c.id, sizeof m.id);
    char b[64];
    model_title(m, b, sizeof b);
    return b;
}

// The columns every format writes: device, label, figure and its unit are
// texts, then the numbers; in the text format the columns from
// first_left on go to the left too, and the widths are the widest cells.
std::vector<column> vary_columns(const std::vector<std::string> &names,
                                 std::size_t first_left = 99) {
    std::vector<column> cols;
    for (std::size_t i = 0; i < names.size(); ++i) {
        column c(names[i], "", i < 4);
        c.left = i >= first_left;
        cols.push_back(std::move(c));
    }
    return cols;
}

// A table of rows made by row_at(0 .. count - 1), written a row at a time;
// the text format goes through them once first to measure its columns, and
// puts the lines of under(i), if any, below row i.
template <class make_row>
void vary_table(out_format f, std::vector<column> cols, int count, make_row row_at,
                const std::function<std::string(int)> &under = nullptr) {
    if (f == fmt_text) {
        widen(cols, heads_of(cols));
        for (int i = 0; i < count; ++i)
            widen(cols, row_at(i));
    }
    const auto w = table_writer_for(f, std::move(cols), "  ");
    put_part(w->head());
    for (int i = 0; i < count && put_part(w->row(row_at(i))); ++i)
        if (f == fmt_text && under && !put_part(under(i))) break;
    put_part(w->end());
}

// Within 80 columns: text broken at its blanks into lines of at most 80,
// the first after head, the later ones set in by indent.
std::string set_in(const std::string &head, const std::string &text, std::size_t indent) {
    const int room = 80 - static_cast<int>(std::max(head.size(), indent));
    std::string s;
    const std::vector<std::string> lines = wrap_words(text, room);
    for (std::size_t i = 0; i < lines.size(); ++i)
        s += (i ? std::string(indent, ' ') : head) + lines[i] + "\n";
    return s.empty() ? head + "\n" : s;
}
// A sentence within 80 columns, its later lines set in by two.
std::string wrap_lines(const std::string &text) {
    return set_in("", text, 2);
}

// The document's opening keys: the chain's ID, the unit of its levels and
// the peaks.
void open_document(json_stream &js, const chain &c, const presentation &p) {
    js.open_object();
    js.value("id", field_text(c, {v_id, 0}));
    js.value("units", unit_name(p.units));
    if (p.units == u_dbfs) js.value("full_scale", shown_db(p.units.full_scale));
    if (p.peaks) js.value("peaks", *p.peaks);
    if (c.band_stated) js.value("noise_band", band_json(c.band));
}

// The bands as a text chart on standard output (out "-") or a picture in
// out: a column for the input, its levels over their own tolerances, then
// one for each device, its levels from lo to hi of what varies (figure k
// of device n at index (n - 1) * vf_count + k). The picture says what the
// bands are in its own words: what, and middle for their marks.
int bands_out(const chain &c, const std::string &out, const std::string &title,
              const std::string &what, const std::string &middle, const std::vector<double> &lo,
              const std::vector<double> &mid, const std::vector<double> &hi) {
    const results m = compute(c);
    std::vector<spread_column> cols;
    const double s = c.signal, n = c.noise;
    cols.push_back({"in", "input", s - c.tol_signal, s, s + c.tol_signal, n - c.tol_noise, n,
                    n + c.tol_noise, false, 0.0});
    for (int d = 1; d <= c.devices.count(); ++d) {
        const std::size_t o = static_cast<std::size_t>(d - 1) * vf_count + vf_output,
                          z = static_cast<std::size_t>(d - 1) * vf_count + vf_noise;
        cols.push_back({std::to_string(d), node_called(m, d), lo[o], mid[o], hi[o], lo[z], mid[z],
                        hi[z], true, c.devices[d - 1].clip});
    }
    if (out == "-") return put_stdout(spread_chart_text(title, cols, chart_width, 30));
    picture_format f{};
    picture_format_of(out.c_str(), f);
    return write_picture(out.c_str(), spread_bytes({chain_heading(m), what, middle, cols}, f));
}

std::vector<vary_condition> trial_conditions(const request &r, const chain &c);

// The conditions of --check at their worst corners, a row for each device
// where one fails, in a table of their own after a blank line (in text,
// --check's lines, src naming the chain, after the table; in json, each
// condition's); whether every one holds.
bool worst_checks(const request &r, const chain &c, const std::string &src,
                  const std::vector<extreme> &wc, const std::vector<spread> &sp, out_format f,
                  json_stream *js) {
    const std::vector<vary_condition> conds = trial_conditions(r, c);
    std::vector<column> cols;
    for (const char *h : {"check", "device", "label", "worst", "unit", "at"})
        cols.emplace_back(h, "", std::string_view(h) != "worst");
    std::unique_ptr<table_writer> w;
    json_value all = json_value::array();
    bool holds = true;
    for (std::size_t i = 0; i < conds.size(); ++i) {
        const vary_condition &q = conds[i];
        json_value fails = json_value::array();
        for (int n = q.dev ? q.dev : 1; n <= (q.dev ? q.dev : c.devices.count()); ++n) {
            const extreme &e = wc[static_cast<std::size_t>(n - 1) * vf_count + q.what];
            const double v = (q.at_most ? e.hi : e.lo) + q.offset;
            if (meets_at_two_decimals(v, q.at_most, q.x)) continue;
            holds = false;
            const std::string label = field_text(c, {v_label, n}),
                              at = corner_text(sp, q.at_most ? e.hi_at : e.lo_at);
            const std::string unit = figure_unit(r.checks[i].what, r.units);
            if (f == fmt_json) {
                fails.push_back(
                    {{"device", n}, {"label", label}, {"worst", shown_db(v)}, {"at", at}});
                continue;
            }
            if (f == fmt_text) {
                put_part(src + ": " + condition_text(r.checks[i]) + " fails at device " +
                         std::to_string(n) + (label.empty() ? "" : " " + in_quotes(label)) + ": " +
                         fixed_text(v) + " " + unit + " at " + at + "\n");
                continue;
            }
            if (!w) {
                w = table_writer_for(f, cols);
                put_part("\n" + w->head());
            }
            put_part(w->row(
                {condition_text(r.checks[i]), std::to_string(n), label, fixed_text(v), unit, at}));
        }
        if (f == fmt_json)
            all.push_back({{"condition", condition_text(r.checks[i])},
                           {"holds", fails.items.empty()},
                           {"fails", fails}});
    }
    if (w) put_part(w->end());
    if (js) js->value("checks", all);
    return holds;
}

int worst_case_out(const request &r, const chain &c, const std::string &src,
                   const presentation &look) {
    const vary_model m(c);
    const std::vector<extreme> wc = worst_case(m);
    const std::vector<spread> &sp = m.spreads();
    const std::vector<shown_figure> figs = figures_shown(look.peaks);
    const level_unit u = look.units;
    // Each device's levels in its own domain's unit.
    const results nominal = compute(c);
    const auto unit_at = [&](int n) { return node_unit(nominal.node[n], u); };
    const out_format f = look.format;
    if (!r.diagram.empty()) {
        std::vector<double> lo, mid, hi;
        for (const extreme &e : wc)
            lo.push_back(e.lo), mid.push_back(e.nominal), hi.push_back(e.hi);
        return bands_out(c, r.diagram,
                         "Worst case over " + spreads_line(sp) + ": lowest to highest, * ~ nominal",
                         "Worst case over " + spreads_line(sp) + ": lowest to highest", "nominal",
                         lo, mid, hi);
    }
    const auto extreme_of = [&](int n, const shown_figure &g) -> const extreme & {
        return wc[static_cast<std::size_t>(n - 1) * vf_count + g.from];
    };
    if (f == fmt_json) {
        json_stream js(put_part_to, nullptr);
        open_document(js, c, look);
        js.open_object("worst_case");
        js.value("tolerances", spreads_json(sp));
        js.open_array("devices");
        auto corner = [&](const std::vector<signed char> &at) {
            json_value o = json_value::array();
            for (std::size_t i = 0; i < sp.size(); ++i)
                if (at[i]) o.push_back({{"name", field_name(sp[i].f)}, {"moved", at[i] * sp[i].x}});
            return o;
        };
        for (int n = 1; n <= m.device_count() && !std::ferror(out_file()); ++n) {
            json_value d;
            d["device"] = n;
            d["label"] = field_text(c, {v_label, n});
            for (const shown_figure &g : figs) {
                const extreme &e = extreme_of(n, g);
                d[g.name] = {{"lowest", value_json(g, e.lo, unit_at(n))},
                             {"nominal", value_json(g, e.nominal, unit_at(n))},
                             {"highest", value_json(g, e.hi, unit_at(n))},
                             {"lowest_at", corner(e.lo_at)},
                             {"highest_at", corner(e.hi_at)}};
            }
            js.value(d);
        }
        js.close();
        const bool holds = r.checks.empty() || worst_checks(r, c, src, wc, sp, f, &js);
        js.close();
        js.close();
        const int st = finish_stdout();
        return st ? st : holds ? 0 : 1;
    }
    if (f == fmt_text) {
        const std::string t = chain_title(c);
        put_part(wrap_lines("Worst case" + (t.empty() ? "" : " of " + t) + " over " +
                            spreads_line(sp) + ":"));
    }
    if (c.band_stated && (f == fmt_text || f == fmt_md))
        put_part(note_line(f, band_line(c.band)) + (f == fmt_md ? "\n" : ""));
    // A row a figure of each device; the corners it is at are texts, which
    // in the text format take lines of their own below the row, so that a
    // long corner stays within 80 columns.
    const int per = static_cast<int>(figs.size());
    const auto extreme_at = [&](int i) -> const extreme & {
        return extreme_of(i / per + 1, figs[static_cast<std::size_t>(i % per)]);
    };
    std::vector<std::string> heads = {"device",  "label",   "figure",    "unit",      "lowest",
                                      "nominal", "highest", "lowest at", "highest at"};
    if (f == fmt_text) heads.resize(7);
    vary_table(
        f, vary_columns(heads, 7), m.device_count() * per,
        [&](int i) {
            const int n = i / per + 1;
            const shown_figure &g = figs[static_cast<std::size_t>(i % per)];
            const extreme &e = extreme_at(i);
            const level_unit un = unit_at(n);
            table_row r = {
                std::to_string(n),      field_text(c, {v_label, n}), g.name,
                unit_of_figure(g, un),  value_text(g, e.lo, un),     value_text(g, e.nominal, un),
                value_text(g, e.hi, un)};
            if (f != fmt_text)
                r.insert(r.end(), {corner_text(sp, e.lo_at), corner_text(sp, e.hi_at)});
            return r;
        },
        [&](int i) {
            const extreme &e = extreme_at(i);
            return set_in("  lowest at   ", corner_text(sp, e.lo_at), 14) +
                   set_in("  highest at  ", corner_text(sp, e.hi_at), 14);
        });
    const bool holds = r.checks.empty() || worst_checks(r, c, src, wc, sp, f, nullptr);
    const int st = finish_stdout();
    return st ? st : holds ? 0 : 1;
}

// The conditions of --check as the trials and the worst case test them: a
// level in a dB unit is its dBm figure moved by the unit's offset; the peak
// headroom is the headroom less the peaks.
std::vector<vary_condition> trial_conditions(const request &r, const chain &c) {
    std::vector<vary_condition> v;
    for (const condition &k : r.checks) {
        vary_condition q;
        q.dev = k.dev;
        q.at_most = k.at_most;
        q.x = k.x;
        switch (k.what) {
        case v_out:
        case v_nlev:
            q.what = k.what == v_out ? vf_output : vf_noise;
            q.offset = in_unit(0.0, r.units);
            break;
        case v_peak:
            q.what = vf_headroom;
            q.offset = -r.peaks.value_or(0.0);
            break;
        default:
            q.what = k.what == v_head ? vf_headroom : k.what == v_dyn ? vf_dr : vf_lost;
        }
        // Whatever rests on an input level never entered is not known.
        q.never = !c.has_signal || !c.has_noise;
        v.push_back(q);
    }
    return v;
}

// The percentiles by name, as chain/vary.h's percents list them.
const char *const percent_names[n_percents] = {"p1", "p5", "p50", "p95", "p99"};

std::string percent_text(double share) {
    return fixed_text(100.0 * share) + "%";
}

// Runs the trials, with a line of progress on standard error when it is a
// terminal, the count kept by the blocks as they finish.
trial_result run_trials(const vary_model &m, trial_plan &p) {
    if (!progress_wanted() || p.trials < 200000) return monte_carlo(m, p);
    std::atomic<long> done{0};
    p.done = &done;
    trial_result res;
    std::exception_ptr fault;
    std::thread t;
    try {
        t = std::thread([&] {
            try {
                res = monte_carlo(m, p);
            } catch (...) {
                fault = std::current_exception();
                done.store(p.trials);
            }
        });
    } catch (const std::system_error &) {
        // No thread for the trials: they run here, without the progress.
        p.done = nullptr;
        return monte_carlo(m, p);
    }
    for (long seen = -1; done.load() < p.trials;) {
        long now = done.load() * 100 / p.trials;
        if (now != seen) std::fprintf(err_file(), "\rdelvaron: trials %3ld%%", now), seen = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    t.join();
    std::fprintf(err_file(), "\r%22s\r", "");
    if (fault) std::rethrow_exception(fault);
    return res;
}

int monte_carlo_out(const request &r, const chain &c, const presentation &look) {
    const vary_model m(c);
    trial_plan p;
    p.trials = r.trials;
    p.seed = r.seed;
    p.shape = r.normal ? spread_shape::normal : spread_shape::uniform;
    p.threads = r.threads > 0 ? r.threads : default_threads();
    p.conds = trial_conditions(r, c);
    const trial_result res = run_trials(m, p);
    if (!r.diagram.empty()) {
        std::vector<double> lo, mid, hi;
        for (const figure_stats &s : res.stats)
            lo.push_back(s.pct[0]), mid.push_back(s.pct[2]), hi.push_back(s.pct[4]);
        const std::string over =
            std::to_string(res.trials) + " trials over " + spreads_line(m.spreads());
        return bands_out(c, r.diagram, over + ": p1 to p99, * ~ p50 (the input: its tolerance)",
                         over + ": p1 to p99 (the input: its tolerance)", "p50", lo, mid, hi);
    }
    const std::vector<spread> &sp = m.spreads();
    const std::vector<shown_figure> figs = figures_shown(look.peaks);
    const level_unit base_unit = look.units;
    const results nominal = compute(c);
    const auto unit_at = [&](int n) { return node_unit(nominal.node[n], base_unit); };
    const out_format f = look.format;
    const char *shape = r.normal ? "normal" : "uniform";
    double worst_error = 0.0;
    for (const figure_stats &s : res.stats)
        worst_error = std::max(worst_error, s.error);
    // The yield, and the condition that fails most often, the first of equals.
    double ylo = 0, yhi = 1;
    wilson(res.passed, res.trials, ylo, yhi);
    std::size_t most = 0;
    for (std::size_t i = 1; i < res.failed.size(); ++i)
        if (res.failed[i] > res.failed[most]) most = i;
    const double n = static_cast<double>(res.trials);
    const bool has_yield = !r.checks.empty();
    auto stat_of = [&](int dev, const shown_figure &g) -> const figure_stats & {
        return res.stats[static_cast<std::size_t>(dev - 1) * vf_count + g.from];
    };
    if (f == fmt_json) {
        json_stream js(put_part_to, nullptr);
        open_document(js, c, look);
        js.open_object("monte_carlo");
        js.value("trials", res.trials);
        js.value("seed", std::to_string(r.seed));
        js.value("distribution", shape);
        js.value("tolerances", spreads_json(sp));
        js.open_array("devices");
        for (int d = 1; d <= m.device_count() && !std::ferror(out_file()); ++d) {
            json_value o;
            o["device"] = d;
            o["label"] = field_text(c, {v_label, d});
            const level_unit u = unit_at(d);
            for (const shown_figure &g : figs) {
                const figure_stats &s = stat_of(d, g);
                json_value x;
                x["mean"] = value_json(g, s.mean, u);
                x["sigma"] = shown_db(s.sigma);
                for (int i = 0; i < n_percents; ++i)
                    x[percent_names[i]] = value_json(g, s.pct[i], u);
                x["min"] = value_json(g, s.min, u);
                x["max"] = value_json(g, s.max, u);
                x["percentile_error"] = s.error;
                o[g.name] = std::move(x);
            }
            js.value(o);
        }
        js.close();
        if (has_yield) {
            json_value y;
            y["conditions"] = json_value::array();
            for (const condition &k : r.checks)
                y["conditions"].push_back(condition_text(k));
            y["passed"] = res.passed;
            y["share"] = static_cast<double>(res.passed) / n;
            y["low"] = ylo;
            y["high"] = yhi;
            // null when no condition ever fails
            if (res.failed[most] > 0)
                y["fails_most"] = {{"condition", condition_text(r.checks[most])},
                                   {"failed", res.failed[most]},
                                   {"share", static_cast<double>(res.failed[most]) / n}};
            else
                y["fails_most"] = json_value();
            js.value("yield", y);
        }
        js.close();
        js.close();
        return finish_stdout();
    }
    std::vector<std::string> heads = {"device", "label", "figure", "unit", "mean", "sigma"};
    for (const char *q : percent_names)
        heads.push_back(q);
    heads.insert(heads.end(), {"min", "max"});
    const int per = static_cast<int>(figs.size());
    auto row_at = [&](int i) {
        const int d = i / per + 1;
        const shown_figure &g = figs[static_cast<std::size_t>(i % per)];
        const figure_stats &s = stat_of(d, g);
        const level_unit u = unit_at(d);
        table_row row = {std::to_string(d),    field_text(c, {v_label, d}), g.name,
                         unit_of_figure(g, u), value_text(g, s.mean, u),    fixed_text(s.sigma)};
        for (double v : s.pct)
            row.emplace_back(value_text(g, v, u));
        row.emplace_back(value_text(g, s.min, u));
        row.emplace_back(value_text(g, s.max, u));
        return row;
    };
    const std::string about = std::to_string(res.trials) + " trials, seed " +
                              std::to_string(r.seed) + ", " + shape + " over " + spreads_line(sp);
    const std::string error = "Percentiles within " + fixed_text(worst_error, 4) +
                              " dB of the trials' own (a histogram of each figure over its "
                              "worst-case span).";
    const std::string yield =
        has_yield ? "Yield: " + percent_text(static_cast<double>(res.passed) / n) +
                        " of the trials meet every condition (95% interval " + percent_text(ylo) +
                        " to " + percent_text(yhi) + "); " +
                        (res.failed[most] == 0
                             ? std::string("no condition fails in any trial.")
                             : condition_text(r.checks[most]) + " fails most often, in " +
                                   percent_text(static_cast<double>(res.failed[most]) / n) + ".")
                  : "";
    if (f == fmt_text) {
        const std::string t = chain_title(c);
        put_part("Monte Carlo" + (t.empty() ? "" : " of " + t) + ": " + about + ".\n");
        vary_table(f, vary_columns(heads), m.device_count() * per, row_at);
        put_part(note_line(f, error));
        if (has_yield) put_part(note_line(f, yield));
        if (c.band_stated) put_part(note_line(f, band_line(c.band)));
        return finish_stdout();
    }
    if (f == fmt_md)
        put_part(note_line(f, "Monte Carlo: " + about) + note_line(f, error) +
                 (has_yield ? note_line(f, yield) : "") +
                 (c.band_stated ? note_line(f, band_line(c.band)) : "") + "\n");
    vary_table(f, vary_columns(heads), m.device_count() * per, row_at);
    // The yield as a table of its own after a blank line.
    if (f == fmt_csv && has_yield) {
        std::vector<column> cols;
        for (const char *h : {"yield %", "low %", "high %", "fails most", "fails most %"})
            cols.emplace_back(h);
        const auto w = table_writer_for(f, cols);
        put_part("\n" + w->head());
        put_part(w->row({fixed_text(100.0 * static_cast<double>(res.passed) / n),
                         fixed_text(100.0 * ylo), fixed_text(100.0 * yhi),
                         res.failed[most] ? condition_text(r.checks[most]) : "",
                         fixed_text(100.0 * static_cast<double>(res.failed[most]) / n)}));
    }
    return finish_stdout();
}

} // namespace

int default_threads() {
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
    // More CPUs than a cpu_set_t holds.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::string vary_refusal(const chain &c, const std::string &src) {
    if (c.has_signal && c.has_noise) return "";
    return src + ": " + (!c.has_signal ? "no input signal entered" : "no input noise entered") +
           "; what varies is worked out from both input levels";
}

int run_vary(const request &r, const chain &c, const std::string &src) {
    // Every figure here rests on both input levels.
    if (const std::string why = vary_refusal(c, src); !why.empty()) return refuse(why);
    const char *what = r.what == task::worst_case ? "--worst-case" : "--monte-carlo";
    // The trials are all run before a byte goes (standard output a row at
    // a time after them, a picture through a temporary): memory that runs
    // out for them leaves OUT as it was.
    try {
        const presentation look{r.format, r.units, r.peaks};
        return r.what == task::worst_case ? worst_case_out(r, c, src, look)
                                          : monte_carlo_out(r, c, look);
    } catch (const std::bad_alloc &) {
        return refuse(std::string(what) + ": not enough memory");
    } catch (const std::system_error &e) {
        return refuse(std::string(what) + ": " + e.code().message());
    }
}
