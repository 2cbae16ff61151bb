// The worksheet's model: the chain it holds and its results, a device set in it, and its
// calculation.
#pragma once

#include "chain/cells.h"
#include "chain/compute.h"

// What the worksheet holds. The chain is the one its cells show: the ID as
// its entry writes it (blanks as underscores), each label its 7 characters
// as typed, blanks included, an input level entered only once typed (its
// level 0 until then), and the device values as shown. Beside the cells it
// keeps what a chain opened from a file held that the worksheet has no
// cell for: the input's tolerances and each device's range of gain,
// tolerances and how its noise was given. A device given by an EIN or bits
// keeps the S/N it shows when its gain or clip level is typed anew, so its
// snr may then differ from what its EIN or bits give: the save keeps them
// only while they give the S/N shown. A chain typed in holds none of it; a
// device made a wire again loses its own, and one given an S/N typed its
// EIN or bits.
struct worksheet {
    chain held = wire_chain(sheet_devices);
    // The devices the chain opened listed, fewer where the worksheet padded
    // it with wires: a JSON save leaves out the wires still left at its end.
    int listed = sheet_devices;
    // Not calculated until an editor first returns; from then on the
    // figures of the last calculation, the ID as it now stands.
    results figures;
};
// The worksheet on the screen.
extern worksheet the_sheet;
// A fresh worksheet: the template's ID, straight wires, nothing entered,
// nothing calculated.
void chain_reset();

// Device n takes the values and shows them in its cells, as typed ones
// show; the label is its cell's 7 characters.
void set_device(int n, const char *label, double g, double clip, double s);
// Makes device n a straight wire, with nothing held for it.
void device_deflt(int n);
// The chain ID as its entry writes it, 55 characters, stored and shown.
void set_chain_id(const char *id);

// The chain computed, then its input S/N and result cells painted.
void calc();
// What the views show of the worksheet: its results once calculated, else
// the labels and the ID alone.
results sheet_results();
// Called, when set, after each calculation and each chain ID entry, while
// the worksheet is on the screen: for a view of the chain beside it.
extern void (*sheet_changed)();
