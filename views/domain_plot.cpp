// The level diagram's scales, one a domain, lined up at the boundaries.
#include "views/domain_plot.h"

double domain_plot::shown(const results &m, int n, double on_figure) const {
    if (!any) return on_figure;
    const double off = offset[n], analog = spans.empty() ? 0.0 : spans.front().offset;
    // An analog node's level is shown in the analog unit, which its offset
    // already gives.
    return m.node[n].domain == signal_domain::analog ? on_figure - off + analog : on_figure - off;
}

const domain_span &domain_plot::span_of(int n) const {
    for (const domain_span &s : spans)
        if (n >= s.first && n <= s.last) return s;
    return spans.back();
}

domain_plot plot_of(const results &m, const diagram_look &look) {
    domain_plot p;
    const int nodes = m.node.count();
    p.offset.assign(static_cast<std::size_t>(nodes), 0.0);
    p.any = look.unit_offset != 0.0 || look.unit != "dBm";
    for (int n = 0; n < nodes; ++n) {
        const node_result &d = m.node[n];
        if (d.domain != signal_domain::analog) p.any = p.domains = true;
        const bool starts = n == 0 || d.domain != m.node[n - 1].domain;
        if (starts) {
            // A span that starts at a converter or a loudspeaker is lined up
            // with the level at its input: the change of scale taken back.
            double off = look.unit_offset;
            if (d.domain != signal_domain::analog) off -= d.scale;
            p.spans.push_back(
                {n, n, d.domain, off, d.domain == signal_domain::digital ? -d.scale : 0.0});
        }
        p.spans.back().last = n;
        p.offset[n] = p.spans.back().offset;
    }
    return p;
}

results on_plot(const results &m, const domain_plot &p) {
    results s = m;
    for (int n = 0; n < s.node.count(); ++n) {
        node_result &d = s.node[n];
        d.signal += p.offset[n];
        d.noise += p.offset[n];
        d.clip += p.offset[n];
    }
    return s;
}

std::string unit_on_plot(signal_domain d, const diagram_look &look) {
    return d == signal_domain::digital    ? "dBFS"
           : d == signal_domain::acoustic ? "dB SPL"
                                          : look.unit;
}
