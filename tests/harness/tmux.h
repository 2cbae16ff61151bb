// Drives the real program in a private tmux server: keys in, the screen
// with its video attributes back, and how the program ended.
#pragma once

#include "screen.h"
#include "sheets.h"
#include "terminal.h"

#include <ostream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace e2e {

// The program under test: the one this tree built, or DELVARON_TEST_BIN
// where it is set, so that one build's tests can drive another build's
// program (the sanitizers' tests, the optimized program's timing).
const std::string &program_under_test();
// Whether that program carries the sanitizers: its own handlers then stand
// where a crash or a library loaded ahead of it would otherwise be seen.
bool program_sanitized();

// How a process ran: its exit status (128 + n when killed by signal n),
// what it wrote, and its peak memory.
struct run_result {
    int status = -1;
    std::string out, err;
    long peak_kb = 0; // its peak resident memory, ru_maxrss
};

// Runs argv (searched on PATH) to its end with stdin from stdin_path and
// stdout and stderr into pipes. env is the whole environment; empty means
// the test's own.
run_result run(const std::vector<std::string> &argv, const std::string &stdin_path = "/dev/null",
               const std::vector<std::string> &env = {});

// Reads `capture-pane -p -e` output (the video carries over lines, as tmux
// writes it only where it changes) into width x height cells, through the
// terminal model.
screen_image parse_capture(std::string_view text, int width, int height);

// BEL bytes in terminal output that do not end an OSC or other string.
int count_bells(std::string_view output);

// A private tmux server, 80x25, running the program with args in its pane,
// with the working directory a fresh temporary directory. Everything goes
// when it does.
class tmux_term : public terminal {
  public:
    explicit tmux_term(std::vector<std::string> args = {});
    ~tmux_term() override;
    tmux_term(const tmux_term &) = delete;
    tmux_term &operator=(const tmux_term &) = delete;

    // The temporary directory, which is also the program's working one.
    const std::string &dir() const override { return dir_; }

    // Text typed as it stands, in one go.
    void type(std::string_view text) override;
    // Named keys as tmux sends them to the pane.
    void press(std::string_view key) override;
    using terminal::press;
    void resize(int width, int height) override;
    // tmux's own paste of text, of any size: bracketed only if the program
    // turned the mode on (and bracketed set), line breaks as CR, as a
    // terminal pastes. Without bracketed, the bytes go as they stand.
    void paste(std::string_view text, bool bracketed = true) override;
    // Sets a tmux option on the server: "status on", ...
    void option(const std::string &name, const std::string &value);

    screen_image screen() override;
    // Polls the screen every 20 ms until pred holds.
    ::testing::AssertionResult wait_for(const std::function<bool(const screen_image &)> &pred,
                                        duration timeout = patience) override;
    ::testing::AssertionResult wait_row(int y, std::string_view prefix,
                                        duration timeout = patience) override;

    // Everything the program has written to the terminal so far.
    std::string output() const;
    int bells() const override { return count_bells(output()); }
    ::testing::AssertionResult wait_bells(int n, duration timeout = patience) override;
    void settle(duration quiet = 100ms) override;

    pid_t pid() const override;

    // The program has ended: its status as the shell saw it.
    ::testing::AssertionResult wait_exit(duration timeout = patience) override;
    int status() const override;
    // `stty -g` right before the program started and right after it ended.
    std::string stty_before() const;
    std::string stty_after() const;

    // Job control: the program stopped and the shell has the terminal; then
    // the shell's `fg`.
    ::testing::AssertionResult wait_stopped(duration timeout = patience) const;
    void resume();

  private:
    void start(std::vector<std::string> args);
    void clean_up() noexcept;
    run_result tmux(std::vector<std::string> args) const;
    std::string file(const std::string &name) const;
    void signal_fifo(const std::string &name);

    std::string dir_, socket_;
    std::vector<std::string> env_;
    pid_t server_pid_ = -1, pane_pid_ = -1;
};

} // namespace e2e
