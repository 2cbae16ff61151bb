// Text broken into lines at its blanks, for the notice and the diagram alike.
#pragma once

#include <string>
#include <vector>

// s in lines of at most width characters, broken at blanks; a word longer
// than a line is cut. For std::string and std::u32string alike.
template <class S> std::vector<S> wrap_words(const S &s, int width) {
    std::vector<S> lines;
    if (width <= 0) return lines;
    const auto w = static_cast<std::size_t>(width);
    S line;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t sp = s.find(' ', i);
        S word = s.substr(i, sp == S::npos ? sp : sp - i);
        i = sp == S::npos ? s.size() : sp + 1;
        if (!line.empty() && line.size() + 1 + word.size() > w) {
            lines.push_back(line);
            line.clear();
        }
        while (word.size() > w) {
            lines.push_back(word.substr(0, w));
            word.erase(0, w);
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}
