// The key decoder: terminal bytes to PC keyboard bytes, pure.
#include "keys.h"

#include "base/cp437.h"
#include "scan.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace {

constexpr unsigned char esc = 0x1B;

// A CSI or SS3 sequence this long is no key, whatever its final byte.
constexpr std::size_t ctl_max = 32;

// What a step of decoding gives: nothing, a plain key byte, or extended | a
// scan code.
constexpr int none = -1;
constexpr int bad = -2; // a malformed UTF-8 byte; gives nothing, like none
constexpr int extended = 0x100;
// The terminal's answers to the start-up query: no key, but marked.
constexpr int flags_answer = -3;
constexpr int attributes_answer = -4;
constexpr int background_answer = -5;

constexpr int ext(int code) {
    return extended | code;
}

struct step {
    held wait;       // the input ends inside a sequence: wait for the rest
    std::size_t len; // bytes used
    int key;
};

constexpr step wait_more{held::sequence, 0, none};
constexpr step wait_esc{held::esc, 0, none};
constexpr step wait_end{held::paste_end, 0, none};

constexpr step done(std::size_t len, int key) {
    return {held::nothing, len, key};
}

// The input ends inside a sequence, all n bytes of it part of the sequence.
// It goes whole only when no more input is coming: dropping it any earlier
// would let the rest of it, when it comes, out as keys.
step unfinished(std::size_t n, bool at_end) {
    if (at_end) return done(n, none);
    return wait_more;
}

bool all_digits(const unsigned char *p, std::size_t n) {
    if (n == 0) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

// Digits and sep only, or nothing.
bool all_digits_or(const unsigned char *p, std::size_t n, unsigned char sep) {
    for (std::size_t i = 0; i < n; ++i)
        if ((p[i] < '0' || p[i] > '9') && p[i] != sep) return false;
    return true;
}

// The parameters of a key sequence: up to three fields split by ';', each up
// to three numbers split by ':' ("key:shifted:base;modifiers:event;text").
// Anything else (private markers, intermediates) is not a key.
struct params {
    bool ok;
    int fields;
    int subs[3];   // numbers in each field
    int num[3][3]; // 0 if empty
};

params key_params(const unsigned char *p, std::size_t n) {
    params ps{true, n > 0 ? 1 : 0, {n > 0 ? 1 : 0, 0, 0}, {}};
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        int f = ps.fields - 1;
        if (c == ';') {
            if (ps.fields == 3) return {false, 0, {}, {}};
            ps.subs[ps.fields++] = 1;
        } else if (c == ':') {
            if (ps.subs[f] == 3) return {false, 0, {}, {}};
            ++ps.subs[f];
        } else if (c >= '0' && c <= '9') {
            int &v = ps.num[f][ps.subs[f] - 1];
            if (v < 1000000) v = v * 10 + (c - '0');
        } else {
            return {false, 0, {}, {}};
        }
    }
    return ps;
}

// Modifiers as xterm and the keyboard protocol send them: one more than a
// set of these bits.
constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4;
constexpr int mod_no_pc = 8 | 16 | 32; // Super, Hyper, Meta: the PC had none
constexpr int mod_locks = 64 | 128;    // Caps Lock and Num Lock, which change no key

int modifiers(int param) {
    return param > 1 ? (param - 1) & ~mod_locks : 0;
}

// A cursor, edit or function key as the PC gave it with Shift, Ctrl or Alt
// held: Alt over Ctrl over Shift, as its keyboard handler tried them. Shift
// alone leaves a cursor or edit key as it is.
int with_modifiers(int key, int mods) {
    if (key < extended || mods == 0) return key;
    if (mods & mod_no_pc) return none;
    int code = key - extended;
    const int which = mods & mod_alt ? 2 : mods & mod_ctrl ? 1 : 0;
    if (code >= sc_f1 && code < sc_f1 + 10) {
        const int first[3] = {sc_shift_f1, sc_ctrl_f1, sc_alt_f1};
        return ext(first[which] + code - sc_f1);
    }
    if (code == sc_f11 || code == sc_f12) {
        const int first[3] = {sc_shift_f11, sc_ctrl_f11, sc_alt_f11};
        return ext(first[which] + code - sc_f11);
    }
    if (which == 0) return key;
    static const struct {
        unsigned char plain, ctrl, alt;
    } moved[] = {
        {sc_home, sc_ctrl_home, sc_alt_home},    {sc_up, sc_ctrl_up, sc_alt_up},
        {sc_pgup, sc_ctrl_pgup, sc_alt_pgup},    {sc_left, sc_ctrl_left, sc_alt_left},
        {sc_right, sc_ctrl_right, sc_alt_right}, {sc_end, sc_ctrl_end, sc_alt_end},
        {sc_down, sc_ctrl_down, sc_alt_down},    {sc_pgdn, sc_ctrl_pgdn, sc_alt_pgdn},
        {sc_ins, sc_ctrl_ins, sc_alt_ins},       {sc_del, sc_ctrl_del, sc_alt_del},
    };
    for (const auto &m : moved)
        if (m.plain == code) return ext(which == 2 ? m.alt : m.ctrl);
    return none;
}

