// The Monte Carlo trials one at a time, on one thread, as the plainest
// reading of what monte_carlo promises: the reference its faster form is
// held to, bit for bit.
#pragma once

#include "chain/vary.h"

// Trial by trial: each trial's deltas drawn by trial_deltas, its figures
// by vary_model::figures, its sums added a block at a time in block order.
trial_result monte_carlo_one_by_one(const vary_model &m, const trial_plan &p);
