// S: the worksheet saved, as a JSON chain or as its screen capture.
#pragma once

#include "chain/chain.h"

// The worksheet as a chain file holds it: sheet_chain's values with what
// the chain opened held beside them (off_sheet). A device keeps its noise
// as an EIN or bits only while that gives the S/N its cell holds, so that
// the file reads back to the figures shown.
chain saved_chain();
// Whether a capture of c loses anything of it: a device's noise given as
// an EIN or bits, a range of gain, a tolerance.
bool capture_drops(const chain &c);
// Asks for a file name on the command line; writes JSON for a name ending
// in .json, else the screen capture, once the user has agreed to lose what
// a capture cannot hold.
void save_sheet();
