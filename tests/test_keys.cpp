/*
 * Checks the decoding of terminal input into PC keys, and the CP437 tables behind it. Tables of
 * cases, grouped by kind of input, all run through one parameterised test that compares both the
 * keys given and the number of bytes used. The split tests then feed the same bytes in pieces,
 * carrying the unused rest forward as a caller would, and expect the same keys as from the whole.
 * The last tests check the mapping between CP437 bytes and Unicode in both directions.
 */
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/scan.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Short names for the scan codes (platform/scan.h) the cases use.
enum : int {
    // f2 to f10 count on from f1, so this holds as long as the scan codes of F1 to F10 are
    // consecutive; known_scan tests them as one range. F11 and F12 lie outside it and are set by
    // name.
    f1 = sc_f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    home = sc_home,
    up = sc_up,
    pgup = sc_pgup,
    left = sc_left,
    right = sc_right,
    end = sc_end,
    down = sc_down,
    pgdn = sc_pgdn,
    ins = sc_ins,
    del = sc_del,
    f11 = sc_f11,
    f12 = sc_f12,
};

// An extended key comes out as two bytes, a null and then the scan code. The braces build the
// string from two characters; a string literal would end at the null.
std::string key(int scan) {
    return {'\0', static_cast<char>(scan)};
}

// The largest size_t, which no case can reach as a real count. It saves each table from spelling
// out the length of its input.
constexpr std::size_t all = static_cast<std::size_t>(-1); // the whole input

// One input and what decode_keys must make of it. The strings are std::string because both input
// and output may hold null bytes.
struct decode_case {
    // Becomes part of the test's name, so it must be letters and digits and differ from the others
    // in its table.
    const char *name;
    std::string in;
    // False means that more input may follow, so an unfinished sequence at the end must be left
    // unused; true means that it must be settled now.
    bool at_end;
    std::string out;
    // The bytes used, counted from the front. For "ab" and then an unfinished sequence it is 2:
    // the text is taken and the sequence is left for the next call.
    std::size_t used;
};

// GoogleTest prints a failing parameter with this; without it the struct would be shown as raw
// bytes.
std::ostream &operator<<(std::ostream &os, const decode_case &c) {
    return os << c.name;
}

// Appends the keys to out and returns the number of bytes used, as decode_keys does.
std::size_t decode(const std::string &in, bool at_end, std::string &out) {
    // An exact-size copy lets the sanitizer catch any read past the end.
    std::vector<unsigned char> buf(in.begin(), in.end());
    return decode_keys(buf.data(), buf.size(), at_end, out);
}

class DecodeKeys : public testing::TestWithParam<decode_case> {};

// out starts with a character of its own, so a decoder that cleared or overwrote it would fail.
TEST_P(DecodeKeys, GivesKeysAndUsesInput) {
    const decode_case &c = GetParam();
    std::string out = "x"; // decode_keys appends
    std::size_t used = decode(c.in, c.at_end, out);
    EXPECT_EQ(out, "x" + c.out);
    EXPECT_EQ(used, c.used == all ? c.in.size() : c.used);
}

std::string case_name(const testing::TestParamInfo<decode_case> &info) {
    return info.param.name;
}

// DEL and BS both come out as backspace, since terminals differ in which one the key sends. A null
// byte is dropped: in the output it would read as the start of an extended key.
const decode_case plain[] = {
    {"Printable", "Hi, there! ~09{}", true, "Hi, there! ~09{}", all},
    {"Enter", "\r", true, "\r", all},
    {"LineFeedStaysCtrlJ", "\n", true, "\n", all},
    {"Tab", "\t", true, "\t", all},
    {"BackspaceAsDel", "\x7f", true, "\b", all},
    {"BackspaceAsBs", "\b", true, "\b", all},
    {"CtrlLetters", "\x01\x1a", true, "\x01\x1a", all},
    {"NulDropped", "a\0b"s, true, "ab", all},
};
INSTANTIATE_TEST_SUITE_P(Plain, DecodeKeys, testing::ValuesIn(plain), case_name);

