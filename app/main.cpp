// delvaron: a worksheet for setting up levels in an audio chain.
#include "app/delvaron.h"
#include "app/version.h"
#include "platform/term.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char usage[] =
    "usage: delvaron\n"
    "A worksheet for setting up levels in an audio chain: type in the input\n"
    "levels and up to five amplifiers, attenuators or pads, and see the\n"
    "headroom, output level, noise level and dynamic range at every device.\n"
    "It takes no options; press ? inside for help, Q to quit.\n"
    "Needs a terminal of 80x25 or more.\n";

int main(int argc, char **argv) {
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::puts(VERSION_NOTICE);
            return 0;
        }
        std::fputs(usage, stderr);
        return 2;
    }
    if (!term_usable()) {
        std::fputs("delvaron: standard input and output must be a terminal\n", stderr);
        return 1;
    }
    // Characters follow the user's locale; numbers stay with a decimal
    // point because LC_NUMERIC is left alone.
    std::setlocale(LC_CTYPE, "");
    if (!term_start()) {
        std::fprintf(stderr, "delvaron: %s\n", term_failure());
        return 1;
    }
    main_loop();
    term_end();
    return 0;
}
