// delvaron: a worksheet for setting up levels in an audio chain.
#include "app/delvaron.h"
#include "app/load.h"
#include "app/version.h"
#include "kit/kit.h"
#include "platform/pc.h"
#include "platform/terminal.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char usage[] =
    "usage: delvaron [FILE]\n"
    "       delvaron --print FILE\n"
    "A worksheet for setting up levels in an audio chain: type in the input\n"
    "levels and up to five amplifiers, attenuators or pads, and see the\n"
    "headroom, output level, noise level and dynamic range at every device.\n"
    "Press ? inside for help, S to save the screen to a file, Q to quit.\n"
    "FILE, a screen saved with S, opens again with its chain recalculated.\n"
    "--print writes that recalculated screen to standard output instead,\n"
    "with no terminal needed.\n"
    "Needs a terminal of 80x24 or more.\n"
    "Exit status: 0 after quitting or printing, 1 when FILE or the terminal\n"
    "will not do, 2 for a command line it does not take.\n";

// The command line: none, a file, or --print and a file.
struct command {
    const char *file = nullptr;
    bool print = false;
};

static bool parse(int argc, char **argv, command &cmd) {
    if (argc == 2 && argv[1][0] != '-') {
        cmd.file = argv[1];
        return true;
    }
    if (argc == 3 && std::strcmp(argv[1], "--print") == 0) {
        cmd.file = argv[2];
        cmd.print = true;
        return true;
    }
    return argc == 1;
}

// The recalculated worksheet on the PC screen in memory, written as the
// capture writes it.
static int print(const chain_file &f) {
    scr_reset();
    chain_reset();
    start_up(&f);
    if (!scrn_to_file(stdout) || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "delvaron: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts(VERSION_NOTICE);
        return 0;
    }
    command cmd;
    if (!parse(argc, argv, cmd)) {
        std::fputs(usage, stderr);
        return 2;
    }
    // A file that will not open is refused before the terminal is touched.
    static chain_file chain;
    if (cmd.file) {
        char msg[256];
        if (!load_file(cmd.file, chain, msg, sizeof msg)) {
            std::fprintf(stderr, "delvaron: %s: %s\n", cmd.file, msg);
            return 1;
        }
        if (cmd.print) return print(chain);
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
    main_loop(cmd.file ? &chain : nullptr);
    term_end();
    return 0;
}
