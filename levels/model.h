// What the level diagram and the reports show, read from the chain model and
// the last calculation; no screen of its own, no terminal.
#pragma once

#include "app/delvaron.h"

// The nodes: 0 the chain input, then the devices 1 to devices.
constexpr int nodes = devices + 1;

struct level_node {
    char label[8];              // node 0 "input"; devices: the label cell's 7 characters
    bool has_signal, has_noise; // false where it rests on a never-entered input level
    double signal, noise;       // dBm
    double clip;                // dBm; devices only (NaN for the input)
    double headroom;            // dB, clip - signal; devices only (NaN for the input)
    double dr;                  // dB, signal - noise
    // Percent of the chain's output noise power made by this node's own
    // source (the input noise; a device's own noise at minus its S/N in dBm),
    // carried through the gains after it. The six sum to 100.
    double share;
    double clip_in;  // the chain input level at which this device clips (NaN for the input)
    double noise_in; // its own noise referred to the chain input, dBm
};

struct level_model {
    bool calculated;        // false before the first calculation
    char id[56];            // the chain ID field's 55 characters as shown
    level_node node[nodes]; // 0 the input, 1 to 5 the devices
    int limit;              // the device (1 to 5) with the least headroom, the first of equals
    bool at_limit[nodes];   // every device whose headroom shows as the limit's
    bool clipped[nodes];    // headroom below 0
    int dominant;           // the node (0 to 5) with the largest noise share
    double chain_clip;      // the lowest clip_in: the chain's clip point at its input
};

// From the chain model after calc(), and the labels, the chain ID and which
// inputs were entered from the worksheet's cells; so it must be called while
// the worksheet is on the PC screen (not during help). Before the first
// calculation it gives calculated false and the labels and ID only.
level_model read_model();

// The chain ID as a title: underscores shown for blanks read as blanks, the
// ends trimmed; empty when no ID was entered.
void model_title(const level_model &m, char *out, int size);
// A label without the blanks around it.
void node_name(const level_node &n, char *out, int size);
