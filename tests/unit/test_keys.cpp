/*
 * Terminal bytes are turned into the program's key bytes by decode_keys, and these tests hold it
 * to tables of input and expected output. A key is either one plain byte or a zero byte followed
 * by a scan code, and the return value is the number of input bytes used. Rows of decode_case run
 * through one parameterised test, while the tests of terminal answers and of held input also pass
 * a key_state and read it afterwards. A caller that gets back less than it gave must keep the
 * unused rest and put it before the next bytes, which the split tests do at fixed and random cuts.
 * The CP437 tables that accented keys pass through are tested at the end.
 */
#include "base/cp437.h"
#include "known_scan.h"
#include "platform/keys.h"
#include "platform/scan.h"
#include "platform/term_input.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The plain function keys, F1 = sc_f1.
enum : int { f1 = sc_f1, f2, f3, f4, f5, f6, f7, f8, f9, f10 };

// The braces make a string from a list of two chars, so the leading zero byte is kept and the size
// is 2. Built from a C string it would end at that zero and be empty.
std::string key(int scan) {
    return {'\0', static_cast<char>(scan)};
}

// The largest size_t, which no row's input can have as its length. The test puts the input's own
// size in its place, so a row need not count its bytes by hand; only rows that stop short give a
// number.
constexpr std::size_t all = static_cast<std::size_t>(-1); // the whole input

// One row: the input, whether it is the end of the input, and what decode_keys must append and
// return. A row for input that waits has at_end false and a used count that stops before the
// unfinished sequence.
struct decode_case {
    // Becomes the last part of the test's name, so it must be letters, digits or underscores and
    // must not repeat within its table. The same name in two tables is fine, as with Enter,
    // because each table has its own prefix.
    const char *name;
    // A literal holding a zero byte needs the s suffix here; without it the string would end at
    // the zero and the row would test a shorter input.
    std::string in;
    bool at_end;
    // Only what the call adds; the test puts its own leading x before it.
    std::string out;
    // Counts input bytes, not keys. For "ab" followed by ESC [ 1 ; 5 without at_end it is 2: the
    // two letters are used and the five bytes of the sequence stay with the caller.
    std::size_t used;
};

// GoogleTest prints a parameter through this operator when a case fails. It has to sit in the
// type's own namespace to be found; without it the row would be shown as raw bytes.
std::ostream &operator<<(std::ostream &os, const decode_case &c) {
    return os << c.name;
}

// Runs the decoder without a key_state, for tests that look only at keys and at the count used.
// Output is added to out, so one string can gather several calls. An empty input is passed on as a
// length of zero, which the split tests do when the cut is at the start.
std::size_t decode(const std::string &in, bool at_end, std::string &out) {
    // An exact-size copy lets the sanitizer catch any read past the end.
    std::vector<unsigned char> buf(in.begin(), in.end());
    return decode_keys(buf.data(), buf.size(), at_end, out);
}

// Holds no state of its own. It exists so that several tables can be run through the one test body
// below.
class DecodeKeys : public testing::TestWithParam<decode_case> {};

// Checks both results of a call, since either can be wrong alone: a dropped sequence gives the
// right empty output even if some of its bytes were left unused, and those would come back as keys
// on the next call.
TEST_P(DecodeKeys, GivesKeysAndUsesInput) {
    const decode_case &c = GetParam();
    std::string out = "x"; // decode_keys appends
    std::size_t used = decode(c.in, c.at_end, out);
    // The x must still be in front, so a decoder that cleared or overwrote its output would fail
    // every row, even those that expect no key.
    EXPECT_EQ(out, "x" + c.out);
    EXPECT_EQ(used, c.used == all ? c.in.size() : c.used);
}

// Without a name function the cases would be numbered, and a row added in the middle would rename
// those after it.
std::string case_name(const testing::TestParamInfo<decode_case> &info) {
    return info.param.name;
}

// Bytes that are keys by themselves. Enter is 13 and line feed 10, and they stay apart; Backspace
// may arrive as 127 or 8, and both give 8. A zero byte cannot stand for itself, because zero
// introduces a scan code, so "a\0b" with its three bytes gives four: a, zero, sc_ctrl_at, b.
const decode_case plain[] = {
    {"Printable", "Hi, there! ~09{}", true, "Hi, there! ~09{}", all},
    {"Enter", "\r", true, "\r", all},
    {"LineFeedStaysCtrlJ", "\n", true, "\n", all},
    {"Tab", "\t", true, "\t", all},
    {"BackspaceAsDel", "\x7f", true, "\b", all},
    {"BackspaceAsBs", "\b", true, "\b", all},
    {"CtrlLetters", "\x01\x1a", true, "\x01\x1a", all},
    {"NulIsCtrlAt", "a\0b"s, true, "a" + key(sc_ctrl_at) + "b", all},
};
// A case is run as Plain/DecodeKeys.GivesKeysAndUsesInput/Printable, which is the form to give a
// test filter. The prefix must differ from those of the other tables on this fixture.
INSTANTIATE_TEST_SUITE_P(Plain, DecodeKeys, testing::ValuesIn(plain), case_name);

