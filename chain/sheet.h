// The worksheet as a form: its 80x23 template, the devices it holds, and the
// capture of a chain filled in, which is how a chain is saved as a screen.
// Where each value stands on it is the worksheet's own, in chain/cells.h.
#pragma once

#include "chain/chain.h"

#include <string>

struct results;

// The devices of the chain, numbered 1 to sheet_devices everywhere, as the user
// sees them.
constexpr int sheet_devices = 5;

// The template, row by row, 80 characters each.
extern const char *const sheet[23];
// The capture of chain c (of sheet_devices devices) as the worksheet shows it
// once calculated, r its results; before any calculation (r null, or not
// calculated) the result cells and the input S/N stay blank. 24 rows of
// 80 bytes, each ended by CR LF.
std::string capture_of(const chain &c, const results *r);

// Whether d is the straight wire as padding leaves it: nothing of its own.
bool is_wire(const device &d);
// Chain c as the worksheet holds it: its devices, then straight wires up to
// sheet_devices. A chain of more devices is left as it is.
chain sheet_chain(const chain &c);
// One line where padding c to the worksheet's devices changes its figures
// (the wires add their noise, or one clips first), naming how; empty where
// it changes nothing shown, or nothing is padded. src names the chain.
std::string padding_note(const chain &c, const std::string &src);
