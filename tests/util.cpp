#include "util.h"

#include <cstdio>
#include <fstream>
#include <iterator>

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string pad(const std::string &s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string fmt(const char *format, double v) {
    char s[64];
    std::snprintf(s, sizeof s, format, v);
    return s;
}
