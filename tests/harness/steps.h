// Steps the end-to-end tests share, for the program in either harness
// (terminal.h) unless they take one by name. A step that ends in a wait
// gives its result, for ASSERT_TRUE; the others fail the test themselves.
#pragma once

#include "pty_term.h"
#include "terminal.h"
#include "tmux.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace e2e {

// The program under test.
inline const std::string bin = program_under_test();

// C typed at the main menu, and the chain ID prompt on the command line,
// row 25 (the last on a terminal of fewer rows).
::testing::AssertionResult open_chain_id(terminal &t, int row = 25);
// Types C and then text at the chain ID prompt, up to the point of Enter.
void start_chain_id(terminal &t, std::string_view text);
// A chain ID entered, and the screen once the main menu is back.
screen_image with_chain_id(terminal &t, std::string_view text);
// S typed at the main menu, then, once its prompt shows on row, the file's
// name and Enter.
::testing::AssertionResult save_as(terminal &t, std::string_view name, int row = 25);
// The worksheet as a picture of it (tests/support/sheets.h) shows it: rows 1 to 23,
// a blank row 24, the entry cells in reverse video and the rest normal.
// Empty when all match, else where they differ.
std::string sheet_mismatches(const screen_image &s, const char *const picture[23]);
// The program has ended with status and left the terminal as it found it:
// the same modes, the ordinary screen, the cursor showing.
void expect_terminal_given_back(tmux_term &t, int status);
// Still working after what it went through: it quits on Q then Y, with
// the terminal given back.
void quits_as_ever(tmux_term &t);
// Row 3 as the worksheet shows a chain ID: blanks as underscores, the field
// filled out with them.
std::string id_row(std::string_view id);
// Waits for the prompt on the command line, then answers it (and Enter):
// keys typed before a prompt shows are thrown away. After a prompt that did
// not come, the rest would only time out too.
void answer(terminal &t, std::string_view prompt, std::string_view text, bool enter = true);
// The demonstration chain typed in, each answer after its prompt, ending
// at the main menu.
void type_demo_chain(terminal &t);
// The help pager's footer for page n, columns 1 to 77.
std::string help_footer(int n);

// Polls done every 20 ms, with meanwhile between, until it holds; fails,
// saying what never came, after timeout.
::testing::AssertionResult wait_until(
    const std::function<bool()> &done, std::string_view what, duration timeout = patience,
    const std::function<void()> &meanwhile = [] {});
// The terminal reads nothing more, and the whole screen is repainted, one
// resize after another, until the program is blocked writing to it.
::testing::AssertionResult stall(pty_term &t);

// From /proc: the path of what for a process; its state letter (R or S
// running, T stopped), empty once it is gone; the system call it is blocked
// in and that call's first argument, -1 while it runs; whether it is
// blocked in write(2), on fd when fd is not -1; how often it has been
// switched out, which goes up each time it has run; the clock ticks it has
// used.
std::string proc_path(pid_t pid, std::string_view what);
std::string proc_state(pid_t pid);
long blocked_in(pid_t pid, long *first_arg = nullptr);
bool blocked_in_write(pid_t pid, int fd = -1);
long switches(pid_t pid);
long cpu_ticks(pid_t pid);
// Waits until the program has nothing in hand: asleep with no timer left to
// run (an open paste's second, a paste's end held for more), and on a bare
// terminal nothing sent to it unread; its output read meanwhile. Then it
// has read and done with all that was sent, however slow the machine.
::testing::AssertionResult wait_idle(terminal &t);
// Waits until the program has read all that was sent and holds none of it
// back for more, though a longer wait may run (an open paste's second, the
// second after a paste): a key sent next comes as a hand's would.
::testing::AssertionResult wait_taken(terminal &t);

} // namespace e2e
