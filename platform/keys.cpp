#include "keys.h"

#include "cp437.h"

#include <optional>

namespace {

constexpr unsigned char esc = 0x1B;

// A CSI or SS3 sequence this long is no key, whatever its final byte.
constexpr std::size_t ctl_max = 32;

// What a step of decoding gives: nothing, a plain key byte, or extended | a
// scan code.
constexpr int none = -1;
constexpr int bad = -2; // a malformed UTF-8 byte; gives nothing, like none
constexpr int extended = 0x100;

enum scan : int {
    f1 = 59, // F1..F10 are 59..68
    home = 71,
    up = 72,
    pgup = 73,
    left = 75,
    right = 77,
    end = 79,
    down = 80,
    pgdn = 81,
    ins = 82,
    del = 83,
    f11 = 133,
    f12 = 134,
};

constexpr int ext(int code) {
    return extended | code;
}

struct step {
    bool wait;       // the input ends inside a sequence: wait for the rest
    std::size_t len; // bytes used
    int key;
};

constexpr step wait_more{true, 0, none};

// The input ends inside a sequence, all n bytes of it part of the sequence.
// It goes whole only when no more input is coming: dropping it any earlier
// would let the rest of it, when it comes, out as keys.
step unfinished(std::size_t n, bool at_end) {
    if (at_end) return {false, n, none};
    return wait_more;
}

bool all_digits(const unsigned char *p, std::size_t n) {
    if (n == 0) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

// The parameters of a key sequence: at most two numbers, "key;modifier".
// Anything else (private markers, sub-parameters, intermediates) is not a key.
struct params {
    bool ok;
    int count;
    int first; // 0 if empty
};

params key_params(const unsigned char *p, std::size_t n) {
    params ps{true, n > 0 ? 1 : 0, 0};
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c == ';') {
            if (++ps.count > 2) return {false, 0, 0};
        } else if (c >= '0' && c <= '9') {
            if (ps.count == 1 && ps.first < 1000) ps.first = ps.first * 10 + (c - '0');
        } else {
            return {false, 0, 0};
        }
    }
    return ps;
}

