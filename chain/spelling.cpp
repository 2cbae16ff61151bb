// The known name nearest a misspelt one, for a message's "did you mean".
#include "chain/spelling.h"

#include <algorithm>
#include <vector>

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The optimal string alignment distance: Levenshtein's, with a swap of two
// neighbours one edit, as the commonest slip of typing ("gian").
std::size_t distance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size(), m = b.size();
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            const bool same = lower(a[i - 1]) == lower(b[j - 1]);
            d[i][j] =
                std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// Past this a text is no slip of a name, and is not compared.
constexpr std::size_t longest = 64;

} // namespace

std::string nearest_name(std::string_view s, std::span<const std::string_view> names) {
    if (s.size() > longest) return "";
    std::string_view best;
    std::size_t best_d = 0;
    for (std::string_view n : names) {
        const std::size_t d = distance(s, n), most = n.size() <= 4 ? 1 : 2;
        if (s == n || d > most) continue;
        if (best.empty() || d < best_d) best = n, best_d = d;
    }
    return std::string(best);
}

std::string did_you_mean(std::string_view s, std::span<const std::string_view> names) {
    std::string n = nearest_name(s, names);
    return n.empty() ? "" : "; did you mean " + n + "?";
}
