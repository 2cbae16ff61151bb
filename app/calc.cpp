// The worksheet's calculation: its chain computed, then shown in the input S/N and result cells.
#include "app/model.h"

#include "app/worksheet.h"

#include <cstring>

void (*sheet_changed)() = nullptr;

results sheet_results() {
    if (the_sheet.figures.calculated) return the_sheet.figures;
    const chain &c = the_sheet.held;
    results r;
    std::memcpy(r.id, c.id, sizeof r.id);
    r.node.resize(sheet_devices + 1);
    std::strcpy(r.node[0].label, "input");
    for (int n = 1; n <= sheet_devices; ++n)
        std::memcpy(r.node[n].label, c.devices[n - 1].label, sizeof r.node[n].label);
    return r;
}

void calc() {
    const chain &c = the_sheet.held;
    results &r = the_sheet.figures;
    // A level never entered is 0 dBm, to the calculation as in the model.
    compute(c, r);
    show_number(cell_of(c_in_snr), c.signal - c.noise);
    for (int i = 1; i <= sheet_devices; ++i) {
        const node_result &d = r.node[i];
        show_number(cell_of(c_head, i), d.headroom, true);
        show_number(cell_of(c_out, i), d.signal, true);
        show_number(cell_of(c_nlev, i), d.noise, true);
        show_number(cell_of(c_dyn, i), d.dyn_range, true);
    }
    if (sheet_changed) sheet_changed();
}
