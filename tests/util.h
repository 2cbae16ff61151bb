// Small helpers for tests of every kind.
#pragma once

#include <cstddef>
#include <string>

// The whole of a file, byte for byte; empty when it cannot be read.
std::string slurp(const std::string &path);
// s filled out with blanks to width characters.
std::string pad(const std::string &s, std::size_t width);
// One number through a printf format, as the program writes it.
std::string fmt(const char *format, double v);
