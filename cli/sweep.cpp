// --sweep: a row of every device's figures for each value of one field.
#include "chain/text.h"
#include "cli/commands.h"

#include "chain/fields.h"
#include "chain/json.h"
#include "cli/output.h"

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
