// The worksheet's chain model: its numbers, a device set in it, and its calculation.
#pragma once

#include "chain/sheet.h"

// The chain: index 0 is the chain input, 1 to devices the devices.
extern double in_level, in_noise;
extern double gain[devices + 1], clip_lev[devices + 1], snr[devices + 1];
extern double out_lev[devices + 1], noise_lev[devices + 1];
void chain_reset();
// What the chain opened from a file held that the worksheet has no cell
// for: the input's tolerances and, for device n at devices[n - 1], how its
// noise was given (an EIN or bits), its range of gain and its tolerances;
// their other values are unused. A chain typed in holds none of it. A
// device made a wire again loses its own, and one given an S/N typed its
// EIN or bits.
extern chain off_sheet;
// Device n takes the values and shows them in its cells, as typed ones
// show; the label is its cell's 7 characters.
void set_device(int n, const char *label, double g, double clip, double s);
// Makes device n a straight wire, with nothing held for it.
void device_deflt(int n);

void calc();
// The worksheet as a chain: the numbers of the chain model, the labels and
// the ID from their cells, an input level entered where its cell is not
// blank. And what the views show of it: its results once calculated, else
// the labels and the ID alone.
chain sheet_chain();
struct results;
results sheet_results();
// Called, when set, after each calculation and each chain ID entry, while
// the worksheet is on the screen: for a view of the chain beside it.
extern void (*sheet_changed)();
