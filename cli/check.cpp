// --check: whether every device meets the conditions.
#include "base/text.h"
#include "cli/commands.h"

#include "base/outside.h"
#include "cli/output.h"

namespace {

bool is_level(cell_kind q) {
    return q == c_out || q == c_nlev;
}

// The figure a condition is on, as the formats show it: a level in unit u,
// which the condition's number is in too; the peak headroom, the headroom
// less peaks dB.
double shown_figure(const node_result &d, cell_kind q, level_unit u, double peaks) {
    if (is_level(q)) return shown_level(q == c_out ? d.signal : d.noise, u);
    return shown_db(q == c_head   ? d.headroom
                    : q == c_peak ? d.headroom - peaks
                    : q == c_lost ? d.lost
                                  : d.dyn_range);
}

std::string figure_text(const node_result &d, cell_kind q, level_unit u, double peaks) {
    if (is_level(q)) return level_text(q == c_out ? d.signal : d.noise, u) + " " + unit_name(u);
    return fixed_text(shown_figure(d, q, u, peaks)) + " " + value_of(q)->unit;
}

// Why the figure is not known, when it rests on an input level never
// entered; else empty. A condition on it cannot be said to hold.
std::string not_known(const node_result &d, cell_kind q) {
    bool sig = q != c_nlev && !d.has_signal,
         noi = q != c_head && q != c_peak && q != c_out && !d.has_noise;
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
        for (int n = c.dev ? c.dev : 1; n <= (c.dev ? c.dev : m.devices()); ++n) {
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
