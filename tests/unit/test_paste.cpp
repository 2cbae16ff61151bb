// Pasted text and the glyphs of control codes: text, never keys. The
// decoder's framing, the keyboard queue's two ways of reading a paste, and
// the whole program fed pastes whole and in pieces.
#include "scenario.h"

#include "platform/keys.h"
#include "platform/pc.h"
#include "script.h"
#include "util.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const std::string begins = "\0"s + static_cast<char>(paste_begin);
const std::string ends = "\0"s + static_cast<char>(paste_end);
const std::string cut = "\0"s + static_cast<char>(paste_cut);

// The keyboard bytes of a paste of PC characters, as the decoder gives it.
std::string pasted(const std::string &text) {
    return begins + text + ends;
}

std::string decode(const std::string &in, bool at_end, key_state &st, std::size_t *used = nullptr) {
    std::vector<unsigned char> buf(in.begin(), in.end());
    std::string out;
    std::size_t n = decode_keys(buf.data(), buf.size(), at_end, out, st);
    if (used) *used = n;
    return out;
}

struct paste_case {
    const char *name;
    std::string in, out;
};

// Names the case in the test's name, not its bytes.
void PrintTo(const paste_case &c, std::ostream *os) {
    *os << c.name;
}

// What a terminal sends for a paste, and the keys it makes.
const paste_case paste_cases[] = {
    {"Plain", "\033[200~hello\033[201~", pasted("hello")},
    {"ControlsGo", "\033[200~q\ty\x01S\x7f\b\0z\033[201~"s, pasted("qySz")},
    // The first line only: at a line break followed by text, the cut.
    {"LineBreakCutsTheRest", "\033[200~-40\n-124\r\n\rx\033[201~", begins + "-40" + cut + ends},
    {"CrLfThenText", "\033[200~a\r\nb\033[201~", begins + "a" + cut + ends},
    {"TrailingLineBreakCutsNothing", "\033[200~abc\r\n\033[201~", pasted("abc")},
    {"LeadingLineBreakCutsAll", "\033[200~\rabc\033[201~", begins + cut + ends},
    {"EscapeSequencesComeApart", "\033[200~a\033[Ab\033OPc\033\033[201~", pasted("a[AbOPc")},
    {"Utf8ToCp437", "\033[200~\xc3\xa9\xe2\x96\x92\033[201~", pasted("\x82\xb1")},
    {"ControlGlyphsGo", "\033[200~\xe2\x86\x90\xe2\x99\xaa\xe2\x97\x98x\033[201~", pasted("x")},
    {"C1AndMalformedGo", "\033[200~\xc2\x9b\xff\xc0x\033[201~", pasted("x")},
    {"AnotherStartIsText", "\033[200~\033[200~x\033[201~", pasted("[200~x")},
    {"NearEndIsText", "\033[200~\033[201x\033[20~\033[201~", pasted("[201x[20~")},
    {"KeysBefore", "q\033[A\033[200~y\033[201~", "q\0\x48"s + pasted("y")},
    // The terminal's answers may follow an end: they are no hand's.
    {"EndThenAnswers", "\033[200~ab\033[201~\033[?1u\033[?62c", pasted("ab")},
    {"EmptyPaste", "\033[200~\033[201~", pasted("")},
};

class Paste : public testing::TestWithParam<paste_case> {};

TEST_P(Paste, FramesThePrintableText) {
    key_state st;
    EXPECT_EQ(decode(GetParam().in, true, st), GetParam().out);
    EXPECT_FALSE(st.paste);
}

// However it is cut into reads, the paste gives the same keys.
TEST_P(Paste, EveryCutGivesTheSame) {
    const std::string &in = GetParam().in;
    for (std::size_t cut = 0; cut <= in.size(); ++cut) {
        key_state st;
        std::size_t used;
        std::string carry = in.substr(0, cut);
        std::string out = decode(carry, false, st, &used);
        carry = carry.substr(used) + in.substr(cut);
        out += decode(carry, true, st, &used);
        EXPECT_EQ(used, carry.size()) << "cut at " << cut;
        EXPECT_EQ(out, GetParam().out) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Decoder, Paste, testing::ValuesIn(paste_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// No hand types that fast: an end with more after it is the paste's text,
// whatever follows, its last end ending it once nothing more comes.
TEST(PasteDecoder, AnEndWithMoreInTheSameReadIsText) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"\033[200~abc\033[201~ qy\033[201~", pasted("abc[201~ qy")},
        {"\033[200~a\033[201~\033[A\033[201~", pasted("a[201~[A")},
        {"\033[200~a\033[201~\033[?62cqy\033[201~", pasted("a[201~[?62cqy")},
        {"\033[200~a\033[201~\033[200~b\033[201~", pasted("a[201~[200~b")},
    };
    for (const auto &c : cases) {
        key_state st;
        EXPECT_EQ(decode(c.in, true, st), c.out) << testing::PrintToString(c.in);
        EXPECT_FALSE(st.paste);
    }
}