// Three spellings of the same keys: ESC [ with a letter, ESC O with a letter, and ESC [ with a
// number and a tilde. In the last, 1 and 7 both mean Home, and 4 and 8 both mean End.
const decode_case navigation[] = {
    {"CsiUp", "\033[A", true, key(up), all},
    {"CsiDown", "\033[B", true, key(down), all},
    {"CsiRight", "\033[C", true, key(right), all},
    {"CsiLeft", "\033[D", true, key(left), all},
    {"CsiHome", "\033[H", true, key(home), all},
    {"CsiEnd", "\033[F", true, key(end), all},
    {"Ss3Up", "\033OA", true, key(up), all},
    {"Ss3Down", "\033OB", true, key(down), all},
    {"Ss3Right", "\033OC", true, key(right), all},
    {"Ss3Left", "\033OD", true, key(left), all},
    {"Ss3Home", "\033OH", true, key(home), all},
    {"Ss3End", "\033OF", true, key(end), all},
    {"TildeHome1", "\033[1~", true, key(home), all},
    {"TildeIns", "\033[2~", true, key(ins), all},
    {"TildeDel", "\033[3~", true, key(del), all},
    {"TildeEnd4", "\033[4~", true, key(end), all},
    {"TildePgUp", "\033[5~", true, key(pgup), all},
    {"TildePgDn", "\033[6~", true, key(pgdn), all},
    {"TildeHome7", "\033[7~", true, key(home), all},
    {"TildeEnd8", "\033[8~", true, key(end), all},
    {"AmongText", "a\033[Ab\033OPc", true, "a" + key(up) + "b" + key(f1) + "c", all},
};
INSTANTIATE_TEST_SUITE_P(Navigation, DecodeKeys, testing::ValuesIn(navigation), case_name);

// The tilde numbers are not consecutive: F5 is 15 but F6 is 17, and F10 is 21 but F11 is 23. The
// numbers skipped, 16 and 22, are used up and give no key. The Linux console sends F1 to F5 with a
// second bracket instead.
const decode_case function_keys[] = {
    {"Ss3F1", "\033OP", true, key(f1), all},       {"Ss3F2", "\033OQ", true, key(f2), all},
    {"Ss3F3", "\033OR", true, key(f3), all},       {"Ss3F4", "\033OS", true, key(f4), all},
    {"TildeF1", "\033[11~", true, key(f1), all},   {"TildeF2", "\033[12~", true, key(f2), all},
    {"TildeF3", "\033[13~", true, key(f3), all},   {"TildeF4", "\033[14~", true, key(f4), all},
    {"TildeF5", "\033[15~", true, key(f5), all},   {"TildeF6", "\033[17~", true, key(f6), all},
    {"TildeF7", "\033[18~", true, key(f7), all},   {"TildeF8", "\033[19~", true, key(f8), all},
    {"TildeF9", "\033[20~", true, key(f9), all},   {"TildeF10", "\033[21~", true, key(f10), all},
    {"TildeF11", "\033[23~", true, key(f11), all}, {"TildeF12", "\033[24~", true, key(f12), all},
    {"LinuxF1", "\033[[A", true, key(f1), all},    {"LinuxF2", "\033[[B", true, key(f2), all},
    {"LinuxF3", "\033[[C", true, key(f3), all},    {"LinuxF4", "\033[[D", true, key(f4), all},
    {"LinuxF5", "\033[[E", true, key(f5), all},    {"TildeGap16", "\033[16~", true, "", all},
    {"TildeGap22", "\033[22~", true, "", all},
};
INSTANTIATE_TEST_SUITE_P(FunctionKeys, DecodeKeys, testing::ValuesIn(function_keys), case_name);

