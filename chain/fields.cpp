// The named values of a chain, read and written in one place.
#include "chain/fields.h"

#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A device's number, entered.
bool of_device(value_kind k) {
    return value_of(k)->domain == value_domain::device && !value_of(k)->text;
}

// A number as short as it reads back, never with an exponent: 100000 W.
std::string plain(double v) {
    char b[400];
    return std::string(b, std::to_chars(b, b + sizeof b, v, std::chars_format::fixed).ptr);
}

// A value only some kinds of device have.
void put_kind_value(device &d, value_kind k, double v) {
    if (k == v_full_scale) d.full_scale = v;
    if (k == v_power) d.power = v;
    if (k == v_load) d.load = v;
    if (k == v_sensitivity) d.sensitivity = v;
    if (k == v_distance) d.distance = v;
    if (k == v_max_spl) d.max_spl = v;
}

// v put into device d, its S/N derived again from what it rests on.
void put_device(device &d, value_kind k, double v) {
    switch (k) {
    case v_gain:
        d.gain = v;
        break;
    case v_clip:
        d.clip = v;
        break;
    case v_snr:
        d.given = noise_given::snr, (d.snr_held ? d.quoted_snr : d.snr) = v;
        break;
    case v_ein:
        d.given = noise_given::ein, d.given_value = v;
        break;
    case v_bits:
        d.given = noise_given::bits, d.given_value = v;
        break;
    case v_full_scale:
    case v_power:
    case v_load:
    case v_sensitivity:
    case v_distance:
    case v_max_spl:
        put_kind_value(d, k, v);
        d.clip = kind_clip(d);
        break;
    default:
        return;
    }
    d.snr = effective_snr(d);
}

// The microphone's value v, and the input levels that follow it.
void put_mic(chain &c, value_kind k, double v) {
    chain::microphone &m = c.mic;
    if (k == v_mic_sens) m.sensitivity = v;
    if (k == v_mic_spl) m.spl = v;
    if (k == v_mic_noise) m.self_noise = v, m.has_self_noise = true;
    if (k == v_mic_max) m.max_spl = v, m.has_max_spl = true;
    c.has_signal = true, c.signal = mic_dbu(m, m.spl);
    c.has_noise = m.has_self_noise;
    c.noise = m.has_self_noise ? mic_dbu(m, m.self_noise) : 0.0;
}

bool of_mic(value_kind k) {
    return k == v_mic_sens || k == v_mic_spl || k == v_mic_noise || k == v_mic_max;
}

// Why chain c has no value f, or "" where it has: a device's kind takes
// only some, and a microphone's input has its own.
std::string not_here(const chain &c, field f) {
    if (f.dev > 0) {
        const device &d = c.devices[f.dev - 1];
        if (kind_takes(d.kind, f.kind)) return "";
        return std::string("a device of kind ") + kind_name(d.kind) + " has no " +
               value_of(f.kind)->said;
    }
    if (of_mic(f.kind) && !c.mic.present) return "the input is not a microphone";
    if ((f.kind == v_signal || f.kind == v_noise) && c.mic.present)
        return "the input is a microphone, whose levels follow its sensitivity and SPL";
    return "";
}

// How a message names the noise a derived S/N comes from.
std::string noise_said(const device &d) {
    if (d.given == noise_given::snr)
        return "an S/N of " + shortest(d.quoted_snr) + " dB re " +
               (d.snr_re_clip ? "its clip level of " + shortest(d.clip) + " dBm"
                              : shortest(d.snr_re) + " dBu");
    if (d.given == noise_given::ein)
        return "an EIN of " + shortest(d.given_value) + " dBu at " + shortest(d.gain) +
               " dB of gain";
    return shortest(d.given_value) + (d.given_value == 1 ? " bit" : " bits") +
           " at a clip level of " + shortest(d.clip) + " dBm";
}

// What the line editor stores of a typed text: the printable ASCII bytes and
// 127, the PC's house glyph, so that every chain it saved reads back.
bool typeable(std::string_view s, std::string &why) {
    for (char ch : s)
        if (unsigned char b = static_cast<unsigned char>(ch); b < 32 || b > 127) {
            char x[64];
            std::snprintf(x, sizeof x, "byte 0x%02X is not a character that can be typed", b);
            why = x;
            return false;
        }
    return true;
}

} // namespace

bool id_typeable(std::string_view s, std::string &why) {
    if (!s.starts_with(' ')) return true;
    why = "an ID cannot start with a blank, as the worksheet's entry takes a leading blank for "
          "none";
    return false;
}

namespace {

device &dev(chain &c, field f) {
    return c.devices[f.dev - 1];
}
const device &dev(const chain &c, field f) {
    return c.devices[f.dev - 1];
}

} // namespace

