// Where the level diagram puts the levels of each domain: one figure, the
// analog nodes on the scale of --units, the digital ones and the acoustic
// ones each on a scale of its own, lined up where the chain crosses into
// them, so that the signal runs on across a converter or a loudspeaker.
#pragma once

#include "chain/compute.h"

#include <string>
#include <vector>

// How the diagram is to show its levels: the analog scale's name and what
// a dBu level gains in it, and with --meter the indicator thresholds.
// A level measured at a node at a line-up, drawn over the planned line: an
// open square within the tolerance, a filled one outside it. NaN where the
// node was not measured.
struct measured_mark {
    double level; // dBm
    bool within;
};

struct diagram_look {
    std::string unit = "dBm";
    double unit_offset = 0.0; // dBV: 20 log10(0.775), what a level in dBu gains
    bool meter = false;
    double meter_signal = -40.0, meter_over = -6.0; // dBFS
    // A line-up's levels measured at each node, drawn over the plan.
    const std::vector<measured_mark> *marks = nullptr;
};

// A run of nodes in one domain, in the chain's order.
struct domain_span {
    int first, last;
    signal_domain domain;
    double offset;     // the figure's scale is the span's levels plus this
    double full_scale; // a digital span's: the dBu of 0 dBFS at its ADC
};

struct domain_plot {
    // Whether any level moves: a domain past the analog, or an analog unit
    // other than dBm and dBu. Without, the diagram is drawn as it always was.
    bool any = false;
    bool domains = false;    // a digital or an acoustic node
    numbered<double> offset; // by node
    std::vector<domain_span> spans;
    // A level at node n as its own unit shows it, from its place on the
    // figure's scale: the analog unit's for an analog node, dBFS, dB SPL.
    double shown(const results &m, int n, double on_figure) const;
    // The span node n is in.
    const domain_span &span_of(int n) const;
};

domain_plot plot_of(const results &m, const diagram_look &look);
// The results with every level (signal, noise, clip) moved onto the
// figure's scale; the differences (headroom, dynamic range) as they were.
results on_plot(const results &m, const domain_plot &p);
// A domain's unit on the diagram: the analog unit of look, "dBFS", "dB SPL".
std::string unit_on_plot(signal_domain d, const diagram_look &look);
