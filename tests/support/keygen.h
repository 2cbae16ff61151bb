// Pseudo-random key streams that reach every menu, editor, help and the
// screen capture often enough to matter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bursts of one to three keys. '/' is never produced, so that a capture
// name cannot leave the current directory; '?' still opens help.
std::vector<std::string> random_bursts(std::uint32_t seed, std::size_t keys);

// The same from bytes a fuzzer chose: each byte is a key, a zero and the
// byte after it an extended key; '/' becomes '?'.
std::vector<std::string> bursts_from_bytes(const unsigned char *data, std::size_t n);
