// Turns the bytes a terminal sends for keys into PC keyboard bytes, as the
// PC's keyboard gave them.
//
// Understands what xterm, tmux/screen, rxvt and the Linux console send, and
// the key reports of the keyboard enhancement protocol (kitty's progressive
// one: CSI key ; modifiers u and its CSI 1 ; modifiers letter and
// CSI n ; modifiers ~ forms). A plain key is one byte: printable ASCII, a
// control byte (Backspace is 8 whether the terminal sends DEL or BS), or the
// CP437 byte of a UTF-8 character. An extended key is two bytes, 0 and its PC
// scan code (platform/scan.h); Shift, Ctrl and Alt with a function, cursor or
// edit key give the PC's own codes for them, and Shift-Tab (CSI Z) and Ctrl-@
// (the NUL byte) are 0,15 and 0,3. Under the protocol, Esc, Ctrl+key and
// Alt+key arrive whole: Ctrl+letter is 1..26, Alt+letter or digit is its
// extended key, Esc is 27 at once. Without it, Alt comes as ESC before the
// key, and ESC followed by a key, or by a whole sequence, is that key with
// Alt: the PC's extended code for it where it had one, else sc_alt_other,
// which no PC key gave and so rings the bell. A lone ESC is Esc. Everything else (unknown
// sequences, key releases, keys the PC did not have, mouse and focus
// reports, characters CP437 lacks, malformed UTF-8) gives nothing, and so do
// the characters whose CP437 byte is a control code (the glyphs such as ←
// and ♪): they are characters, not keys.
//
// A bracketed paste comes out framed by two pseudo extended keys that no PC
// key has, 0 and paste_begin, then 0 and paste_end; between them only the
// pasted text's printable CP437 characters, never a control, a line break or
// a zero. Its first line only: at a line break followed by more text, 0 and
// paste_cut, and nothing more of it. A paste's end followed by more bytes is
// text of the paste, since no hand types that fast; at the end of the input
// it waits (held::paste_end) for the caller to say that nothing more came
// soon after it, and only then ends the paste. A paste can arrive over many reads, so the caller
// keeps a key_state from one call to the next.
//
// The terminal's answers to the keyboard protocol's flags query (CSI ? n u)
// and to the device attributes request (CSI ? ... c) give no key; they are
// marked in the key_state.
#pragma once

#include <cstddef>
#include <string>

constexpr unsigned char paste_cut = 0xFD;
constexpr unsigned char paste_begin = 0xFE;
constexpr unsigned char paste_end = 0xFF;

// Why the decoder stopped before the end of its input: what it holds may be
// a lone Esc (or one before a byte that may begin a control string), part
// of a sequence, or a paste's end that more bytes may yet make text.
enum class held : unsigned char { nothing, esc, sequence, paste_end };

// What carries over from one call to the next.
struct key_state {
    bool paste = false; // inside a paste
    int paste_line = 0; // 0 first line, 1 after a line break, 2 past the cut
    held wait = held::nothing;
    bool flags_answer = false;      // the terminal speaks the keyboard protocol
    bool attributes_answer = false; // it has answered the device attributes request
    // Its background as it answered the query of it (OSC 11): 0xRRGGBB,
    // or -1 until then.
    long background = -1;
};

// Decodes in[0..n), appends the keys to out and returns how many bytes it
// used. When the input ends inside a possible sequence (a lone ESC, "ESC [1;5",
// part of a UTF-8 character) and at_end is false, it stops before that
// sequence so that the caller can wait briefly for the rest and call again
// with those bytes at the front. With at_end true it uses every byte: a lone
// ESC is the Esc key (27), ESC and one byte that could have begun a sequence
// are Esc and that key, and any other unfinished sequence is dropped.
// Inside a paste, what might still be the start of its end, or part of a
// UTF-8 character, waits the same way.
std::size_t decode_keys(const unsigned char *in, std::size_t n, bool at_end, std::string &out,
                        key_state &st);
// The same with a fresh state: a paste must begin and end within the input.
std::size_t decode_keys(const unsigned char *in, std::size_t n, bool at_end, std::string &out);