TEST(PasteDecoder, AnOpenPasteCarriesOverAndHoldsOnlyWhatMayBeItsEnd) {
    key_state st;
    std::size_t used;
    EXPECT_EQ(decode("\033[200~ab\r", false, st, &used), begins + "ab");
    EXPECT_EQ(used, 9u);
    EXPECT_TRUE(st.paste);
    // Inside a paste a line break is no Enter, and Esc no Esc.
    EXPECT_EQ(decode("q\ry\033", false, st, &used), cut);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(st.wait, held::sequence);
    EXPECT_EQ(decode("\033[20", false, st, &used), "");
    EXPECT_EQ(used, 0u);
    // An end with more after it is text; an end with nothing after it waits
    // for more, and ends the paste once nothing more came.
    EXPECT_EQ(decode("\033[201~x", false, st, &used), ""); // past the cut
    EXPECT_TRUE(st.paste);
    EXPECT_EQ(decode("\033[201~", false, st, &used), "");
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(st.wait, held::paste_end);
    EXPECT_EQ(decode("\033[201~", true, st, &used), ends);
    EXPECT_FALSE(st.paste);
    EXPECT_EQ(decode("\r", false, st, &used), "\r");
}

// Typed one by one, the glyphs whose CP437 byte is a control code give
// nothing: they would act as Esc, Enter, Backspace, Tab.
TEST(GlyphRule, ControlCodeGlyphsAreNoKeys) {
    for (const char *glyph : {"\xe2\x86\x90", "\xe2\x99\xaa", "\xe2\x97\x98", "\xe2\x97\x8b",
                              "\xe2\x98\xba", "\xe2\x96\xbc"}) { // ← ♪ ◘ ○ ☺ ▼
        key_state st;
        EXPECT_EQ(decode(std::string("a") + glyph + "b", true, st), "ab") << glyph;
    }
    key_state st;
    EXPECT_EQ(decode("\xc3\xa9\xe2\x8c\x82", true, st), "\x82\x7f"); // é ⌂: characters
}

// The keyboard queue, fed through the scripted front end.
TEST(PasteQueue, KeyReadSwallowsAPasteInPiecesWithOneBell) {
    script_start({begins + "qy\r", "S\r", "x" + ends, "n"});
    EXPECT_EQ(key_read(), 'n');
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(script_left(), 0u);
}

TEST(PasteQueue, TextReadGivesThePastedCharacters) {
    script_start({begins + "ab", "c" + ends + "\0\x48"s});
    std::string got;
    for (int i = 0; i < 5; ++i)
        got += static_cast<char>(text_read());
    EXPECT_EQ(got, "abc\0\x48"s);
    EXPECT_EQ(bells, 0);
}

// A flush drops a paste silently, and the rest of it when it comes.
TEST(PasteQueue, AFlushDropsThePasteAndItsRest) {
    script_start({"cd" + ends + "e"});
    key_push(begins.data(), begins.size());
    key_push('a');
    while (key_test())
        key_drop();
    EXPECT_EQ(text_read(), 'e');
    EXPECT_EQ(bells, 0);
}

// Whether rows 1 to 23 show the text somewhere.
bool shows(const std::string &s) {
    for (int y = 1; y <= 23; ++y)
        if (row(y).find(s) != std::string::npos) return true;
    return false;
}

// In a directory of its own, where the captures land.
class PasteProgram : public ::testing::Test {
  protected:
    // The screen when the program next waits at its main menu after keys.
    static std::string screen_after(std::vector<std::string> keys) {
        run_program(std::move(keys));
        return std::string(reinterpret_cast<const char *>(vram), scr_bytes);
    }
    temp_dir dir{true};
};

// A multi-line paste at the main menu, as over a slow link: it runs no
// command, rings once, and the program still answers keys.
TEST_F(PasteProgram, APasteAtTheMainMenuRunsNothing) {
    const auto demo = demo_keys();
    const std::string before = screen_after(demo);
    const long bells_before = bells;
    const auto paste =
        std::vector<std::string>{begins + "Sjunk\r", "q\ry\r1G99\r", "\r?\x1b" + ends};
    EXPECT_FALSE(run_program(demo + paste));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(vram), scr_bytes), before);
    EXPECT_EQ(bells, bells_before + 1);
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_TRUE(run_program(demo + paste + typed("qy")));
}

TEST_F(PasteProgram, APasteAtTheQuitQuestionOrInHelpAnswersNothing) {
    // At the quit question: the paste goes, the next key answers.
    run_program(typed("q") + std::vector<std::string>{pasted("y")});
    EXPECT_EQ(text(1, 25, 26), "DO YOU REALLY WANT TO QUIT");
    EXPECT_EQ(bells, 3);
    EXPECT_FALSE(run_program(typed("q") + std::vector<std::string>{pasted("y")} + typed("n")));
    EXPECT_EQ(text(1, 25, 8), "SELECT: ");
    // In help: page 1 stays, Esc still leaves.
    run_program(typed("?") + std::vector<std::string>{pasted("3q")});
    EXPECT_EQ(text(1, 25, 14), "[SCRN# 1 of 9]");
    EXPECT_EQ(bells, 2);
}