// A modifier is read and then ignored, so Ctrl-Up gives plain Up. It may stand after a semicolon,
// alone before the final letter, or, in rxvt, be told by the final itself: ^, $ or @ in place of
// the tilde, or a lower-case letter. An Esc before a whole sequence is Alt and goes too.
const decode_case modifiers[] = {
    {"CtrlUp", "\033[1;5A", true, key(up), all},
    {"ShiftDown", "\033[1;2B", true, key(down), all},
    {"AltRight", "\033[1;3C", true, key(right), all},
    {"CtrlShiftLeft", "\033[1;6D", true, key(left), all},
    {"CtrlHome", "\033[1;5H", true, key(home), all},
    {"ShiftEnd", "\033[1;2F", true, key(end), all},
    {"OldXtermCtrlUp", "\033[5A", true, key(up), all},
    {"OldXtermSs3ShiftF1", "\033O2P", true, key(f1), all},
    {"AltPgUp", "\033[5;3~", true, key(pgup), all},
    {"CtrlDel", "\033[3;5~", true, key(del), all},
    {"ShiftF1", "\033[1;2P", true, key(f1), all},
    {"CtrlF4", "\033[1;5S", true, key(f4), all},
    {"ShiftF5", "\033[15;2~", true, key(f5), all},
    {"CtrlF12", "\033[24;5~", true, key(f12), all},
    {"RxvtCtrlPgUp", "\033[5^", true, key(pgup), all},
    {"RxvtShiftPgDn", "\033[6$", true, key(pgdn), all},
    {"RxvtCtrlShiftIns", "\033[2@", true, key(ins), all},
    {"RxvtCtrlF1", "\033[11^", true, key(f1), all},
    {"RxvtShiftF12", "\033[24$", true, key(f12), all},
    {"RxvtCtrlUp", "\033Oa", true, key(up), all},
    {"RxvtCtrlLeft", "\033Od", true, key(left), all},
    {"RxvtShiftDown", "\033[b", true, key(down), all},
    {"RxvtShiftRight", "\033[c", true, key(right), all},
    {"RxvtAltUp", "\033\033[A", true, key(up), all},
    {"RxvtAltF1", "\033\033OP", true, key(f1), all},
};
INSTANTIATE_TEST_SUITE_P(Modifiers, DecodeKeys, testing::ValuesIn(modifiers), case_name);

// Application keypad: what the keys are labelled with; its 5 with NumLock
// off gives nothing.
const decode_case keypad[] = {
    {"Digit0", "\033Op", true, "0", all}, {"Digit9", "\033Oy", true, "9", all},
    {"Enter", "\033OM", true, "\r", all}, {"Plus", "\033Ok", true, "+", all},
    {"Slash", "\033Oo", true, "/", all},  {"CsiFive", "\033[E", true, "", all},
    {"Ss3Five", "\033OE", true, "", all},
};
INSTANTIATE_TEST_SUITE_P(Keypad, DecodeKeys, testing::ValuesIn(keypad), case_name);

// An unfinished sequence waits unless at_end, when it is settled.
const decode_case unfinished[] = {
    {"LoneEscWaits", "\033", false, "", 0},
    {"LoneEscAtEndIsEsc", "\033", true, "\x1b", all},
    {"CsiWaits", "\033[", false, "", 0},
    {"CsiAtEndDropped", "\033[", true, "", all},
    {"ModifiedWaits", "\033[1;5", false, "", 0},
    {"ModifiedAtEndDropped", "\033[1;5", true, "", all},
    {"TextBeforeUsed", "ab\033[1;5", false, "ab", 2},
    {"Ss3Waits", "\033O", false, "", 0},
    {"Ss3AtEndDropped", "\033O", true, "", all},
    {"LinuxWaits", "\033[[", false, "", 0},
    {"EscEscWaits", "\033\033", false, "", 0},
    {"EscEscAtEndIsTwoEsc", "\033\033", true, "\x1b\x1b", all},
    {"EscEscCsiWaits", "\033\033[", false, "", 0},
    {"OscWaits", "\033]0;title", false, "", 0},
    {"OscEscWaits", "\033]0;t\033", false, "", 0},
    {"OscAtEndDropped", "\033]0;title", true, "", all},
    {"Utf8Waits", "x\xe2\x96", false, "x", 1},
    {"Utf8FourByteWaits", "\xf0\x9f\x98", false, "", 0},
    {"Utf8AtEndDropped", "x\xe2\x96", true, "x", all},
    {"MouseX10Waits", "\033[M !", false, "", 0},
};
INSTANTIATE_TEST_SUITE_P(Unfinished, DecodeKeys, testing::ValuesIn(unfinished), case_name);

