// Writing a whole output file so that a failure never leaves half of it in
// place of an older good one.
#pragma once

#include <string>

// Writes bytes to path: into a new file beside it, then renamed over it. A
// path that is a device or a FIFO is written straight. False with the
// system's reason in why when anything fails; nothing is then left behind.
bool write_whole_file(const char *path, const std::string &bytes, std::string &why);
