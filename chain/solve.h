// "What gain should I set?": the gains that give the widest dynamic range
// at the chain output with every device keeping its headroom.
#pragma once

#include "chain/chain.h"

#include <string>
#include <vector>

struct solve_goal {
    double headroom = 20.0; // dB that every device keeps at least
    double peaks = 0.0;     // dB the signal's peaks stand above it: they keep the headroom
    bool has_output = false;
    double output = 0.0; // dBm at the last device; else the chain's current output
    numbered<bool> keep; // by device number (index 0 unused): its gain stays
    bool kept(int n) const { return n < keep.count() && keep[n]; }
    // By device number (index 0 unused): dB of headroom it keeps beyond
    // the goal, for what may stray about it; none where not given.
    numbered<double> margin;
    double margin_of(int n) const { return n < margin.count() ? margin[n] : 0.0; }
};

struct solve_result {
    bool ok;
    std::string why;     // when not ok: the condition that cannot be met
    double output;       // the output held, dBm, reached within half a hundredth
    chain proposed;      // the proposed gains, each free device with the range it moved in
    numbered<bool> held; // by device: its gain stays, kept or a wire's 0 dB
};

// The output fixes the total gain. Each device's own noise reaches the
// output through the gains after it, so every cumulative gain is best as
// high as it may be, and the conditions (each a bound on the difference of
// two cumulative gains) have one solution that is highest in every device
// at once: the tightest bound on each, found as the shortest paths of the
// bounds' graph from the input. The gains proposed are its steps.
// A device's own gain is bounded both ways, by its range or else by what
// it is: a loss stays a loss (-100 to 0 dB), a gain a gain (0 to 100 dB),
// and a device at 0 dB stays there; one whose noise is an EIN also by the
// gains at which its S/N stays within its limits. Those are bounds on the
// difference of two consecutive cumulative gains, so the same one solution
// holds. A device whose gain is outside its range is proposed within it.
solve_result solve(const chain &c, const solve_goal &g);