// A cursor, edit or function key with Shift or Ctrl taken off again.
int unmodified(int key) {
    int code = key - extended;
    if (code >= sc_shift_f1 && code < sc_alt_f1 + 10) return ext(sc_f1 + (code - sc_shift_f1) % 10);
    if (code >= sc_shift_f11 && code <= sc_alt_f12) return ext(sc_f11 + (code - sc_shift_f11) % 2);
    static const struct {
        unsigned char plain, ctrl;
    } moved[] = {{sc_home, sc_ctrl_home}, {sc_up, sc_ctrl_up},       {sc_pgup, sc_ctrl_pgup},
                 {sc_left, sc_ctrl_left}, {sc_right, sc_ctrl_right}, {sc_end, sc_ctrl_end},
                 {sc_down, sc_ctrl_down}, {sc_pgdn, sc_ctrl_pgdn},   {sc_ins, sc_ctrl_ins},
                 {sc_del, sc_ctrl_del}};
    for (const auto &m : moved)
        if (m.ctrl == code) return ext(m.plain);
    return key;
}

// Alt with a character key of the PC keyboard: its extended key, or none.
int alt_key(int c) {
    if (c == ' ') return ' ';
    if (c > 0 && c < 0x80)
        if (unsigned char s = alt_scan(static_cast<char>(c))) return ext(s);
    static const struct {
        char c;
        unsigned char scan;
    } punct[] = {
        {'[', sc_alt_lbracket}, {']', sc_alt_rbracket},  {';', sc_alt_semicolon},
        {'\'', sc_alt_quote},   {'`', sc_alt_backquote}, {'\\', sc_alt_backslash},
        {',', sc_alt_comma},    {'.', sc_alt_period},    {'/', sc_alt_slash},
        {'-', sc_alt_minus},    {'=', sc_alt_equals},
    };
    for (const auto &k : punct)
        if (k.c == c) return ext(k.scan);
    return none;
}

// Ctrl with a character key: the control byte the PC gave, or none.
int ctrl_key(int c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 1;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
    switch (c) {
    case ' ':
        return ' ';
    case '2':
    case '@':
        return ext(sc_ctrl_at);
    case '[':
        return 27;
    case '\\':
        return 28;
    case ']':
        return 29;
    case '6':
    case '^':
        return 30;
    case '-':
    case '_':
        return 31;
    }
    return none;
}

// The keyboard protocol's numbers for the keypad, KP_0 first.
constexpr int kp_0 = 57399, kp_enter = 57414, kp_left = 57417, kp_begin = 57427;

int keypad_report(int code, int mods) {
    if (code == kp_enter) return mods & mod_alt ? none : mods & mod_ctrl ? '\n' : '\r';
    if (code >= kp_left) {
        // Left, Right, Up, Down, PgUp, PgDn, Home, End, Ins, Del, then the 5.
        const int keys[] = {sc_left, sc_right, sc_up,  sc_down, sc_pgup,
                            sc_pgdn, sc_home,  sc_end, sc_ins,  sc_del};
        if (code >= kp_begin) return none;
        return with_modifiers(ext(keys[code - kp_left]), mods);
    }
    if (mods & (mod_alt | mod_ctrl | mod_no_pc)) return none;
    // 0..9, then . / * - + (Enter) = and the separator.
    static const char text[] = "0123456789./*-+\r=,";
    return static_cast<unsigned char>(text[code - kp_0]);
}