// The same key comes in up to four spellings, depending on the terminal: Home is ESC [ H, ESC O H,
// ESC [ 1 ~ or ESC [ 7 ~, and all must give one scan code. The last row checks that letters right
// before and after a sequence are not swallowed by it.
const decode_case navigation[] = {
    {"CsiUp", "\033[A", true, key(sc_up), all},
    {"CsiDown", "\033[B", true, key(sc_down), all},
    {"CsiRight", "\033[C", true, key(sc_right), all},
    {"CsiLeft", "\033[D", true, key(sc_left), all},
    {"CsiHome", "\033[H", true, key(sc_home), all},
    {"CsiEnd", "\033[F", true, key(sc_end), all},
    {"Ss3Up", "\033OA", true, key(sc_up), all},
    {"Ss3Down", "\033OB", true, key(sc_down), all},
    {"Ss3Right", "\033OC", true, key(sc_right), all},
    {"Ss3Left", "\033OD", true, key(sc_left), all},
    {"Ss3Home", "\033OH", true, key(sc_home), all},
    {"Ss3End", "\033OF", true, key(sc_end), all},
    {"TildeHome1", "\033[1~", true, key(sc_home), all},
    {"TildeIns", "\033[2~", true, key(sc_ins), all},
    {"TildeDel", "\033[3~", true, key(sc_del), all},
    {"TildeEnd4", "\033[4~", true, key(sc_end), all},
    {"TildePgUp", "\033[5~", true, key(sc_pgup), all},
    {"TildePgDn", "\033[6~", true, key(sc_pgdn), all},
    {"TildeHome7", "\033[7~", true, key(sc_home), all},
    {"TildeEnd8", "\033[8~", true, key(sc_end), all},
    {"AmongText", "a\033[Ab\033OPc", true, "a" + key(sc_up) + "b" + key(f1) + "c", all},
};
INSTANTIATE_TEST_SUITE_P(Navigation, DecodeKeys, testing::ValuesIn(navigation), case_name);

// The numbers before the tilde are not consecutive: 11 to 15 are F1 to F5, 17 to 21 are F6 to F10,
// then 23 and 24. So 16 and 22 must be used up and give nothing, not a neighbouring key. F11 and
// F12 are named by their own constants because the f1 to f10 run stops before them.
const decode_case function_keys[] = {
    {"Ss3F1", "\033OP", true, key(f1), all},
    {"Ss3F2", "\033OQ", true, key(f2), all},
    {"Ss3F3", "\033OR", true, key(f3), all},
    {"Ss3F4", "\033OS", true, key(f4), all},
    {"TildeF1", "\033[11~", true, key(f1), all},
    {"TildeF2", "\033[12~", true, key(f2), all},
    {"TildeF3", "\033[13~", true, key(f3), all},
    {"TildeF4", "\033[14~", true, key(f4), all},
    {"TildeF5", "\033[15~", true, key(f5), all},
    {"TildeF6", "\033[17~", true, key(f6), all},
    {"TildeF7", "\033[18~", true, key(f7), all},
    {"TildeF8", "\033[19~", true, key(f8), all},
    {"TildeF9", "\033[20~", true, key(f9), all},
    {"TildeF10", "\033[21~", true, key(f10), all},
    {"TildeF11", "\033[23~", true, key(sc_f11), all},
    {"TildeF12", "\033[24~", true, key(sc_f12), all},
    {"LinuxF1", "\033[[A", true, key(f1), all},
    {"LinuxF2", "\033[[B", true, key(f2), all},
    {"LinuxF3", "\033[[C", true, key(f3), all},
    {"LinuxF4", "\033[[D", true, key(f4), all},
    {"LinuxF5", "\033[[E", true, key(f5), all},
    {"TildeGap16", "\033[16~", true, "", all},
    {"TildeGap22", "\033[22~", true, "", all},
};
INSTANTIATE_TEST_SUITE_P(FunctionKeys, DecodeKeys, testing::ValuesIn(function_keys), case_name);

// Shift, Ctrl and Alt give the PC's own codes; Shift alone leaves a cursor
// or edit key as it is; Alt goes before Ctrl, Ctrl before Shift.
const decode_case modifiers[] = {
    {"CtrlUp", "\033[1;5A", true, key(sc_ctrl_up), all},
    {"ShiftDown", "\033[1;2B", true, key(sc_down), all},
    {"AltRight", "\033[1;3C", true, key(sc_alt_right), all},
    {"CtrlShiftLeft", "\033[1;6D", true, key(sc_ctrl_left), all},
    {"CtrlAltLeft", "\033[1;7D", true, key(sc_alt_left), all},
    {"CtrlHome", "\033[1;5H", true, key(sc_ctrl_home), all},
    {"AltShiftHome", "\033[1;4H", true, key(sc_alt_home), all},
    {"ShiftEnd", "\033[1;2F", true, key(sc_end), all},
    {"CtrlEnd", "\033[1;5F", true, key(sc_ctrl_end), all},
    {"CapsLockIgnored", "\033[1;69A", true, key(sc_ctrl_up), all},
    {"SuperUpNoPcKey", "\033[1;9A", true, "", all},
    {"OldXtermCtrlUp", "\033[5A", true, key(sc_ctrl_up), all},
    {"OldXtermSs3ShiftF1", "\033O2P", true, key(sc_shift_f1), all},
    {"OldXtermSs3CtrlDown", "\033O5B", true, key(sc_ctrl_down), all},
    {"AltPgUp", "\033[5;3~", true, key(sc_alt_pgup), all},
    {"CtrlPgDn", "\033[6;5~", true, key(sc_ctrl_pgdn), all},
    {"CtrlDel", "\033[3;5~", true, key(sc_ctrl_del), all},
    {"AltIns", "\033[2;3~", true, key(sc_alt_ins), all},
    {"ShiftDel", "\033[3;2~", true, key(sc_del), all},
    {"ShiftF1", "\033[1;2P", true, key(sc_shift_f1), all},
    {"CtrlF4", "\033[1;5S", true, key(sc_ctrl_f1 + 3), all},
    {"AltF2", "\033[1;3Q", true, key(sc_alt_f1 + 1), all},
    {"ShiftF5", "\033[15;2~", true, key(sc_shift_f1 + 4), all},
    {"AltF10", "\033[21;3~", true, key(sc_alt_f1 + 9), all},
    {"ShiftF11", "\033[23;2~", true, key(sc_shift_f11), all},
    {"CtrlF12", "\033[24;5~", true, key(sc_ctrl_f12), all},
    {"AltF12", "\033[24;3~", true, key(sc_alt_f12), all},
    {"ShiftTab", "\033[Z", true, key(sc_shift_tab), all},
    {"RxvtCtrlPgUp", "\033[5^", true, key(sc_ctrl_pgup), all},
    {"RxvtShiftPgDn", "\033[6$", true, key(sc_pgdn), all},
    {"RxvtCtrlShiftIns", "\033[2@", true, key(sc_ctrl_ins), all},
    {"RxvtCtrlF1", "\033[11^", true, key(sc_ctrl_f1), all},
    {"RxvtShiftF12", "\033[24$", true, key(sc_shift_f12), all},
    {"RxvtCtrlUp", "\033Oa", true, key(sc_ctrl_up), all},
    {"RxvtCtrlLeft", "\033Od", true, key(sc_ctrl_left), all},
    {"RxvtShiftDown", "\033[b", true, key(sc_down), all},
    {"RxvtShiftRight", "\033[c", true, key(sc_right), all},
};
// The modifier number in these rows is one more than a sum of bits: Shift 1, Alt 2, Ctrl 4, Super
// 8, Caps Lock 64. So 7 is 1 + 2 + 4, Ctrl with Alt, and gives the Alt code; 69 is 1 + 4 + 64 and
// counts as Ctrl alone; 9 is 1 + 8, Super, for which there is no code. In the rxvt rows the final
// byte says it instead: ^ for Ctrl, $ for Shift, @ for both.
INSTANTIATE_TEST_SUITE_P(Modifiers, DecodeKeys, testing::ValuesIn(modifiers), case_name);

