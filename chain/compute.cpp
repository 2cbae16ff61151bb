// The chain's calculation: the levels at every device, then the analysis
// of them.
#include "chain/compute.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();

// Whether two values show the same in a result cell, two decimals: only
// values within a hundredth of each other are written out to tell.
bool same_shown(double a, double b) {
    if (a == b) return true;
    if (!(std::fabs(a - b) < 0.011)) return false;
    char s[400], t[400];
    auto e = std::to_chars(s, s + sizeof s, a, std::chars_format::fixed, 2).ptr;
    auto f = std::to_chars(t, t + sizeof t, b, std::chars_format::fixed, 2).ptr;
    return std::string_view(s, static_cast<std::size_t>(e - s)) ==
           std::string_view(t, static_cast<std::size_t>(f - t));
}

// Two levels in dB added as powers: the larger, and what the smaller adds to
// it. No power is formed, so a level thousands of dB up, as a long chain of
// large gains makes, stays finite and exact.
double power_sum(double a, double b) {
    constexpr double per_db = 0.23025850929940458; // ln 10 / 10
    const double hi = std::fmax(a, b), lo = std::fmin(a, b);
    return hi + std::log1p(std::exp((lo - hi) * per_db)) / per_db;
}

// Each source's noise power at the chain output, in dB, relative to the
// loudest so that no power overflows; then each as a percent of the sum.
void shares(const chain &c, double in_noise, results &m) {
    const int n_dev = m.device_count();
    double after = 0.0; // the gain after node n
    double top = -HUGE_VAL;
    for (int n = n_dev; n >= 0; --n) {
        double own = n == 0 ? in_noise : -c.devices[n - 1].snr;
        m.node[n].share = own + after; // at the output, for now
        if (n > 0) after += gain_through(c.devices[n - 1]);
    }
    top = m.node[0].share;
    for (const node_result &d : m.node)
        if (d.share > top) top = d.share;
    double sum = 0.0, own_sum = 0.0; // own_sum the devices' alone, not the input's
    for (int n = 0; n <= n_dev; ++n) {
        double p = m.node[n].share = std::pow(10.0, (m.node[n].share - top) / 10.0);
        sum += p;
        if (n > 0) own_sum += p;
    }
    // The devices' own noise at the output, less the gain it came through:
    // the same powers, so one logarithm for the chain. Device 1's alone is
    // never more than 315 dB below the input's (input noise 40 dBm, gain
    // 100 dB, S/N 175 dB), so their sum never falls out of a double's range.
    m.chain_ein = n_dev == 0 ? nan_v : top + 10.0 * std::log10(own_sum) - after;
    m.dominant = 0;
    for (int n = 0; n <= n_dev; ++n) {
        double p = m.node[n].share;
        if (p > m.node[m.dominant].share) m.dominant = n;
    }
    for (node_result &d : m.node)
        d.share = 100.0 * d.share / sum;
}

} // namespace

// As fixed_text writes it.
bool shown_below_zero(double v) {
    if (!(v < -0.004)) return false;
    if (v < -0.006) return true;
    char s[400];
    auto e = std::to_chars(s, s + sizeof s, v, std::chars_format::fixed, 2).ptr;
    return std::string_view(s, static_cast<std::size_t>(e - s)) != "-0.00";
}

bool peaks_clip(const node_result &d, double peaks) {
    return shown_below_zero(d.headroom - peaks);
}

void compute(const chain &c, results &m) {
    const int n_dev = static_cast<int>(c.devices.size());
    m.calculated = true;
    std::memcpy(m.id, c.id, sizeof m.id);
    m.node.resize(static_cast<std::size_t>(n_dev) + 1);
    node_result &in = m.node[0];
    std::strcpy(in.label, "input");
    const double in_level = c.has_signal ? c.signal : 0.0;
    const double in_noise = c.has_noise ? c.noise : 0.0;
    in.has_signal = c.has_signal;
    in.has_noise = c.has_noise;
    in.signal = in_level;
    in.noise = in_noise;
    in.clip = in.headroom = in.clip_in = nan_v;
    in.dyn_range = in_level - in_noise;
    in.noise_in = in_noise;
    in.lost = 0.0;
    in.at_limit = in.clipped = false;
    in.given = noise_given::snr;
    in.domain = signal_domain::analog;
    in.kind = device_kind::plain;
    m.to_spl = c.mic.present ? c.mic.spl - in_level : nan_v;
    // A microphone's maximum SPL is the input's clip level.
    if (c.mic.present && c.mic.has_max_spl) {
        in.clip = mic_dbu(c.mic, c.mic.max_spl);
        in.headroom = in.clip - in_level;
    }
    // Each device passes on the noise at its input, changed by its gain, and
    // adds its own noise at minus its S/N in dBm; the two add as powers.
    for (int i = 1; i <= n_dev; ++i) {
        const device &v = c.devices[i - 1];
        const node_result &before = m.node[i - 1];
        node_result &d = m.node[i];
        std::memcpy(d.label, v.label, sizeof d.label);
        d.has_signal = c.has_signal;
        d.has_noise = c.has_noise;
        const double g = gain_through(v);
        d.signal = before.signal + g;
        d.noise = power_sum(before.noise + g, -v.snr);
        d.dyn_range = d.signal - d.noise;
        d.clip = v.clip;
        d.headroom = v.clip - d.signal;
        // The gain from the chain input to this output, as the calculation
        // summed it.
        double through = d.signal - in_level;
        d.clip_in = v.clip - through;
        d.noise_in = -v.snr - through;
        d.lost = in.dyn_range - d.dyn_range;
        // Clipped as shown: a headroom that shows as 0.00 is not clipped.
        d.clipped = shown_below_zero(d.headroom);
        d.at_limit = false;
        d.given = v.given;
        d.domain = domain_after(v, before.domain);
        d.kind = v.kind;
        d.load = v.load;
        d.scale = scale_of(v);
    }
    m.limit = n_dev > 0 ? 1 : 0;
    m.chain_clip = n_dev > 0 ? m.node[1].clip_in : nan_v;
    for (int n = 2; n <= n_dev; ++n) {
        if (m.node[n].headroom < m.node[m.limit].headroom) m.limit = n;
        if (m.node[n].clip_in < m.chain_clip) m.chain_clip = m.node[n].clip_in;
    }
    for (int n = 1; n <= n_dev; ++n)
        m.node[n].at_limit = same_shown(m.node[n].headroom, m.node[m.limit].headroom);
    const node_result &out = m.node[n_dev];
    m.noise_in_total = out.noise - (out.signal - in_level);
    shares(c, in_noise, m);
    m.band = c.band, m.band_stated = c.band_stated, m.source_ohms = c.source_ohms;
}

results compute(const chain &c) {
    results m;
    compute(c, m);
    return m;
}

namespace {

void trimmed(const char *s, char *out, int size, bool underscores) {
    int a = 0, b = static_cast<int>(std::strlen(s));
    auto space = [&](char ch) { return ch == ' ' || (underscores && ch == '_'); };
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

void model_title(const results &m, char *out, int size) {
    trimmed(m.id, out, size, true);
}

std::string node_label(const node_result &n) {
    char b[label_width + 1];
    trimmed(n.label, b, sizeof b, false);
    return b;
}

std::string node_called_in_text(const results &m, int n) {
    if (n == 0) return "input";
    std::string l = node_label(m.node[n]);
    return "device " + std::to_string(n) + (l.empty() ? "" : " \"" + l + "\"");
}
