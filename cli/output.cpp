// Standard output and standard error as every command writes them.
#include "cli/output.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
// Null stands for the process's own stream, resolved at each call; a stream set on one thread
// leaves the other threads' output where it was.
thread_local std::FILE *out_to = nullptr, *err_to = nullptr;
}

void output_to(std::FILE *out, std::FILE *err) {
    out_to = out;
    err_to = err;
}

std::FILE *out_file() {
    return out_to ? out_to : stdout;
}

std::FILE *err_file() {
    return err_to ? err_to : stderr;
}

// A redirected standard error never shows progress, even when descriptor 2 is a terminal.
bool progress_wanted() {
    return !err_to && isatty(2);
}

// Standard output written and flushed, or the reason it could not be.
int finish_stdout() {
    // fwrite may only fill the buffer, so a full disk can first show at the flush; ferror also
    // catches a failure left by an earlier put_part.
    if (std::fflush(out_file()) != 0 || std::ferror(out_file())) {
        std::fprintf(err_file(), "delvaron: standard output: %s\n", std::strerror(errno));
        return 2;
    }
    return 0;
}

bool put_part(std::string_view s) {
    std::fwrite(s.data(), 1, s.size(), out_file());
    return !std::ferror(out_file());
}

void put_part_to(void *, std::string_view s) {
    // The result is dropped, but the stream's error flag stays set for finish_stdout to find.
    put_part(s);
}

int put_stdout(const std::string &s) {
    std::fwrite(s.data(), 1, s.size(), out_file());
    return finish_stdout();
}

void tell(const std::string &what) {
    std::fprintf(stderr, "delvaron: %s\n", what.c_str());
}

int refuse(const std::string &what) {
    std::fprintf(err_file(), "delvaron: %s\n", what.c_str());
    return 2;
}