// Application keypad: what the keys are labelled with; its 5 with NumLock
// off gives nothing.
const decode_case keypad[] = {
    {"Digit0", "\033Op", true, "0", all}, {"Digit9", "\033Oy", true, "9", all},
    {"Enter", "\033OM", true, "\r", all}, {"Plus", "\033Ok", true, "+", all},
    {"Slash", "\033Oo", true, "/", all},  {"CsiFive", "\033[E", true, "", all},
    {"Ss3Five", "\033OE", true, "", all},
};
// The last byte of each of these that gives a key is the key's character plus 0x40: '0' is 0x30
// and comes as p, 0x70; Enter is 0x0D and comes as M, 0x4D.
INSTANTIATE_TEST_SUITE_P(Keypad, DecodeKeys, testing::ValuesIn(keypad), case_name);

// An unfinished sequence waits unless at_end, when it is settled.
const decode_case unfinished[] = {
    {"LoneEscWaits", "\033", false, "", 0},
    {"LoneEscAtEndIsEsc", "\033", true, "\x1b", all},
    {"CsiWaits", "\033[", false, "", 0},
    {"CsiIntroducerAtEndIsAltKey", "\033[", true, key(sc_alt_lbracket), all},
    {"ModifiedWaits", "\033[1;5", false, "", 0},
    {"ModifiedAtEndDropped", "\033[1;5", true, "", all},
    {"TextBeforeUsed", "ab\033[1;5", false, "ab", 2},
    {"Ss3Waits", "\033O", false, "", 0},
    {"Ss3IntroducerAtEndIsAltKey", "\033O", true, key(alt_scan('o')), all},
    {"Ss3AtEndDropped", "\033O2", true, "", all},
    {"CsiAtEndDropped", "\033[1", true, "", all},
    {"LinuxWaits", "\033[[", false, "", 0},
    {"EscEscWaits", "\033\033", false, "", 0},
    {"EscEscAtEndIsAltEsc", "\033\033", true, key(sc_alt_esc), all},
    {"EscBeforeCsiWaits", "\033\033[", false, "", 0},
    {"EscBeforeCsiAtEndIsAltEsc", "\033\033[", true, key(sc_alt_esc) + "[", all},
    {"OscWaits", "\033]0;title", false, "", 0},
    {"OscEscWaits", "\033]0;t\033", false, "", 0},
    {"OscAtEndDropped", "\033]0;title", true, "", all},
    {"Utf8Waits", "x\xe2\x96", false, "x", 1},
    {"Utf8FourByteWaits", "\xf0\x9f\x98", false, "", 0},
    {"Utf8AtEndDropped", "x\xe2\x96", true, "x", all},
    {"MouseX10Waits", "\033[M !", false, "", 0},
};
// With at_end true all the input is used, even where no key comes of it. ESC [ is then Alt with
// the bracket, but ESC [ 1 has gone past any Alt key and is dropped. Two ESCs and a bracket settle
// from the left: the pair is Alt+Esc and the bracket is a plain character. Without at_end the same
// bytes are kept whole, since a longer sequence may still come.
INSTANTIATE_TEST_SUITE_P(Unfinished, DecodeKeys, testing::ValuesIn(unfinished), case_name);

