// Every scan code the PC keyboard gave (and the one for an Alt key it did
// not have), for the tests that check that a
// decoder's output holds nothing else.
#pragma once

#include "platform/scan.h"

inline bool known_scan(unsigned char c) {
    const unsigned char codes[] = {
        sc_alt_esc,      sc_ctrl_at,       sc_alt_bksp,      sc_shift_tab,
        sc_alt_lbracket, sc_alt_rbracket,  sc_alt_enter,     sc_alt_semicolon,
        sc_alt_quote,    sc_alt_backquote, sc_alt_backslash, sc_alt_comma,
        sc_alt_period,   sc_alt_slash,     sc_home,          sc_up,
        sc_pgup,         sc_left,          sc_right,         sc_end,
        sc_down,         sc_pgdn,          sc_ins,           sc_del,
        sc_ctrl_left,    sc_ctrl_right,    sc_ctrl_end,      sc_ctrl_pgdn,
        sc_ctrl_home,    sc_alt_minus,     sc_alt_equals,    sc_ctrl_pgup,
        sc_f11,          sc_f12,           sc_shift_f11,     sc_shift_f12,
        sc_ctrl_f11,     sc_ctrl_f12,      sc_alt_f11,       sc_alt_f12,
        sc_ctrl_up,      sc_ctrl_down,     sc_ctrl_ins,      sc_ctrl_del,
        sc_ctrl_tab,     sc_alt_home,      sc_alt_up,        sc_alt_pgup,
        sc_alt_left,     sc_alt_right,     sc_alt_end,       sc_alt_down,
        sc_alt_pgdn,     sc_alt_ins,       sc_alt_del,       sc_alt_tab,
        sc_alt_other};
    for (unsigned char k : codes)
        if (c == k) return true;
    // The runs: Alt+letter and digit, F1..F10 plain, shifted, with Ctrl and Alt.
    return (c >= sc_alt_q && c < sc_alt_q + 10) || (c >= sc_alt_a && c < sc_alt_a + 9) ||
           (c >= sc_alt_z && c < sc_alt_z + 7) || (c >= sc_alt_1 && c < sc_alt_1 + 10) ||
           (c >= sc_f1 && c < sc_f1 + 10) || (c >= sc_shift_f1 && c < sc_alt_f1 + 10);
}
