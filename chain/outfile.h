// Writing a whole output file so that a failure never leaves half of it in
// place of an older good one.
#pragma once

#include <string>

// Writes bytes to path, as platform/file_out.h opens it: a regular file
// (a link's target) through a new file beside it renamed over it, keeping
// its mode and owner; a device, a FIFO or a name under /dev or /proc
// straight. A file that may not be written, and a FIFO nobody reads, are
// refused. False with the reason in why when anything fails; nothing is
// then left behind.
bool write_whole_file(const char *path, const std::string &bytes, std::string &why);
