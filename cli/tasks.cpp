#include "cli/tasks.h"

#include "chain/fields.h"
#include "chain/json.h"
#include "chain/outfile.h"
#include "chain/outside.h"
#include "chain/sheet.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Standard output written and flushed, or the reason it could not be.
int finish_stdout() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "delvaron: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int put_stdout(const std::string &s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    return finish_stdout();
}

// The recalculated worksheet, as S would save it.
int print_capture(const chain &c) {
    results r = compute(c);
    return put_stdout(capture_of(c, &r));
}

int refuse(const std::string &what) {
    std::fprintf(stderr, "delvaron: %s\n", what.c_str());
    return 1;
}

namespace {

// The figure a condition is on, as the worksheet shows it.
double shown_figure(const node_result &d, quantity q) {
    return shown_db(q == q_headroom ? d.headroom
                    : q == q_output ? d.signal
                    : q == q_noise  ? d.noise
                                    : d.dr);
}

} // namespace

int run_check(const std::vector<condition> &conds, const results &m, const std::string &src) {
    std::string out;
    for (const condition &c : conds)
        for (int n = c.dev ? c.dev : 1; n <= (c.dev ? c.dev : m.devices()); ++n) {
            double v = shown_figure(m.node[n], c.what);
            bool holds = c.at_most ? v <= c.x : v >= c.x;
            if (holds) continue;
            const char *unit = c.what == q_headroom || c.what == q_dr ? "dB" : "dBm";
            char label[16];
            node_name(m.node[n], label, sizeof label);
            out += src + ": " + condition_text(c) + " fails at device " + std::to_string(n) +
                   (label[0] ? " " + in_quotes(label) : "") + ": " + db_text(v) + " " + unit + "\n";
        }
    if (int st = put_stdout(out)) return st;
    return out.empty() ? 0 : 1;
}

int run_sweep(const sweep_spec &sw, const chain &c, out_format f, level_unit u) {
    const int n_dev = static_cast<int>(c.devices.size());
    const std::string name = field_name(sw.f);
    std::string out;
    if (f == fmt_csv || f == fmt_md) {
        std::vector<std::string> h = {name};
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
                r["results"].push_back({{"headroom", shown_db(d.headroom)},
                                        {"output", shown_level(d.signal, u)},
                                        {"noise", shown_level(d.noise, u)},
                                        {"dr", shown_db(d.dr)}});
            }
            rows.push_back(r);
            continue;
        }
        std::string line = (f == fmt_md ? "| " : "") + shortest(v);
        for (int n = 1; n <= n_dev; ++n) {
            const node_result &d = m.node[n];
            line += sep + db_text(d.headroom);
            line += sep + level_text(d.signal, u);
            line += sep + level_text(d.noise, u);
            line += sep + db_text(d.dr);
        }
        out += line + (f == fmt_md ? " |\n" : "\n");
    }
    if (f == fmt_json) out = rows.dump() + "\n";
    return put_stdout(out);
}

namespace {

// The chain as the capture of its worksheet.
std::string capture_text(const chain &c) {
    results r = compute(c);
    return capture_of(c, &r);
}

} // namespace

int run_solve(const solve_goal &g, const std::string &write, const chain &c, out_format f,
              const std::string &src) {
    std::string why;
    solve_result r = solve(c, g);
    if (!r.ok) return refuse(src + ": no gains meet the conditions: " + r.why);
    results before = compute(c), after = compute(r.proposed);
    const int last = before.devices();
    double gained = after.node[last].dr - before.node[last].dr;
    std::string out;
    if (f == fmt_json) {
        json_value j;
        j["headroom"] = g.headroom;
        j["output"] = r.output;
        j["devices"] = json_value::array();
        for (int n = 1; n <= last; ++n)
            j["devices"].push_back({{"gain", number(c, {fk_gain, n})},
                                    {"proposed_gain", number(r.proposed, {fk_gain, n})},
                                    {"headroom", shown_db(before.node[n].headroom)},
                                    {"proposed_headroom", shown_db(after.node[n].headroom)}});
        j["dr"] = shown_db(before.node[last].dr);
        j["proposed_dr"] = shown_db(after.node[last].dr);
        j["dr_gained"] = shown_db(gained);
        j["proposed"] = chain_to_json(r.proposed);
        out = j.dump() + "\n";
    } else {
        char b[160];
        std::snprintf(b, sizeof b, "%-6s %-7s %12s %12s %14s %14s\n", "device", "label", "gain dB",
                      "proposed", "headroom dB", "proposed");
        out += b;
        for (int n = 1; n <= last; ++n) {
            char label[16];
            node_name(before.node[n], label, sizeof label);
            std::snprintf(b, sizeof b, "%-6d %-7s %12.2f %12.2f %14.2f %14.2f%s\n", n, label,
                          number(c, {fk_gain, n}), number(r.proposed, {fk_gain, n}),
                          before.node[n].headroom, after.node[n].headroom,
                          g.kept(n) ? "  (kept)" : "");
            out += b;
        }
        std::snprintf(b, sizeof b,
                      "Output %.2f dBm, every device at least %.2f dB below clipping.\n"
                      "Output dynamic range: %.2f dB now, %.2f dB proposed, %+.2f dB.\n",
                      r.output, g.headroom, before.node[last].dr, after.node[last].dr, gained);
        out += b;
    }
    if (!write.empty()) {
        bool json = write.size() >= 5 && write.compare(write.size() - 5, 5, ".json") == 0;
        std::string text =
            json ? chain_to_json(r.proposed).dump() + "\n" : capture_text(r.proposed);
        // Past the file size limit a write fails, and says so, instead of
        // the process being killed half way.
        std::signal(SIGXFSZ, SIG_IGN);
        if (!write_whole_file(write.c_str(), text, why))
            return refuse(excerpt(write, name_most) + ": " + why);
    }
    return put_stdout(out);
}
