// Two chains' levels on one diagram: at every node chain A's signal, noise
// and clip level beside chain B's, each chain with marks of its own, so
// that neither rests on colour. Pure: lines of text; the picture is drawn
// from the same columns (views/picture.h).
#pragma once

#include <string>
#include <vector>

// One chain's levels at a node, dBm; has false where the chain has no such
// node (a device added or removed).
struct compare_side {
    bool has = false;
    bool has_signal = false, has_noise = false, has_clip = false;
    double signal = 0, noise = 0, clip = 0;
    double headroom = 0; // clip - signal, where both are
};

struct compare_column {
    std::string label; // as the text chart names it: "in", "3", "2>3", "+3", "-3"
    std::string name;  // as the picture does: "input", "1 pre amp"
    std::string moved; // where A has it elsewhere: "3 in A"; else empty
    compare_side a, b;
};

struct compare_drawing {
    std::string heading;        // chain B's ID, or empty
    std::string a_name, b_name; // the files: "demo.cap", "b.json"
    std::vector<compare_column> nodes;
};

// The chart as text, cols characters wide at most, rows rows of plot (10
// or more): the title, a column a node with A's marks left of B's on one
// dBm scale, the columns' names, the changes of the signal and the
// headroom under them, and a key of every mark.
std::string compare_chart_text(const compare_drawing &d, int cols, int rows);
