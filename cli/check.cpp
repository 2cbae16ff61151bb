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
std::string not_known(const node_result &d, value_kind q) {
    const unsigned r = value_of(q)->rests;
    bool sig = (r & rests_on_signal) && !d.has_signal, noi = (r & rests_on_noise) && !d.has_noise;
    return sig && noi ? "no input signal or noise entered"
           : sig      ? "no input signal entered"
           : noi      ? "no input noise entered"
                      : "";
}

} // namespace

int run_check(const std::vector<condition> &conds, const results &m, const std::string &src,
              level_unit u, double peaks) {
    std::string out;
    for (const condition &c : conds)
        for (int n = c.dev ? c.dev : 1; n <= (c.dev ? c.dev : m.device_count()); ++n) {
            const std::string missing = not_known(m.node[n], c.what);
            double v = shown_figure(m.node[n], c.what, u, peaks);
            bool holds = c.at_most ? v <= c.x : v >= c.x;
            if (holds && missing.empty()) continue;
            const std::string label = node_label(m.node[n]);
            out += src + ": " + condition_text(c) + " fails at device " + std::to_string(n) +
                   (label.empty() ? "" : " " + in_quotes(label)) + ": " +
                   (missing.empty() ? figure_text(m.node[n], c.what, u, peaks)
                                    : "not known, " + missing) +
                   "\n";
        }
    if (int st = put_stdout(out)) return st;
    return out.empty() ? 0 : 1;
}