// A key report of the keyboard protocol, CSI key ; modifiers u: the key's
// number is the character of the key unshifted, or one of the protocol's own
// numbers for keys without one.
int report_key(const params &ps) {
    int code = ps.num[0][0], shifted = ps.num[0][1], base = ps.num[0][2];
    int mods = ps.fields > 1 ? modifiers(ps.num[1][0]) : 0;
    if (mods & mod_no_pc) return none;
    const bool alt = mods & mod_alt, ctrl = mods & mod_ctrl, shift = mods & mod_shift;
    switch (code) {
    case 27:
        return alt ? ext(sc_alt_esc) : esc;
    case 13:
        return alt ? ext(sc_alt_enter) : ctrl ? '\n' : '\r';
    case 9:
        return alt ? none : ctrl ? ext(sc_ctrl_tab) : shift ? ext(sc_shift_tab) : '\t';
    case 8:
    case 127:
        return alt ? ext(sc_alt_bksp) : ctrl ? 0x7F : '\b';
    }
    if (code >= kp_0 && code <= kp_begin) return keypad_report(code, mods);
    // The protocol's other keys (F13 on, media, lone modifiers) and
    // controls that are no key.
    if (code >= 0xE000 && code <= 0xF8FF) return none;
    if (code < 0x20 || code == 0x7F) return none;
    // On a layout of another script, Ctrl and Alt go by where the key sits.
    if ((alt || ctrl) && code >= 0x80 && base > 0) code = base;
    if (alt) return alt_key(code);
    if (ctrl) return ctrl_key(code);
    if (shift) {
        if (shifted > 0)
            code = shifted;
        else if (code >= 'a' && code <= 'z')
            code -= 'a' - 'A';
        else
            return none; // what Shift makes of it depends on the layout
    }
    int c = code < 0x80 ? code : ucs_to_cp437(static_cast<unsigned>(code));
    return c >= 0x20 ? c : none;
}

