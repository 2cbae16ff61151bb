// delvaron: a worksheet for setting up levels in an audio chain. The entry
// runs the command line, or starts the worksheet in the terminal.
#include "app/live.h"
#include "app/main_loop.h"
#include "app/model.h"
#include "base/outside.h"
#include "chain/compute.h"
#include "cli/cli.h"
#include "platform/term_display.h"
#include "platform/terminal.h"

#include <clocale>
#include <cstdio>
#include <new>

int main(int argc, char **argv) {
    // Every file is read and refused before the terminal is touched.
    static chain c;
    request r;
    bool has_chain = false;
    int status;
    try {
        status = read_request(argc, argv, r);
        if (status == run_worksheet) status = run(r, c, has_chain);
    } catch (const std::bad_alloc &) {
        std::fputs("delvaron: not enough memory\n", stderr);
        return 2;
    }
    if (status != run_worksheet) return status;
    if (!term_usable()) {
        std::fputs("delvaron: standard input and output must be a terminal\n", stderr);
        return 2;
    }
    // Characters follow the user's locale; numbers stay with a decimal
    // point because LC_NUMERIC is left alone.
    std::setlocale(LC_CTYPE, "");
    if (!term_start()) {
        // TERM is in it as the environment has it.
        std::fprintf(stderr, "delvaron: %s\n", excerpt(term_failure(), name_most).c_str());
        return 2;
    }
    // The level diagram beside the worksheet, where there is room for it.
    if (!r.no_diagram) {
        sheet_changed = [] {
            live_update(sheet_results());
            display_side_changed();
        };
        display_side(live_paint);
    }
    main_loop(has_chain ? &c : nullptr);
    term_end();
    return 0;
}