// In a line entry the printable characters go in as typed, under the
// entry's rules: 55 at most for the chain ID, a bell for each one more.
TEST_F(PasteProgram, APasteIntoTheChainIdEntersItsText) {
    const std::string long_text(60, 'x');
    run_program(typed("C") + std::vector<std::string>{begins + "Studio B", "feed" + ends} +
                typed(" 2\r"));
    EXPECT_EQ(text(11, 3, 55), "Studio_Bfeed_2" + std::string(41, '_'));
    EXPECT_EQ(bells, 1);
    // However many characters overflow, the paste rings once.
    run_program(typed("C") + std::vector<std::string>{pasted(long_text)} + typed("\r"));
    EXPECT_EQ(text(11, 3, 55), std::string(55, 'x'));
    EXPECT_EQ(bells, 1 + 1);
    // A number entry takes a pasted level like a typed one.
    run_program(typed("ISD") + std::vector<std::string>{pasted("-56")} + typed("\r\r"));
    EXPECT_EQ(text(1, 25, 8), "SELECT: ");
    EXPECT_TRUE(shows("-56.00"));
}

// The keyboard bytes the decoder makes of what a terminal sends.
std::string keys_of(const std::string &bytes) {
    key_state st;
    return decode(bytes, true, st);
}

// A paste larger than the key queue, as at start-up before the program
// reads a key, loses text, never its end: the menu answers keys after it.
TEST_F(PasteProgram, APasteLargerThanTheQueueKeepsItsEnd) {
    const std::string big = keys_of("\033[200~" + std::string(5000, 'x') + "\033[201~");
    script_start({});
    key_push(big.data(), big.size());
    key_push('n');
    EXPECT_EQ(key_read(), 'n');
    EXPECT_EQ(bells, 1);
    // The whole program: the paste at the main menu, then a command.
    EXPECT_FALSE(run_program({big + "C", "ok\r"}));
    EXPECT_EQ(text(11, 3, 3), "ok_");
    EXPECT_EQ(bells, 1 + 1);
}

// However much of it overflows the entry, a paste rings once.
TEST_F(PasteProgram, AHugePasteIntoAnEntryRingsOnce) {
    const std::string huge = keys_of("\033[200~" + std::string(1 << 20, 'y') + "\033[201~");
    std::vector<std::string> bursts = typed("C");
    for (std::size_t i = 0; i < huge.size(); i += 4000)
        bursts.push_back(huge.substr(i, 4000));
    EXPECT_FALSE(run_program(bursts + typed("\r")));
    EXPECT_EQ(text(11, 3, 55), std::string(55, 'y'));
    EXPECT_EQ(bells, 1 + 1);
}

// A multi-line paste into an entry takes its first line; the rest goes with
// one bell, and is never run together with it.
TEST_F(PasteProgram, AMultiLinePasteIntoAnEntryTakesItsFirstLine) {
    EXPECT_FALSE(run_program(typed("ISD") +
                             std::vector<std::string>{keys_of("\033[200~-40\n-124\033[201~")} +
                             typed("\r\r")));
    EXPECT_TRUE(shows(" -40.00"));
    EXPECT_FALSE(shows("-124"));
    EXPECT_EQ(bells, 1 + 1);
    // A line break at the end cuts nothing: no bell.
    EXPECT_FALSE(run_program(typed("C") +
                             std::vector<std::string>{keys_of("\033[200~Studio B\r\n\033[201~")} +
                             typed("\r")));
    EXPECT_EQ(text(11, 3, 9), "Studio_B_");
    EXPECT_EQ(bells, 1);
}

// A paste that arrives while the program pauses is flushed with the keys
// typed ahead, its rest too, without a sound.
TEST_F(PasteProgram, APasteDuringAPauseGoesSilently) {
    EXPECT_FALSE(run_program(typed("V") + std::vector<std::string>{begins + "qy", "\rq" + ends}));
    EXPECT_EQ(text(1, 25, 8), "SELECT: ");
    EXPECT_EQ(bells, 2); // start-up and the notice
    EXPECT_TRUE(run_program(typed("V") + std::vector<std::string>{begins + "qy", "\rq" + ends} +
                            typed("qy")));
}

// After a capture into a device, which may be the terminal, the whole
// screen is shown afresh; after one into a file it is not.
TEST_F(PasteProgram, ACaptureIntoADeviceRedrawsTheScreen) {
    run_program(typed("S/dev/null\r"));
    EXPECT_EQ(script_redraws(), 1);
    EXPECT_EQ(bells, 1);
    run_program(typed("Ssheet.txt\r"));
    EXPECT_EQ(script_redraws(), 0);
    run_program(typed("S/dev/full\r"));
    EXPECT_EQ(script_redraws(), 1);
    EXPECT_EQ(bells, 2);
    bool shown = false;
    for (const std::string &scr : script_screens())
        shown = shown || row_of(scr, 25).starts_with("!! FILE/DEVICE ERROR !! ");
    EXPECT_TRUE(shown);
}

} // namespace
