// The device editor: each device's label, gain, clip level and S/N, on the command line.
#include "app/editors.h"

#include "app/model.h"
#include "app/worksheet.h"
#include "chain/fields.h"
#include "kit/console.h"
#include "kit/line_editor.h"
#include "platform/pc.h"

#include <cstdio>

namespace {

// A number entry of the device menu.
struct entry {
    int blanks;         // reverse-video underlay of the prompt
    const char *prompt; // with the device number for %d
    cell_kind cell;     // its cell, whose value's limits it is checked against
    double device::*value;
};

const entry gain_e = {28, "ENTER DEVICE %d GAIN in <d>B:", c_gain, &device::gain};
const entry clip_e = {35, "ENTER DEVICE %d CLIP LEVEL in <d>Bm:", c_clip, &device::clip};
const entry snr_e = {27, "ENTER DEVICE %d SNR in <d>B:", c_snr, &device::snr};

// A label is edited in place: its cell is as wide as the field.
static_assert(cell_of(c_label, 1).width == label_width);

device &held(int n) {
    return the_sheet.held.devices[n - 1];
}

void rev_blanks(int n) {
    char s[81];
    for (int i = 0; i < n; ++i)
        s[i] = ' ';
    s[n] = '\0';
    rev_printf(s);
}

// The prompt on its reverse-video underlay, then the separator.
void prompt(int blanks, const char *text, int n) {
    clr_kybrd();
    clr_cmd_line();
    rev_blanks(blanks);
    set_cursor(1, cmd_row);
    char s[96];
    std::snprintf(s, sizeof s, text, n);
    tty_write(s);
    tty_write(" ");
}

// A label is never refused: an empty one blanks the cell.
void edit_label(int n) {
    prompt(31, "Enter DEVICE %d LABEL <7 chars>:", n);
    const sheet_cell &c = cell_of(c_label, n);
    char *label = held(n).label;
    get_kybrd(label, c.width);
    set_cursor(c.col, c.row);
    tty_write(label);
}

// Returns false when the editor is to be left.
bool edit(const entry &e, int n) {
    prompt(e.blanks, e.prompt, n);
    device &d = held(n);
    switch (number_entry(value_of(*value_in(e.cell))->limit, d.*e.value)) {
    case entry_left:
        return false;
    case entry_taken:
        show_number(cell_of(e.cell, n), d.*e.value);
        // The S/N typed is the device's noise from now on.
        if (e.cell == c_snr) d.given = noise_given::snr;
        break;
    case entry_refused:
        break;
    }
    return true;
}

} // namespace

void device_editor(short first) {
    int n = first;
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
        case key_enter:
            return;
        case 'L':
        case 'l':
            edit_label(n);
            continue;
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
            device_deflt(n);
            continue;
        default:
            if (device_key(key))
                n = device_key(key);
            else
                ring_bell();
            continue;
        }
        if (!edit(*e, n)) return;
    }
}