// Without the keyboard protocol, Alt comes as ESC before the key: ESC and a
// key, or ESC and a whole sequence, is that key with Alt, never Esc and the
// key. Shift and Ctrl with it give the PC's Alt code, as Alt went first;
// where the PC had no code, sc_alt_other, which rings the bell.
const decode_case escapes[] = {
    {"AltLetter", "\033a", true, key(alt_scan('a')), all},
    {"AltLetterNeedsNoWait", "\033a", false, key(alt_scan('a')), all},
    {"AltY", "\033y", true, key(sc_alt_q + 5), all},
    {"AltShiftY", "\033Y", true, key(sc_alt_q + 5), all},
    {"AltQAmongText", "x\033qy", false, "x" + key(sc_alt_q) + "y", all},
    {"AltDigit", "\0331", true, key(sc_alt_1), all},
    {"AltShiftDigit", "\033!", true, key(sc_alt_1), all},
    {"AltPunctuation", "\033;", true, key(sc_alt_semicolon), all},
    {"AltShiftPunctuation", "\033:", true, key(sc_alt_semicolon), all},
    {"AltShiftMinus", "\033_", true, key(sc_alt_minus), all},
    {"AltSpaceIsSpace", "\033 ", true, " ", all},
    {"AltEnter", "\033\r", true, key(sc_alt_enter), all},
    {"AltTab", "\033\t", true, key(sc_alt_tab), all},
    {"AltBackspace", "\033\x7f", true, key(sc_alt_bksp), all},
    {"AltCtrlA", "\033\x01", true, key(alt_scan('a')), all},
    {"AltCtrlBackslash", "\033\x1c", true, key(sc_alt_backslash), all},
    {"AltNulNoPcKey", "\033\0"s, true, key(sc_alt_other), all},
    {"AltAccentedNoPcKey", "\033\xc3\xa9", true, key(sc_alt_other), all},
    {"AltMalformedNoPcKey", "\033\xff", true, key(sc_alt_other), all},
    {"AltUtf8Waits", "\033\xc3", false, "", 0},
    {"AltEsc", "\033\033", true, key(sc_alt_esc), all},
    {"AltEscThenLetter", "\033\033a", true, key(sc_alt_esc) + "a", all},
    {"AltDown", "\033\033[B", true, key(sc_alt_down), all},
    {"AltCtrlUp", "\033\033[1;5A", true, key(sc_alt_up), all},
    {"AltPgUp", "\033\033[5~", true, key(sc_alt_pgup), all},
    {"AltF1", "\033\033OP", true, key(sc_alt_f1), all},
    {"AltF12", "\033\033[24~", true, key(sc_alt_f12), all},
    {"AltKeypadDigit", "\033\033Op", true, key(sc_alt_1 + 9), all},
    {"AltShiftTabNoPcKey", "\033\033[Z", true, key(sc_alt_other), all},
    {"AltUnknownSequenceGivesNothing", "\033\033[99~", true, "", all},
    {"AltO", "\033O", true, key(alt_scan('o')), all},
    {"AltPAtEnd", "\033P", true, key(alt_scan('p')), all},
    {"AltRightBracketAtEnd", "\033]", true, key(sc_alt_rbracket), all},
    {"AltPWaitsBriefly", "\033P", false, "", 0},
    // Esc just before a paste or an answer is Esc.
    {"EscBeforePaste", "\033\033[200~x\033[201~", true,
     "\x1b" + key(paste_begin) + "x" + key(paste_end), all},
    {"EscBeforeAnswer", "\033\033[?1u", true, "\x1b", all},
};
// Letter codes follow the keyboard row, not the alphabet, so Alt+Y is sc_alt_q + 5 (q, w, e, r, t,
// y), and 0 comes after 9, so it is sc_alt_1 + 9. ESC and a letter needs no wait, except where the
// letter may begin a control string or sequence, as P does: that is held until more comes or the
// input ends.
INSTANTIATE_TEST_SUITE_P(Escapes, DecodeKeys, testing::ValuesIn(escapes), case_name);

