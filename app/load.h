// A worksheet opened again from its screen capture.
#pragma once

#include "app/delvaron.h"

#include <cstddef>

// What the entry cells of a capture hold. Device n is at index n, as in the
// chain model; index 0 is not used.
struct chain_file {
    char id[id_width + 1];      // the chain ID field as shown
    bool has_level, has_noise;  // false where the dBm cell is blank
    double level, noise;        // dBm
    char label[devices + 1][8]; // 7 characters each, as they stand
    double gain[devices + 1], clip[devices + 1], snr[devices + 1];
};

// Reads the capture at path. On a fault, false with one line in msg (no
// file name, no line end): "line N, cell: what is wrong", or the system's
// reason when the file cannot be read.
bool load_file(const char *path, chain_file &f, char *msg, std::size_t size);
// The same from the bytes of a file.
bool load_text(const char *data, std::size_t len, chain_file &f, char *msg, std::size_t size);

// Writes the entries into the painted worksheet and the chain model by the
// editors' own paths, so that they show as if typed.
void load_apply(const chain_file &f);