std::size_t device_name(std::string_view s, int &n) {
    if (s.size() < 2 || s[0] != 'd' || s[1] < '1' || s[1] > '9') return 0;
    std::size_t i = 1;
    n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n <= max_devices)
        n = n * 10 + (s[i++] - '0');
    return n <= max_devices ? i : 0;
}

bool has_device(const chain &c, int n, std::string &why) {
    if (n <= c.devices.count()) return true;
    why = "d" + std::to_string(n) + ": the chain has " + std::to_string(c.devices.count()) +
          " devices";
    return false;
}

bool field_by_name(std::string_view name, field &f) {
    int n = 0;
    std::string_view what = name;
    if (name.starts_with("in.")) {
        what = name.substr(3);
    } else if (std::size_t at = device_name(name, n)) {
        if (at >= name.size() || name[at] != '.') return false;
        what = name.substr(at + 1);
    }
    for (const value_info &v : value_table) {
        const bool dev = v.domain == value_domain::device, in = v.domain == value_domain::input;
        bool here = dev ? n > 0 : in ? what != name : what == name && n == 0;
        if (entered(v.kind) && here && what == v.name) return f = {v.kind, dev ? n : 0}, true;
    }
    return false;
}

std::string field_name(field f) {
    const value_info *v = value_of(f.kind);
    if (v->domain == value_domain::chain) return v->name;
    if (v->domain == value_domain::input) return std::string("in.") + v->name;
    return "d" + std::to_string(f.dev) + "." + v->name;
}

limit_row field_limit(field f) {
    return value_of(f.kind)->limit;
}

bool is_text(field f) {
    return value_of(f.kind)->text;
}

bool set_number(chain &c, field f, double v, std::string &why) {
    if (!has_device(c, f.dev, why)) return false;
    limit_row lim = field_limit(f);
    // NaN passes no comparison, so none may meet one.
    if (!is_text(f) && !std::isfinite(v)) {
        why = "not a finite number";
        return false;
    }
    // A converter has a whole number of bits.
    if (is_text(f) || !within(lim, v) || (f.kind == v_bits && v != std::floor(v))) {
        why = is_text(f) ? "a number where a text belongs"
                         : shortest(v) + " is outside the limits, " + limits_text(lim);
        return false;
    }
    if (std::string no = not_here(c, f); !no.empty()) {
        why = no;
        return false;
    }
    if (of_mic(f.kind)) {
        chain t = c;
        put_mic(t, f.kind, v);
        if (!within(lim_level, t.signal) || (t.has_noise && !within(lim_noise, t.noise))) {
            why = "a microphone of " + shortest(t.mic.sensitivity) + " dBV/Pa gives " +
                  fixed_text(f.kind == v_mic_noise ? t.noise : t.signal) +
                  " dBu, outside the limits, " +
                  limits_text(f.kind == v_mic_noise ? lim_noise : lim_level);
            return false;
        }
    }
    if (of_device(f.kind)) {
        device t = dev(c, f);
        put_device(t, f.kind, v);
        if (t.power > 0 && t.kind == device_kind::power_amp && !within(lim_clip, t.clip)) {
            why = plain(t.power) + " W into " + plain(t.load) + " ohm gives a clip level of " +
                  fixed_text(t.clip) + " dBu, outside the limits, " + limits_text(lim_clip);
            return false;
        }
        if ((t.given != noise_given::snr || t.has_snr_re) && !within(lim_snr, t.snr)) {
            why = noise_said(t) + " gives an S/N of " + fixed_text(t.snr) +
                  ", outside the limits, " + limits_text(lim_snr);
            return false;
        }
    }
    put_number(c, f, v);
    return true;
}

bool range_ok(double lo, double hi, std::string &why) {
    for (double v : {lo, hi})
        if (!std::isfinite(v) || !within(lim_gain, v)) {
            why = std::isfinite(v)
                      ? shortest(v) + " is outside the limits, " + limits_text(lim_gain)
                      : "not a finite number";
            return false;
        }
    if (lo > hi) {
        why = "a range from " + shortest(lo) + " to " + shortest(hi) + " dB runs backwards";
        return false;
    }
    return true;
}

bool set_range(chain &c, int dev_n, double lo, double hi, std::string &why) {
    if (!has_device(c, dev_n, why) || !range_ok(lo, hi, why)) return false;
    device &d = c.devices[dev_n - 1];
    d.has_range = true, d.range_lo = lo, d.range_hi = hi;
    return true;
}

