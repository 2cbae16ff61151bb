// The level diagram as a chart of character cells, for the live view beside
// the worksheet and for `--diagram - FILE`. Pure: it fills a grid and knows
// no terminal.
#pragma once

#include "chain/compute.h"
#include "views/domain_plot.h"

#include <optional>
#include <string>

// What a cell shows, so that a view can give it a colour or an attribute.
enum chart_role : unsigned char {
    role_blank,
    role_title,
    role_scale,   // the dBm scale, its ticks and the axes
    role_label,   // the node labels
    role_signal,  // the signal line
    role_noise,   // the noise line
    role_clip,    // the clip bars
    role_good,    // headroom of 10 dB or more
    role_tight,   // headroom under 10 dB
    role_clipped, // the region over clip, a clipped device's label and tag
    role_range,   // the dynamic-range band
    role_limit,   // the limit's tag
    role_note,    // the notes and the legend's words
    role_value,   // the figures beside and under the bars
    role_drowned, // noise above the signal
};

struct chart_cell {
    char32_t ch;
    chart_role role;
};

// The width `--diagram -` draws for.
constexpr int chart_width = 80;

// Draws the diagram into cols x rows cells, row by row: a title, the plot (a
// dBm scale at 5, 10, 20 or 25 dB a row, the finest that holds the levels
// and a row's margin, one column per node), the labels, the limit and the
// noise-dominant source named in words, and a legend. Rows the plot does not
// need are left blank at the bottom. All blank before the first
// calculation, or when the grid is too small to show a chart (under 36 x
// 10). Block and line characters with unicode set, else ASCII.
// With peaks, the signal's peaks, that many dB above it, are marked on
// each column too.
// With look, each domain lined up on the one scale as the pictures have
// them, every figure in its node's own unit, a note naming the parts' units.
void draw_chart(const results &m, chart_cell *cells, int cols, int rows, bool unicode,
                const std::optional<double> &peaks = {}, const diagram_look &look = {});

// The chart as text, UTF-8 or ASCII lines of at most cols characters, its
// height chosen to suit the chain.
std::string chart_text(const results &m, int cols, bool unicode,
                       const std::optional<double> &peaks = {}, const diagram_look &look = {});

// Whether the locale's characters are UTF-8 (setlocale must have been
// called for LC_CTYPE).
bool chart_utf8();
