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
    std::string compare;            // --compare's FILE2, chain B beside FILE's; empty for none
    bool match_label = false;       // B's devices paired with A's by label, else by place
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
    std::string write;   // where the chain changed or proposed goes; empty for nowhere
    std::string diagram; // --diagram's OUT
    // --meter SIGNAL:OVER, the indicator thresholds the diagram marks, dBFS.
    std::optional<std::pair<double, double>> meter;
    // --output as typed: the last node's own level where it is digital or
    // acoustic, which --units does not reach.
    double output_typed = 0.0;
    bool no_diagram = false; // the worksheet without the diagram beside it
    bool watch = false;      // drawn again on the terminal at each save of its files
    // What varies: the tolerances put on the chain after --set, and the
    // trials of --monte-carlo (its --check conditions are checks).
    std::vector<tolerance_item> tolerances;
    long trials = 0;
    std::uint64_t seed = trial_plan::default_seed;
    bool normal = false; // --distribution normal, else uniform
    int threads = 0;     // 0 for every core
    // --measured: the file of levels measured at a line-up, the dB either
    // way each may stray, and the converters' alignment as named for the
    // record ("EBU R68", "full scale"); empty when none was given.
    std::string measured;
    double lineup_tolerance = 0.5;
    std::string alignment;
    // --solve with --worst-case, or with --monte-carlo and the share of the
    // trials to meet (0 without).
    bool solve_worst_case = false;
    double yield = 0.0;
    // --bandwidth and --weighting: the band the chain's noise is evaluated in.
    noise_band band;
};
