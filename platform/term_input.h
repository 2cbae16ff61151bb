// What the terminal sends, turned into keys for the PC keyboard's queue: the
// bytes held until a sequence is whole, the keys that end or suspend the
// program, pastes the program must not see, and the paste that never ends.
// Pure: the front end reads the terminal and acts on what this gives.
#pragma once

#include "keys.h"

#include <string>
#include <string_view>
#include <vector>

// Ctrl-C and Ctrl-Z, typed, do what the line discipline would have done
// with them; inside a paste they are text's controls and go.
enum class key_act { none, interrupt, suspend };

// Keys for the queue, then what to do once they are queued.
struct key_run {
    std::string keys;
    key_act then = key_act::none;
};

struct input_state {
    std::string pending; // bytes that do not yet make a whole key
    key_state decoding;
    // The queue never saw this paste begin (the terminal was too small
    // then): its text and its end go too.
    bool paste_unread = false;
    // A paste has ended and no quiet second has passed since: an end mark
    // without a start in what comes then is that paste's, cut from it by a
    // pause on the way, and what comes with it is its text.
    bool after_paste = false;
};

// Takes bytes just read (none when a wait ran out: at_end says that nothing
// more came), best all that the terminal has sent so far. Keys typed while
// too_small are not for the program, but Ctrl-C and Ctrl-Z still act; a
// paste's text that comes then goes, its end never.
std::vector<key_run> input_take(input_state &in, std::string_view bytes, bool at_end,
                                bool too_small);
// How long a paste's end waits for bytes that would make it text: longer
// than the gaps within one paste, shorter than any hand's next key.
constexpr int paste_end_ms = 50;
// How long to wait for more before calling input_take with at_end: a lone
// Esc 50 ms, the rest of a sequence 1 s, a paste's end paste_end_ms, an open
// paste 1 s for its next byte, and the second after a paste; -1 when
// nothing waits.
int input_wait_ms(const input_state &in);
// A paste that has had no byte for that second ends here: the keys that end
// it, cut first, so that it rings the bell as a paste whose rest went does
// (once, and only if it has not rung yet). After a paste, the quiet second
// ends here too, with no key.
std::string input_end_paste(input_state &in);
