// The PC keyboard's scan codes. An extended key reaches the program as two
// bytes: 0, then one of these.
#pragma once

enum scan_code : unsigned char {
    sc_alt_esc = 1,
    sc_ctrl_at = 3, // Ctrl-@, which is also Ctrl-2
    sc_alt_bksp = 14,
    sc_shift_tab = 15,
    sc_alt_q = 16, // Alt+Q W E R T Y U I O P are 16..25
    sc_alt_lbracket = 26,
    sc_alt_rbracket = 27,
    sc_alt_enter = 28,
    sc_alt_a = 30, // Alt+A S D F G H J K L are 30..38
    sc_alt_semicolon = 39,
    sc_alt_quote = 40,
    sc_alt_backquote = 41,
    sc_alt_backslash = 43,
    sc_alt_z = 44, // Alt+Z X C V B N M are 44..50
    sc_alt_comma = 51,
    sc_alt_period = 52,
    sc_alt_slash = 53,
    sc_f1 = 59, // F1..F10 are 59..68
    sc_home = 71,
    sc_up = 72,
    sc_pgup = 73,
    sc_left = 75,
    sc_right = 77,
    sc_end = 79,
    sc_down = 80,
    sc_pgdn = 81,
    sc_ins = 82,
    sc_del = 83,
    sc_shift_f1 = 84, // Shift+F1..F10 are 84..93
    sc_ctrl_f1 = 94,  // Ctrl+F1..F10 are 94..103
    sc_alt_f1 = 104,  // Alt+F1..F10 are 104..113
    sc_ctrl_left = 115,
    sc_ctrl_right = 116,
    sc_ctrl_end = 117,
    sc_ctrl_pgdn = 118,
    sc_ctrl_home = 119,
    sc_alt_1 = 120, // Alt+1..9 are 120..128, Alt+0 is 129
    sc_alt_minus = 130,
    sc_alt_equals = 131,
    sc_ctrl_pgup = 132,
    sc_f11 = 133,
    sc_f12 = 134,
    sc_shift_f11 = 135,
    sc_shift_f12 = 136,
    sc_ctrl_f11 = 137,
    sc_ctrl_f12 = 138,
    sc_alt_f11 = 139,
    sc_alt_f12 = 140,
    sc_ctrl_up = 141,
    sc_ctrl_down = 145,
    sc_ctrl_ins = 146,
    sc_ctrl_del = 147,
    sc_ctrl_tab = 148,
    sc_alt_home = 151,
    sc_alt_up = 152,
    sc_alt_pgup = 153,
    sc_alt_left = 155,
    sc_alt_right = 157,
    sc_alt_end = 159,
    sc_alt_down = 160,
    sc_alt_pgdn = 161,
    sc_alt_ins = 162,
    sc_alt_del = 163,
    sc_alt_tab = 165,
    // Alt with a key for which the PC gave no code of its own. No PC key
    // gave it, so every menu rings the bell for it, as for any unlisted key.
    sc_alt_other = 0xFC,
};

// Alt with a letter or a digit: the scan code of its key on the PC keyboard,
// or 0 for any other character.
constexpr unsigned char alt_scan(char c) {
    constexpr char rows[3][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr unsigned char first[3] = {sc_alt_q, sc_alt_a, sc_alt_z};
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i]; ++i)
            if (rows[r][i] == c) return static_cast<unsigned char>(first[r] + i);
    if (c >= '1' && c <= '9') return static_cast<unsigned char>(sc_alt_1 + (c - '1'));
    if (c == '0') return sc_alt_1 + 9;
    return 0;
}
static_assert(alt_scan('x') == 45 && alt_scan('M') == 50 && alt_scan('0') == 129);
