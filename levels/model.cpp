#include "levels/model.h"

#include "platform/pc.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();

// A worksheet cell's characters, as they stand.
void text_of(const sheet_cell &c, char *out) {
    for (int i = 0; i < c.width; ++i)
        out[i] = static_cast<char>(cell_ch(c.col + i, c.row));
    out[c.width] = '\0';
}

bool blank(const sheet_cell &c) {
    for (int i = 0; i < c.width; ++i)
        if (cell_ch(c.col + i, c.row) != ' ') return false;
    return true;
}

// Whether two values show the same in a result cell.
bool same_shown(double a, double b) {
    char s[32], t[32];
    std::snprintf(s, sizeof s, "%7.2f", a);
    std::snprintf(t, sizeof t, "%7.2f", b);
    return std::strcmp(s, t) == 0;
}

// Each source's noise power at the chain output, in dB, relative to the
// loudest so that no power overflows; then each as a percent of the sum.
void shares(level_model &m) {
    double at_out[nodes];
    double after = 0.0; // the gain after node n
    for (int n = devices; n >= 0; --n) {
        double own = n == 0 ? in_noise : -snr[n];
        at_out[n] = own + after;
        if (n > 0) after += gain[n];
    }
    double top = at_out[0];
    for (double d : at_out)
        if (d > top) top = d;
    double p[nodes], sum = 0.0;
    for (int n = 0; n <= devices; ++n)
        sum += p[n] = std::pow(10.0, (at_out[n] - top) / 10.0);
    m.dominant = 0;
    for (int n = 0; n <= devices; ++n) {
        m.node[n].share = 100.0 * p[n] / sum;
        if (p[n] > p[m.dominant]) m.dominant = n;
    }
}

} // namespace

level_model read_model() {
    level_model m{};
    static_assert(std::size_t{id_width} < sizeof m.id &&
                  static_cast<std::size_t>(cell_of(c_label, 1).width) < sizeof m.node[0].label);
    text_of(cell_of(c_id), m.id);
    std::strcpy(m.node[0].label, "input");
    for (int n = 1; n <= devices; ++n)
        text_of(cell_of(c_label, n), m.node[n].label);
    // The input S/N cell is the first that the calculation writes; a blank
    // dBm cell is an input level never entered.
    m.calculated = !blank(cell_of(c_in_snr));
    bool sig = !blank(cell_of(c_signal)), noi = !blank(cell_of(c_noise));
    m.chain_clip = nan_v;
    for (level_node &d : m.node) {
        d.signal = d.noise = d.clip = d.headroom = d.dr = d.share = d.clip_in = d.noise_in = nan_v;
    }
    if (!m.calculated) return m;

    for (int n = 0; n <= devices; ++n) {
        level_node &d = m.node[n];
        d.has_signal = sig;
        d.has_noise = noi;
        d.signal = out_lev[n];
        d.noise = noise_lev[n];
        d.dr = out_lev[n] - noise_lev[n];
        if (n == 0) {
            d.noise_in = in_noise;
            continue;
        }
        d.clip = clip_lev[n];
        d.headroom = clip_lev[n] - out_lev[n];
        // The gain from the chain input to this output, as the calculation
        // summed it.
        double through = out_lev[n] - out_lev[0];
        d.clip_in = clip_lev[n] - through;
        d.noise_in = -snr[n] - through;
        // Rounding in the sum of the gains is not clipping.
        m.clipped[n] = d.headroom < -1e-9;
    }
    m.limit = 1;
    m.chain_clip = m.node[1].clip_in;
    for (int n = 2; n <= devices; ++n) {
        if (m.node[n].headroom < m.node[m.limit].headroom) m.limit = n;
        if (m.node[n].clip_in < m.chain_clip) m.chain_clip = m.node[n].clip_in;
    }
    for (int n = 1; n <= devices; ++n)
        m.at_limit[n] = same_shown(m.node[n].headroom, m.node[m.limit].headroom);
    shares(m);
    return m;
}

namespace {

void trimmed(const char *s, char *out, int size, bool underscores) {
    int a = 0, b = static_cast<int>(std::strlen(s));
    auto space = [&](char c) { return c == ' ' || (underscores && c == '_'); };
    while (a < b && space(s[a]))
        ++a;
    while (b > a && space(s[b - 1]))
        --b;
    int n = 0;
    for (int i = a; i < b && n < size - 1; ++i)
        out[n++] = underscores && s[i] == '_' ? ' ' : s[i];
    out[n] = '\0';
}

} // namespace

void model_title(const level_model &m, char *out, int size) {
    trimmed(m.id, out, size, true);
}

void node_name(const level_node &n, char *out, int size) {
    trimmed(n.label, out, size, false);
}
