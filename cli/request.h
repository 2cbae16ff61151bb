// What the command line asks for, checked: the options read into one value
// that run() carries out.
#pragma once

#include "chain/solve.h"
#include "chain/vary.h"
#include "cli/report.h"
#include "cli/tasks.h"
#include "cli/values.h"

#include <optional>
#include <string>
#include <vector>

struct request {
    task what = task::worksheet;
    std::string file;               // FILE, "-" for standard input; empty when none is given
    std::vector<std::string> joins; // --join's files, whose devices follow FILE's in order
    out_format format = fmt_text;
    bool format_given = false;
    level_unit units = u_dbm;
    std::vector<set_item> sets;
    std::vector<condition> checks;
    sweep_spec sweep{};
    solve_goal goal;
    std::vector<range_item> ranges; // --range, put on the chain before it is solved
    // --peaks: dB the signal's peaks stand above its level, for a peak
    // headroom beside the headroom; none without the option.
    std::optional<double> peaks;
    std::string write;       // where the chain changed or proposed goes; empty for nowhere
    std::string diagram;     // --diagram's OUT
    bool no_diagram = false; // the worksheet without the diagram beside it
    // What varies: the tolerances put on the chain after --set, and the
    // trials of --monte-carlo (its --check conditions are checks).
    std::vector<tolerance_item> tolerances;
    long trials = 0;
    std::uint64_t seed = trial_plan::default_seed;
    bool normal = false; // --distribution normal, else uniform
    int threads = 0;     // 0 for every core
    // --bandwidth and --weighting: the band the chain's noise is evaluated in.
    noise_band band;
};