// The keyboard protocol's key reports, CSI key[:shifted[:base]] ;
// modifiers[:event] [; text] u.
const decode_case protocol[] = {
    {"Esc", "\033[27u", true, "\x1b", all},
    {"EscNeedsNoWait", "\033[27u", false, "\x1b", all},
    {"EscThenQ", "\033[27uq", false, "\x1bq", all},
    {"AltEsc", "\033[27;3u", true, key(sc_alt_esc), all},
    {"CtrlA", "\033[97;5u", true, "\x01", all},
    {"CtrlC", "\033[99;5u", true, "\x03", all},
    {"CtrlHIsBackspace", "\033[104;5u", true, "\b", all},
    {"CtrlMIsEnter", "\033[109;5u", true, "\r", all},
    {"CtrlZ", "\033[122;5u", true, "\x1a", all},
    {"CtrlShiftA", "\033[97;6u", true, "\x01", all},
    {"CtrlLeftBracket", "\033[91;5u", true, "\x1b", all},
    {"CtrlBackslash", "\033[92;5u", true, "\x1c", all},
    {"CtrlRightBracket", "\033[93;5u", true, "\x1d", all},
    {"CtrlCaret", "\033[54;6u", true, "\x1e", all},
    {"CtrlUnderscore", "\033[45;6u", true, "\x1f", all},
    {"CtrlAt", "\033[50;6u", true, key(sc_ctrl_at), all},
    {"Ctrl2", "\033[50;5u", true, key(sc_ctrl_at), all},
    {"CtrlSpace", "\033[32;5u", true, " ", all},
    {"CtrlDigitNoPcKey", "\033[51;5u", true, "", all},
    {"CtrlSlashNoPcKey", "\033[47;5u", true, "", all},
    {"AltX", "\033[120;3u", true, key(alt_scan('x')), all},
    {"AltShiftX", "\033[120;4u", true, key(alt_scan('x')), all},
    {"CtrlAltX", "\033[120;7u", true, key(alt_scan('x')), all},
    {"AltQ", "\033[113;3u", true, key(sc_alt_q), all},
    {"AltM", "\033[109;3u", true, key(sc_alt_z + 6), all},
    {"Alt1", "\033[49;3u", true, key(sc_alt_1), all},
    {"Alt0", "\033[48;3u", true, key(sc_alt_1 + 9), all},
    {"AltMinus", "\033[45;3u", true, key(sc_alt_minus), all},
    {"AltEquals", "\033[61;3u", true, key(sc_alt_equals), all},
    {"AltLeftBracket", "\033[91;3u", true, key(sc_alt_lbracket), all},
    {"AltSlash", "\033[47;3u", true, key(sc_alt_slash), all},
    {"AltSpace", "\033[32;3u", true, " ", all},
    {"AltAccentedNoPcKey", "\033[233;3u", true, "", all},
    {"AltEnter", "\033[13;3u", true, key(sc_alt_enter), all},
    {"AltBackspace", "\033[127;3u", true, key(sc_alt_bksp), all},
    {"ShiftTab", "\033[9;2u", true, key(sc_shift_tab), all},
    {"CtrlTab", "\033[9;5u", true, key(sc_ctrl_tab), all},
    {"AltTabNoPcKey", "\033[9;3u", true, "", all},
    {"Enter", "\033[13u", true, "\r", all},
    {"ShiftEnter", "\033[13;2u", true, "\r", all},
    {"CtrlEnter", "\033[13;5u", true, "\n", all},
    {"Backspace", "\033[127u", true, "\b", all},
    {"CtrlBackspace", "\033[127;5u", true, "\x7f", all},
    {"CapsLockIgnored", "\033[97;69u", true, "\x01", all},
    {"NumLockIgnored", "\033[120;131u", true, key(alt_scan('x')), all},
    {"SuperNoPcKey", "\033[97;9u", true, "", all},
    {"MetaNoPcKey", "\033[97;33u", true, "", all},
    {"Press", "\033[97;5:1u", true, "\x01", all},
    {"RepeatIsAPress", "\033[97;5:2u", true, "\x01", all},
    {"Release", "\033[97;5:3u", true, "", all},
    {"ReleaseOfAnArrow", "\033[1;1:3A", true, "", all},
    {"ReleaseOfAFunctionKey", "\033[15;1:3~", true, "", all},
    {"Letter", "\033[97u", true, "a", all},
    {"ShiftLetter", "\033[97;2u", true, "A", all},
    {"ShiftedAlternate", "\033[49:33;2u", true, "!", all},
    {"ShiftDigitUnknownLayout", "\033[49;2u", true, "", all},
    {"WithText", "\033[97;2;65u", true, "A", all},
    {"Accented", "\033[233u", true, "\x82", all},
    {"OtherScriptCtrlByBaseKey", "\033[1089::99;5u", true, "\x03", all},
    {"KeypadDigit", "\033[57400u", true, "1", all},
    {"KeypadDigitNumLock", "\033[57400;129u", true, "1", all},
    {"KeypadPoint", "\033[57409u", true, ".", all},
    {"KeypadPlus", "\033[57413u", true, "+", all},
    {"KeypadEnter", "\033[57414u", true, "\r", all},
    {"KeypadLeft", "\033[57417u", true, key(sc_left), all},
    {"KeypadCtrlHome", "\033[57423;5u", true, key(sc_ctrl_home), all},
    {"KeypadDel", "\033[57426u", true, key(sc_del), all},
    {"KeypadFive", "\033[57427u", true, "", all},
    {"KeypadFiveTilde", "\033[57427~", true, "", all},
    {"KeypadCtrlDigit", "\033[57400;5u", true, "", all},
    {"F3AsTilde", "\033[13~", true, key(f3), all},
    {"CtrlF3AsTilde", "\033[13;5~", true, key(sc_ctrl_f1 + 2), all},
    {"F13NoPcKey", "\033[57376u", true, "", all},
    {"LeftShiftAlone", "\033[57441u", true, "", all},
    {"PrintScreen", "\033[57361u", true, "", all},
    {"Menu", "\033[29~", true, "", all},
    {"ControlCodeNoKey", "\033[3u", true, "", all},
    {"FlagsReply", "\033[?1u", true, "", all},
    {"FlagsReplyThenAttributes", "\033[?1u\033[?62;22c", true, "", all},
    {"Push", "\033[>1u", true, "", all},
    {"NoKeyNumber", "\033[u", true, "", all},
    {"TooManyFields", "\033[97;5;65;1u", true, "", all},
    {"TooManySubFields", "\033[97:1:2:3u", true, "", all},
    {"Waits", "\033[97;5", false, "", 0},
};
// Ctrl with a letter gives the low five bits of its code: 97 for a gives 1. With another script
// the base key counts, so 1089::99 gives 3, Ctrl+C. Lock bits are taken off first: 131 is 1 + 2 +
// 128, Alt with Num Lock. An event of 3 is a release and gives nothing, or each key would come
// twice. Unlike the ESC form, Alt with a key that had no PC code gives nothing here, not
// sc_alt_other.
INSTANTIATE_TEST_SUITE_P(Protocol, DecodeKeys, testing::ValuesIn(protocol), case_name);

