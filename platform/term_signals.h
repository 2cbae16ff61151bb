// The terminal given back from a signal handler, and the signals the front
// end catches. What runs inside a handler lives in term_signals.cpp alone.
#pragma once

// Installs the handlers: job control and resizes are noted on a pipe that
// signal_fd() reads; every signal whose default ends the process, and every
// crash, gives the terminal back first. False, with nothing installed, when
// the pipe cannot be made: without it no signal could be acted on.
bool signals_start(const char *tty_path);
// Undoes signals_start: the handlers there were before, the pipe closed.
void signals_stop();
// The read end of the pipe, one byte per signal caught; -1 when none.
int signal_fd();
// Adds a terminfo string (or a literal sequence) to what a way out writes,
// in the order added, without its padding. Null and absent capabilities are
// skipped.
void reset_add(const char *seq);
// How long a way out waits for the answer to the start-up query, so that it
// never lands on the shell's command line: until it comes, for at least a
// second from the way out, and for as long as answer_late_ms from the query,
// as a slow link's round trip may take seconds. Times in milliseconds on the
// monotonic clock.
constexpr int answer_wait_ms = 1000;
constexpr int answer_late_ms = 5000;
constexpr long answer_deadline(long now, long asked) {
    return now + answer_wait_ms > asked + answer_late_ms ? now + answer_wait_ms
                                                         : asked + answer_late_ms;
}
// Where the program stands, for the handlers: whether it has the terminal,
// whether the keyboard protocol is pushed, whether the start-up query is
// still unanswered.
void signals_holding(bool on);
void signals_kbd_pushed(bool on);
void signals_query_open(bool on);
// The terminal's modes as they were at start-up, which every way out puts
// back; saved by signals_start.
void restore_modes();
// SIGTSTP's default action for one raise, then our handler again.
void stop_self();
