/*
 * Runs a stream of terminal output through a state machine and keeps the grid of cells, cursor and
 * modes that result. feed takes one byte at a time: printable text goes to print, control bytes to
 * control, and the byte that ends an escape sequence to esc_final or csi_final. Those three move
 * the cursor or change the grid through erase, the two scrolls and the two index methods, which
 * share the margins top_ and bot_, both inclusive. The parse state lives in the object, so a
 * sequence or a UTF-8 character may be split between two calls of feed.
 */
#include "vt.h"

#include <algorithm>

namespace {

// DEC special graphics for 0x60 to 0x7E, shown while G0 holds them.
constexpr char32_t dec_graphics[31] = {
    U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0', U'\u00B1',
    U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C', U'\u23BA',
    U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534', U'\u252C',
    U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7'};

} // namespace

// The lead byte's high bits tell the length and each later byte carries six bits. U+2500 takes the
// three-byte branch and becomes E2 94 80.
void append_utf8(std::string &s, char32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Both sizes must be at least 1, as print writes the cursor's cell without a check. The margins
// start as the whole screen.
vt::vt(int cols, int rows)
    : cols_(cols), rows_(rows), cells_(static_cast<std::size_t>(cols * rows)), bot_(rows - 1) {}

// Trailing blanks are kept, so the text has cols_ characters, though more bytes where a cell holds
// a non-ASCII one.
std::string vt::row_text(int y) const {
    std::string s;
    for (int x = 0; x < cols_; ++x)
        append_utf8(s, at(x, y).ch);
    return s;
}

// An omitted parameter is stored as -1 and gets the default, as does one past the end; a typed 0
// is returned as 0, so callers that count from 1 raise it themselves.
int vt::param(std::size_t i, int dflt) const {
    return i < params_.size() && params_[i] >= 0 ? params_[i] : dflt;
}

// Clamping to against from makes a reversed range empty. Erased cells become plain spaces in
// normal video, whatever rev_ is.
void vt::erase(int from, int to) {
    from = std::clamp(from, 0, cols_ * rows_);
    to = std::clamp(to, from, cols_ * rows_);
    std::fill(cells_.begin() + from, cells_.begin() + to, vt_cell{});
}

void vt::home_clear() {
    erase(0, cols_ * rows_);
    cx_ = cy_ = 0;
    wrap_pending_ = false;
}

// Scrolls rows top..bot_ up by n, blanking the rows that come in below.
void vt::scroll_up(int top, int n) {
    if (top < top_ || top > bot_) return;
    // The cap keeps the move inside the region: with bot_ 5, top 3 and n 9, n becomes 3, nothing
    // is moved and all three rows are blanked.
    n = std::min(n, bot_ - top + 1);
    auto first = cells_.begin() + top * cols_, last = cells_.begin() + (bot_ + 1) * cols_;
    std::move(first + n * cols_, last, first);
    std::fill(last - n * cols_, last, vt_cell{});
}

void vt::scroll_down(int top, int n) {
    if (top < top_ || top > bot_) return;
    n = std::min(n, bot_ - top + 1);
    auto first = cells_.begin() + top * cols_, last = cells_.begin() + (bot_ + 1) * cols_;
    // Source and target overlap with the target further on, so the copy must run from the end or
    // it would overwrite rows not yet moved.
    std::move_backward(first, last - n * cols_, last);
    std::fill(first, first + n * cols_, vt_cell{});
}

// Only the bottom margin scrolls. A cursor below the region moves down until the last row and then
// stays, leaving the region as it is.
void vt::index() {
    if (cy_ == bot_)
        scroll_up(top_, 1);
    else if (cy_ < rows_ - 1)
        ++cy_;
}

void vt::reverse_index() {
    if (cy_ == top_)
        scroll_down(top_, 1);
    else if (cy_ > 0)
        --cy_;
}

void vt::print(char32_t c) {
    if (graphics_ && c >= 0x60 && c <= 0x7E) c = dec_graphics[c - 0x60];
    // A character in the last column leaves the cursor there with the wrap owed, and the next one
    // pays it here. A line of exactly cols_ characters therefore doesn't scroll the screen by
    // itself.
    if (wrap_pending_) {
        cx_ = 0;
        index();
        wrap_pending_ = false;
    }
    auto row = cells_.begin() + cy_ * cols_;
    // Insert mode shifts the rest of the row right by one first; the last cell drops off.
    if (insert_) std::move_backward(row + cx_, row + cols_ - 1, row + cols_);
    row[cx_] = {c, rev_};
    last_ = c;
    // With autowrap off nothing is owed, and further characters overwrite the last column.
    if (cx_ == cols_ - 1)
        wrap_pending_ = autowrap_;
    else
        ++cx_;
}

void vt::control(unsigned char c) {
    switch (c) {
    case 7:
        ++bells_;
        break;
    case 8:
        if (cx_ > 0) --cx_;
        wrap_pending_ = false;
        break;
    case 9:
        // Tab stops are every 8 columns: from 5 to 8, from 8 to 16. On 80 columns, 75 would give
        // 80 and is held at 79.
        cx_ = std::min(cols_ - 1, (cx_ / 8 + 1) * 8);
        wrap_pending_ = false;
        break;
    case 10:
    case 11:
    case 12:
        index();
        wrap_pending_ = false;
        break;
    case 13:
        cx_ = 0;
        wrap_pending_ = false;
        break;
    default: // SO, SI and the rest change nothing we show
        break;
    }
}

void vt::esc_final(unsigned char c) {
    // Ground is the default outcome; the cases that need more bytes set another state after this.
    state_ = st::ground;
    switch (c) {
    case '[':
        state_ = st::csi;
        private_ = inter_ = 0;
        // One omitted parameter to begin with, so that params_.back() is valid when the first
        // digit arrives.
        params_.assign(1, -1);
        return;
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
        state_ = st::str;
        return;
    case '(':
    case ')':
    case '*':
    case '+':
        // Kept until the next byte, when feed must know which character set is being chosen.
        inter_ = static_cast<char>(c);
        state_ = st::charset;
        return;
    case '#':
    case '%':
    case ' ':
        state_ = st::esc_skip;
        return;
    case '7':
        // The same position slots serve CSI s and the alternate screen, so a later save by any of
        // them replaces this one.
        save_x_ = cx_, save_y_ = cy_, save_rev_ = rev_;
        return;
    case '8':
        cx_ = save_x_, cy_ = save_y_, rev_ = save_rev_;
        wrap_pending_ = false;
        return;
    case 'D':
        index();
        return;
    case 'E':
        cx_ = 0;
        index();
        return;
    case 'M':
        reverse_index();
        return;
    // The whole object is replaced, so the bell and unknown counts and the saved screen are reset
    // too.
    case 'c':
        *this = vt(cols_, rows_);
        return;
    case '=':
    case '>':
    case 'H':
    case '\\':
        return;
    default:
        ++unknown_;
    }
}

void vt::csi_final(unsigned char c) {
    state_ = st::ground;
    int n = std::max(1, param(0, 1));
    auto row = cells_.begin() + cy_ * cols_;
    if (private_ == '?') {
        if (c != 'h' && c != 'l') return;
        bool on = c == 'h';
        for (int p : params_) {
            if (p == 7) autowrap_ = on;
            if (p == 25) cursor_visible_ = on;
            if (p == 47 || p == 1047 || p == 1049) {
                if (on) {
                    // Entering the alternate screen copies the grid and blanks the live one;
                    // leaving copies it back. Leaving without ever having entered changes nothing.
                    saved_main_ = cells_;
                    save_x_ = cx_, save_y_ = cy_;
                    erase(0, cols_ * rows_);
                } else if (!saved_main_.empty()) {
                    cells_ = saved_main_;
                    cx_ = save_x_, cy_ = save_y_;
                }
            }
        }
        return;
    }
    if (private_) return; // replies and queries: nothing shown
    if (inter_) {
        if (inter_ == '!' && c == 'p') { // soft reset
            insert_ = rev_ = graphics_ = false;
            autowrap_ = cursor_visible_ = true;
            top_ = 0, bot_ = rows_ - 1;
        }
        return;
    }
    // Repeat goes through print, so a wrap still owed has to survive for the repeated characters
    // to wrap as typed ones would.
    if (c != 'b') wrap_pending_ = false;
    switch (c) {
    case '@':
        // Capped at the cells from the cursor to the row's end: on 80 columns at column 78, 5
        // becomes 2, and the iterators stay within the row.
        n = std::min(n, cols_ - cx_);
        std::move_backward(row + cx_, row + cols_ - n, row + cols_);
        std::fill(row + cx_, row + cx_ + n, vt_cell{});
        break;
    case 'A':
        // The top margin stops a cursor at or below it; one already above it may go on to row 0.
        // Case B mirrors this at the bottom margin.
        cy_ = std::max(cy_ - n, cy_ >= top_ ? top_ : 0);
        break;
    case 'B':
        cy_ = std::min(cy_ + n, cy_ <= bot_ ? bot_ : rows_ - 1);
        break;
    case 'C':
        cx_ = std::min(cx_ + n, cols_ - 1);
        break;
    case 'D':
        cx_ = std::max(cx_ - n, 0);
        break;
    case 'E':
        cy_ = std::min(cy_ + n, rows_ - 1), cx_ = 0;
        break;
    case 'F':
        cy_ = std::max(cy_ - n, 0), cx_ = 0;
        break;
    case 'G':
    case '`':
        cx_ = std::clamp(n - 1, 0, cols_ - 1);
        break;
    case 'H':
    case 'f':
        cy_ = std::clamp(std::max(1, param(0, 1)) - 1, 0, rows_ - 1);
        cx_ = std::clamp(std::max(1, param(1, 1)) - 1, 0, cols_ - 1);
        break;
    case 'd':
        cy_ = std::clamp(n - 1, 0, rows_ - 1);
        break;
    case 'J': {
        int here = cy_ * cols_ + cx_, mode = param(0, 0);
        if (mode == 0) erase(here, cols_ * rows_);
        // The cell under the cursor is erased too, hence the 1 added to an exclusive end.
        if (mode == 1) erase(0, here + 1);
        if (mode >= 2) erase(0, cols_ * rows_);
        break;
    }
    case 'K': {
        int start = cy_ * cols_, mode = param(0, 0);
        if (mode == 0) erase(start + cx_, start + cols_);
        if (mode == 1) erase(start, start + cx_ + 1);
        if (mode == 2) erase(start, start + cols_);
        break;
    }
    case 'X':
        erase(cy_ * cols_ + cx_, cy_ * cols_ + std::min(cols_, cx_ + n));
        break;
    case 'P':
        n = std::min(n, cols_ - cx_);
        std::move(row + cx_ + n, row + cols_, row + cx_);
        std::fill(row + cols_ - n, row + cols_, vt_cell{});
        break;
    case 'L':
        if (cy_ >= top_ && cy_ <= bot_) scroll_down(cy_, n), cx_ = 0;
        break;
    case 'M':
        if (cy_ >= top_ && cy_ <= bot_) scroll_up(cy_, n), cx_ = 0;
        break;
    case 'S':
        scroll_up(top_, n);
        break;
    case 'T':
        // With more than one parameter this is not taken as a scroll.
        if (params_.size() <= 1) scroll_down(top_, n);
        break;
    case 'b':
        for (int i = 0; i < n; ++i)
            print(last_);
        break;
    case 'm':
        // In 38;5;7 the index skips to the 7 and the loop steps past it, so the colour number
        // isn't read as reverse video; 38;2 skips three colour values likewise.
        for (std::size_t i = 0; i < params_.size(); ++i) {
            int p = std::max(0, params_[i]);
            if (p == 0 || p == 27) rev_ = false;
            if (p == 7) rev_ = true;
            // Colour arguments are not attributes of their own.
            if ((p == 38 || p == 48 || p == 58) && i + 1 < params_.size())
                i += params_[i + 1] == 5 ? 2 : params_[i + 1] == 2 ? 4 : 0;
        }
        break;
    case 'r': {
        int t = std::max(1, param(0, 1)) - 1, b = std::max(1, param(1, rows_)) - 1;
        // A region needs at least two rows and must fit the screen, or the old margins stay. The
        // cursor goes home either way.
        if (t < b && b < rows_) top_ = t, bot_ = b;
        cx_ = cy_ = 0;
        break;
    }
    case 'h':
    case 'l':
        for (int p : params_)
            if (p == 4) insert_ = c == 'h';
        break;
    case 's':
        save_x_ = cx_, save_y_ = cy_;
        break;
    case 'u':
        cx_ = save_x_, cy_ = save_y_;
        break;
    case 'c':
    case 'g':
    case 'n':
    case 't':
    case 'q':
        break;
    default:
        ++unknown_;
    }
}

void vt::feed(const char *p, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        switch (state_) {
        case st::ground:
            if (c == 0x1B) {
                state_ = st::esc;
                // An escape drops a half-read UTF-8 character.
                utf_left_ = 0;
            } else if (c < 0x20 || c == 0x7F) {
                control(c);
            } else if (c < 0x80) {
                print(c);
            } else if ((c & 0xC0) == 0x80 && utf_left_ > 0) {
                // E2 94 80 starts as 2 with two bytes left, becomes 0x94, then 0x2500, and is
                // printed when none are left.
                utf_ = (utf_ << 6) | (c & 0x3F);
                if (--utf_left_ == 0) print(utf_);
            } else if ((c & 0xE0) == 0xC0) {
                utf_ = c & 0x1F, utf_left_ = 1;
            } else if ((c & 0xF0) == 0xE0) {
                utf_ = c & 0x0F, utf_left_ = 2;
            } else if ((c & 0xF8) == 0xF0) {
                utf_ = c & 0x07, utf_left_ = 3;
            } else {
                print(U'\uFFFD');
                utf_left_ = 0;
            }
            break;
        case st::esc:
            esc_final(c);
            break;
        case st::esc_skip:
            state_ = st::ground;
            break;
        case st::charset:
            if (inter_ == '(') graphics_ = c == '0';
            state_ = st::ground;
            break;
        case st::csi:
            if (c >= '0' && c <= '9') {
                int &v = params_.back();
                // The first digit replaces the -1 of an omitted parameter: 12 goes from -1 to 1 to
                // 12.
                v = (v < 0 ? 0 : v) * 10 + (c - '0');
            } else if (c == ';' || c == ':') {
                params_.push_back(-1);
            } else if (c >= 0x3C && c <= 0x3F) {
                private_ = static_cast<char>(c);
            } else if (c >= 0x20 && c <= 0x2F) {
                inter_ = static_cast<char>(c);
            } else if (c >= 0x40 && c <= 0x7E) {
                csi_final(c);
            } else if (c == 0x1B) {
                state_ = st::esc;
            } else if (c < 0x20) {
                // A control byte inside a sequence acts at once and the sequence carries on.
                control(c);
            }
            break;
        case st::str:
            if (c == 7) state_ = st::ground;
            if (c == 0x1B) state_ = st::str_esc;
            break;
        case st::str_esc:
            // Only a backslash after the escape ends the string; any other byte returns to
            // skipping it.
            state_ = c == '\\' ? st::ground : st::str;
            break;
        }
    }
}
