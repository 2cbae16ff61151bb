// The screen capture: the screen but for its command line, saved to a file.
#pragma once

#include "platform/pc.h"

#include <cstdio>

// Saves the capture to a file named on the prompt row.
void save_scrn_to_disk();
// The rows a capture holds: the screen but for its command line.
constexpr int capture_rows = scr_rows - 1;
// Rows 1 to capture_rows of the screen as the capture writes them: 80
// characters and CR LF each. False as soon as a write fails.
bool scrn_to_file(std::FILE *f);
