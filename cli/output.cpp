// Standard output and standard error as every command writes them.
#include "cli/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Standard output written and flushed, or the reason it could not be.
int finish_stdout() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "delvaron: standard output: %s\n", std::strerror(errno));
        return 2;
    }
    return 0;
}

bool put_part(std::string_view s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    return !std::ferror(stdout);
}

void put_part_to(void *, std::string_view s) {
    put_part(s);
}

int put_stdout(const std::string &s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    return finish_stdout();
}

void tell(const std::string &what) {
    std::fprintf(stderr, "delvaron: %s\n", what.c_str());
}

int refuse(const std::string &what) {
    std::fprintf(stderr, "delvaron: %s\n", what.c_str());
    return 2;
}
