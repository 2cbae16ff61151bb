// libFuzzer target: arbitrary terminal bytes through the key decoder, whole
// and in pieces, bracketed pastes among them.
#include "platform/keys.h"
#include "platform/scan.h"

#include <cstdlib>
#include <string>

namespace {

// Every scan code the PC keyboard gave (as in test_keys.cpp).
bool known_scan(unsigned char c) {
    const unsigned char codes[] = {
        sc_alt_esc,      sc_ctrl_at,       sc_alt_bksp,      sc_shift_tab,
        sc_alt_lbracket, sc_alt_rbracket,  sc_alt_enter,     sc_alt_semicolon,
        sc_alt_quote,    sc_alt_backquote, sc_alt_backslash, sc_alt_comma,
        sc_alt_period,   sc_alt_slash,     sc_home,          sc_up,
        sc_pgup,         sc_left,          sc_right,         sc_end,
        sc_down,         sc_pgdn,          sc_ins,           sc_del,
        sc_ctrl_left,    sc_ctrl_right,    sc_ctrl_end,      sc_ctrl_pgdn,
        sc_ctrl_home,    sc_alt_minus,     sc_alt_equals,    sc_ctrl_pgup,
        sc_f11,          sc_f12,           sc_shift_f11,     sc_shift_f12,
        sc_ctrl_f11,     sc_ctrl_f12,      sc_alt_f11,       sc_alt_f12,
        sc_ctrl_up,      sc_ctrl_down,     sc_ctrl_ins,      sc_ctrl_del,
        sc_ctrl_tab,     sc_alt_home,      sc_alt_up,        sc_alt_pgup,
        sc_alt_left,     sc_alt_right,     sc_alt_end,       sc_alt_down,
        sc_alt_pgdn,     sc_alt_ins,       sc_alt_del};
    for (unsigned char k : codes)
        if (c == k) return true;
    // The runs: Alt+letter and digit, F1..F10 plain, shifted, with Ctrl and Alt.
    return (c >= sc_alt_q && c < sc_alt_q + 10) || (c >= sc_alt_a && c < sc_alt_a + 9) ||
           (c >= sc_alt_z && c < sc_alt_z + 7) || (c >= sc_alt_1 && c < sc_alt_1 + 10) ||
           (c >= sc_f1 && c < sc_f1 + 10) || (c >= sc_shift_f1 && c < sc_alt_f1 + 10);
}

// Outside a paste: plain keys and known extended keys; a paste opens only
// outside one and closes only inside; in one, printable characters only.
// Returns whether a paste is left open.
bool check_keys(const std::string &k, bool paste) {
    for (std::size_t i = 0; i < k.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(k[i]);
        if (paste) {
            if (c == 0) {
                if (i + 1 == k.size() || static_cast<unsigned char>(k[++i]) != paste_end)
                    std::abort();
                paste = false;
            } else if (c < 0x20) {
                std::abort();
            }
            continue;
        }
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
    held.erase(0, used);
    held.append(reinterpret_cast<const char *>(in + cut), n - cut);
    if (decode_keys(reinterpret_cast<const unsigned char *>(held.data()), held.size(), true, parts,
                    st) != held.size())
        std::abort();
    // A sequence or a paste split between two reads decodes as if it came
    // whole.
    if (parts != whole || st.paste != st_whole.paste) std::abort();
    return 0;
}