// Esc before a character is Alt with that key, and both are dropped. Esc is a key of its own when
// what follows cannot be joined to it: a malformed byte, or another Esc that starts its own Alt
// pair. So Esc Esc a gives one Esc, the second having gone with the a, and of three Escs before [B
// the first is a key and the other two belong to Alt-Down.
const decode_case escapes[] = {
    {"AltLetter", "\033a", true, "", all},
    {"AltLetterAmongText", "x\033Ay", false, "xy", all},
    {"AltSpace", "\033 ", true, "", all},
    {"AltCtrlA", "\033\x01", true, "", all},
    {"AltBackspace", "\033\x7f", true, "", all},
    {"AltAccented", "\033\xc3\xa9", true, "", all},
    {"EscThenMalformed", "\033\xff", true, "\x1b", all},
    {"EscThenAltLetter", "\033\033a", true, "\x1b", all},
    {"EscThenAltDown", "\033\033\033[B", true, "\x1b" + key(down), all},
    {"EscThenEsc", "\033\033", true, "\x1b\x1b", all},
};
INSTANTIATE_TEST_SUITE_P(Escapes, DecodeKeys, testing::ValuesIn(escapes), case_name);

// None of an unknown sequence's bytes may come out.
const decode_case dropped[] = {
    {"SgrMousePress", "\033[<0;12;5M", true, "", all},
    {"SgrMouseRelease", "\033[<0;12;5m", true, "", all},
    {"X10Mouse", "\033[M !!ok", true, "ok", all},
    {"UrxvtMouse", "\033[32;12;5M", true, "", all},
    {"FocusIn", "\033[I", true, "", all},
    {"FocusOut", "\033[O", true, "", all},
    {"PasteEndWithoutStart", "\033[201~", true, "", all},
    {"UnknownFinal", "\033[5z", true, "", all},
    {"UnknownTilde", "\033[99~", true, "", all},
    {"DeviceAttributes", "\033[?1;2c", true, "", all},
    {"CursorReport", "\033[12;40R", true, "", all},
    {"TooManyParams", "\033[1;5;7A", true, "", all},
    {"SubParams", "\033[1:5A", true, "", all},
    {"Intermediate", "\033[1 q", true, "", all},
    {"ModifyOtherKeys", "\033[27;5;13~", true, "", all},
    {"OscBel", "\033]11;rgb:0000/0000/0000\007ok", true, "ok", all},
    {"OscSt", "\033]0;x\033\\ok", true, "ok", all},
    {"Dcs", "\033P1$r0m\033\\ok", true, "ok", all},
    {"Apc", "\033_junk\033\\ok", true, "ok", all},
    {"OscCutByKey", "\033]0;x\033[A", true, key(up), all},
    {"UnknownSs3", "\033Oz", true, "", all},
    {"UnknownLinux", "\033[[Zok", true, "ok", all},
    {"LinuxCutByControl", "\033[[\r", true, "\r", all},
    {"CsiCutByControl", "\033[1\ra", true, "\ra", all},
    {"CsiCutByEsc", "\033[1\033[B", true, key(down), all},
    {"CsiCutByUtf8", "\033[\xc3\xa9", true, "\x82", all},
    {"Ss3CutByControl", "\033O\t", true, "\t", all},
    {"LongCsi", "\033[" + std::string(40, '1') + "Aok", true, "ok", all},
    // However long, an unfinished sequence waits for its end, so that its
    // tail can never come out as keys.
    {"LongCsiWaits", "ok\033[" + std::string(40, '?'), false, "ok", 2},
    {"LongOscWaits", "\033]" + std::string(300, 'x'), false, "", 0},
    {"LongCsiEndsAtItsFinal", "\033[" + std::string(40, '?') + "[??2", true, "??2", all},
};
INSTANTIATE_TEST_SUITE_P(Dropped, DecodeKeys, testing::ValuesIn(dropped), case_name);