// The number in ESC [ n ~ (xterm, Linux console) and in rxvt's ESC [ n $
// (Shift), ESC [ n ^ (Ctrl) and ESC [ n @ (Ctrl+Shift).
int numbered_key(int n) {
    switch (n) {
    case 1:
    case 7:
        return ext(home);
    case 2:
        return ext(ins);
    case 3:
        return ext(del);
    case 4:
    case 8:
        return ext(end);
    case 5:
        return ext(pgup);
    case 6:
        return ext(pgdn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return ext(f1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return ext(f1 + 5 + n - 17);
    case 23:
        return ext(f11);
    case 24:
        return ext(f12);
    }
    return none;
}

// Final bytes shared by CSI and SS3. Lower-case a..d are rxvt's modified
// arrows (Shift after CSI, Ctrl after SS3).
int lettered_key(unsigned char c) {
    switch (c) {
    case 'A':
    case 'a':
        return ext(up);
    case 'B':
    case 'b':
        return ext(down);
    case 'C':
    case 'c':
        return ext(right);
    case 'D':
    case 'd':
        return ext(left);
    case 'H':
        return ext(home);
    case 'F':
        return ext(end);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return ext(f1 + c - 'P');
    }
    return none; // including E, the keypad's 5 with NumLock off
}

int csi_key(const unsigned char *p, std::size_t n, unsigned char final) {
    params ps = key_params(p, n);
    if (!ps.ok) return none;
    if (final == '~' || final == '$' || final == '^' || final == '@') return numbered_key(ps.first);
    // A letter takes at most a modifier: "1;5A", or an old xterm's "5A". This
    // also drops most cursor position reports ("row;col R").
    if (ps.count == 2 && ps.first > 1) return none;
    return lettered_key(final);
}

// ESC [ 200 ~, which a terminal in bracketed-paste mode sends before a paste.
bool paste_starts(const unsigned char *p, std::size_t n, unsigned char final) {
    return final == '~' && n == 3 && p[0] == '2' && p[1] == '0' && p[2] == '0';
}

// ESC [ [ A..E: the Linux console's F1..F5.
step linux_fkey(const unsigned char *p, std::size_t n, bool at_end) {
    if (n < 4) return unfinished(n, at_end);
    unsigned char c = p[3];
    if (c >= 'A' && c <= 'E') return {false, 4, ext(f1 + c - 'A')};
    if (c >= 0x40 && c <= 0x7E) return {false, 4, none};
    return {false, 3, none};
}

// ESC [ params intermediates final. A byte that cannot be in a CSI ends it
// unfinished; the sequence goes and that byte is decoded afresh.
step csi(const unsigned char *p, std::size_t n, bool at_end) {
    if (n < 3) return unfinished(n, at_end);
    if (p[2] == '[') return linux_fkey(p, n, at_end);
    if (p[2] == 'M') {
        // An X10 mouse report: ESC [ M and three raw bytes.
        if (n < 6) return unfinished(n, at_end);
        return {false, 6, none};
    }
    std::size_t i = 2;
    for (; i < n; ++i) {
        unsigned char c = p[i];
        if (c >= 0x40 && c <= 0x7E) break;
        // rxvt's Shift form ends in '$', which is otherwise an intermediate.
        if (c == '$' && all_digits(p + 2, i - 2)) break;
        if (c < 0x20 || c > 0x3F) return {false, i, none};
    }
    if (i == n) return unfinished(n, at_end);
    if (paste_starts(p + 2, i - 2, p[i])) return {false, i + 1, ext(paste_begin)};
    int key = i < ctl_max ? csi_key(p + 2, i - 2, p[i]) : none;
    return {false, i + 1, key};
}

// SS3 finals beyond the cursor and F1..F4 keys: the keypad in application
// mode. It gives what its keys are labelled with (digits, operators, Enter),
// as the keypad does with NumLock on, which is how it is mostly used.
int keypad_key(unsigned char c) {
    if (c >= 'p' && c <= 'y') return '0' + (c - 'p');
    switch (c) {
    case 'M':
        return '\r';
    case 'j':
        return '*';
    case 'k':
        return '+';
    case 'l':
        return ',';
    case 'm':
        return '-';
    case 'n':
        return '.';
    case 'o':
        return '/';
    case 'X':
        return '=';
    }
    return none;
}

// ESC O final. Old xterms and konsole put a modifier before it: ESC O 5 A.
step ss3(const unsigned char *p, std::size_t n, bool at_end) {
    std::size_t i = 2;
    while (i < n && p[i] >= 0x30 && p[i] <= 0x3F)
        ++i;
    if (i == n) return unfinished(n, at_end);
    unsigned char c = p[i];
    if (c < 0x40 || c > 0x7E) return {false, i, none};
    if (i >= ctl_max || !key_params(p + 2, i - 2).ok) return {false, i + 1, none};
    int key = lettered_key(c);
    return {false, i + 1, key != none ? key : keypad_key(c)};
}

// OSC, DCS, SOS, PM and APC: text up to BEL or ESC \, none of it keys.
step control_string(const unsigned char *p, std::size_t n, bool at_end) {
    for (std::size_t i = 2; i < n; ++i) {
        if (p[i] == 0x07) return {false, i + 1, none};
        if (p[i] != esc) continue;
        if (i + 1 == n) break;
        // Any ESC but ESC \ cuts the string short and starts something new.
        return {false, p[i + 1] == '\\' ? i + 2 : i, none};
    }
    return unfinished(n, at_end);
}

// A sequence introduced by p[0] == ESC, n >= 2; nullopt if p[1] starts none.
std::optional<step> sequence(const unsigned char *p, std::size_t n, bool at_end) {
    switch (p[1]) {
    case '[':
        return csi(p, n, at_end);
    case 'O':
        return ss3(p, n, at_end);
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
        return control_string(p, n, at_end);
    }
    return std::nullopt;
}

step utf8(const unsigned char *p, std::size_t n, bool at_end) {
    unsigned char b = p[0];
    std::size_t len;
    unsigned cp;
    // The allowed range of the second byte rules out overlong forms,
    // surrogates and code points past U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0Fu;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07u;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return {false, 1, bad};
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (k == n) return at_end ? step{false, n, none} : wait_more;
        unsigned char c = p[k];
        // Drop only the lead byte, so that what follows (ASCII, say) still
        // counts; stray continuation bytes then go one at a time.
        if (c < lo || c > hi) return {false, 1, bad};
        lo = 0x80;
        hi = 0xBF;
        cp = cp << 6 | (c & 0x3Fu);
    }
    if (cp < 0xA0) return {false, len, none}; // C1 controls
    int c = ucs_to_cp437(cp);
    // The glyphs of the control bytes (← is 27, ♪ 13) would act as Esc,
    // Enter and the like.
    if (c >= 0 && c < 0x20) return {false, len, none};
    return {false, len, c};
}

// Inside a paste: the text up to ESC [ 201 ~, of which only the printable
// characters count. A key a paste holds never acts: Esc, line breaks, other
// controls and DEL give nothing, and escape sequences come apart into an Esc
// that goes and text.
step pasted(const unsigned char *p, std::size_t n, bool at_end) {
    static constexpr unsigned char ends[] = {esc, '[', '2', '0', '1', '~'};
    unsigned char b = p[0];
    if (b == esc) {
        std::size_t k = 1;
        while (k < sizeof ends && k < n && p[k] == ends[k])
            ++k;
        if (k == sizeof ends) return {false, k, ext(paste_end)};
        if (k == n && !at_end) return wait_more;
        return {false, 1, none};
    }
    if (b >= 0x80) return utf8(p, n, at_end);
    if (b < 0x20 || b == 0x7F) return {false, 1, none};
    return {false, 1, b};
}

step escape(const unsigned char *p, std::size_t n, bool at_end) {
    if (n == 1) return at_end ? step{false, 1, esc} : wait_more;
    if (auto s = sequence(p, n, at_end)) return *s;
    unsigned char c = p[1];
    if (c == esc) {
        // rxvt sends Alt with a key as ESC and the key's sequence; short of
        // that the first ESC is the Esc key.
        if (n == 2) return at_end ? step{false, 1, esc} : wait_more;
        auto s = sequence(p + 1, n - 1, at_end);
        if (s && s->wait) return wait_more;
        if (s && s->key >= 0) return {false, 1 + s->len, s->key};
        return {false, 1, esc};
    }
    // Alt with a printable or control key: not a key of the program.
    if (c < 0x80) return {false, 2, none};
    step u = utf8(p + 1, n - 1, at_end);
    if (u.wait) return wait_more;
    if (u.key == bad) return {false, 1, esc};
    return {false, 1 + u.len, none};
}

step next(const unsigned char *p, std::size_t n, bool at_end) {
    unsigned char b = p[0];
    if (b == esc) return escape(p, n, at_end);
    if (b >= 0x80) return utf8(p, n, at_end);
    // A 0 would read as the start of an extended key; most terminals send DEL
    // for Backspace.
    if (b == 0) return {false, 1, none};
    return {false, 1, b == 0x7F ? '\b' : b};
}

} // namespace

std::size_t decode_keys(const unsigned char *in, std::size_t n, bool at_end, std::string &out,
                        key_state &st) {
    std::size_t i = 0;
    while (i < n) {
        step s = st.paste ? pasted(in + i, n - i, at_end) : next(in + i, n - i, at_end);
        if (s.wait) break;
        if (s.key == ext(paste_begin)) st.paste = true;
        if (s.key == ext(paste_end)) st.paste = false;
        if (s.key >= extended) {
            out += '\0';
            out += static_cast<char>(s.key - extended);
        } else if (s.key >= 0) {
            out += static_cast<char>(s.key);
        }
        i += s.len;
    }
    return i;
}

std::size_t decode_keys(const unsigned char *in, std::size_t n, bool at_end, std::string &out) {
    key_state st;
    return decode_keys(in, n, at_end, out, st);
}
