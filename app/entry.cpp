// The number entry both editors share: a number typed and held to its limits.
#include "app/editors.h"

#include "kit/console.h"
#include "kit/line_editor.h"

// The rule of every number entry, in both editors.
entry_outcome number_entry(limit_row row, double &value) {
    char inputs[130];
    get_kybrd(inputs, 10);
    // Nothing typed, Esc, or a leading blank.
    if (inputs[0] == ' ') return entry_left;
    double v = to_number(inputs);
    if (!within(row, v)) {
        ring_bell();
        return entry_refused;
    }
    value = row == lim_volts ? volts_to_dbm(v) : v;
    return entry_taken;
}
