// The answers a terminal sends back to what a program asks of it, for the
// pseudo-terminals of the end-to-end tests and the bench.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// Follows a program's output and answers, in the order asked, the primary
// device attributes request (CSI c), as every terminal does, and, for a
// terminal that speaks the keyboard protocol, its flags query (CSI ? u),
// keeping the stack of the program's pushes (CSI > n u) and pops (CSI < n u),
// and, for a terminal given a background, the query of it (OSC 11 ; ?).
// A sequence cut between two reads is answered once its end has come.
class terminal_answers {
  public:
    explicit terminal_answers(bool kitty_keyboard = false, long background = -1)
        : kitty_(kitty_keyboard), background_(background) {}

    // The program's output; gives what the terminal answers to it.
    std::string feed(std::string_view output);

    // The keyboard protocol's flags as the program left them: the top of
    // the stack, 0 when empty.
    int kitty_flags() const { return stack_.empty() ? 0 : stack_.back(); }
    // Every push and pop seen, in order: ">1", "<1", ...
    const std::vector<std::string> &kitty_log() const { return log_; }

  private:
    bool kitty_;
    long background_;  // 0xRRGGBB, or -1 for none
    std::string tail_; // output that may still begin a sequence
    std::vector<int> stack_;
    std::vector<std::string> log_;
};

} // namespace e2e
