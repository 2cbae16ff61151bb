// The level diagram live beside the worksheet, where the terminal has room
// for it beyond the 80x25 screen: the model as the last calculation left
// it, painted into the cells the terminal front end gives.
#pragma once

#include "platform/term_display.h"
#include "views/chart.h"

// What the diagram shows from now on: the worksheet's results after a
// calculation or a chain ID entry.
void live_update(const results &r);

// The painter for the front end: the chart with a blank margin between it
// and the worksheet, its roles as colours, or as bold and reverse only.
void live_paint(side_cell *cells, int cols, int rows, side_where where, bool colour, bool unicode);

// How a chart role shows.
side_cell live_style(chart_role r, bool colour);
