// libFuzzer target: arbitrary terminal bytes through the key decoder, whole
// and in pieces.
#include "platform/keys.h"

#include <cstdlib>
#include <string>

namespace {

bool known_scan(unsigned char c) {
    return (c >= 59 && c <= 68) || c == 71 || c == 72 || c == 73 || c == 75 || c == 77 || c == 79 ||
           c == 80 || c == 81 || c == 82 || c == 83 || c == 133 || c == 134;
}

void check_keys(const std::string &k) {
    for (std::size_t i = 0; i < k.size(); ++i)
        if (k[i] == '\0') {
            if (i + 1 == k.size() || !known_scan(static_cast<unsigned char>(k[i + 1])))
                std::abort();
            ++i;
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses where the input is cut in two, as if the bytes
    // came in two reads.
    std::size_t cut = data[0] % size;
    const unsigned char *in = data + 1;
    std::size_t n = size - 1;
    if (cut > n) cut = n;

    std::string whole;
    if (decode_keys(in, n, true, whole) != n) std::abort();
    check_keys(whole);

    std::string parts, held(reinterpret_cast<const char *>(in), cut);
    std::size_t used = decode_keys(reinterpret_cast<const unsigned char *>(held.data()),
                                   held.size(), false, parts);
    if (used > held.size()) std::abort();
    held.erase(0, used);
    held.append(reinterpret_cast<const char *>(in + cut), n - cut);
    if (decode_keys(reinterpret_cast<const unsigned char *>(held.data()), held.size(), true,
                    parts) != held.size())
        std::abort();
    // A sequence split between two reads decodes as if it came whole.
    if (parts != whole) std::abort();
    return 0;
}
