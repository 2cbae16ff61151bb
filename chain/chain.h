// A chain as data: its ID, its input levels and its devices in order.
#pragma once

#include "chain/noise_band.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

// A vector indexed by int, as devices and nodes are numbered.
template <class T> struct numbered : std::vector<T> {
    using std::vector<T>::vector;
    typename std::vector<T>::reference operator[](int i) {
        return std::vector<T>::operator[](static_cast<std::size_t>(i));
    }
    typename std::vector<T>::const_reference operator[](int i) const {
        return std::vector<T>::operator[](static_cast<std::size_t>(i));
    }
    int count() const { return static_cast<int>(this->size()); }
};

// The chain ID and a device label, as their worksheet fields hold them.
constexpr int id_width = 55, label_width = 7;

// How a device's own noise was given: as its S/N, as an EIN (dBu at its
// input, so the S/N follows its gain), or as an ideal converter's bits
// (full scale at its clip level, so the S/N follows its clip level).
enum class noise_given : unsigned char { snr, ein, bits };

// What a device is: a plain one keeps the domain of its input; a converter
// or a transducer changes it, and its gain carries the change of scale.
enum class device_kind : unsigned char { plain, adc, dac, digital, power_amp, loudspeaker };
// Where a node's levels live, and so their scale: dBu (dBm's numbers) in
// the analog domain, dBFS in the digital, dB SPL in the acoustic.
enum class signal_domain : unsigned char { analog, digital, acoustic };

struct device {
    char label[label_width + 1]; // its 7 characters as they stand, blanks included
    double gain, clip, snr;      // dB, dBm, dB; snr the effective S/N, whichever way given
    noise_given given = noise_given::snr;
    double given_value = 0.0; // the EIN in dBu or the bits, as given; unused for an S/N
    // The gains the device can be set to, as a knob's travel, when given:
    // what --solve may propose for it. A chain file holds it, a capture not.
    bool has_range = false;
    double range_lo = 0.0, range_hi = 0.0; // dB, range_lo <= range_hi
    // How far its gain, clip level and S/N may stray either way (dB, 0 or
    // more): what --worst-case and --monte-carlo vary. A chain file holds
    // them, a capture not.
    double tol_gain = 0.0, tol_clip = 0.0, tol_snr = 0.0;
    // Its kind, and what that kind rests on: a converter's full scale (dBu
    // at 0 dBFS); an amplifier's rated power (W) into its load (ohm); a
    // loudspeaker's sensitivity (dB SPL at 1 W, 1 m), load, listening
    // distance (m) and maximum SPL. Its clip level follows them.
    device_kind kind = device_kind::plain;
    double full_scale = 0.0;
    double power = 0.0, load = 8.0;
    double sensitivity = 0.0, distance = 1.0, max_spl = 0.0;
    // An S/N quoted re a level other than 0 dBm, as a datasheet gives it:
    // re snr_re dBu (the worksheet's dBm), or with snr_re_clip re its clip
    // level. snr is then what that comes to re 0 dBm; quoted_snr is the S/N
    // as given. A chain file holds it, a capture not.
    bool has_snr_re = false, snr_re_clip = false;
    double snr_re = 0.0, quoted_snr = 0.0;
    // snr is derived, and quoted_snr holds the S/N as given: quoted re a
    // level, or carried to another band.
    bool snr_held = false;
    // The band and weighting its noise is quoted in where given (else the
    // default), an EIN's source resistance (0 for none: an EIN measured
    // with one holds that resistance's own noise, source_dbu in the quoted
    // band), and the dB that carries its noise to the chain's band.
    bool has_weighting = false, has_bandwidth = false;
    noise_band quoted_band = default_band;
    double source_ohms = 0.0, source_dbu = -HUGE_VAL;
    double noise_shift = 0.0;
};

// The straight wire, which every device is until it is given otherwise.
inline constexpr char wire_label[] = "--wire-";
constexpr double wire_gain = 0.0, wire_clip = 40.0, wire_snr = 125.0;
inline constexpr device wire_device = {"--wire-", wire_gain, wire_clip, wire_snr};

struct chain {
    char id[id_width + 1];                    // the ID field as shown: blanks as underscores
    bool has_signal, has_noise;               // false for an input level never entered
    double signal, noise;                     // dBm
    numbered<device> devices;                 // device n is devices[n - 1]
    double tol_signal = 0.0, tol_noise = 0.0; // the input levels' spread either way, dB
    // A microphone as the source: its sensitivity (dBV/Pa), the SPL at it
    // and its self-noise (dB SPL), its maximum SPL where given. Its output
    // is the input's signal and noise, which follow these.
    struct microphone {
        bool present = false;
        double sensitivity = -40.0, spl = 94.0;
        bool has_self_noise = false, has_max_spl = false;
        double self_noise = 0.0, max_spl = 0.0;
    } mic;
    // The input noise as quoted, as a device's is: its band and weighting,
    // its source resistance, and noise the level carried to the chain's
    // band when noise_held (quoted_noise as given).
    bool has_weighting = false, has_bandwidth = false, noise_held = false;
    noise_band quoted_band = default_band;
    double source_ohms = 0.0, quoted_noise = 0.0, noise_shift = 0.0;
    // The band and weighting the chain is evaluated in, and whether its
    // reports say so: where it is not the default or a figure is quoted.
    noise_band band = default_band;
    bool band_stated = false;
};

// The most devices a chain file holds: "d1" to "d99" name them.
constexpr int max_devices = 99;

// No ID, input levels never entered, and n straight wires.
chain wire_chain(int n);

// 0 dBu, and the analog nodes' 0 dB: the volts of 1 mW into 600 ohm.
inline constexpr double dbu_volts = 0.7745966692414834;
// A domain's unit as reports name it: "dBu" stands for the analog unit.
const char *domain_name(signal_domain d);
// The domain after device d, whose input is in domain in.
signal_domain domain_after(const device &d, signal_domain in);
// The domain a device of kind k takes at its input; plain takes any.
bool takes_domain(device_kind k, signal_domain in);
// The dB its kind adds to its gain in changing the scale: -F for an ADC,
// +F for a DAC, a loudspeaker's volts to SPL; 0 for the others.
double scale_of(const device &d);
// Its gain with the change of scale: what compute carries a level by.
inline double gain_through(const device &d) {
    return d.kind == device_kind::plain ? d.gain : d.gain + scale_of(d);
}
// The clip level its kind gives it: an amplifier's rated power into its
// load, in dBu; a DAC's full scale; a loudspeaker's maximum SPL; the clip
// level as given for the others.
double kind_clip(const device &d);
// A dBu level at the microphone's output for SPL s at it.
double mic_dbu(const chain::microphone &m, double spl);
// Whether the chain uses anything past the one analog domain: a kind other
// than plain, or a microphone. Without, every output stays as it was.
bool has_domains(const chain &c);
// The first device whose input is in a domain it cannot take, or 0; why
// says so in one line.
int domain_fault(const chain &c, std::string &why);
// A kind's name in a chain file, "adc", and back.
const char *kind_name(device_kind k);
bool kind_by_name(const std::string &s, device_kind &k);
