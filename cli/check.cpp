// --check: whether every device meets the conditions.
#include "chain/text.h"
#include "cli/commands.h"

#include "chain/outside.h"
#include "cli/output.h"

namespace {

// The figure a condition is on, as the worksheet shows it; the peak
// headroom as the reports show it.
double shown_figure(const node_result &d, cell_kind q, double peaks) {
    return shown_db(q == c_head   ? d.headroom
                    : q == c_peak ? d.headroom - peaks
                    : q == c_out  ? d.signal
                    : q == c_nlev ? d.noise
                                  : d.dyn_range);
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
              double peaks) {
    std::string out;
    for (const condition &c : conds)
        for (int n = c.dev ? c.dev : 1; n <= (c.dev ? c.dev : m.devices()); ++n) {
            const std::string missing = not_known(m.node[n], c.what);
            double v = shown_figure(m.node[n], c.what, peaks);
            bool holds = c.at_most ? v <= c.x : v >= c.x;
            if (holds && missing.empty()) continue;
            const char *unit = value_of(c.what)->unit;
            const std::string label = node_label(m.node[n]);
            out += src + ": " + condition_text(c) + " fails at device " + std::to_string(n) +
                   (label.empty() ? "" : " " + in_quotes(label)) + ": " +
                   (missing.empty() ? fixed_text(v) + " " + unit : "not known, " + missing) + "\n";
        }
    if (int st = put_stdout(out)) return st;
    return out.empty() ? 0 : 1;
}
