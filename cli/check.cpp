// --check: whether every device meets the conditions.
#include "base/text.h"
#include "cli/commands.h"

#include "base/outside.h"
#include "cli/figure.h"
#include "cli/output.h"

namespace {

// The figure a condition is on, as the formats show it: a level in unit u,
// which the condition's number is in too; the peak headroom, the headroom
// less peaks dB.
double shown_figure(const node_result &d, value_kind q, level_unit u, double peaks) {
    const double v = figure_at(d, q, peaks);
    return value_of(q)->level ? shown_level(v, u) : shown_db(v);
}

std::string figure_text(const node_result &d, value_kind q, level_unit u, double peaks) {
    const double v = figure_at(d, q, peaks);
    return (value_of(q)->level ? level_text(v, u) : fixed_text(shown_db(v))) + " " +
           figure_unit(q, u);
}

// Why the figure is not known, when it rests on an input level never
// entered; else empty. A condition on it cannot be said to hold.
std::string why_not_known(const node_result &d, value_kind q) {
    const unsigned r = value_of(q)->rests;
    bool sig = (r & rests_on_signal) && !d.has_signal, noi = (r & rests_on_noise) && !d.has_noise;
    return sig && noi ? "no input signal or noise entered"
           : sig      ? "no input signal entered"
           : noi      ? "no input noise entered"
                      : "";
}

// Whether a condition in unit `unit` is on node d: its domain's, or an
// analog node that --units dBFS counts.
bool on_node(const std::string &unit, const node_result &d, level_unit u) {
    if (unit.empty()) return true;
    if (unit == "dBFS" && d.domain == signal_domain::analog && u == u_dbfs) return true;
    return unit_domain(unit) == d.domain;
}

// The unit a condition compares node d in.
level_unit compared_in(const std::string &unit, const node_result &d, level_unit u) {
    if (unit.empty() || (unit == "dBFS" && d.domain == signal_domain::analog))
        return node_unit(d, u);
    if (unit == "dBFS") return level_unit(u_dbfs, 0.0);
    if (unit == "dB SPL") return level_unit(u_spl);
    return unit == "dBu" ? u_dbu : unit == "dBm" ? u_dbm : unit == "dBV" ? u_dbv : u_v;
}

} // namespace

std::string check_domains(const std::vector<condition> &conds, bool alone, const chain &c,
                          level_unit units) {
    const results m = compute(c);
    for (const condition &k : conds) {
        if (k.unit.empty()) continue;
        if (!alone) return in_quotes(condition_text(k)) + ": a unit goes with --check alone";
        bool any = false;
        for (int n = 1; n <= m.device_count(); ++n)
            if (!k.dev || k.dev == n) any = any || on_node(k.unit, m.node[n], units);
        if (any || (k.dev && k.dev > m.device_count())) continue;
        const char *said[] = {"analog", "digital", "acoustic"};
        const char *in = said[static_cast<int>(unit_domain(k.unit))];
        if (!k.dev) return in_quotes(condition_text(k)) + ": no device of the chain is " + in;
        const node_result &d = m.node[k.dev];
        return in_quotes(condition_text(k)) + ": device " + std::to_string(k.dev) + " is " +
               said[static_cast<int>(d.domain)] + ", in " + unit_name(node_unit(d, units)) +
               ", not " + in;
    }
    return "";
}

int run_check(const std::vector<condition> &conds, const results &m, const std::string &src,
              level_unit u, double peaks) {
    std::string out;
    for (const condition &c : conds)
        for (int n = c.dev ? c.dev : 1; n <= (c.dev ? c.dev : m.device_count()); ++n) {
            if (!on_node(c.unit, m.node[n], u)) continue;
            const level_unit in = compared_in(c.unit, m.node[n], u);
            const std::string missing = why_not_known(m.node[n], c.what);
            double v = shown_figure(m.node[n], c.what, in, peaks);
            bool holds = c.at_most ? v <= c.x : v >= c.x;
            if (holds && missing.empty()) continue;
            const std::string label = node_label(m.node[n]);
            out += src + ": " + condition_text(c) + " fails at device " + std::to_string(n) +
                   (label.empty() ? "" : " " + in_quotes(label)) + ": " +
                   (missing.empty() ? figure_text(m.node[n], c.what, in, peaks)
                                    : "not known, " + missing) +
                   "\n";
        }
    if (int st = put_stdout(out)) return st;
    return out.empty() ? 0 : 1;
}
