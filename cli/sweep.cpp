// --sweep: a row of every device's figures for each value of one field, or
// those figures drawn as a text chart.
#include "chain/text.h"
#include "cli/commands.h"

#include "chain/fields.h"
#include "chain/json.h"
#include "cli/output.h"
#include "views/chart.h"
#include "views/picture.h"
#include "views/sweep_chart.h"
#include "views/words.h"

#include <cmath>

int run_sweep(const sweep_spec &sw, const chain &c, out_format f, level_unit u) {
    const int n_dev = static_cast<int>(c.devices.size());
    const std::string name = field_name(sw.f);
    std::string out;
    // Every column is a number, the swept value's too.
    constexpr int texts = 0;
    // Each device's four figures, then each device's S/N lost: the columns
    // a script has read by their place stay where they were.
    std::vector<std::string> cells;
    if (f == fmt_csv || f == fmt_md) {
        // The swept value as typed, in its own unit whatever --units says.
        cells.push_back(name + " " + value_of(sw.f.kind)->unit);
        for (int n = 1; n <= n_dev; ++n)
            for (const char *q : {"headroom dB", "output", "noise", "dr dB"}) {
                std::string col = "d" + std::to_string(n) + " " + q;
                if (q[0] == 'o' || q[0] == 'n') col += std::string(" ") + unit_name(u);
                cells.push_back(col);
            }
        for (int n = 1; n <= n_dev; ++n)
            cells.push_back("d" + std::to_string(n) + " lost dB");
        out += f == fmt_md ? md_head(cells, texts) : csv_row(cells, texts);
    }
    json_value rows = json_value::array();
    chain step = c;
    results m;
    for (long i = 0; i < sw.rows; ++i) {
        double v = sweep_value(sw, i);
        put_number(step, sw.f, v);
        compute(step, m);
        if (f == fmt_json) {
            json_value r;
            r[name] = v;
            r["results"] = json_value::array();
            for (int n = 1; n <= n_dev; ++n) {
                const node_result &d = m.node[n];
                // null for what rests on an input level never entered
                auto known = [](bool k, double x) { return k ? json_value(x) : json_value(); };
                bool both = d.has_signal && d.has_noise;
                r["results"].push_back({{"headroom", known(d.has_signal, shown_db(d.headroom))},
                                        {"output", known(d.has_signal, shown_level(d.signal, u))},
                                        {"noise", known(d.has_noise, shown_level(d.noise, u))},
                                        {"dr", known(both, shown_db(d.dyn_range))},
                                        {"lost", known(both, shown_db(d.lost))}});
            }
            rows.push_back(r);
            continue;
        }
        cells.assign(1, sweep_text(sw, i));
        for (int n = 1; n <= n_dev; ++n) {
            const node_result &d = m.node[n];
            // blank for what rests on an input level never entered
            cells.push_back(d.has_signal ? fixed_text(d.headroom) : "");
            cells.push_back(d.has_signal ? level_text(d.signal, u) : "");
            cells.push_back(d.has_noise ? level_text(d.noise, u) : "");
            cells.push_back(d.has_signal && d.has_noise ? fixed_text(d.dyn_range) : "");
        }
        for (int n = 1; n <= n_dev; ++n) {
            const node_result &d = m.node[n];
            cells.push_back(d.has_signal && d.has_noise ? fixed_text(d.lost) : "");
        }
        out += f == fmt_md ? md_row(cells, texts) : csv_row(cells, texts);
    }
    if (f == fmt_json) out = rows.dump() + "\n";
    return put_stdout(out);
}

int run_sweep_chart(const sweep_spec &sw, const chain &c, const std::vector<condition> &checks,
                    const std::string &out) {
    const int n_dev = static_cast<int>(c.devices.size());
    sweep_drawing d;
    d.x_name = field_name(sw.f) + " " + value_of(sw.f.kind)->unit;
    const cell_kind kinds[] = {c_head, c_dyn, c_lost};
    for (cell_kind k : kinds) {
        sweep_panel p;
        p.title = std::string(value_of(k)->said) + " dB";
        p.y.assign(static_cast<std::size_t>(n_dev), {});
        for (const condition &q : checks)
            if (q.what == k) p.lines.emplace_back(condition_text(q), q.x);
        d.panels.push_back(std::move(p));
    }
    chain step = c;
    results m;
    for (long i = 0; i < sw.rows; ++i) {
        const double v = sweep_value(sw, i);
        put_number(step, sw.f, v);
        compute(step, m);
        d.x.push_back(v);
        for (int n = 1; n <= n_dev; ++n) {
            const node_result &r = m.node[n];
            // Left out where it rests on an input level never entered.
            const double nan = std::nan("");
            const bool both = r.has_signal && r.has_noise;
            d.panels[0].y[static_cast<std::size_t>(n - 1)].push_back(r.has_signal ? r.headroom
                                                                                  : nan);
            d.panels[1].y[static_cast<std::size_t>(n - 1)].push_back(both ? r.dyn_range : nan);
            d.panels[2].y[static_cast<std::size_t>(n - 1)].push_back(both ? r.lost : nan);
        }
    }
    if (out == "-") return put_stdout(sweep_chart_text(d, chart_width, 14));
    picture_format f{};
    picture_format_of(out.c_str(), f);
    const results first = compute(c);
    d.heading = chain_heading(first);
    for (int n = 1; n <= n_dev; ++n)
        d.names.push_back(node_called(first, n));
    return write_picture(out.c_str(), sweep_bytes(d, f));
}