// The terminal's answers to the start-up query give no key but are marked:
// a flags answer means the keyboard protocol, device attributes that the
// terminal has answered.
struct answer_case {
    // Also the end of the test's name, under the same rules as in decode_case.
    const char *name;
    std::string in;
    // What flags_answer and attributes_answer must be after the whole input. They are independent,
    // and one read may set both, as when the two answers arrive together.
    bool flags, attributes;
    // The keys found around the answer. No used count is kept, because these inputs are decoded
    // with at_end and must be used up.
    std::string out;
};

// GoogleTest's other hook for printing a parameter; it does for this type what the stream operator
// does for decode_case.
void PrintTo(const answer_case &c, std::ostream *os) {
    *os << c.name;
}

// The cases of this fixture run under the name Decoder/Answers, so the plain test further down
// that is also filed under Answers is a separate suite and has no parameter.
class Answers : public testing::TestWithParam<answer_case> {};

// Each case starts from a new key_state, so a mark that is set can only come from this input. The
// rows that expect false matter as much: a key report or a paste taken for an answer would
// misjudge the terminal.
TEST_P(Answers, AreMarkedAndGiveNoKey) {
    const answer_case &c = GetParam();
    key_state st;
    std::string out;
    std::vector<unsigned char> buf(c.in.begin(), c.in.end());
    EXPECT_EQ(decode_keys(buf.data(), buf.size(), true, out, st), buf.size());
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(st.flags_answer, c.flags);
    EXPECT_EQ(st.attributes_answer, c.attributes);
}

// The question mark after ESC [ is what makes an answer: 62c without it, or with > in its place,
// marks nothing. Flags of 0 still count, since the terminal replied to the query. Inside a paste
// the same bytes are the user's text: the ESC is left out, the rest comes through, and no mark is
// set.
const answer_case answers[] = {
    {"Flags", "\033[?1u", true, false, ""},
    {"FlagsNone", "\033[?0u", true, false, ""},
    {"FlagsThenAttributes", "\033[?1u\033[?62;22c", true, true, ""},
    {"AttributesAlone", "\033[?64;1;2;6;9;15;18;21;22c", false, true, ""},
    {"AttributesShort", "\033[?1;2c", false, true, ""},
    {"AmongKeys", "a\033[?0u\033[Ab\033[?62c\r", true, true, "a" + key(sc_up) + "b\r"},
    {"KeyAfter", "\033[?62cq", false, true, "q"},
    {"AttributesWithoutMarkIsNoAnswer", "\033[62c", false, false, ""},
    {"SecondaryAttributesIsNoAnswer", "\033[>1;10;0c", false, false, ""},
    {"InsideAPasteIsText", "\033[200~\033[?1u\033[201~", false, false,
     key(paste_begin) + "[?1u" + key(paste_end)},
};
// The name function is a lambda here because case_name takes the parameter type of the other
// fixture.
INSTANTIATE_TEST_SUITE_P(Decoder, Answers, testing::ValuesIn(answers),
                         [](const auto &info) { return std::string(info.param.name); });

// The answer to the query of the background (OSC 11) gives no key and
// says the colour, each part scaled to 8 bits from its own digits; a
// string that is not that answer says none.
TEST(Answers, TheBackgroundIsReadFromItsAnswer) {
    // The parts may have one to four hex digits, and each is scaled by its own full range: a
    // single 1 is 1 of 15, which is 17 of 255, or 0x11, and 2020 of ffff is 0x20. Five digits, a
    // missing part or a stray character after the last part means no colour at all.
    const struct {
        std::string in;
        // Red, green and blue from the high byte down, or -1 for no colour. Zero could not mean
        // none, as it is black, which the second row expects.
        long rgb;
        std::string out;
    } cases[] = {
        {"\033]11;rgb:ffff/ffff/ffff\033\\", 0xFFFFFF, ""},
        {"\033]11;rgb:0000/0000/0000\007", 0x000000, ""},
        {"\033]11;rgb:dd/dd/dd\007", 0xDDDDDD, ""},
        {"\033]11;rgb:1/8/f\007", 0x1188FF, ""},
        {"\033]11;rgb:2020/4040/8080\033\\", 0x204080, ""},
        {"a\033]11;rgb:FFFF/0000/8080\033\\b", 0xFF0080, "ab"},
        {"\033]11;?\007", -1, ""},
        {"\033]10;rgb:ffff/ffff/ffff\007", -1, ""},
        {"\033]11;rgb:ffff/ffff\007", -1, ""},
        {"\033]11;rgb:fffff/0/0\007", -1, ""},
        {"\033]11;rgb:ff/ff/ffx\007", -1, ""},
        {"\033[200~\033]11;rgb:ff/ff/ff\007\033[201~", -1,
         key(paste_begin) + "]11;rgb:ff/ff/ff" + key(paste_end)},
    };
    for (const auto &c : cases) {
        // Leaves out the first byte, which is ESC in nearly all the rows. An empty input would
        // make substr throw, so a row needs at least one byte.
        SCOPED_TRACE(c.in.substr(1));
        key_state st;
        std::string out;
        std::vector<unsigned char> buf(c.in.begin(), c.in.end());
        EXPECT_EQ(decode_keys(buf.data(), buf.size(), true, out, st), buf.size());
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(st.background, c.rgb);
        // Cut anywhere, the same: the first part waits for the rest.
        for (std::size_t cut = 1; cut < buf.size(); ++cut) {
            // One state serves both calls of a cut and no other. The paste row depends on this:
            // cut just after its opening mark, the first call uses the mark up, and only the state
            // can tell the second call that what follows is pasted text.
            key_state sp;
            std::string o;
            std::size_t used = decode_keys(buf.data(), cut, false, o, sp);
            // The second call starts at what was left unused, not at the cut. With the first five
            // bytes of an answer, ESC ] 1 1 ; and no more, nothing is used, so the rest is the
            // whole input again.
            std::vector<unsigned char> rest(buf.begin() + static_cast<long>(used), buf.end());
            decode_keys(rest.data(), rest.size(), true, o, sp);
            EXPECT_EQ(sp.background, c.rgb) << cut;
            // o gathers the keys of both calls, so a byte of the answer let out early would show
            // here even when the colour is right.
            EXPECT_EQ(o, c.out) << cut;
        }
    }
}

