// The screen capture: the screen but for its command line, saved to a file.
#pragma once

#include "platform/pc.h"

#include <cstdio>
#include <string>

// The file a save goes to, as named on the prompt row: the entry as typed,
// blanks filling it out to 24 characters, for the messages; the name
// without its trailing blanks.
struct save_file {
    int row;
    char entry[25];
    char name[25];
};
// Asks for the file's name on the cursor's row, and clears the row again;
// false when none was given (the entry empty, cancelled, or starting with a
// blank).
bool ask_save_file(save_file &f);
// Writes the capture (scrn_to_file) to the file, or shows why not.
void save_capture(const save_file &f);
// Writes bytes to the file as the capture is written, with its messages.
void save_bytes(const save_file &f, const std::string &bytes);
// The rows a capture holds: the screen but for its command line.
constexpr int capture_rows = scr_rows - 1;
// Rows 1 to capture_rows of the screen as the capture writes them: 80
// characters and CR LF each. False as soon as a write fails.
bool scrn_to_file(std::FILE *f);
