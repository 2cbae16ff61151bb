// The command line's editors: the input level's and the device's, and their number entry.
#pragma once

#include "chain/cells.h"
#include "chain/number.h"

// A number typed at the cursor into the line editor, 10 characters wide:
// a blank first character leaves the editor; a value outside row's limits
// rings the bell and changes nothing; an accepted one is stored in value,
// in dBm for volts, for the caller to show.
enum entry_outcome { entry_left, entry_refused, entry_taken };
entry_outcome number_entry(limit_row row, double &value);

void input_level();
// The signal or noise level entered as an accepted entry enters it: stored
// in the worksheet's chain and shown in its cells.
void set_input(bool noise, double level);

// The device whose number key k is; 0 for any other key.
constexpr int device_key(int k) {
    return k >= '1' && k < '1' + sheet_devices ? k - '0' : 0;
}
// The device editor, starting on device n.
void device_editor(short n);
