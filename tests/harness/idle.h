// Whether a process has nothing left to do until something comes to it,
// read from /proc: what a test waits for before it asserts that nothing
// more happens, instead of a pause that a loaded machine can outlast.
#pragma once

#include <sys/types.h>

namespace e2e {

// Every thread of pid asleep in a wait with no time limit (a read, a poll
// or select without a timeout, a futex without one, a pause, a child's
// end), or the process stopped or gone. A thread that is running, or has
// been woken and waits for a processor, is not idle however long that
// takes; nor is one in a timed wait (an Esc or a paste held for its rest),
// as its timer will act. With writes_wait, a thread blocked writing counts
// as idle too, for a terminal whose output is held back on purpose. Where
// /proc does not say (another user's process, no such file), it counts as
// idle, and the caller's own quiet interval is all there is.
bool process_idle(pid_t pid, bool writes_wait = false);

} // namespace e2e
