// Whether a process has nothing left to do until something comes to it,
// read from /proc: what a test waits for before it asserts that nothing
// more happens, instead of a pause that a loaded machine can outlast.
#pragma once

#include <string>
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

// The same, but a poll or epoll wait whose time limit is longer than
// longer_than_ms counts as idle too: the process holds nothing it would act
// on sooner, such as a paste's end waiting for bytes that would make it text,
// though it may have a longer wait running, such as an open paste's second.
bool process_waiting(pid_t pid, int longer_than_ms, bool writes_wait = false);

// Whether pid has read at least n bytes, from whatever file, since it
// started (rchar in /proc/PID/io, its children's too); true where /proc does not say, as for a
// process gone. With the count taken before something is sent to it, this
// tells that it has read that too, where its terminal's queue cannot be
// seen, or may look empty while bytes are still on their way into it.
bool has_read(pid_t pid, long long n);
// The bytes pid has read so far, with those its children (and theirs) have:
// a program run under a wrapper is the wrapper's child; -1 where /proc does
// not say.
long long bytes_read(pid_t pid);

// Each thread of pid as /proc has it, a line each: its id, state and
// system call with arguments; for a wait that never ended, to say why.
std::string threads_report(pid_t pid);

// How often the threads of pid have gone to sleep so far, each wait that
// blocked once: a thread that has slept twice since a look has come back
// from whatever wait it was in, or about to enter, and begun another.
long sleeps(pid_t pid);

} // namespace e2e
