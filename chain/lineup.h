// A line-up: levels measured at a chain's nodes with a tone at its input
// signal, set against the planned ones; where the deviation jumps, and the
// trim on that device that takes the jump out again.
#pragma once

#include "chain/compute.h"

#include <optional>

struct lineup_node {
    bool measured = false;
    double planned = 0.0; // dBm
    double level = 0.0;   // measured, dBm
    // The figures as shown, to two decimals, so that what is judged is
    // what a reader sees: the measured less the planned, that less the
    // deviation at the measured node before (0 before the first), and the
    // deviation once the trim is made.
    double deviation = 0.0, step = 0.0, trimmed = 0.0;
    bool within = true, trimmed_within = true;
};

struct lineup {
    double tolerance = 0.5;     // dB either way
    numbered<lineup_node> node; // 0 the input, then each device
    bool all_within = true;
    int measured = 0, outside = 0; // nodes measured, and those outside
    // The input measured outside the tolerance: the tone is not at the
    // stated level, and every node after follows it.
    bool tone_off = false;
    // The first device whose own step is off: its node's deviation jumps
    // from the measured node before, node `from`. With nodes between them
    // not measured the jump is somewhere among devices from + 1 to off, and
    // the trim goes on the first of them, `at`. 0 when none is.
    int off = 0, from = 0, at = 0;
    // No device's step is off, yet a node is: the deviation builds up, and
    // off is the first device outside, trimmed by its whole deviation.
    bool built_up = false;
    double trim = 0.0; // dB added to the gain of device `at`
    // The first device planned past its clip level at the tone (0 none):
    // from it on what is measured is its clipping, which no gain raised
    // mends, so a step off at it or after it is not trimmed.
    int clips = 0;
    bool trim_withheld = false;
    // Every measured node from the trimmed device on within the tolerance
    // once trimmed.
    bool trimmed_within = true;
};

// The line-up of model m against measured[n] (dBm; none where node n was
// not measured; one for each node of m), within tolerance dB either way.
lineup line_up(const results &m, const numbered<std::optional<double>> &measured, double tolerance);
