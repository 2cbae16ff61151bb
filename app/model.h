// The worksheet program: its screen, its chain and its commands.
#pragma once

#include "chain/number.h"
#include "chain/sheet.h"

// The device whose number key k is; 0 for any other key.
constexpr int device_key(int k) {
    return k >= '1' && k < '1' + devices ? k - '0' : 0;
}

// Worksheet.
void start_paint();
// A number in its cell, filling the cell's width with its decimals: in the
// cell's own attributes, or with in_text_attr set in text_attr.
void show_number(const sheet_cell &c, double v, bool in_text_attr = false);

// Paints the worksheet and makes the five devices straight wires; given a
// chain of five devices read from a file, then writes it in and calculates
// it once.
void start_up(const chain *f = nullptr);
// Starts up, then runs the main command loop; returns when the user has
// confirmed quitting.
void main_loop(const chain *f = nullptr);

// The chain: index 0 is the chain input, 1 to devices the devices.
extern double in_level, in_noise;
extern double gain[devices + 1], clip_lev[devices + 1], snr[devices + 1];
extern double out_lev[devices + 1], noise_lev[devices + 1];
void chain_reset();
// Device n takes the values and shows them in its cells, as typed ones
// show; the label is its cell's 7 characters.
void set_device(int n, const char *label, double g, double clip, double s);
// Makes device n a straight wire.
void device_deflt(int n);

// A number typed at the cursor into the line editor, 10 characters wide:
// a blank first character leaves the editor; a value outside row's limits
// rings the bell and changes nothing; an accepted one is stored in value,
// in dBm for volts, for the caller to show.
enum entry_outcome { entry_left, entry_refused, entry_taken };
entry_outcome number_entry(limit_row row, double &value);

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
void input_level();
// Shows the stored signal or noise level in its cells as an accepted entry
// does.
void show_input(bool noise);
// The device editor, starting on device n.
void device(short n);

// Help.
void page(const char *msg, int pg, int n);
