// The chain as JSON: {"id", "input": {"signal", "noise"}, "devices": [...]},
// described by doc/delvaron-chain.schema.json.
#pragma once

#include "chain/sheet.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// Reads a JSON chain whole. A device or a field left out is the straight
// wire's value, an input level left out or null one never entered. On a
// fault, false with one line in why: "/devices/2/gain: 140 is outside -100
// to 100 dB", "/id: given twice", or where the text stops being JSON.
bool json_to_chain(std::string_view text, chain &c, std::string &why);
// Every field written, so that the chain reads back as itself.
nlohmann::ordered_json chain_to_json(const chain &c);
