// Whether a file is a shared object that the loader can map whole: read
// from its descriptor before it is handed to the loader, which would
// otherwise take a truncated one's missing pages as a SIGBUS.
#pragma once

#include <string>
#include <sys/types.h>

// Why the file open as fd, of size bytes, is not a shared object of this
// machine whose every loaded segment lies within it; empty if it is.
std::string unmappable(int fd, off_t size);
