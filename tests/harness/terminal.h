// The real program in a terminal, whichever harness holds it: tmux
// (tmux.h) or a bare pseudo-terminal (pty_term.h). The shared steps
// (steps.h) are written against this, so that they serve both.
#pragma once

#include "screen.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace e2e {

using namespace std::chrono_literals;
using duration = std::chrono::milliseconds;

// How long a wait for what a test expects goes on before it fails. It
// costs nothing when what is expected comes, so it is long: on two cores
// with the rest of the machine busy, a sanitized program can take seconds
// to answer.
inline constexpr duration patience = 60s;

// A hand's pause between two keys, as the tests take it: a wait of the
// program's no longer than this is one for more of what has come (a
// paste's end held for bytes that would make it text), not for a key.
inline constexpr int hand_pause_ms = 100;

class terminal {
  public:
    virtual ~terminal() = default;

    // Text typed, one key a character.
    virtual void type(std::string_view text) = 0;
    // A named key in tmux's spelling, with any of its C-, M- and S-
    // prefixes: Enter, Escape, Tab, BSpace, Up, PgDn, Home, F1, C-c, M-y...
    virtual void press(std::string_view key) = 0;
    void press(std::initializer_list<std::string_view> keys) {
        for (std::string_view k : keys)
            press(k);
    }
    // Text pasted, between the paste marks if the program turned
    // bracketed paste on and bracketed is set; without bracketed, the
    // bytes as they stand. It returns once the program has read all of it
    // and holds none of it back waiting for more (what comes moments after
    // a paste's end is taken for the paste's own), so that a key sent next
    // comes as a hand's would; an open paste's longer wait may still run.
    virtual void paste(std::string_view text, bool bracketed = true) = 0;
    virtual void resize(int width, int height) = 0;

    virtual screen_image screen() = 0;
    std::string row_text(int y) { return screen().row_text(y); }
    bool reverse(int x, int y) { return screen().reverse(x, y); }
    // Polls the screen until pred holds.
    virtual ::testing::AssertionResult
    wait_for(const std::function<bool(const screen_image &)> &pred,
             duration timeout = patience) = 0;
    // Row y starting with prefix.
    virtual ::testing::AssertionResult wait_row(int y, std::string_view prefix,
                                                duration timeout = patience) = 0;

    // The bells the program has rung so far.
    virtual int bells() const = 0;
    // Waits for the n-th bell, then for the output to settle; fails if
    // more than n have rung.
    virtual ::testing::AssertionResult wait_bells(int n, duration timeout = patience) = 0;
    // Waits until no output has come for quiet, so that counts are final.
    virtual void settle(duration quiet = 100ms) = 0;

    // The program's process id, once it has started.
    virtual pid_t pid() const = 0;
    // The program's working directory, where its files land.
    virtual const std::string &dir() const = 0;
    // The program has ended; then its status, 128 + n when killed by
    // signal n.
    virtual ::testing::AssertionResult wait_exit(duration timeout = patience) = 0;
    virtual int status() const = 0;
};

// The program started in tmux, or on a bare terminal in a directory of its
// own: the same steps then drive either.
std::unique_ptr<terminal> start_terminal(bool in_tmux);

} // namespace e2e