// Why the decoder stopped short: what it holds decides how long the caller
// waits for the rest. Only a lone Esc (or one before a byte that may begin a
// control string) is timed short; once ESC [ or ESC O has come, the rest of
// the sequence may be a slow link's second packet.
TEST(DecodeKeysHold, SaysWhatItHolds) {
    const struct {
        std::string in;
        // The reason for the stop, as the call leaves it in key_state. ESC P is held as esc,
        // because Alt+P is as likely as a control string, while ESC [ is held as sequence.
        held wait;
        // Whether a paste is still open after the call. It stays true when the end mark has just
        // come, with paste_end as the reason, and also when the start of an answer follows that
        // mark.
        bool paste;
    } cases[] = {
        {"ab", held::nothing, false},
        {"\033", held::esc, false},
        {"\033\033", held::esc, false},
        {"\033P", held::esc, false},
        {"\033[", held::sequence, false},
        {"\033O", held::sequence, false},
        {"\033[1;5", held::sequence, false},
        {"\033\033[", held::sequence, false},
        {"\xe2\x96", held::sequence, false},
        {"\033[200~ab", held::nothing, true},
        {"\033[200~ab\033[2", held::sequence, true},
        {"\033[200~ab\033[201~", held::paste_end, true},
        {"\033[200~ab\033[201~\033[?6", held::sequence, true},
    };
    for (const auto &c : cases) {
        key_state st;
        std::string out;
        std::vector<unsigned char> buf(c.in.begin(), c.in.end());
        // at_end must be false here, since at the end of the input everything is settled and
        // nothing is held.
        decode_keys(buf.data(), buf.size(), false, out, st);
        // PrintToString writes control bytes as escapes, so a failure message does not send the
        // sequence itself to the terminal.
        EXPECT_EQ(st.wait, c.wait) << testing::PrintToString(c.in);
        EXPECT_EQ(st.paste, c.paste) << testing::PrintToString(c.in);
    }
}

// A sequence cut by a slow link, its rest a second later, is still its key.
TEST(DecodeKeysHold, ASplitSequenceIsItsKey) {
    for (const char *seq : {"\033[1;5A", "\033OP", "\033[24~", "\033[?62;22c"}) {
        const std::string in = seq;
        // Cuts start at 2, because a first part of one byte is a lone ESC, which is held for a
        // different reason and not given the long wait. For ESC O P that leaves a single cut.
        for (std::size_t cut = 2; cut < in.size(); ++cut) {
            key_state st;
            std::string out, whole;
            std::vector<unsigned char> a(in.begin(), in.begin() + static_cast<long>(cut));
            std::size_t used = decode_keys(a.data(), a.size(), false, out, st);
            EXPECT_EQ(used, 0u) << testing::PrintToString(in) << " cut at " << cut;
            // input_wait_ms takes the caller's whole input state, so the decoder's state is put
            // into one; the rest of it keeps its initial values.
            input_state held_input;
            held_input.decoding = st;
            EXPECT_EQ(input_wait_ms(held_input), 1000) << testing::PrintToString(in);
            // The whole sequence is given again, not just its second part, because the first call
            // used none of it and a caller would still hold those bytes.
            std::vector<unsigned char> b(in.begin(), in.end());
            decode_keys(b.data(), b.size(), true, out, st);
            // The reference: the same bytes decoded in one go with no earlier state. For the
            // device attributes both strings are empty.
            decode_keys(b.data(), b.size(), true, whole);
            EXPECT_EQ(out, whole) << testing::PrintToString(in) << " cut at " << cut;
        }
    }
}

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
    {"OscCutByKey", "\033]0;x\033[A", true, key(sc_up), all},
    {"UnknownSs3", "\033Oz", true, "", all},
    {"UnknownLinux", "\033[[Zok", true, "ok", all},
    {"LinuxCutByControl", "\033[[\r", true, "\r", all},
    {"CsiCutByControl", "\033[1\ra", true, "\ra", all},
    {"CsiCutByEsc", "\033[1\033[B", true, key(sc_down), all},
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

// Characters come out as their CP437 byte, or not at all. The up arrow has byte 24, which as a key
// would be Ctrl+X, so it gives nothing. A bad sequence is dropped without taking the good byte
// after it. Some literals are in two parts because a hex escape runs on over any hex digit: \xac
// followed directly by b would be read as one number.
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
// The last row is used up in full although at_end is false: the letter after the two bytes shows
// that the character will not be completed, so there is nothing to wait for.
INSTANTIATE_TEST_SUITE_P(Utf8, DecodeKeys, testing::ValuesIn(utf8), case_name);

// Feeds the input in two parts as a caller would: the first without at_end,
// the unused rest carried to the front of the second, which ends the input.
std::string decode_split(const std::string &in, std::size_t cut) {
    std::string out;
    std::string carry = in.substr(0, cut);
    // The decoder runs before the erase, as its result is the erase's argument, and what stays in
    // carry is just the unused tail. Nothing else is handed to the second call, so a paste open
    // across the cut is not a case for this helper.
    carry.erase(0, decode(carry, false, out));
    carry += in.substr(cut);
    decode(carry, true, out);
    return out;
}

