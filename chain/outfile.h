// Writing a whole output file so that a failure never leaves half of it in
// place of an older good one.
#pragma once

#include "chain/chain.h"

#include <string>

// Writes bytes to path, as chain/file_out.h opens it: a regular file
// (a link's target) through a new file beside it renamed over it, keeping
// its mode and owner; a device, a FIFO or a name under /dev or /proc
// straight. A file that may not be written, and a FIFO nobody reads, are
// refused. False with the reason in why when anything fails; nothing is
// then left behind.
bool write_whole_file(const char *path, const std::string &bytes, std::string &why);
// A chain saved to path as write_whole_file writes: as JSON when path ends
// in .json, else as the capture of its worksheet recalculated, which opens
// again as FILE either way.
bool write_chain(const std::string &path, const chain &c, std::string &why);
