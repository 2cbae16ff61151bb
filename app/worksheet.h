// The worksheet on the PC screen: its start-up paint and the numbers in its cells.
#pragma once

#include "chain/cells.h"

void start_paint();
// A number in its cell, filling the cell's width with its decimals: in the
// cell's own attributes, or with in_text_attr set in text_attr.
void show_number(const sheet_cell &c, double v, bool in_text_attr = false);
