// Drives the real program on a bare pseudo-terminal, with nothing between it
// and the test: for what a multiplexer would hide or change, such as output
// that nobody reads, bytes that arrive in pieces, or the terminal's answers to
// the program's queries. The screen is kept by libvterm.
#pragma once

#include "answers.h"
#include "terminal.h"
#include "tmux.h"
#include "util.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace e2e {

struct pty_options {
    // The program started: the one under test unless given.
    std::string program;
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
    // The background the terminal says it has when asked (OSC 11),
    // 0xRRGGBB; -1 for a terminal that does not answer that.
    long background = -1;
    // The test holds the terminal open too, so that what the program leaves
    // unread stays there after it ends, for whatever reads it next.
    bool keep_terminal = false;
    // The program works in a fresh temporary directory of its own, gone
    // with it, as under tmux; else in the test's working directory.
    bool own_dir = false;
};

class pty_term : public terminal {
  public:
    explicit pty_term(pty_options o = {});
    ~pty_term() override;
    pty_term(const pty_term &) = delete;
    pty_term &operator=(const pty_term &) = delete;

    // Bytes to the program as the terminal would send them, in one go.
    void send(std::string_view bytes);
    // The same, then a wait until the program has read them, and all else
    // sent to it meanwhile, and holds none of it back for more to come (a
    // lone Esc, a paste's end): what is sent next is a read of its own, as
    // after a hand's pause.
    ::testing::AssertionResult send_taken(std::string_view bytes);
    // Whether answers to the program's queries are still held back, to be
    // sent once their time comes (answer_ms).
    bool answers_held() const { return !held_answers_.empty(); }
    // Text typed at a hand's pace: each character a read of its own, the
    // next sent once the program has read it.
    void type(std::string_view text) override;
    // The bytes the terminal sends for the key, in the modes the program
    // has set, as reports where it has asked for the keyboard protocol.
    void press(std::string_view key) override;
    using terminal::press;
    // Line breaks go as they stand. It returns once the program has read it
    // all, and holds none of it back for more to come.
    void paste(std::string_view text, bool bracketed = true) override;
    void resize(int width, int height) override;
    const std::string &dir() const override { return dir_; }

    // While false, the program's output is not read, so the pseudo-terminal
    // fills up and the program's writes block, as on a frozen terminal.
    void set_reading(bool on) { reading_ = on; }
    // The program's output stopped, or let go on, from its side of the
    // terminal (tcflow), as Scroll Lock, a stalled ssh link or a frozen
    // emulator stop it: its writes block at once, whoever reads.
    void set_flow(bool on);
    // How many of the bytes sent the program has yet to read.
    int unread_by_program() const;
    // Reads what has come, for up to ms milliseconds.
    void pump(int ms = 0);
    // Reads until no output has come for quiet, so that counts are final.
    void settle(duration quiet = 100ms) override;

    screen_image screen() override;
    ::testing::AssertionResult wait_for(const std::function<bool(const screen_image &)> &pred,
                                        duration timeout = patience) override;
    ::testing::AssertionResult wait_row(int y, std::string_view prefix,
                                        duration timeout = patience) override;
    // Everything the program has written so far.
    const std::string &output() const { return out_; }
    // As far as the output has been read.
    int bells() const override { return model_.bells(); }
    ::testing::AssertionResult wait_bells(int n, duration timeout = patience) override;
    // The keyboard protocol's flags as the program left them: the top of the
    // stack of its pushes and pops, 0 when empty.
    int kitty_flags() const { return answers_.kitty_flags(); }
    // Every push and pop seen, in order: ">1", "<1", ...
    const std::vector<std::string> &kitty_log() const { return answers_.kitty_log(); }

    pid_t pid() const override { return pid_; }
    void signal(int sig) const;
    ::testing::AssertionResult wait_exit(duration timeout = patience) override;
    int status() const override { return status_; }
    // The terminal's modes, as `stty -g` would print them: before the program
    // started, and now.
    const std::string &modes_before() const { return modes_before_; }
    std::string modes() const;
    // With keep_terminal: the input still waiting on the terminal, as the
    // shell would read it next.
    std::string unread() const;

  private:
    void take(std::string_view bytes);
    // Waits, reading the output every every_ms, until the program has read
    // as much more than read_before as was sent since sent_before; with
    // taken, until it also holds none of it back for more to come.
    ::testing::AssertionResult wait_read(long long read_before, long long sent_before, bool taken,
                                         int every_ms);
    void reap(bool block);

    pty_options opt_;
    std::unique_ptr<temp_dir> own_dir_;
    std::string dir_;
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
    std::chrono::steady_clock::time_point last_sent_{};
    long long sent_ = 0; // bytes written to the program so far
};

} // namespace e2e
