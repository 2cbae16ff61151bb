// Gains that keep their headroom over the tolerances: at every corner of
// the tolerance box, or in a share of random trials.
#pragma once

#include "chain/chain.h"
#include "chain/solve.h"
#include "chain/vary.h"

// How far each device's headroom falls at its worst corner, by device
// (index 0 unused). A level is the input signal plus the gains up to the
// device, and its headroom the clip level less that level; every value
// moves it by its own delta, whatever the gains are set to, so the lowest
// headroom is at the input signal's, each earlier gain's and its own gain's
// tops and its clip level's bottom: the nominal headroom less the sum of
// those tolerances.
numbered<double> headroom_spreads(const chain &c);

// The gains solve() proposes with every device keeping its spread beyond
// the headroom goal: the proposal keeps the goal at every corner, and as
// every gain that does must keep it at the worst one, no other proposal
// does with a wider dynamic range at the output.
solve_result solve_worst_case(const chain &c, const solve_goal &g);

struct yield_solve {
    solve_result r;
    bool feasible = false; // some margin has gains; else r.why says why not
    double margin = 0.0;   // dB added to every device's headroom goal, up to its spread
    long passed = 0;       // of the trials, those that keep every device's goal
    long trials = 0;
};
// The conditions the trials are held to: every device's headroom less the
// peaks at least the goal, at two decimals, as --check compares.
std::vector<vary_condition> goal_conditions(const solve_goal &g);
// The least margin, in hundredths of a dB, that solve() can be given on
// every device (on none more than its spread, beyond which every trial
// keeps its goal there) whose proposal keeps the goal in at least `share`
// of p's trials (p's conditions are set here). The trials are drawn the
// same at every margin, from p's seed, and a higher margin keeps every
// headroom at least as high, so the share met only grows with it: the
// search for the least that meets `share` is by halves, over 0 (the
// nominal solve) to the widest spread (the worst case's, which every trial
// meets). Where no margin meets it, r is the proposal of the highest share
// met, with r.ok false.
yield_solve solve_for_yield(const chain &c, const solve_goal &g, trial_plan p, double share);
