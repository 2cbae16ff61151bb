// A chain as data: its ID, its input levels and its devices in order.
#pragma once

#include "chain/noise_band.h"

#include <cmath>
#include <cstddef>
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
