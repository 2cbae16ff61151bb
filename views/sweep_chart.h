// A sweep drawn as text: each device's headroom, dynamic range and S/N lost
// against the swept value, a panel each, with the --check thresholds as
// lines. Pure: it makes lines of text and knows no terminal.
#pragma once

#include <cmath>
#include <string>
#include <vector>

struct sweep_panel {
    std::string title; // "headroom dB"
    // y[d][i]: device d + 1's figure at step i.
    std::vector<std::vector<double>> y;
    // Thresholds drawn across the panel, with the text naming each.
    std::vector<std::pair<std::string, double>> lines;
    // The least the figure can be (an S/N lost, 0): the scale goes no
    // lower for it, and a figure a hair under it, the sums' rounding, is
    // drawn on it.
    double least = -HUGE_VAL;
};

struct sweep_drawing {
    std::string heading; // the chain ID, or empty: the picture's title
    std::string x_name;  // "d1.gain dB"
    // What the picture's key calls each device: "1 pre amp".
    std::vector<std::string> names;
    std::vector<double> x;
    std::vector<sweep_panel> panels;
};

// The mark of device n (from 1): 1 to 9, then a to z, A to Z.
char sweep_mark(int n);

// The panels one under the other, cols characters wide (40 or more), each
// with rows rows of plot (6 or more): a y scale on the left, the swept
// value along the bottom, each device's figure as its mark, a threshold as
// a row of '-' named at its right end, and a key of the marks at the foot.
std::string sweep_chart_text(const sweep_drawing &d, int cols, int rows);
