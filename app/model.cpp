// The worksheet's chain model: its numbers, and a device set and shown.
#include "app/model.h"

#include "app/worksheet.h"
#include "platform/pc.h"

double in_level, in_noise;
double gain[devices + 1], clip_lev[devices + 1], snr[devices + 1];
double out_lev[devices + 1], noise_lev[devices + 1];
chain off_sheet = wire_chain(devices);

void chain_reset() {
    in_level = in_noise = 0.0;
    for (int i = 0; i <= devices; ++i)
        gain[i] = clip_lev[i] = snr[i] = out_lev[i] = noise_lev[i] = 0.0;
    off_sheet = wire_chain(devices);
}

// Each value is stored first and then shown from the model.
void set_device(int n, const char *label, double g, double clip, double s) {
    const sheet_cell &l = cell_of(c_label, n);
    set_cursor(l.col, l.row);
    tty_write(label);
    gain[n] = g;
    show_number(cell_of(c_gain, n), gain[n]);
    clip_lev[n] = clip;
    show_number(cell_of(c_clip, n), clip_lev[n]);
    snr[n] = s;
    show_number(cell_of(c_snr, n), snr[n]);
}

void device_deflt(int n) {
    off_sheet.devices[n - 1] = wire_device;
    set_device(n, wire_label, wire_gain, wire_clip, wire_snr);
}