// Characters come out as their CP437 byte; those without one, and malformed bytes, give nothing,
// while the letter after them must survive. Some literals are split because a following a or b
// would be read as another hex digit of the escape. TruncatedBeforeAscii has at_end false and
// still uses everything, since the letter proves that the character will not be completed.
const decode_case utf8[] = {
    {"Accented", "\xc3\xa9", true, "\x82", all},     // é
    {"Shade", "\xe2\x96\x92", true, "\xb1", all},    // ▒
    {"MiddleDot", "\xc2\xb7", true, "\xfa", all},    // ·
    {"NoBreakSpace", "\xc2\xa0", true, "\xff", all}, // U+00A0
    {"ArrowGlyph", "\xe2\x86\x91", true, "", all},   // ↑, whose byte is a control code
    {"EuroUnmapped",
     "a\xe2\x82\xac"
     "b",
     true, "ab", all}, // €
    {"EmojiUnmapped",
     "a\xf0\x9f\x98\x80"
     "b",
     true, "ab", all}, // U+1F600
    {"C1Control",
     "a\xc2\x9b"
     "b",
     true, "ab", all},
    {"StrayContinuation",
     "\x80\xbf"
     "a",
     true, "a", all},
    {"OverlongTwoByte",
     "\xc0\xaf"
     "a",
     true, "a", all},
    {"OverlongThreeByte",
     "\xe0\x80\xaf"
     "a",
     true, "a", all},
    {"Surrogate",
     "\xed\xa0\x80"
     "a",
     true, "a", all},
    {"BeyondUnicode",
     "\xf4\x90\x80\x80"
     "a",
     true, "a", all},
    {"InvalidLead",
     "\xf5\xff"
     "a",
     true, "a", all},
    {"TruncatedBeforeAscii",
     "\xe2\x96"
     "a",
     false, "a", all},
};
INSTANTIATE_TEST_SUITE_P(Utf8, DecodeKeys, testing::ValuesIn(utf8), case_name);

// Feeds the input in two parts as a caller would: the first without at_end,
// the unused rest carried to the front of the second, which ends the input.
std::string decode_split(const std::string &in, std::size_t cut) {
    std::string out;
    std::string carry = in.substr(0, cut);
    // What the first call used is removed, so that the second begins exactly where decoding
    // stopped, perhaps in the middle of a sequence.
    carry.erase(0, decode(carry, false, out));
    carry += in.substr(cut);
    decode(carry, true, out);
    return out;
}

TEST(DecodeKeysSplit, EveryCutGivesTheSameKeys) {
    // One of each kind that can be cut in the middle: a modified arrow, an ESC O key, characters
    // of two and three bytes, a Linux console key, a title string that gives nothing, and an rxvt
    // key.
    const std::string in = "a\033[1;5A\033OP\xc3\xa9\033[[E\033]0;x\007\033[6$\xe2\x96\x91z";
    const std::string want = "a" + key(up) + key(f1) + "\x82" + key(f5) + key(pgdn) + "\xb0" + "z";
    // The cuts at 0 and at the full length count too: there one of the two parts brings no new
    // bytes.
    for (std::size_t cut = 0; cut <= in.size(); ++cut)
        EXPECT_EQ(decode_split(in, cut), want) << "cut at " << cut;
}

// Takes the byte after the null. The comparison f1 to f10 relies on their codes being consecutive.
bool known_scan(unsigned char c) {
    return (c >= f1 && c <= f10) || c == home || c == up || c == pgup || c == left || c == right ||
           c == end || c == down || c == pgdn || c == ins || c == del || c == f11 || c == f12;
}

