// What a chain makes of its input at every device, and where it is weakest:
// computed from the chain alone.
#pragma once

#include "chain/chain.h"

#include <string>
#include <vector>

// Node 0 is the chain input, node n device n.
struct node_result {
    char label[label_width + 1]; // "input", or the device's label as it stands
    bool has_signal, has_noise;  // false where it rests on a never-entered input level
    double signal, noise;        // dBm
    double clip;                 // dBm; devices only (NaN for the input)
    double headroom;             // dB, clip - signal; devices only (NaN for the input)
    double dyn_range;            // dB, signal - noise
    // Percent of the chain's output noise power made by this node's own
    // source (the input noise; a device's own noise at minus its S/N in
    // dBm), carried through the gains after it. They sum to 100.
    double share;
    double clip_in;  // the chain input level at which this device clips (NaN for the input)
    double noise_in; // its own noise referred to the chain input, dBm
    // dB of S/N given up between the chain input and here: the input's
    // dynamic range less this node's (0 at the input).
    double lost;
    bool at_limit; // a device whose headroom shows as the limit's
    bool clipped;  // headroom shown below 0.00
    // How the device's own noise was given (an S/N for the input): an EIN's
    // follows its gain, a converter's its clip level.
    noise_given given;
    // The domain its levels are in, and the kind of device that made it.
    signal_domain domain = signal_domain::analog;
    device_kind kind = device_kind::plain;
    double load = 0.0;  // a power amplifier's load, ohm, for its output in watts
    double scale = 0.0; // the dB its kind's change of scale adds (scale_of)
};

struct results {
    bool calculated = false;    // false before the worksheet's first calculation
    char id[id_width + 1] = {}; // the chain ID field as shown
    numbered<node_result> node; // 0 the input, then each device
    int limit = 0;              // the device with the least headroom, the first of equals
    int dominant = 0;           // the node with the largest noise share
    double chain_clip = 0.0;    // the lowest clip_in: the chain's clip point at its input
    // The devices' own noise referred to the chain input, summed as powers:
    // their equivalent input noise, dBm (NaN for a chain of no devices).
    double chain_ein = 0.0;
    // All of the output noise referred to the input: the output noise less
    // the chain's gain, dBm.
    double noise_in_total = 0.0;
    // With a microphone as the source, the dB from the input's dBu to the
    // SPL at the microphone; NaN without one.
    double to_spl = 0.0;
    // The number of devices.
    int device_count() const { return node.count() - 1; }
    // The band its noise is evaluated in, whether its reports say so, and
    // the input's source resistance (0 where none is given).
    noise_band band = default_band;
    bool band_stated = false;
    double source_ohms = 0.0;
};

// Whether v shows below zero at two decimals: -0.004 shows as 0.00. A
// device is clipped when its headroom does.
bool shown_below_zero(double v);
// Whether device d's peaks, peaks dB (0 or more) above its signal, pass
// its clip level: its headroom less peaks shows below zero.
bool peaks_clip(const node_result &d, double peaks);

// A never-entered input level counts as 0 dBm, as the worksheet takes it.
results compute(const chain &c);
// The same into r, reusing its storage: for a sweep's many steps.
void compute(const chain &c, results &r);

// The chain ID as a title: underscores shown for blanks read as blanks, the
// ends trimmed; empty when no ID was entered.
void model_title(const results &m, char *out, int size);
// A label without the blanks around it; "input" for the chain input.
std::string node_label(const node_result &n);
// How a message names node n: "input", "device 3", "device 3 \"mix amp\"".
std::string node_called_in_text(const results &m, int n);
