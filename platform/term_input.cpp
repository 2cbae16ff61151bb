// Terminal bytes to queued keys and the actions of Ctrl-C and Ctrl-Z, pure.
#include "term_input.h"

namespace {

const std::string_view end_keys("\0\xff", 2);
const std::string_view begin_mark("\033[200~");
const std::string_view end_mark("\033[201~");

// Bytes that come soon after a paste and hold an end mark of their own,
// with no start before it, are the rest of that paste: a link that paused
// within it has cut it in two, and what lies before that mark is text.
void rejoin_paste(input_state &in, std::string_view bytes) {
    if (!in.after_paste || in.decoding.paste || bytes.empty()) return;
    const std::string all = in.pending + std::string(bytes);
    std::size_t end = all.find(end_mark);
    if (end == std::string::npos || all.substr(0, end).find(begin_mark) != std::string::npos)
        return;
    in.pending.insert(0, begin_mark);
}

// The rest of a paste that the program never saw begin.
void drop_unread_paste(input_state &in, std::string &keys) {
    if (!in.paste_unread) return;
    std::size_t at = keys.find(end_keys);
    if (at == std::string::npos) {
        keys.clear();
        return;
    }
    keys.erase(0, at + 2);
    in.paste_unread = false;
}

} // namespace

std::vector<key_run> input_take(input_state &in, std::string_view bytes, bool at_end,
                                bool too_small) {
    rejoin_paste(in, bytes);
    in.pending.append(bytes);
    // No terminal sends a sequence this long; drop it rather than hold it.
    if (in.pending.size() > 65536) at_end = true;
    std::string keys;
    std::size_t used = decode_keys(reinterpret_cast<const unsigned char *>(in.pending.data()),
                                   in.pending.size(), at_end, keys, in.decoding);
    in.pending.erase(0, used);
    if (keys.find(end_keys) != std::string::npos) in.after_paste = true;
    // A paste that began while the terminal was too small goes unread, to
    // its end, even once the terminal is larger.
    if (too_small)
        in.paste_unread = in.decoding.paste;
    else
        drop_unread_paste(in, keys);

    std::vector<key_run> runs(1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        char k = keys[i];
        if (k == '\0' && i + 1 < keys.size()) {
            // A paste's end goes even while keys are dropped: the queue may
            // have seen its start, and would take every key after as paste.
            if (!too_small || keys[i + 1] == end_keys[1]) runs.back().keys.append(keys, i, 2);
            ++i;
            continue;
        }
        if (k == 3 || k == 26) {
            runs.back().then = k == 3 ? key_act::interrupt : key_act::suspend;
            runs.emplace_back();
            continue;
        }
        if (!too_small) runs.back().keys += k;
    }
    if (runs.back().keys.empty() && runs.size() > 1) runs.pop_back();
    return runs;
}

int input_wait_ms(const input_state &in) {
    switch (in.decoding.wait) {
    case held::esc:
        return 50;
    case held::sequence:
        return 1000;
    case held::paste_end:
        return paste_end_ms;
    case held::nothing:
        break;
    }
    return in.decoding.paste || in.after_paste ? 1000 : -1;
}

std::string input_end_paste(input_state &in) {
    in.pending.clear();
    in.decoding.wait = held::nothing;
    if (!in.decoding.paste) {
        in.after_paste = false;
        return {};
    }
    in.decoding.paste = false;
    in.after_paste = true;
    if (in.paste_unread) {
        in.paste_unread = false;
        return {};
    }
    // A cut, which rings in an entry, and the end. At a menu the paste has
    // rung already: one paste rings once.
    return std::string("\0\xfd", 2) + std::string(end_keys);
}
