// The level diagram live beside the worksheet, where the terminal has room
// for it beyond the 80x25 screen.
#pragma once

// Set by --no-diagram: the terminal shows the worksheet alone.
extern bool live_off;
