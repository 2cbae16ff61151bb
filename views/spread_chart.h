// What varies drawn as text: at every node the band the signal and the
// noise take over the tolerances (worst to best, or p1 to p99), their
// middle marked, beside each device's clip level. Pure: lines of text.
#pragma once

#include <string>
#include <vector>

struct spread_column {
    std::string label;              // the node's number as the chart names it
    std::string name;               // the picture's: "input", "1 pre amp"
    double sig_lo, sig_mid, sig_hi; // dBm
    double noi_lo, noi_mid, noi_hi; // dBm
    bool has_clip;
    double clip; // dBm
};

// A column for each node, rows rows of plot (10 or more) on a dBm scale,
// cols characters wide at most (the columns narrow to fit, 2 or more
// characters each); the title first, broken at its blanks to fit, and a
// key at the foot.
std::string spread_chart_text(const std::string &title, const std::vector<spread_column> &nodes,
                              int cols, int rows);
