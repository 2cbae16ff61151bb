#include "answers.h"

#include <cstdlib>

namespace e2e {

std::string terminal_answers::feed(std::string_view output) {
    tail_.append(output);
    std::string answers;
    std::size_t i;
    while ((i = tail_.find("\x1b[")) != std::string::npos) {
        // Parameters and intermediates, then the final byte.
        std::size_t j = i + 2;
        while (j < tail_.size() && static_cast<unsigned char>(tail_[j]) >= 0x20 &&
               static_cast<unsigned char>(tail_[j]) <= 0x3F)
            ++j;
        if (j == tail_.size()) break; // the rest is still to come
        const std::string params = tail_.substr(i + 2, j - i - 2);
        const char final = tail_[j];
        tail_.erase(0, j + 1);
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
