// What the reports show, read from the worksheet in memory; to go once the
// reports compute the chain themselves.
#pragma once

#include "app/delvaron.h"
#include "chain/compute.h"

// The worksheet's results after calc(); the labels and the ID only before
// the first calculation.
results read_model();
