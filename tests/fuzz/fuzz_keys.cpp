// libFuzzer target: arbitrary terminal bytes through the key decoder, whole
// and in pieces, bracketed pastes among them.
#include "known_scan.h"
#include "platform/keys.h"

#include <cstdlib>
#include <string>

namespace {

// Outside a paste: plain keys and known extended keys; a paste opens only
// outside one and closes only inside; in one, printable characters only, and
// at most one cut, with nothing after it but the end. Returns whether a paste
// is left open.
bool check_keys(const std::string &k, bool paste) {
    bool cut = false;
    for (std::size_t i = 0; i < k.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(k[i]);
        if (paste) {
            if (c == 0) {
                if (i + 1 == k.size()) std::abort();
                unsigned char s = static_cast<unsigned char>(k[++i]);
                if (s == paste_cut) {
                    if (cut) std::abort();
                    cut = true;
                    continue;
                }
                if (s != paste_end) std::abort();
                paste = false;
            } else if (c < 0x20 || cut) {
                std::abort();
            }
            continue;
        }
        cut = false;
        if (c != 0) continue;
        if (i + 1 == k.size()) std::abort();
        unsigned char s = static_cast<unsigned char>(k[++i]);
        if (s == paste_begin)
            paste = true;
        else if (!known_scan(s))
            std::abort();
    }
    return paste;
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
    key_state st_whole;
    if (decode_keys(in, n, true, whole, st_whole) != n) std::abort();
    if (check_keys(whole, false) != st_whole.paste) std::abort();

    // Without a state, the same as with a fresh one.
    std::string fresh;
    if (decode_keys(in, n, true, fresh) != n || fresh != whole) std::abort();

    key_state st;
    std::string parts, held(reinterpret_cast<const char *>(in), cut);
    std::size_t used = decode_keys(reinterpret_cast<const unsigned char *>(held.data()),
                                   held.size(), false, parts, st);
    if (used > held.size()) std::abort();
    // A paste's end that ends the first read ends the paste; whole, more
    // came after it in the same read, which makes it text.
    const std::string end = {'\0', static_cast<char>(paste_end)};
    const bool end_at_cut = used == held.size() && parts.ends_with(end);
    held.erase(0, used);
    held.append(reinterpret_cast<const char *>(in + cut), n - cut);
    if (decode_keys(reinterpret_cast<const unsigned char *>(held.data()), held.size(), true, parts,
                    st) != held.size())
        std::abort();
    // A sequence or a paste split between two reads decodes as if it came
    // whole.
    if (!end_at_cut && (parts != whole || st.paste != st_whole.paste)) std::abort();
    if (end_at_cut && check_keys(parts, false) != st.paste) std::abort();
    return 0;
}
