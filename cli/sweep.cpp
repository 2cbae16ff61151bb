// --sweep: a row of every device's figures for each value of one field, or
// those figures drawn as a text chart.
#include "base/text.h"
#include "cli/commands.h"

#include "chain/fields.h"
#include "cli/figure.h"
#include "cli/output.h"
#include "cli/table.h"
#include "formats/json.h"
#include "views/chart.h"
#include "views/picture.h"
#include "views/sweep_chart.h"
#include "views/words.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <span>

namespace {

// Each device's four figures, then each device's S/N lost: the columns a
// script has read by their place stay where they were.
constexpr value_kind sweep_each[] = {v_head, v_out, v_nlev, v_dyn};
constexpr value_kind sweep_after[] = {v_lost};

// Every column is a number, the swept value's too, which is in its own unit
// whatever --units says.
// A device's levels in its own domain's unit, which no step changes.
std::vector<column> sweep_columns(const sweep_spec &sw, const results &first,
                                  const presentation &p) {
    std::vector<column> cols = {{field_name(sw.f), value_of(sw.f.kind)->unit}};
    for (const auto &group :
         {std::span<const value_kind>(sweep_each), std::span<const value_kind>(sweep_after)})
        for (int n = 1; n <= first.device_count(); ++n)
            for (value_kind k : group)
                cols.push_back(figure_column(k, node_unit(first.node[n], p.units),
                                             "d" + std::to_string(n) + " ", true));
    return cols;
}

// A step's row, written over the last one's cells, their text's room kept;
// what rests on an input level never entered is not known.
void sweep_row(const sweep_spec &sw, long i, const results &m, int n_dev, const presentation &p,
               table_row &cells) {
    std::size_t at = 1;
    cells.resize(1 + (std::size(sweep_each) + std::size(sweep_after)) *
                         static_cast<std::size_t>(n_dev));
    cells[0] = cell(sweep_text(sw, i));
    for (const auto &group :
         {std::span<const value_kind>(sweep_each), std::span<const value_kind>(sweep_after)})
        for (int n = 1; n <= n_dev; ++n)
            for (value_kind k : group)
                put_figure_cell(cells[at++], m.node[n], k, p);
}

// The same step as an element of the JSON array, put into it as it is
// made: null for what is not known.
void sweep_json(json_stream &js, const std::string &name, double v, const results &m, int n_dev,
                const presentation &p) {
    js.open_object();
    js.value(name, v);
    js.open_array("results");
    for (int n = 1; n <= n_dev; ++n) {
        js.open_object();
        for (const auto &group :
             {std::span<const value_kind>(sweep_each), std::span<const value_kind>(sweep_after)})
            for (value_kind k : group)
                js.value(value_of(k)->json, figure_json(m.node[n], k, p));
        js.close();
    }
    js.close();
    js.close();
}

} // namespace

// Each step is written as it is worked out, so that a long sweep holds
// one row, not the whole output.
int run_sweep(const sweep_spec &sw, const chain &c, out_format f, level_unit u) {
    const presentation p{f, u, {}};
    const int n_dev = static_cast<int>(c.devices.size());
    const std::string name = field_name(sw.f);
    json_stream js(put_part_to, nullptr);
    std::unique_ptr<table_writer> w;
    if (p.format == fmt_json)
        js.open_array();
    else {
        w = table_writer_for(p.format, sweep_columns(sw, compute(c), p));
        put_part(w->head());
    }
    table_row cells;
    std::string line;
    chain step = c;
    results m;
    for (long i = 0; i < sw.rows; ++i) {
        const double v = sweep_value(sw, i);
        put_number(step, sw.f, v);
        compute(step, m);
        bool ok = true;
        if (w) {
            sweep_row(sw, i, m, n_dev, p, cells);
            line.clear();
            w->put_row(cells, line);
            ok = put_part(line);
        } else {
            sweep_json(js, name, v, m, n_dev, p);
            ok = !std::ferror(out_file());
        }
        if (!ok) break;
    }
    if (w)
        put_part(w->end());
    else
        js.close();
    return finish_stdout();
}

int run_sweep_chart(const sweep_spec &sw, const chain &c, const std::vector<condition> &checks,
                    const std::string &out) {
    const int n_dev = static_cast<int>(c.devices.size());
    sweep_drawing d;
    d.x_name = field_name(sw.f) + " " + value_of(sw.f.kind)->unit;
    const value_kind kinds[] = {v_head, v_dyn, v_lost};
    for (value_kind k : kinds) {
        sweep_panel p;
        p.title = std::string(value_of(k)->said) + " dB";
        // Noise only adds: a device loses no S/N, or some.
        if (k == v_lost) p.least = 0.0;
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
        for (int n = 1; n <= n_dev; ++n)
            for (std::size_t k = 0; k < std::size(kinds); ++k) {
                // Left out where it rests on an input level never entered.
                const node_result &r = m.node[n];
                d.panels[k].y[static_cast<std::size_t>(n - 1)].push_back(
                    figure_known(r, kinds[k]) ? figure_at(r, kinds[k], 0.0) : std::nan(""));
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
