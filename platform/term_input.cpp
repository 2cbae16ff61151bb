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

} // namespace

std::vector<key_run> input_take(input_state &in, std::string_view bytes, bool at_end,
                                bool too_small) {
    rejoin_paste(in, bytes);
    in.pending.append(bytes);
    // No terminal sends a sequence this long; drop it rather than hold it.
    if (in.pending.size() > 65536) at_end = true;
    bool inside = in.decoding.paste;
    std::string keys;
    std::size_t used = decode_keys(reinterpret_cast<const unsigned char *>(in.pending.data()),
                                   in.pending.size(), at_end, keys, in.decoding);
    in.pending.erase(0, used);

    // While the terminal is too small, keys are not for the program, nor is
    // the text of a paste; but a paste's end always goes to the queue that
    // saw its start, whatever the size was when either came, or the queue
    // would take every key after it as pasted.
    std::vector<key_run> runs(1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        char k = keys[i];
        if (k == '\0' && i + 1 < keys.size()) {
            const auto code = static_cast<unsigned char>(keys[i + 1]);
            bool keep = !too_small && !(inside && in.paste_unread);
            if (code == paste_begin) {
                inside = true;
                in.paste_unread = too_small;
                keep = !too_small;
            } else if (code == paste_end) {
                inside = false;
                keep = !in.paste_unread;
                in.paste_unread = false;
                in.after_paste = true;
            }
            if (keep) runs.back().keys.append(keys, i, 2);
            ++i;
            continue;
        }
        if (k == 3 || k == 26) {
            runs.back().then = k == 3 ? key_act::interrupt : key_act::suspend;
            runs.emplace_back();
            continue;
        }
        if (!too_small && !(inside && in.paste_unread)) runs.back().keys += k;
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
