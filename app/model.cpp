// The worksheet's model: the chain it holds, a device set in it and shown, its ID.
#include "app/model.h"

#include "app/worksheet.h"
#include "platform/pc.h"

#include <cstring>

namespace {

// A text field of width characters from s, filled out with fill where s
// is shorter, so that the cell is written whole.
void field_from(char *to, const char *s, int width, char fill) {
    int i = 0;
    for (; i < width && s[i]; ++i)
        to[i] = s[i];
    for (; i < width; ++i)
        to[i] = fill;
    to[width] = '\0';
}

// Before any entry the ID is the template's field, one underscore short of
// the 55 that an entry writes.
worksheet fresh() {
    worksheet w;
    field_from(w.held.id, sheet[id_row - 1] + id_col - 1, id_width, '_');
    return w;
}

} // namespace

worksheet the_sheet = fresh();

void chain_reset() {
    the_sheet = fresh();
}

// Each value is stored first and then shown from the model.
void set_device(int n, const char *label, double g, double clip, double s) {
    device &d = the_sheet.held.devices[n - 1];
    field_from(d.label, label, label_width, ' ');
    const sheet_cell &l = cell_of(c_label, n);
    set_cursor(l.col, l.row);
    tty_write(d.label);
    d.gain = g;
    show_number(cell_of(c_gain, n), d.gain);
    d.clip = clip;
    show_number(cell_of(c_clip, n), d.clip);
    d.snr = s;
    show_number(cell_of(c_snr, n), d.snr);
}

void device_deflt(int n) {
    the_sheet.held.devices[n - 1] = wire_device;
    set_device(n, wire_label, wire_gain, wire_clip, wire_snr);
}

void set_chain_id(const char *id) {
    field_from(the_sheet.held.id, id, id_width, '_');
    std::memcpy(the_sheet.figures.id, the_sheet.held.id, sizeof the_sheet.figures.id);
    set_cursor(id_col, id_row);
    tty_write(the_sheet.held.id);
}
