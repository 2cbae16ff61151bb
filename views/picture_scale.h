// Where the pictures put things: the scales the drawing places every mark
// by, which the tests that draw in their own process read back to find a
// node's column or a level's row. Only the drawing and those tests see it.
#pragma once

#include "views/picture.h"

#include <algorithm>
#include <optional>
#include <vector>

// Where the picture puts things, in its own units (pixels of the PNG). A
// chain longer than a row's columns is drawn in rows of them, one under
// another on the same scale: panel(k) is the k-th row's.
struct picture_layout {
    double width, height;
    double left, right, top, bottom; // the plot area
    double db_top, db_bottom;        // the dBm at its top and bottom edges
    int nodes;                       // the columns of a row: the input and the devices
    int first = 0, last = 0;         // the nodes this row shows
    int rows = 1, total = 0;         // the rows, and the nodes in all
    double row_step = 0;             // pixels from one row's plot to the next's
    double x(int node) const { return left + (right - left) * (node - first + 0.5) / nodes; }
    double y(double dbm) const {
        return top + (bottom - top) * (db_top - dbm) / (db_top - db_bottom);
    }
    picture_layout panel(int k) const {
        picture_layout p = *this;
        p.first = k * nodes;
        p.last = std::min(p.first + nodes, total) - 1;
        p.top = top + k * row_step - first / nodes * row_step;
        p.bottom = bottom + k * row_step - first / nodes * row_step;
        return p;
    }
};
// The diagram's scale: for a file's picture, or (inline_page) for the
// narrower SVG a report embeds; with marks, the levels measured too.
picture_layout diagram_layout(const results &m, const std::optional<double> &peaks,
                              bool inline_page, const diagram_look &look = {});

// A spread picture's scale: node i's column at x(i), a dBm level at y(dbm).
picture_layout spread_layout_of(const spread_drawing &d);
// The two chains' picture: a column a node, A's marks left of its middle by
// compare_offset of a column, B's right of it by as much.
picture_layout compare_layout_of(const compare_drawing &d);
constexpr double compare_offset = 0.12;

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
