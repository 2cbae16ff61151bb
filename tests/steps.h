// Steps the end-to-end tests share.
#pragma once

#include "tmux.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace e2e {

// Types C and then text at the chain ID prompt, up to the point of Enter.
void start_chain_id(tmux_term &t, std::string_view text);
// A chain ID entered, and the screen once the main menu is back.
screen_image with_chain_id(tmux_term &t, std::string_view text);
// The worksheet as a picture of it (tests/sheets.h) shows it: rows 1 to 23,
// a blank row 24, the entry cells in reverse video and the rest normal.
// Empty when all match, else where they differ.
std::string sheet_mismatches(const screen_image &s, const char *const picture[23]);
// The program has ended with status and left the terminal as it found it:
// the same modes, the ordinary screen, the cursor showing.
void expect_terminal_given_back(const tmux_term &t, int status);
// Still working after what it went through: it quits as ever, Q then Y,
// with the terminal given back.
void quits_as_ever(tmux_term &t);
// Row 3 as the worksheet shows a chain ID: blanks as underscores, the field
// filled out with them.
std::string id_row(std::string_view id);
// Waits for the prompt on the command line, then answers it (and Enter):
// keys typed before a prompt shows are thrown away. After a prompt that did
// not come, the rest would only time out too.
void answer(tmux_term &t, std::string_view prompt, std::string_view text, bool enter = true);
// The demonstration chain typed in, each answer after its prompt, ending
// at the main menu.
void type_demo_chain(tmux_term &t);
// The help pager's footer for page n, columns 1 to 77.
std::string help_footer(int n);

// From /proc: the state letter of a process (R or S running, T stopped),
// empty once it is gone; whether it is blocked in write(2), on fd when fd
// is not -1.
std::string proc_state(pid_t pid);
bool blocked_in_write(pid_t pid, int fd = -1);

} // namespace e2e
