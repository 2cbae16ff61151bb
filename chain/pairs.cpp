// Two chains' nodes paired, by place or by label.
#include "chain/pairs.h"

#include <algorithm>

std::string trimmed_label(const device &d) {
    std::string s(d.label);
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::vector<node_pair> pair_nodes(const chain &a, const chain &b, bool by_label) {
    const int na = a.devices.count(), nb = b.devices.count();
    std::vector<node_pair> v = {{0, 0}};
    if (!by_label) {
        for (int n = 1; n <= std::max(na, nb); ++n)
            v.push_back({n <= na ? n : -1, n <= nb ? n : -1});
        return v;
    }
    // Kept in order, so that what a reads first b reads first too: a device
    // of a that is passed over is one removed.
    int next = 1; // a's first device not yet paired nor passed over
    for (int j = 1; j <= nb; ++j) {
        const std::string l = trimmed_label(b.devices[j - 1]);
        int found = -1;
        for (int i = next; !l.empty() && i <= na && found < 0; ++i)
            if (trimmed_label(a.devices[i - 1]) == l) found = i;
        if (found < 0) {
            v.push_back({-1, j});
            continue;
        }
        for (int i = next; i < found; ++i)
            v.push_back({i, -1});
        v.push_back({found, j});
        next = found + 1;
    }
    for (int i = next; i <= na; ++i)
        v.push_back({i, -1});
    return v;
}
