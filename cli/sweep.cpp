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
    if (f == fmt_csv || f == fmt_md) {
        // The swept value as typed, in its own unit whatever --units says.
        std::vector<std::string> h = {name + " " + value_of(sw.f.kind)->unit};
        for (int n = 1; n <= n_dev; ++n)
            for (const char *q : {"headroom dB", "output", "noise", "dr dB"}) {
                std::string col = "d" + std::to_string(n) + " " + q;
                if (q[0] == 'o' || q[0] == 'n') col += std::string(" ") + unit_name(u);
                h.push_back(col);
            }
        if (f == fmt_md) {
            out += "|";
            for (auto &x : h)
                out += " " + x + " |";
            out += "\n|";
            for (std::size_t i = 0; i < h.size(); ++i)
                out += " ---: |";
            out += "\n";
        } else {
            for (std::size_t i = 0; i < h.size(); ++i)
                out += (i ? "," : "") + csv_field(h[i]);
            out += "\n";
        }
    }
    json_value rows = json_value::array();
    const char *sep = f == fmt_md ? " | " : ",";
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
                r["results"].push_back(
                    {{"headroom", known(d.has_signal, shown_db(d.headroom))},
                     {"output", known(d.has_signal, shown_level(d.signal, u))},
                     {"noise", known(d.has_noise, shown_level(d.noise, u))},
                     {"dr", known(d.has_signal && d.has_noise, shown_db(d.dyn_range))}});
            }
            rows.push_back(r);
            continue;
        }
        std::string line = (f == fmt_md ? "| " : "") + sweep_text(sw, i);
        for (int n = 1; n <= n_dev; ++n) {
            const node_result &d = m.node[n];
            // blank for what rests on an input level never entered
            line += sep + (d.has_signal ? fixed_text(d.headroom) : "");
            line += sep + (d.has_signal ? level_text(d.signal, u) : "");
            line += sep + (d.has_noise ? level_text(d.noise, u) : "");
            line += sep + (d.has_signal && d.has_noise ? fixed_text(d.dyn_range) : "");
        }
        out += line + (f == fmt_md ? " |\n" : "\n");
    }
    if (f == fmt_json) out = rows.dump() + "\n";
    return put_stdout(out);
}