bool set_text(chain &c, field f, std::string_view s, std::string &why) {
    if (!has_device(c, f.dev, why)) return false;
    if (!is_text(f)) {
        why = "a text where a number belongs";
        return false;
    }
    if (f.kind == v_id && !id_typeable(s, why)) return false;
    std::size_t width = f.kind == v_id ? id_width : 7;
    if (s.size() > width) {
        why = in_quotes(s) + " is longer than " + std::to_string(width) + " characters";
        return false;
    }
    if (!typeable(s, why)) return false;
    if (f.kind == v_label) {
        char *to = dev(c, f).label;
        std::memset(to, ' ', 7);
        std::memcpy(to, s.data(), s.size());
        to[7] = '\0';
        return true;
    }
    // As the chain ID entry writes it: nothing typed, or a leading blank, is
    // the empty ID; every blank shows as an underscore.
    std::memset(c.id, '_', id_width);
    if (!s.empty() && s[0] != ' ')
        for (std::size_t i = 0; i < s.size(); ++i)
            c.id[i] = s[i] == ' ' ? '_' : s[i];
    return true;
}

void set_unset(chain &c, field f) {
    if (f.kind == v_signal) c.has_signal = false, c.signal = 0.0;
    if (f.kind == v_noise) c.has_noise = false, c.noise = 0.0;
}

bool set_typed(chain &c, field f, std::string_view s, std::string &why) {
    if (is_text(f)) return set_text(c, f, s, why);
    double v;
    if (!read_number(s, v)) {
        why = in_quotes(s) + " is not a number";
        return false;
    }
    return set_number(c, f, v, why);
}

bool field_has(const chain &c, field f) {
    if (f.kind == v_signal) return c.has_signal;
    if (f.kind == v_noise) return c.has_noise;
    if (f.kind == v_ein) return dev(c, f).given == noise_given::ein;
    if (f.kind == v_bits) return dev(c, f).given == noise_given::bits;
    if (f.kind == v_mic_noise) return c.mic.present && c.mic.has_self_noise;
    if (f.kind == v_mic_max) return c.mic.present && c.mic.has_max_spl;
    if (of_mic(f.kind)) return c.mic.present;
    if (f.dev > 0 && !kind_takes(dev(c, f).kind, f.kind)) return false;
    return true;
}

double effective_snr(const device &d) {
    switch (d.given) {
    case noise_given::ein:
        // Its own noise at its output is the EIN carried through its gain;
        // measured with a source resistance, less that resistance's own.
        return -(ein_own(d) + d.gain) - d.noise_shift;
    case noise_given::bits:
        // An ideal converter's noise below its full scale, the clip level.
        return 6.02 * d.given_value + 1.76 - d.clip - d.noise_shift;
    case noise_given::snr:
        // Its noise is the reference less the S/N quoted; re 0 dBm, its
        // S/N is that noise below 0 dBm.
        if (!d.snr_held) break;
        return d.quoted_snr -
               (!d.has_snr_re   ? 0.0
                : d.snr_re_clip ? d.clip
                                : d.snr_re) -
               d.noise_shift;
    }
    return d.snr;
}

double ein_own(const device &d) {
    if (!(d.source_ohms > 0)) return d.given_value;
    const double left = std::pow(10.0, d.given_value / 10.0) - std::pow(10.0, d.source_dbu / 10.0);
    return left > 0 ? 10.0 * std::log10(left) : NAN;
}

void settle_quoting(device &d) {
    d.source_dbu = d.source_ohms > 0 ? thermal_dbu(d.source_ohms, d.quoted_band) : -HUGE_VAL;
}

void evaluate_in(chain &c, const noise_band &b) {
    c.band = b;
    bool quoted = c.has_weighting || c.has_bandwidth;
    c.noise_shift = band_shift(c.quoted_band, b);
    if (c.has_noise && !c.noise_held && c.noise_shift != 0)
        c.noise_held = true, c.quoted_noise = c.noise;
    if (c.noise_held) c.noise = c.quoted_noise + c.noise_shift;
    for (device &d : c.devices) {
        quoted = quoted || d.has_weighting || d.has_bandwidth;
        settle_quoting(d);
        d.noise_shift = band_shift(d.quoted_band, b);
        if (d.given == noise_given::snr && !d.snr_held && d.noise_shift != 0)
            d.snr_held = true, d.quoted_snr = d.snr;
        d.snr = effective_snr(d);
    }
    c.band_stated = quoted || !(b == default_band);
}

void plain_noise(device &d) {
    d.has_snr_re = d.snr_re_clip = d.snr_held = d.has_weighting = d.has_bandwidth = false;
    d.quoted_band = default_band;
    d.source_ohms = 0.0, d.source_dbu = -HUGE_VAL, d.noise_shift = 0.0;
}

