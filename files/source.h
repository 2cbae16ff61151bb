// FILE on the command line: a screen capture or a JSON chain, told apart by
// content, from a file, a FIFO or, for "-", standard input.
#pragma once

#include "chain/chain.h"

#include <string>

// Reads the chain at path ("-" for standard input). On a fault, false with
// one line in why, without the file's name: "line 13, device 2 gain: ...",
// "/devices/1/gain: 140 is outside the limits, -100 to 100 dB", or the
// system's reason.
bool read_chain(const std::string &path, chain &c, std::string &why);
// The file at path ("-" for standard input) read whole, as a chain is:
// from a FIFO or a slow writer too, and no more than 1 MiB of what (its
// kind, for the message that refuses a larger one).
bool read_text(const std::string &path, std::string &text, std::string &why,
               const char *what = "a delvaron chain");
// The same from bytes already read.
bool chain_from_text(const std::string &text, chain &c, std::string &why);
// How messages name path: "standard input" for "-", else path shown as
// any outside text is (escaped, and cut past the longest name that opens).
std::string source_name(const std::string &path);
