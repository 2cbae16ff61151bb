/*
 * Plays the terminal's part for a program's output: feed looks for escape sequences in a stream
 * cut at arbitrary places and builds the replies to them. What is left over, the flag stack and
 * the log last from one call to the next, so one object must see the whole stream in order. Pushes
 * and pops get no reply; they change the flags that a later query reports.
 */
#include "answers.h"

#include <cstdio>
#include <cstdlib>

namespace e2e {

std::string terminal_answers::feed(std::string_view output) {
    tail_.append(output);
    std::string answers;
    std::size_t i;
    while ((i = tail_.find('\x1b')) != std::string::npos) {
        // The background's query, answered in 16 bits a part as xterm does.
        const std::string_view osc = "\x1b]11;?";
        if (tail_.compare(i, osc.size(), osc) == 0) {
            const std::size_t end = tail_.find_first_of("\x07\x1b", i + osc.size());
            if (end == std::string::npos || (tail_[end] == '\x1b' && end + 1 == tail_.size()))
                break;
            tail_.erase(0, end + (tail_[end] == '\x1b' ? 2 : 1));
            if (background_ >= 0) {
                char b[64];
                // Multiplying by 0x101 doubles a byte into 16 bits: a background of 0x1E2030 is
                // answered as rgb:1e1e/2020/3030.
                std::snprintf(b, sizeof b, "\x1b]11;rgb:%04lx/%04lx/%04lx\x1b\\",
                              (background_ >> 16 & 0xFF) * 0x101, (background_ >> 8 & 0xFF) * 0x101,
                              (background_ & 0xFF) * 0x101);
                answers += b;
            }
            continue;
        }
        // A piece of either, the rest still to come.
        if (osc.starts_with(std::string_view(tail_).substr(i)) || i + 1 == tail_.size()) break;
        // Not a CSI sequence: only the Esc goes, and the search resumes right after it.
        if (tail_[i + 1] != '[') {
            tail_.erase(0, i + 1);
            continue;
        }
        // Parameters and intermediates, then the final byte.
        std::size_t j = i + 2;
        while (j < tail_.size() && static_cast<unsigned char>(tail_[j]) >= 0x20 &&
               static_cast<unsigned char>(tail_[j]) <= 0x3F)
            ++j;
        if (j == tail_.size()) break; // the rest is still to come
        const std::string params = tail_.substr(i + 2, j - i - 2);
        const char final = tail_[j];
        tail_.erase(0, j + 1);
        // CSI c and CSI 0 c are answered; CSI > c, whose parameter is ">", is not.
        if (final == 'c' && (params.empty() || params == "0")) {
            answers += "\x1b[?62;22c";
            continue;
        }
        if (final != 'u' || params.empty() || !kitty_) continue;
        const char lead = params[0];
        const std::string num = params.substr(1);
        if (lead == '?' && num.empty()) {
            answers += "\x1b[?" + std::to_string(kitty_flags()) + "u";
        } else if (lead == '>') {
            int f = num.empty() ? 0 : std::atoi(num.c_str());
            stack_.push_back(f);
            log_.push_back(">" + std::to_string(f));
        } else if (lead == '<') {
            int n = num.empty() ? 1 : std::atoi(num.c_str());
            // Popping stops at an empty stack, but the log keeps the number asked for: CSI < 3 u
            // on one entry empties it and logs "<3".
            for (int k = 0; k < n && !stack_.empty(); ++k)
                stack_.pop_back();
            log_.push_back("<" + std::to_string(n));
        }
    }
    // Keep only what could still begin a sequence.
    std::size_t esc = tail_.rfind('\x1b');
    tail_ = esc == std::string::npos ? std::string() : tail_.substr(esc);
    return answers;
}

} // namespace e2e
