// A screen capture read back as a chain: the capture is the worksheet's
// save file.
#pragma once

#include "chain/chain.h"

#include <string>
#include <string_view>

// The chain of five devices that a capture holds. On a fault, false with
// one line in why (no file name, no line end): "line N, cell: what is
// wrong".
bool capture_read(std::string_view bytes, chain &c, std::string &why);
