// Where the pictures put things: the scales the drawing places every mark
// by, which the tests that draw in their own process read back to find a
// node's column or a level's row. Only the drawing and those tests see it.
#pragma once

#include "views/picture.h"

#include <optional>
#include <vector>

// Where the picture puts things, in its own units (pixels of the PNG).
struct picture_layout {
    double width, height;
    double left, right, top, bottom; // the plot area
    double db_top, db_bottom;        // the dBm at its top and bottom edges
    int nodes;                       // the input and the devices, a column each
    double x(int node) const { return left + (right - left) * (node + 0.5) / nodes; }
    double y(double dbm) const {
        return top + (bottom - top) * (db_top - dbm) / (db_top - db_bottom);
    }
};
// The diagram's scale: for a file's picture, or (inline_page) for the
// narrower SVG a report embeds.
picture_layout diagram_layout(const results &m, const std::optional<double> &peaks,
                              bool inline_page);

// A spread picture's scale: node i's column at x(i), a dBm level at y(dbm).
picture_layout spread_layout_of(const spread_drawing &d);

// Where the sweep picture puts things, in the PNG's pixels.
struct sweep_layout {
    double width, height;
    double left, right; // the panels' plot area across
    double x_lo, x_hi;  // the swept value at left and right
    struct panel {
        double top, bottom, lo, hi; // pixels; the figure at bottom and top
        double y(double v) const { return bottom - (bottom - top) * (v - lo) / (hi - lo); }
    };
    std::vector<panel> panels;
    double x(double v) const { return left + (right - left) * (v - x_lo) / (x_hi - x_lo); }
};
sweep_layout sweep_layout_of(const sweep_drawing &d);
