// The worksheet as a chain, and its calculation shown in the input S/N and result cells.
#include "app/model.h"

#include "app/worksheet.h"
#include "chain/compute.h"
#include "platform/pc.h"

#include <cstring>

void (*sheet_changed)() = nullptr;

namespace {

// A cell's characters, as they stand: the worksheet is the document of its
// labels and its ID.
void text_of(const sheet_cell &c, char *out) {
    for (int i = 0; i < c.width; ++i)
        out[i] = static_cast<char>(cell_ch(c.col + i, c.row));
    out[c.width] = '\0';
}

bool blank(const sheet_cell &c) {
    for (int i = 0; i < c.width; ++i)
        if (cell_ch(c.col + i, c.row) != ' ') return false;
    return true;
}

} // namespace

chain sheet_chain() {
    chain c{};
    text_of(cell_of(c_id), c.id);
    // A blank dBm cell is an input level never entered.
    c.has_signal = !blank(cell_of(c_signal));
    c.has_noise = !blank(cell_of(c_noise));
    c.signal = in_level;
    c.noise = in_noise;
    c.devices.resize(devices);
    for (int n = 1; n <= devices; ++n) {
        auto &d = c.devices[n - 1];
        text_of(cell_of(c_label, n), d.label);
        d.gain = gain[n];
        d.clip = clip_lev[n];
        d.snr = snr[n];
    }
    return c;
}

results sheet_results() {
    chain c = sheet_chain();
    // The input S/N cell is the first that the calculation writes.
    if (!blank(cell_of(c_in_snr))) return compute(c);
    results r;
    std::memcpy(r.id, c.id, sizeof r.id);
    r.node.resize(devices + 1);
    std::strcpy(r.node[0].label, "input");
    for (int n = 1; n <= devices; ++n)
        std::memcpy(r.node[n].label, c.devices[n - 1].label, sizeof r.node[n].label);
    return r;
}

void calc() {
    // The chain model's levels as they stand, entered or not.
    chain c = sheet_chain();
    c.has_signal = c.has_noise = true;
    results r = compute(c);
    show_number(cell_of(c_in_snr), in_level - in_noise);
    for (int i = 0; i <= devices; ++i) {
        out_lev[i] = r.node[i].signal;
        noise_lev[i] = r.node[i].noise;
    }
    for (int i = 1; i <= devices; ++i) {
        const node_result &d = r.node[i];
        show_number(cell_of(c_head, i), d.headroom, true);
        show_number(cell_of(c_out, i), d.signal, true);
        show_number(cell_of(c_nlev, i), d.noise, true);
        show_number(cell_of(c_dyn, i), d.dyn_range, true);
    }
    if (sheet_changed) sheet_changed();
}
