// The input level editor: the chain's input signal and noise, in dBm or in volts.
#include "app/editors.h"

#include "app/model.h"
#include "app/worksheet.h"
#include "kit/console.h"
#include "platform/pc.h"

#include <cctype>

namespace {

// The level and whether it was entered are the worksheet chain's.
struct level_entry {
    // Pointers to members of chain rather than addresses, so one show and one edit serve both
    // signal and noise, always on the chain held in the_sheet.
    double chain::*level;
    bool chain::*entered;
    cell_kind dbm, uv;
    const char *unit_prompt, *dbm_prompt, *volts_prompt;
};

// The two backspaces ending the unit prompt put the cursor on the blank between < and >, where the
// key is echoed.
const level_entry signal_q = {&chain::signal,
                              &chain::has_signal,
                              c_signal,
                              c_signal_uv,
                              "ENTER INPUT SIGNAL in <d>Bm or <V>olts < >\b\b",
                              "ENTER INPUT SIGNAL LEVEL in dBM:",
                              "ENTER INPUT SIGNAL LEVEL in Volts:"};
const level_entry noise_q = {&chain::noise,
                             &chain::has_noise,
                             c_noise,
                             c_noise_uv,
                             "ENTER INPUT NOISE LEVEL in <d>Bm or <V>olts < >\b\b",
                             "ENTER INPUT NOISE LEVEL in dBM:",
                             "ENTER INPUT NOISE LEVEL in Volts:"};

void show(const level_entry &q) {
    // The stored level is in dBm whichever unit was typed; 0 dBm shows as 775000.0 microvolts.
    double level = the_sheet.held.*q.level;
    show_number(cell_of(q.dbm), level);
    // From the stored level, not from the two decimals shown.
    show_number(cell_of(q.uv), dbm_to_uv(level));
}

// Returns false when the editor is to be left.
bool edit(const level_entry &q) {
    clr_kybrd();
    clr_cmd_line();
    rev_printf(q.unit_prompt);
    int key = std::toupper(key_read_echo());
    if (key != 'D' && key != 'V') {
        ring_bell();
        // A wrong key only returns to the signal or noise choice, with the level untouched.
        return true;
    }
    bool volts = key == 'V';
    clr_kybrd();
    clr_cmd_line();
    rev_printf(volts ? q.volts_prompt : q.dbm_prompt);
    tty_write(" ");
    // number_entry writes straight into the chain, and only when it accepts: 0.775 typed as volts
    // is stored as 0 dBm, while a refused value leaves the old level standing.
    switch (number_entry(volts ? lim_volts : lim_level, the_sheet.held.*q.level)) {
    case entry_left:
        return false;
    case entry_taken:
        // The flag is needed because a level of 0 dBm typed in would otherwise look the same as
        // one never entered.
        the_sheet.held.*q.entered = true;
        show(q);
        break;
    case entry_refused:
        break;
    }
    return true;
}

} // namespace

void input_level() {
    for (;;) {
        clr_kybrd();
        clr_cmd_line();
        rev_printf("SELECT: INPUT <S>ignal, <N>oise or <ENTER> < >\b\b");
        int key = key_read_echo();
        if (key == key_enter) return;
        if (key == 'S' || key == 's') {
            // A number entry left blank closes the whole editor, not just this prompt.
            if (!edit(signal_q)) return;
        } else if (key == 'N' || key == 'n') {
            if (!edit(noise_q)) return;
        } else {
            ring_bell();
        }
    }
}

// The level must already be in dBm and within limits, as it is stored untested; calc() is left to
// the caller.
void set_input(bool noise, double level) {
    const level_entry &q = noise ? noise_q : signal_q;
    the_sheet.held.*q.level = level;
    the_sheet.held.*q.entered = true;
    show(q);
}
