#include "delvaron.h"

#include "kit/kit.h"

#include <cstdio>

namespace {

struct entry {
    int blanks;         // reverse-video underlay of the prompt
    const char *prompt; // with the device number for %d
    int width;          // of the line editor
    double *value;      // nullptr for the label, which lives only on screen
    limit_row limits;
    int row;
};

const entry label_e = {31, "Enter DEVICE %d LABEL <7 chars>:", 7, nullptr, lim_label, label_row};
const entry gain_e = {28, "ENTER DEVICE %d GAIN in <d>B:", 10, gain, lim_gain, gain_row};
const entry clip_e = {35, "ENTER DEVICE %d CLIP LEVEL in <d>Bm:", 10, clip_lev, lim_clip, clip_row};
const entry snr_e = {27, "ENTER DEVICE %d SNR in <d>B:", 10, snr, lim_snr, dsnr_row};

void rev_blanks(int n) {
    char s[81];
    for (int i = 0; i < n; ++i)
        s[i] = ' ';
    s[n] = '\0';
    rev_printf(s);
}

// Returns false when the editor is to be left.
bool edit(const entry &e, int n, int x) {
    clr_kybrd();
    clr_cmd_line();
    rev_blanks(e.blanks);
    set_cursor(1, cmd_row);
    char s[96];
    std::snprintf(s, sizeof s, e.prompt, n);
    tty_write(s);
    tty_write(" ");
    char inputs[130];
    get_kybrd(inputs, e.width);
    if (!e.value) {
        // A label is never refused: an empty one blanks the cell.
        set_cursor(x, e.row);
        tty_write(inputs);
        return true;
    }
    if (inputs[0] == ' ') return false;
    double v = to_number(inputs);
    if (!within(e.limits, v)) {
        ring_bell();
        return true;
    }
    e.value[n] = v;
    show_number(x, e.row, e.value[n]);
    return true;
}

} // namespace

void device(short pos) {
    int x = dev_col(pos + 1);
    int n = pos + 1;
    for (;;) {
        clr_kybrd();
        clr_cmd_line();
        rev_blanks(78);
        set_cursor(1, cmd_row);
        char s[96];
        std::snprintf(
            s, sizeof s,
            "DEVICE #%d: <L>abel, <G>ain, <C>lip level, <S>nr, <D>eflt, <Dev#>, <ENTER> < >\b\b",
            n);
        tty_write(s);
        int key = key_read_echo();
        const entry *e = nullptr;
        switch (key) {
        case 13:
            return;
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
            n = key - '0';
            x = dev_col(n);
            continue;
        case 'L':
        case 'l':
            e = &label_e;
            break;
        case 'G':
        case 'g':
            e = &gain_e;
            break;
        case 'C':
        case 'c':
            e = &clip_e;
            break;
        case 'S':
        case 's':
        case 'N':
        case 'n':
            e = &snr_e;
            break;
        case 'D':
        case 'd':
            device_deflt(n - 1);
            continue;
        default:
            ring_bell();
            continue;
        }
        if (!edit(*e, n, x)) return;
    }
}
