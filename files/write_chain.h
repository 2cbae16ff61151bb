// A chain saved to a file as JSON or as its capture, so that a failure
// never leaves half of it in place of an older good one.
#pragma once

#include "chain/chain.h"

#include <string>

// A chain saved to path as write_whole_file writes: as JSON when path ends
// in .json, else as the capture of its worksheet recalculated, which opens
// again as FILE either way.
bool write_chain(const std::string &path, const chain &c, std::string &why);
