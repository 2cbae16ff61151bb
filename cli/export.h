// `delvaron --diagram OUT FILE`: the level diagram of a chain, as a picture
// or a text chart, with no terminal.
#pragma once

#include "chain/chain.h"

// OUT is a .svg, .png or .pdf file, or "-" for the text chart on standard
// output. 0 when this program can write it; else 2, having said why in one
// line on standard error. Checked before FILE is read.
int diagram_target(const char *out);
// Draws the diagram of chain into OUT (checked by diagram_target). Gives
// the exit status, having written one line to standard error on a
// failure: 1 when OUT cannot be written.
int diagram_command(const char *out, const chain &c);