// Any input, however cut up, is used up once at_end and gives only plain keys
// and known extended keys; cutting it never changes what it gives.
TEST(DecodeKeysSplit, RandomInputIsSafe) {
    // Keys and pieces of sequences, so that random strings often hit real
    // ones and their near misses; up to ten of them, so that each input
    // stays short.
    const std::string parts[] = {
        "\033", "\033[",  "\033O",  "\033[[",  "\033]",     "[",       "O",       "1;5",
        "2",    ";",      "15",     "<",       "?",         "~",       "$",       "^",
        "A",    "P",      "M",      "a",       "z",         "\007",    "\033\\",  "\r",
        "\x7f", "\0"s,    "\xc3",   "\xa9",    "\xe2\x96",  "\x92",    "\xed",    "\xf0\x9f",
        "\xff", "\033[A", "\033OP", "\033[5~", "\033[1;5B", "\033[[C", "\033[24^"};
    // A fixed seed gives the same inputs on each run, so the round number in a failure is enough
    // to find its input again.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 3000; ++round) {
        std::string in;
        // 0 to 10 pieces, so empty input is tried as well.
        for (unsigned k = rng() % 11; k > 0; --k) {
            // Three pieces in four come from parts, the fourth is any single byte.
            if (rng() % 4)
                in += parts[rng() % std::size(parts)];
            else
                in += static_cast<char>(rng() % 256);
        }

        std::string whole;
        // With at_end set nothing may be left over, however broken the input. The result is also
        // what the cut-up decoding below must match.
        ASSERT_EQ(decode(in, true, whole), in.size()) << "round " << round;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // A null in the output must be followed by a known scan code. The check steps over
            // that code, so that it is not taken for a key of its own.
            if (whole[i] != '\0') continue;
            ASSERT_LT(i + 1, whole.size()) << "round " << round;
            ASSERT_TRUE(known_scan(static_cast<unsigned char>(whole[++i]))) << "round " << round;
        }

        // The same bytes again in pieces of 1 to 6. carry holds what the decoder has not used yet
        // and grows until a sequence is complete. The last piece may be shorter, since substr
        // stops at the end of the input.
        std::string cut_up;
        std::string carry;
        std::size_t pos = 0;
        while (pos < in.size()) {
            std::size_t len = 1 + rng() % 6;
            carry += in.substr(pos, len);
            pos += len;
            std::size_t used = decode(carry, false, cut_up);
            // Checked before the erase, which would quietly accept a count that is too large.
            ASSERT_LE(used, carry.size()) << "round " << round;
            carry.erase(0, used);
        }
        // Settles whatever is still waiting, such as a lone Esc, which without at_end would stay
        // in carry.
        ASSERT_EQ(decode(carry, true, cut_up), carry.size()) << "round " << round;
        ASSERT_EQ(cut_up, whole) << "round " << round;
    }
}

// CP437 glyphs that every PC user knows by sight.
TEST(Cp437, KnownGlyphs) {
    // Byte 0 shows as a blank, like 32. Bytes below 32 have glyphs too, such as the arrow at 24,
    // although they are control codes as keys.
    const struct {
        unsigned char c;
        unsigned ucs;
    } glyphs[] = {
        {0, 0x20},     {1, 0x263A},   {24, 0x2191},  {25, 0x2193},  {32, 0x20},    {'A', 'A'},
        {'~', '~'},    {127, 0x2302}, {128, 0xC7},   {130, 0xE9},   {176, 0x2591}, {177, 0x2592},
        {178, 0x2593}, {196, 0x2500}, {205, 0x2550}, {219, 0x2588}, {250, 0xB7},   {255, 0xA0},
    };
    for (auto g : glyphs)
        EXPECT_EQ(cp437_to_ucs(g.c), g.ucs) << "byte " << int(g.c);
}

// Zero is left out because it shares the blank with 32 and would come back as 32. The arrow glyphs
// do come back here, so it is decode_keys that refuses them as typed input.
TEST(Cp437, EveryByteButZeroRoundTrips) {
    for (int c = 1; c < 256; ++c)
        EXPECT_EQ(ucs_to_cp437(cp437_to_ucs(static_cast<unsigned char>(c))), c) << "byte " << c;
}

// The blank must give 32 and not 0, the other byte that shows as one. Control codes have no byte
// of their own number: 0x1B is not byte 27, whose glyph has another code point. The rest are
// characters outside CP437 and one value beyond the end of Unicode.
TEST(Cp437, CodePointsWithoutAByte) {
    EXPECT_EQ(ucs_to_cp437(0x20), 32);
    for (unsigned cp :
         {0x00u, 0x0Au, 0x1Bu, 0x1Fu, 0x7Fu, 0x80u, 0x9Fu, 0x20ACu, 0x1F600u, 0x110000u})
        EXPECT_EQ(ucs_to_cp437(cp), -1) << std::hex << cp;
}

} // namespace
