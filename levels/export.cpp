/*
 * Turns a saved screen into a level diagram without a terminal. The output name is checked before
 * any input is read, so a wrong format stops at once; then the file or standard input is loaded
 * into a chain, which start_up() opens on the screen in memory, and read_model() takes the results
 * from there. That model goes either to the text chart on standard output or to picture bytes that
 * write_whole_file() puts in place.
 */
#include "levels/export.h"

#include "app/delvaron.h"
#include "app/load.h"
#include "levels/chart.h"
#include "levels/model.h"
#include "levels/outfile.h"
#include "levels/picture.h"
#include "platform/pc.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// A saved screen from standard input; more than a capture can hold is read
// only so far as to show that it is too long.
bool load_stdin(chain_file &f, char *msg, std::size_t size) {
    static char buf[8192];
    std::size_t len = 0;
    // A pipe may hand over its data in pieces, so reading goes on until the end of input or a full
    // buffer; 3000 bytes and then 2000 leave len at 5000.
    while (len < sizeof buf) {
        ssize_t n = read(0, buf + len, sizeof buf - len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::snprintf(msg, size, "%s", std::strerror(errno));
            return false;
        }
        if (n == 0) break;
        len += static_cast<std::size_t>(n);
    }
    return load_text(buf, len, f, msg, size);
}

} // namespace

int diagram_command(const char *out, const char *file) {
    bool text = std::strcmp(out, "-") == 0;
    picture_format format{};
    if (!text && !picture_format_of(out, format)) {
        std::fprintf(stderr,
                     "delvaron: %s: a diagram is written as .svg, .png or .pdf, or - for a text "
                     "chart on standard output\n",
                     out);
        return 2;
    }
    if (!text && !pictures_available()) {
        std::fprintf(stderr, "delvaron: built without cairo, so no pictures; `--diagram - FILE` "
                             "writes the text chart\n");
        return 2;
    }
    static chain_file chain;
    char msg[256];
    bool from_stdin = std::strcmp(file, "-") == 0;
    if (!(from_stdin ? load_stdin(chain, msg, sizeof msg)
                     : load_file(file, chain, msg, sizeof msg))) {
        std::fprintf(stderr, "delvaron: %s: %s\n", from_stdin ? "standard input" : file, msg);
        return 1;
    }
    // The worksheet opened and calculated on the PC screen in memory.
    scr_reset();
    chain_reset();
    start_up(&chain);
    level_model m = read_model();

    if (text) {
        std::setlocale(LC_CTYPE, "");
        std::string s = chart_text(m, chart_width, chart_utf8());
        // The flush is part of the test because stdio buffers: a full disk may show up only then,
        // and the exit status must tell.
        if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "delvaron: standard output: %s\n", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    std::string bytes = diagram_bytes(m, format), why;
    // An empty string is how diagram_bytes() reports failure.
    if (bytes.empty()) {
        std::fprintf(stderr, "delvaron: %s: cairo could not draw the picture\n", out);
        return 1;
    }
    if (!write_whole_file(out, bytes, why)) {
        std::fprintf(stderr, "delvaron: %s: %s\n", out, why.c_str());
        return 1;
    }
    return 0;
}
