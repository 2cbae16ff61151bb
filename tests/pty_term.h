// Drives the real program on a bare pseudo-terminal, with nothing between it
// and the test: for what a multiplexer would hide or change, such as output
// that nobody reads, bytes that arrive in pieces, or the terminal's answers to
// the program's queries. The screen is kept by libvterm.
#pragma once

#include "answers.h"
#include "tmux.h"

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace e2e {

struct pty_options {
    std::vector<std::string> args;
    // Added to the environment after TERM=xterm-256color and a UTF-8 locale,
    // each in place of the one of its name; a name alone ("TERM") removes it.
    std::vector<std::string> env;
    int width = 80, height = 25;
    // Answer the keyboard protocol's flags query (CSI ? u) as a terminal
    // that speaks it; device attributes are answered either way.
    bool kitty_keyboard = false;
    // The answers held back this long, as GNU screen's come after about
    // 100 ms.
    int answer_ms = 0;
    // The test holds the terminal open too, so that what the program leaves
    // unread stays there after it ends, for whatever reads it next.
    bool keep_terminal = false;
};

class pty_term {
  public:
    explicit pty_term(pty_options o = {});
    ~pty_term();
    pty_term(const pty_term &) = delete;
    pty_term &operator=(const pty_term &) = delete;

    // Bytes to the program as the terminal would send them.
    void send(std::string_view bytes);
    void resize(int width, int height);

    // While false, the program's output is not read, so the pseudo-terminal
    // fills up and the program's writes block, as on a frozen terminal.
    void set_reading(bool on) { reading_ = on; }
    // Reads what has come, for up to ms milliseconds.
    void pump(int ms = 0);
    // Reads until no output has come for quiet, so that counts are final.
    void settle(duration quiet = 100ms);

    screen_image screen();
    ::testing::AssertionResult wait_for(const std::function<bool(const screen_image &)> &pred,
                                        duration timeout = 5s);
    ::testing::AssertionResult wait_row(int y, std::string_view prefix, duration timeout = 5s);
    // Everything the program has written so far.
    const std::string &output() const { return out_; }
    int bells() const { return model_.bells(); }
    // Waits for the n-th bell, then for the output to settle; fails if
    // more than n have rung.
    ::testing::AssertionResult wait_bells(int n, duration timeout = 5s);
    // The keyboard protocol's flags as the program left them: the top of the
    // stack of its pushes and pops, 0 when empty.
    int kitty_flags() const { return answers_.kitty_flags(); }
    // Every push and pop seen, in order: ">1", "<1", ...
    const std::vector<std::string> &kitty_log() const { return answers_.kitty_log(); }

    pid_t pid() const { return pid_; }
    void signal(int sig) const;
    ::testing::AssertionResult wait_exit(duration timeout = 5s);
    int status() const { return status_; } // 128 + n when killed by signal n
    // The terminal's modes, as `stty -g` would print them: before the program
    // started, and now.
    const std::string &modes_before() const { return modes_before_; }
    std::string modes() const;
    // With keep_terminal: the input still waiting on the terminal, as the
    // shell would read it next.
    std::string unread() const;

  private:
    void take(std::string_view bytes);
    void reap(bool block);

    pty_options opt_;
    vterm_screen model_;
    terminal_answers answers_;
    int fd_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    bool reading_ = true, exited_ = false;
    std::string out_;
    std::string modes_before_;
    int slave_ = -1;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> held_answers_;
};

} // namespace e2e