TEST(DecodeKeysSplit, EveryCutGivesTheSameKeys) {
    // One input with a piece of each kind, so that the cuts fall inside them all: CSI, SS3, a
    // two-byte and a three-byte character, the Linux console form, a control string, an rxvt key
    // and two protocol reports. The control string adds nothing to the expected keys.
    const std::string in =
        "a\033[1;5A\033OP\xc3\xa9\033[[E\033]0;x\007\033[6$\xe2\x96\x91\033[120;3u\033[27uz";
    const std::string want = "a" + key(sc_ctrl_up) + key(f1) + "\x82" + key(f5) + key(sc_pgdn) +
                             "\xb0" + key(alt_scan('x')) + "\x1b" + "z";
    // Both ends are included: a cut at 0 gives an empty first part, and one at the full size
    // leaves nothing to follow, so that at_end alone must settle what was kept.
    for (std::size_t cut = 0; cut <= in.size(); ++cut)
        EXPECT_EQ(decode_split(in, cut), want) << "cut at " << cut;
}

// Any input, however cut up, is used up once at_end and gives only plain keys
// and known extended keys; cutting it never changes what it gives.
TEST(DecodeKeysSplit, RandomInputIsSafe) {
    // Keys and pieces of sequences, so that random strings often hit real
    // ones and their near misses; up to ten of them, so that each input
    // stays short.
    const std::string parts[] = {"\033",       "\033[",    "\033O",       "\033[[",
                                 "\033]",      "[",        "O",           "1;5",
                                 "2",          ";",        "15",          "<",
                                 "?",          "~",        "$",           "^",
                                 "A",          "P",        "M",           "a",
                                 "z",          "\007",     "\033\\",      "\r",
                                 "\x7f",       "\0"s,      "\xc3",        "\xa9",
                                 "\xe2\x96",   "\x92",     "\xed",        "\xf0\x9f",
                                 "\xff",       "\033[A",   "\033OP",      "\033[5~",
                                 "\033[1;5B",  "\033[[C",  "\033[24^",    "u",
                                 ":",          "\033[27u", "\033[120;3u", "\033[57400;129u",
                                 "\033[1;3:3A"};
    // The fixed seed makes a failing round come up again on each run. The same generator also
    // picks the cut lengths below, so a draw added or removed anywhere changes the inputs of the
    // later rounds.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 3000; ++round) {
        std::string in;
        // Zero to ten pieces, so the empty input is among the rounds.
        for (unsigned k = rng() % 11; k > 0; --k) {
            // Three pieces in four come from the list and one in four is a random byte.
            if (rng() % 4)
                in += parts[rng() % std::size(parts)];
            else
                in += static_cast<char>(rng() % 256);
        }

        std::string whole;
        ASSERT_EQ(decode(in, true, whole), in.size()) << "round " << round;
        // Walks the output key by key. A zero byte must have another byte after it, and that byte
        // must be a scan code the program knows; the index steps over it so that it is not read as
        // a plain key.
        for (std::size_t i = 0; i < whole.size(); ++i) {
            if (whole[i] != '\0') continue;
            ASSERT_LT(i + 1, whole.size()) << "round " << round;
            ASSERT_TRUE(known_scan(static_cast<unsigned char>(whole[++i]))) << "round " << round;
        }

        std::string cut_up;
        std::string carry;
        std::size_t pos = 0;
        while (pos < in.size()) {
            // One to six bytes at a time. The last piece may ask for more than is left, which
            // substr cuts to the end, and pos may then pass the size, which ends the loop before
            // substr is called again.
            std::size_t len = 1 + rng() % 6;
            carry += in.substr(pos, len);
            pos += len;
            std::size_t used = decode(carry, false, cut_up);
            // Checked before the erase, which would quietly accept a count larger than the string
            // and hide the mistake.
            ASSERT_LE(used, carry.size()) << "round " << round;
            carry.erase(0, used);
        }
        // The carry may be empty by now, and the decoder must then return 0 and add nothing.
        ASSERT_EQ(decode(carry, true, cut_up), carry.size()) << "round " << round;
        ASSERT_EQ(cut_up, whole) << "round " << round;
    }
}

// CP437 glyphs that every PC user knows by sight.
TEST(Cp437, KnownGlyphs) {
    // Byte 0 is shown as a space, as byte 32 is, and the other bytes below 32 have pictures: 1 is
    // a face and 24 an arrow. These are the glyphs for the screen, not the control codes with the
    // same numbers.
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

// Zero is left out because it shares the space's code point, which goes back to 32. The counter is
// an int, since an unsigned char would wrap from 255 to 0 and the loop would not end.
TEST(Cp437, EveryByteButZeroRoundTrips) {
    for (int c = 1; c < 256; ++c)
        EXPECT_EQ(ucs_to_cp437(cp437_to_ucs(static_cast<unsigned char>(c))), c) << "byte " << c;
}

// A control code point has no byte, even though the byte of that number exists: byte 127 shows
// U+2302, so U+007F gives -1. The last value is one past the end of Unicode. The space comes
// first, to fix which of its two bytes is given back.
TEST(Cp437, CodePointsWithoutAByte) {
    EXPECT_EQ(ucs_to_cp437(0x20), 32);
    for (unsigned cp :
         {0x00u, 0x0Au, 0x1Bu, 0x1Fu, 0x7Fu, 0x80u, 0x9Fu, 0x20ACu, 0x1F600u, 0x110000u})
        EXPECT_EQ(ucs_to_cp437(cp), -1) << std::hex << cp;
}

} // namespace
