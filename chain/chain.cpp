// A chain as data: the start-up chain of straight wires.
#include "chain/chain.h"

#include <cmath>
#include <cstring>
#include <iterator>

// Each of the n devices is a copy of wire_device, so n must not be negative. The ID is filled with
// id_width underscores, and its array needs one more place for the terminator.
chain wire_chain(int n) {
    chain c{};
    std::memset(c.id, '_', id_width);
    c.id[id_width] = '\0';
    c.devices.assign(static_cast<std::size_t>(n), wire_device);
    return c;
}

const char *domain_name(signal_domain d) {
    return d == signal_domain::digital ? "dBFS" : d == signal_domain::acoustic ? "dB SPL" : "dBu";
}

// Converters, amplifiers and loudspeakers set the domain whatever comes in, and a plain device
// passes it on. Whether the input suits the device is for takes_domain to tell, so ask that first.
signal_domain domain_after(const device &d, signal_domain in) {
    switch (d.kind) {
    case device_kind::adc:
    case device_kind::digital:
        return signal_domain::digital;
    case device_kind::dac:
    case device_kind::power_amp:
        return signal_domain::analog;
    case device_kind::loudspeaker:
        return signal_domain::acoustic;
    case device_kind::plain:
        break;
    }
    return in;
}

bool takes_domain(device_kind k, signal_domain in) {
    switch (k) {
    case device_kind::adc:
    case device_kind::power_amp:
    case device_kind::loudspeaker:
        return in == signal_domain::analog;
    case device_kind::dac:
    case device_kind::digital:
        return in == signal_domain::digital;
    case device_kind::plain:
        break;
    }
    return true;
}

// The decibels between a device's input scale and its output scale. An ADC with full scale at 18
// dBu gives -18, so 4 dBu in is -14 dBFS; a DAC adds the same figure back. Load and distance must
// be above 0 for the logarithms, and doubling the distance takes off about 6 dB.
double scale_of(const device &d) {
    switch (d.kind) {
    case device_kind::adc:
        return -d.full_scale;
    case device_kind::dac:
        return d.full_scale;
    case device_kind::loudspeaker:
        // SPL = S + 10 log10(P / 1 W) - 20 log10(d / 1 m), P = V^2 / R.
        return 20.0 * std::log10(dbu_volts) - 10.0 * std::log10(d.load) + d.sensitivity -
               20.0 * std::log10(d.distance);
    default:
        break;
    }
    return 0.0;
}

double kind_clip(const device &d) {
    // From V = sqrt(P * R): 100 W into 8 ohms is 28.3 V, about 31.2 dBu.
    if (d.kind == device_kind::power_amp)
        return 20.0 * std::log10(std::sqrt(d.power * d.load) / dbu_volts);
    if (d.kind == device_kind::loudspeaker) return d.max_spl;
    // A DAC's output clips where its input reaches 0 dBFS.
    if (d.kind == device_kind::dac) return d.full_scale;
    return d.clip;
}

// Sensitivity is in dBV at 1 Pa: at -40, a level of 94 dB SPL gives -40 dBV, about -37.8 dBu.
double mic_dbu(const chain::microphone &m, double spl) {
    // 94 dB SPL is 1 Pa; dBV to dBu is 0 dBu's volts.
    return spl - 94.0 + m.sensitivity - 20.0 * std::log10(dbu_volts);
}

bool has_domains(const chain &c) {
    if (c.mic.present) return true;
    for (const device &d : c.devices)
        if (d.kind != device_kind::plain) return true;
    return false;
}

namespace {

// Indexed by the enum's value and cast back from the index, so the order must be device_kind's
// own.
constexpr const char *kind_names[] = {"plain", "adc", "dac", "digital", "power_amp", "loudspeaker"};

const char *domain_said(signal_domain d) {
    return d == signal_domain::digital    ? "digital"
           : d == signal_domain::acoustic ? "acoustic"
                                          : "analog";
}

} // namespace

const char *kind_name(device_kind k) {
    return kind_names[static_cast<int>(k)];
}

// The match is exact, case included; k is left alone when no name fits.
bool kind_by_name(const std::string &s, device_kind &k) {
    for (int i = 0; i < static_cast<int>(std::size(kind_names)); ++i)
        if (s == kind_names[i]) return k = static_cast<device_kind>(i), true;
    return false;
}

// Follows the signal from an analog input and returns the number, from 1, of the first device that
// can't take what reaches it, or 0. The reason is written only on a fault: an adc followed by a
// power_amp returns 2 and names the digital output of device 1.
int domain_fault(const chain &c, std::string &why) {
    signal_domain in = signal_domain::analog;
    for (int n = 1; n <= c.devices.count(); ++n) {
        const device &d = c.devices[n - 1];
        if (!takes_domain(d.kind, in)) {
            why = std::string("a device of kind ") + kind_name(d.kind) + " cannot take the " +
                  domain_said(in) + " output of " +
                  (n == 1 ? std::string("the input") : "device " + std::to_string(n - 1));
            return n;
        }
        in = domain_after(d, in);
    }
    return 0;
}
