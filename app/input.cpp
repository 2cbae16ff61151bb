#include "delvaron.h"

#include "kit/kit.h"

#include <cctype>
#include <cstdio>

namespace {

struct quantity {
    double *level;
    int row;
    const char *unit_prompt, *dbm_prompt, *volts_prompt;
};

const quantity signal_q = {
    &in_level, sig_row, "ENTER INPUT SIGNAL in <d>Bm or <V>olts < >\b\b",
    "ENTER INPUT SIGNAL LEVEL in dBM:", "ENTER INPUT SIGNAL LEVEL in Volts:"};
const quantity noise_q = {&in_noise, noise_row,
                          "ENTER INPUT NOISE LEVEL in <d>Bm or <V>olts < >\b\b",
                          "ENTER INPUT NOISE LEVEL in dBM:", "ENTER INPUT NOISE LEVEL in Volts:"};

void show(const quantity &q) {
    show_number(dbm_col, q.row, *q.level);
    // From the stored level, not from the two decimals shown.
    char s[32];
    std::snprintf(s, sizeof s, "%10.1f", dbm_to_uv(*q.level));
    set_cursor(uv_col, q.row);
    tty_write(s);
}

// Returns false when the editor is to be left.
bool edit(const quantity &q) {
    clr_kybrd();
    clr_cmd_line();
    rev_printf(q.unit_prompt);
    int key = std::toupper(key_read_echo());
    if (key != 'D' && key != 'V') {
        ring_bell();
        return true;
    }
    bool volts = key == 'V';
    clr_kybrd();
    clr_cmd_line();
    rev_printf(volts ? q.volts_prompt : q.dbm_prompt);
    tty_write(" ");
    char inputs[130];
    get_kybrd(inputs, 10);
    if (inputs[0] == ' ') return false;
    double v = to_number(inputs);
    if (!within(volts ? lim_volts : lim_level, v)) {
        ring_bell();
        return true;
    }
    *q.level = volts ? volts_to_dbm(v) : v;
    show(q);
    return true;
}

} // namespace

void input_level() {
    for (;;) {
        clr_kybrd();
        clr_cmd_line();
        rev_printf("SELECT: INPUT <S>ignal, <N>oise or <ENTER> < >\b\b");
        int key = key_read_echo();
        if (key == 13) return;
        if (key == 'S' || key == 's') {
            if (!edit(signal_q)) return;
        } else if (key == 'N' || key == 'n') {
            if (!edit(noise_q)) return;
        } else {
            ring_bell();
        }
    }
}

void show_input(bool noise) {
    show(noise ? noise_q : signal_q);
}