// The number in ESC [ n ~ (xterm, Linux console) and in rxvt's ESC [ n $
// (Shift), ESC [ n ^ (Ctrl) and ESC [ n @ (Ctrl+Shift).
int numbered_key(int n) {
    switch (n) {
    case 1:
    case 7:
        return ext(sc_home);
    case 2:
        return ext(sc_ins);
    case 3:
        return ext(sc_del);
    case 4:
    case 8:
        return ext(sc_end);
    case 5:
        return ext(sc_pgup);
    case 6:
        return ext(sc_pgdn);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return ext(sc_f1 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return ext(sc_f1 + 5 + n - 17);
    case 23:
        return ext(sc_f11);
    case 24:
        return ext(sc_f12);
    }
    return none;
}

// Final bytes shared by CSI and SS3. Lower-case a..d are rxvt's modified
// arrows (Shift after CSI, Ctrl after SS3).
int lettered_key(unsigned char c) {
    switch (c) {
    case 'A':
    case 'a':
        return ext(sc_up);
    case 'B':
    case 'b':
        return ext(sc_down);
    case 'C':
    case 'c':
        return ext(sc_right);
    case 'D':
    case 'd':
        return ext(sc_left);
    case 'H':
        return ext(sc_home);
    case 'F':
        return ext(sc_end);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return ext(sc_f1 + c - 'P');
    }
    return none; // including E, the keypad's 5 with NumLock off
}

int csi_key(const unsigned char *p, std::size_t n, unsigned char final) {
    params ps = key_params(p, n);
    if (!ps.ok) return none;
    // A key release gives nothing; a repeat is a press, as the PC's typematic.
    if (ps.fields > 1 && ps.subs[1] > 1 && ps.num[1][1] == 3) return none;
    if (final == 'u') return ps.fields ? report_key(ps) : none;
    if (ps.fields > 2 || ps.subs[0] > 1) return none;
    int first = ps.num[0][0];
    int mods = ps.fields > 1 ? modifiers(ps.num[1][0]) : 0;
    if (final == '~') return with_modifiers(numbered_key(first), mods);
    // rxvt's Shift, Ctrl and Ctrl+Shift forms.
    if (final == '$') return with_modifiers(numbered_key(first), mod_shift);
    if (final == '^') return with_modifiers(numbered_key(first), mod_ctrl);
    if (final == '@') return with_modifiers(numbered_key(first), mod_ctrl | mod_shift);
    // A letter takes at most a modifier: "1;5A", or an old xterm's "5A". This
    // also drops most cursor position reports ("row;col R").
    if (ps.fields == 2 && first > 1) return none;
    if (ps.fields == 1) mods = modifiers(first);
    if (final == 'Z') return ext(sc_shift_tab);
    return with_modifiers(lettered_key(final), mods);
}

// ESC [ 200 ~, which a terminal in bracketed-paste mode sends before a paste.
bool paste_starts(const unsigned char *p, std::size_t n, unsigned char final) {
    return final == '~' && n == 3 && p[0] == '2' && p[1] == '0' && p[2] == '0';
}

// ESC [ [ A..E: the Linux console's F1..F5.
step linux_fkey(const unsigned char *p, std::size_t n, bool at_end) {
    if (n < 4) return unfinished(n, at_end);
    unsigned char c = p[3];
    if (c >= 'A' && c <= 'E') return done(4, ext(sc_f1 + c - 'A'));
    if (c >= 0x40 && c <= 0x7E) return done(4, none);
    return done(3, none);
}

// ESC [ params intermediates final. A byte that cannot be in a CSI ends it
// unfinished; the sequence goes and that byte is decoded afresh.
step csi(const unsigned char *p, std::size_t n, bool at_end) {
    if (n < 3) return unfinished(n, at_end);
    if (p[2] == '[') return linux_fkey(p, n, at_end);
    if (p[2] == 'M') {
        // An X10 mouse report: ESC [ M and three raw bytes.
        if (n < 6) return unfinished(n, at_end);
        return done(6, none);
    }
    std::size_t i = 2;
    for (; i < n; ++i) {
        unsigned char c = p[i];
        if (c >= 0x40 && c <= 0x7E) break;
        // rxvt's Shift form ends in '$', which is otherwise an intermediate.
        if (c == '$' && all_digits(p + 2, i - 2)) break;
        if (c < 0x20 || c > 0x3F) return done(i, none);
    }
    if (i == n) return unfinished(n, at_end);
    if (paste_starts(p + 2, i - 2, p[i])) return done(i + 1, ext(paste_begin));
    if (p[2] == '?' && (p[i] == 'u' || p[i] == 'c') && all_digits_or(p + 3, i - 3, ';'))
        return done(i + 1, p[i] == 'u' ? flags_answer : attributes_answer);
    int key = i < ctl_max ? csi_key(p + 2, i - 2, p[i]) : none;
    return done(i + 1, key);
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

// ESC O final. Old xterms and konsole put a modifier before it: ESC O 5 A;
// rxvt sends its Ctrl+arrows as ESC O a..d.
step ss3(const unsigned char *p, std::size_t n, bool at_end) {
    std::size_t i = 2;
    while (i < n && p[i] >= 0x30 && p[i] <= 0x3F)
        ++i;
    if (i == n) return unfinished(n, at_end);
    unsigned char c = p[i];
    if (c < 0x40 || c > 0x7E) return done(i, none);
    params ps = key_params(p + 2, i - 2);
    if (i >= ctl_max || !ps.ok || ps.fields > 1 || ps.subs[0] > 1) return done(i + 1, none);
    int mods = modifiers(ps.num[0][0]) | (c >= 'a' && c <= 'd' ? mod_ctrl : 0);
    int key = lettered_key(c);
    if (key != none) return done(i + 1, with_modifiers(key, mods));
    return done(i + 1, mods ? none : keypad_key(c));
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The background's colour in an answer to OSC 11, "ESC ] 11 ; rgb:R/G/B"
// with 1 to 4 hex digits a part, len bytes in all with its end; -1 if it
// is none.
long background_of(const unsigned char *p, std::size_t len) {
    const std::string_view s(reinterpret_cast<const char *>(p), len), head = "\033]11;rgb:";
    if (!s.starts_with(head)) return -1;
    long rgb = 0;
    std::size_t i = head.size();
    for (int part = 0; part < 3; ++part) {
        if (part && (i >= len || s[i++] != '/')) return -1;
        unsigned v = 0;
        int digits = 0;
        for (int h; i < len && digits < 5 && (h = hex_digit(s[i])) >= 0; ++i)
            v = v * 16 + static_cast<unsigned>(h), ++digits;
        if (digits < 1 || digits > 4) return -1;
        // Scaled to 8 bits from its own digits: "f" is 255 as "ffff" is.
        const unsigned top = (1u << (4 * digits)) - 1;
        rgb = rgb << 8 | static_cast<long>((v * 255 + top / 2) / top);
    }
    return i < len && (s[i] == 0x07 || s[i] == esc) ? rgb : -1;
}

// OSC, DCS, SOS, PM and APC: text up to BEL or ESC \, none of it keys.
step control_string(const unsigned char *p, std::size_t n, bool at_end) {
    for (std::size_t i = 2; i < n; ++i) {
        if (p[i] == 0x07)
            return done(i + 1, background_of(p, i + 1) >= 0 ? background_answer : none);
        if (p[i] != esc) continue;
        if (i + 1 == n) break;
        // Any ESC but ESC \ cuts the string short and starts something new.
        if (p[i + 1] != '\\') return done(i, none);
        return done(i + 2, background_of(p, i + 2) >= 0 ? background_answer : none);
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
        return done(1, bad);
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (k == n) return at_end ? done(n, none) : wait_more;
        unsigned char c = p[k];
        // Drop only the lead byte, so that what follows (ASCII, say) still
        // counts; stray continuation bytes then go one at a time.
        if (c < lo || c > hi) return done(1, bad);
        lo = 0x80;
        hi = 0xBF;
        cp = cp << 6 | (c & 0x3Fu);
    }
    if (cp < 0xA0) return done(len, none); // C1 controls
    int c = ucs_to_cp437(cp);
    // The glyphs of the control bytes (← is 27, ♪ 13) would act as Esc,
    // Enter and the like.
    if (c >= 0 && c < 0x20) return done(len, none);
    return done(len, c);
}

// The length of the terminal's answer to the start-up query at p, CSI ?
// digits and ';' then 'u' or 'c'; 0 if none is there, wait_len if the input
// ends inside what may be one.
constexpr std::size_t wait_len = static_cast<std::size_t>(-1);

std::size_t answer_len(const unsigned char *p, std::size_t n) {
    static constexpr unsigned char intro[] = {esc, '[', '?'};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i == n) return wait_len;
        if (p[i] != intro[i]) return 0;
    }
    for (std::size_t i = 3; i < n; ++i) {
        if (p[i] == 'u' || p[i] == 'c') return i + 1;
        if ((p[i] < '0' || p[i] > '9') && p[i] != ';') return 0;
    }
    return wait_len;
}

// Inside a paste: the text up to ESC [ 201 ~, of which only the printable
// characters of its first line count. A key a paste holds never acts: Esc,
// line breaks, other controls and DEL give nothing, and escape sequences come
// apart into an Esc that goes and text. An end with more bytes after it is
// text too, whether they share its read or come moments later: no hand types
// that fast. Only the terminal's answers may follow an end that ends the
// paste, and it ends only once the caller says that nothing more came.
step pasted(const unsigned char *p, std::size_t n, bool at_end, key_state &st) {
    static constexpr unsigned char ends[] = {esc, '[', '2', '0', '1', '~'};
    unsigned char b = p[0];
    if (b == esc) {
        std::size_t k = 1;
        while (k < sizeof ends && k < n && p[k] == ends[k])
            ++k;
        if (k == sizeof ends) {
            std::size_t j = k;
            while (j < n) {
                std::size_t a = answer_len(p + j, n - j);
                if (a == wait_len) {
                    if (!at_end) return wait_more;
                    break;
                }
                if (a == 0) break;
                j += a;
            }
            if (j < n) return done(1, none);
            if (!at_end) return wait_end;
            return done(k, ext(paste_end));
        }
        if (k == n && !at_end) return wait_more;
        return done(1, none);
    }
    if (b == '\r' || b == '\n') {
        if (st.paste_line == 0) st.paste_line = 1;
        return done(1, none);
    }
    step s = b >= 0x80 ? utf8(p, n, at_end) : done(1, b < 0x20 || b == 0x7F ? none : b);
    if (s.wait != held::nothing || s.key < 0) return s;
    // The first character after the first line: the cut, and nothing more.
    if (st.paste_line == 2) return done(s.len, none);
    if (st.paste_line == 1) {
        st.paste_line = 2;
        return done(s.len, ext(paste_cut));
    }
    return s;
}

// Alt with a key that a plain byte or a sequence gave: the PC's code for it,
// or sc_alt_other where the PC had none.
int with_alt(int key) {
    if (key == none || key == bad) return ext(sc_alt_other);
    if (key >= extended) {
        int k = with_modifiers(unmodified(key), mod_alt);
        return k == none ? ext(sc_alt_other) : k;
    }
    switch (key) {
    case ' ':
        return ' '; // Alt+Space gave a blank, as Space does
    case '\r':
        return ext(sc_alt_enter);
    case '\b':
        return ext(sc_alt_bksp);
    case '\t':
        return ext(sc_alt_tab);
    case esc:
        return ext(sc_alt_esc);
    }
    // Ctrl with Alt: Alt goes first, as on the PC.
    if (key >= 1 && key <= 26) return ext(alt_scan(static_cast<char>('a' + key - 1)));
    static const char ctrl_base[] = "\\]6-"; // 28..31
    if (key >= 28 && key <= 31) key = ctrl_base[key - 28];
    if (key >= 0x80) return ext(sc_alt_other);
    // Shift with Alt: the key's own code, as the PC gave it.
    static const char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    static const char base[] = "1234567890-=[]\\;',./`";
    if (const char *at = std::strchr(shifted, key); at && *at) key = base[at - shifted];
    int k = alt_key(key);
    return k == none ? ext(sc_alt_other) : k;
}

step next(const unsigned char *p, std::size_t n, bool at_end);

// ESC begins a sequence when what follows can begin one; else it is Alt with
// the key after it, or with the whole sequence after it. A lone ESC is Esc.
step escape(const unsigned char *p, std::size_t n, bool at_end) {
    if (n == 1) return at_end ? done(1, esc) : wait_esc;
    if (p[1] == esc) {
        // ESC ESC: Alt+Esc, or Alt with the sequence the second one begins.
        if (n == 2) return at_end ? done(2, ext(sc_alt_esc)) : wait_esc;
        std::optional<step> s = sequence(p + 1, n - 1, at_end);
        if (!s) return done(2, ext(sc_alt_esc));
        if (s->wait != held::nothing) return *s;
        // Esc pressed just before a paste or an answer: Esc, then that.
        if (s->key == ext(paste_begin) || s->key == flags_answer || s->key == attributes_answer ||
            s->key == background_answer)
            return done(1, esc);
        if (at_end && n == 3) return done(2, ext(sc_alt_esc));
        if (s->key == none) return done(1 + s->len, none);
        return done(1 + s->len, with_alt(s->key));
    }
    std::optional<step> s = sequence(p, n, at_end);
    if (s) {
        // Nothing came after ESC and the byte that could have begun a
        // sequence: the user typed Alt with that key.
        if (n == 2 && at_end) return done(2, with_alt(p[1]));
        // Only ESC [ and ESC O are worth a long wait for the rest.
        if (n == 2 && p[1] != '[' && p[1] != 'O') return wait_esc;
        return *s;
    }
    step k = next(p + 1, n - 1, at_end);
    if (k.wait != held::nothing) return k;
    return done(1 + k.len, with_alt(k.key));
}

step next(const unsigned char *p, std::size_t n, bool at_end) {
    unsigned char b = p[0];
    if (b == esc) return escape(p, n, at_end);
    if (b >= 0x80) return utf8(p, n, at_end);
    // NUL is what terminals send for Ctrl-@ (Ctrl-2, Ctrl-Space).
    if (b == 0) return done(1, ext(sc_ctrl_at));
    // Most terminals send DEL for Backspace.
    return done(1, b == 0x7F ? '\b' : b);
}

} // namespace

std::size_t decode_keys(const unsigned char *in, std::size_t n, bool at_end, std::string &out,
                        key_state &st) {
    std::size_t i = 0;
    st.wait = held::nothing;
    while (i < n) {
        step s = st.paste ? pasted(in + i, n - i, at_end, st) : next(in + i, n - i, at_end);
        if (s.wait != held::nothing) {
            st.wait = s.wait;
            break;
        }
        if (s.key == flags_answer) st.flags_answer = true;
        if (s.key == attributes_answer) st.attributes_answer = true;
        if (s.key == background_answer) st.background = background_of(in + i, s.len);
        if (s.key == ext(paste_begin)) {
            st.paste = true;
            st.paste_line = 0;
        }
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