double field_number(const chain &c, field f) {
    switch (f.kind) {
    case v_signal:
        return c.signal;
    case v_noise:
        return c.noise;
    case v_gain:
        return dev(c, f).gain;
    case v_clip:
        return dev(c, f).clip;
    case v_snr:
        return dev(c, f).snr;
    case v_ein:
    case v_bits:
        return field_has(c, f) ? dev(c, f).given_value : 0.0;
    case v_full_scale:
        return dev(c, f).full_scale;
    case v_power:
        return dev(c, f).power;
    case v_load:
        return dev(c, f).load;
    case v_sensitivity:
        return dev(c, f).sensitivity;
    case v_distance:
        return dev(c, f).distance;
    case v_max_spl:
        return dev(c, f).max_spl;
    case v_mic_sens:
        return c.mic.sensitivity;
    case v_mic_spl:
        return c.mic.spl;
    case v_mic_noise:
        return c.mic.self_noise;
    case v_mic_max:
        return c.mic.max_spl;
    default: // a text, or no value entered
        break;
    }
    return 0.0;
}

std::string field_text(const chain &c, field f) {
    std::string s = f.kind == v_id ? c.id : f.kind == v_label ? dev(c, f).label : "";
    // An ID never entered, however its field was filled out (a worksheet
    // never named saves its underscores and a blank).
    if (f.kind == v_id && s.find_first_not_of("_ ") == std::string::npos) return "";
    char fill = f.kind == v_id ? '_' : ' ';
    while (!s.empty() && s.back() == fill)
        s.pop_back();
    // The ID's underscores as the blanks they were typed as, where that
    // reads back the same: not at its start, where a blank means no ID. A
    // capture's ID may start with a blank all the same, which no entry
    // takes: its blanks are underscores, as the entry shows them, so that it
    // reads back rather than being refused.
    if (f.kind == v_id && !s.empty() && s[0] == ' ')
        for (char &ch : s)
            if (ch == ' ') ch = '_';
    if (f.kind == v_id && !s.empty() && s[0] != '_')
        for (char &ch : s)
            if (ch == '_') ch = ' ';
    return s;
}

std::string shortest(double v) {
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

bool read_number(std::string_view s, double &v) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (s.empty() || s.size() > 64) return false;
    char t[65];
    std::memcpy(t, s.data(), s.size());
    t[s.size()] = '\0';
    const char *end;
    v = scan_number(t, &end);
    return end == t + s.size() && std::isfinite(v);
}

void put_number(chain &c, field f, double v) {
    switch (f.kind) {
    case v_signal:
        c.signal = v, c.has_signal = true;
        break;
    case v_noise:
        // Quoted in another band, a level set is quoted as the file's.
        if (c.noise_held)
            c.quoted_noise = v, c.noise = v + c.noise_shift;
        else
            c.noise = v;
        c.has_noise = true;
        break;
    default:
        if (of_mic(f.kind)) put_mic(c, f.kind, v);
        if (of_device(f.kind)) put_device(dev(c, f), f.kind, v);
        break;
    }
}

bool kind_takes(device_kind k, value_kind v) {
    using dk = device_kind;
    switch (v) {
    case v_label:
        return true;
    case v_gain:
    case v_snr:
        return k != dk::loudspeaker;
    // An EIN is dBu at an analog input, carried to an analog output.
    case v_ein:
        return k == dk::plain || k == dk::power_amp;
    case v_clip:
        return k == dk::plain || k == dk::adc || k == dk::digital;
    case v_bits:
        return k == dk::plain || k == dk::adc || k == dk::dac;
    case v_full_scale:
        return k == dk::adc || k == dk::dac;
    case v_power:
        return k == dk::power_amp;
    case v_load:
        return k == dk::power_amp || k == dk::loudspeaker;
    case v_sensitivity:
    case v_distance:
    case v_max_spl:
        return k == dk::loudspeaker;
    default:
        break;
    }
    return false;
}

namespace {

// The tolerance of f in c, const or not.
template <class of_chain> auto &tolerance_in(of_chain &c, field f) {
    if (f.dev == 0) return f.kind == v_signal ? c.tol_signal : c.tol_noise;
    auto &d = c.devices[f.dev - 1];
    return f.kind == v_gain ? d.tol_gain : f.kind == v_clip ? d.tol_clip : d.tol_snr;
}

} // namespace

double &tolerance_at(chain &c, field f) {
    return tolerance_in(c, f);
}

double tolerance_at(const chain &c, field f) {
    return tolerance_in(c, f);
}

std::vector<value_kind> tolerance_kinds(bool of_device) {
    std::vector<value_kind> k;
    for (const value_info &v : value_table)
        if ((v.uses & use_tolerance) &&
            v.domain == (of_device ? value_domain::device : value_domain::input))
            k.push_back(v.kind);
    return k;
}
