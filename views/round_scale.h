// The vertical scale of a text chart in round figures: each row a step of
// 1, 2 or 5 times a power of ten, and the figures written at the rows that
// fall on a coarser such step, so that an axis reads 40, 30, 20, not 91.9,
// 52.3, 6.1.
#pragma once

#include <cmath>
#include <string>

struct round_scale {
    double top = 0.0, per_row = 1.0; // the figure at the top row, and a row's step
    int rows = 1;
    double label_step = 1.0; // the rows labelled fall on its multiples
    // The row nearest v, within the scale's rows.
    int row(double v) const;
    double value(int r) const { return top - r * per_row; }
    // The figure written at row r, or empty where it is not labelled.
    std::string label(int r) const;
};

// The finest round step that holds lo to hi (at least min_span of it) in
// rows rows, the levels centred in the spare rows but none below least,
// and its labels at least gap rows apart.
round_scale fit_round_scale(double lo, double hi, int rows, int gap, double min_span = 1.0,
                            double least = -HUGE_VAL);

// The text charts' scale column: scale_w characters, the figure set right
// before " |". A plot's row after its figure (label empty where the row has
// none), with no blanks at its end, and a line.
std::string scale_row(const std::string &label, const std::string &row, int scale_w);
// The axis under plot_w columns of plot, and a line.
std::string scale_axis(int plot_w, int scale_w);
