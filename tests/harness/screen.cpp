/*
 * Runs a program's bytes through libvterm and turns what it then holds into plain images that
 * tests can compare and print. While it is fed, libvterm calls back into the hooks, which store
 * cursor visibility, the screen in use, bells and answers in the vterm_screen they were given;
 * image() joins these with the cells it reads from libvterm. Keys and pastes are encoded by
 * libvterm too, so they follow the modes set by the bytes fed before. Positions count from 1 in
 * the images and from 0, row first, inside libvterm.
 */
#include "screen.h"

#include <sstream>
#include <vterm.h>

namespace e2e {

// Cells lie row after row: on a screen 80 wide, (1,2) is index 80. The blank for positions outside
// is static, so the reference returned for it stays valid; one to a real cell lasts only as long
// as the image's cells do.
const cell &screen_image::at(int x, int y) const {
    static const cell outside;
    if (x < 1 || x > width || y < 1 || y > height) return outside;
    return cells[static_cast<std::size_t>((y - 1) * width + (x - 1))];
}

// The right half of a wide character adds nothing, so a row holding one has fewer characters than
// width. A row outside the screen comes out as width blanks.
std::string screen_image::row_text(int y) const {
    std::string s;
    for (int x = 1; x <= width; ++x)
        s += at(x, y).ch;
    return s;
}

std::string screen_image::dump() const {
    std::ostringstream o;
    o << width << "x" << height << ", cursor " << cursor_x << "," << cursor_y
      << (cursor_visible ? " visible" : " hidden") << (alternate ? ", alternate screen" : "")
      << "; ^ marks reverse video\n";
    for (int y = 1; y <= height; ++y) {
        o << (y < 10 ? " " : "") << y << "|" << row_text(y) << "|\n";
        std::string marks;
        for (int x = 1; x <= width; ++x)
            marks += reverse(x, y) ? '^' : ' ';
        // With no reverse cell on the row, find_last_not_of gives npos, and npos + 1 wraps to 0:
        // the whole line is erased and no marks are printed.
        marks.erase(marks.find_last_not_of(' ') + 1);
        if (!marks.empty()) o << "  |" << marks << "\n";
    }
    return o.str();
}

void PrintTo(const cell &c, std::ostream *os) {
    *os << "\"" << c.ch << "\"" << (c.reverse ? " reverse" : "") << (c.bold ? " bold" : "")
        << " fg " << c.fg << " bg " << c.bg;
}

void PrintTo(const screen_image &s, std::ostream *os) {
    *os << "\n" << s.dump();
}

// Each bad cell is listed with what it is, not what was wanted: "(3,2)rev " is reverse. Bare
// coordinates mean a cell that is neither reverse nor bold, but should have been reverse or has a
// colour.
std::string video_mismatches(const screen_image &s, int y0, int y1,
                             const std::function<bool(int x, int y)> &want_reverse) {
    std::string bad;
    for (int y = y0; y <= y1; ++y)
        for (int x = 1; x <= s.width; ++x) {
            const cell &c = s.at(x, y);
            if (c.reverse != want_reverse(x, y) || c.bold || c.fg != -1 || c.bg != -1)
                bad += "(" + std::to_string(x) + "," + std::to_string(y) + ")" +
                       (c.reverse ? "rev" : "") + (c.bold ? "bold" : "") + " ";
        }
    return bad;
}

// c must be a valid code point, as nothing here checks it. For U+2592 the third branch runs: 0xE0
// | 2, 0x80 | 0x16 and 0x80 | 0x12 give E2 96 92.
void append_utf8(std::string &s, char32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

int colour(const VTermColor &c, bool fg) {
    // The default is asked about first because libvterm keeps it as a flag beside the colour's
    // type: a default colour is also indexed or direct, and would pass for one of those below.
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return -2;
}

// libvterm marks the right half of a wide character so.
constexpr uint32_t wide_right = static_cast<uint32_t>(-1);

} // namespace

// Plain static functions, as libvterm's C interface takes function pointers; user is the
// vterm_screen that registered them. Being members of one struct, they reach its private fields
// through a single friend declaration.
struct vterm_hooks {
    static int prop(VTermProp p, VTermValue *v, void *user) {
        auto *s = static_cast<vterm_screen *>(user);
        if (p == VTERM_PROP_CURSORVISIBLE) s->cursor_visible_ = v->boolean;
        if (p == VTERM_PROP_ALTSCREEN) s->alternate_ = v->boolean;
        return 1;
    }
    static int bell(void *user) {
        ++static_cast<vterm_screen *>(user)->bells_;
        return 1;
    }
    static void output(const char *s, size_t len, void *user) {
        // Appended, since several pieces may come before anyone takes them.
        static_cast<vterm_screen *>(user)->answers_.append(s, len);
    }
    // Returning 0 from a fallback says the sequence was not handled.
    static int control(unsigned char, void *user) { return unknown(user); }
    static int csi(const char *, const long[], int, const char *, char, void *user) {
        return unknown(user);
    }
    static int osc(const char *, size_t, void *user) { return unknown(user); }
    static int dcs(const char *, size_t, void *user) { return unknown(user); }
    static int unknown(void *user) {
        ++static_cast<vterm_screen *>(user)->unrecognised_;
        return 1;
    }
};

namespace {

// The entries go by position, in the order libvterm declares them, and a null one is not called.
// No hook is needed for changed cells, because image() and code_at() read them when asked.
// libvterm keeps the pointer to the table, so the table must outlive every terminal.
const VTermScreenCallbacks screen_hooks = {nullptr,           nullptr, nullptr, vterm_hooks::prop,
                                           vterm_hooks::bell, nullptr, nullptr, nullptr};
const VTermParserCallbacks fallbacks = {nullptr,          vterm_hooks::control, nullptr,
                                        vterm_hooks::csi, vterm_hooks::osc,     vterm_hooks::dcs,
                                        nullptr};

} // namespace

// libvterm takes rows before columns. It is also handed this as the hooks' user pointer, so the
// object must stay at its address.
vterm_screen::vterm_screen(int width, int height)
    : vt_(vterm_new(height, width)), screen_(nullptr), width_(width), height_(height) {
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, vterm_hooks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &screen_hooks, this);
    vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, this);
    // Without this libvterm has no second buffer, and a program's switch to the alternate screen
    // would go unreported.
    vterm_screen_enable_altscreen(screen_, 1);
    // Last, so that the hooks are in place when the reset sets the terminal's first properties.
    vterm_screen_reset(screen_, 1);
}

vterm_screen::~vterm_screen() {
    // This frees the screen layer as well; screen_ must not be freed apart.
    vterm_free(vt_);
}

void vterm_screen::feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

void vterm_screen::resize(int width, int height) {
    // image() sizes and indexes its cells by these copies, so they have to change together with
    // libvterm's own size.
    width_ = width;
    height_ = height;
    vterm_set_size(vt_, height, width);
}

std::string vterm_screen::take_answers() {
    std::string a;
    // The swap leaves answers_ empty, so each answer is handed out once.
    a.swap(answers_);
    return a;
}

namespace {

// tmux's names for the keys that are not characters.
const struct {
    std::string_view name;
    VTermKey key;
} named_keys[] = {
    {"Enter", VTERM_KEY_ENTER},
    {"Tab", VTERM_KEY_TAB},
    {"BSpace", VTERM_KEY_BACKSPACE},
    {"Escape", VTERM_KEY_ESCAPE},
    {"Up", VTERM_KEY_UP},
    {"Down", VTERM_KEY_DOWN},
    {"Left", VTERM_KEY_LEFT},
    {"Right", VTERM_KEY_RIGHT},
    {"IC", VTERM_KEY_INS},
    {"Insert", VTERM_KEY_INS},
    {"DC", VTERM_KEY_DEL},
    {"Delete", VTERM_KEY_DEL},
    {"Home", VTERM_KEY_HOME},
    {"End", VTERM_KEY_END},
    {"PgUp", VTERM_KEY_PAGEUP},
    {"PPage", VTERM_KEY_PAGEUP},
    {"PageUp", VTERM_KEY_PAGEUP},
    {"PgDn", VTERM_KEY_PAGEDOWN},
    {"NPage", VTERM_KEY_PAGEDOWN},
    {"PageDown", VTERM_KEY_PAGEDOWN},
};

// The one character s holds, or 0 when it holds more or less than one.
char32_t only_character(std::string_view s) {
    if (s.empty()) return 0;
    const auto lead = static_cast<unsigned char>(s[0]);
    // The lead byte gives the length: 0xE2 means 3. Any other size, such as two letters, is not
    // one character.
    const std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (s.size() != len) return 0;
    // The mask drops the length bits: for len 3, 0x7F >> 3 is 0x0F and 0xE2 gives 2. The bytes
    // 0x96 and 0x92 then add six bits each, making 0x2592.
    char32_t c = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i)
        c = c << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
    return c;
}

} // namespace

std::string vterm_screen::key(std::string_view name, bool reports) {
    int mods = VTERM_MOD_NONE;
    // Prefixes are peeled off while something is left after them: "C-M-x" ends as "x" with both
    // modifiers, "C--" as Ctrl with "-". An unknown prefix stops the loop and stays in the name,
    // which then matches nothing.
    for (; name.size() > 2 && name[1] == '-'; name.remove_prefix(2)) {
        if (name[0] == 'C')
            mods |= VTERM_MOD_CTRL;
        else if (name[0] == 'M')
            mods |= VTERM_MOD_ALT;
        else if (name[0] == 'S')
            mods |= VTERM_MOD_SHIFT;
        else
            break;
    }
    VTermKey k = VTERM_KEY_NONE;
    for (const auto &n : named_keys)
        if (name == n.name) k = n.key;
    char32_t c = 0;
    if (name == "BTab") {
        k = VTERM_KEY_TAB;
        mods |= VTERM_MOD_SHIFT;
    } else if (name == "Space") {
        c = U' ';
    } else if (name.size() >= 2 && name[0] == 'F' &&
               name.find_first_not_of("0123456789", 1) == std::string_view::npos) {
        // "F" alone is too short to get here and counts as the letter. "F13" does get here but
        // sets neither k nor c, so the result is empty.
        const int n = std::stoi(std::string(name.substr(1)));
        if (n >= 1 && n <= 12) k = static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
    } else if (k == VTERM_KEY_NONE) {
        c = only_character(name);
    }
    if (k == VTERM_KEY_NONE && c == 0) return {};

    const auto m = static_cast<VTermModifier>(mods);
    if (reports && k == VTERM_KEY_ESCAPE && mods == VTERM_MOD_NONE) return "\x1b[27u";
    // The number sent is the modifier bits plus one: C-a gives 97;5, as Ctrl is 4, and M-x gives
    // 120;3. Shift alone does not count here, and such a character goes out as libvterm encodes
    // it.
    if (reports && k == VTERM_KEY_NONE && (mods & (VTERM_MOD_CTRL | VTERM_MOD_ALT)))
        return "\x1b[" + std::to_string(c) + ";" + std::to_string(mods + 1) + "u";
    if (k != VTERM_KEY_NONE) return output_of([&] { vterm_keyboard_key(vt_, k, m); });
    return output_of([&] { vterm_keyboard_unichar(vt_, c, m); });
}

std::string vterm_screen::paste_start() {
    return output_of([&] { vterm_keyboard_start_paste(vt_); });
}

std::string vterm_screen::paste_end() {
    return output_of([&] { vterm_keyboard_end_paste(vt_); });
}

// What the terminal sends comes out where its answers do; those wait.
std::string vterm_screen::output_of(const std::function<void()> &send) {
    std::string held;
    held.swap(answers_);
    send();
    std::string bytes;
    bytes.swap(answers_);
    // Put back as they were, so that a key pressed before the answers are taken neither loses them
    // nor sends them as part of itself.
    answers_ = std::move(held);
    return bytes;
}

// x and y must lie on the screen; unlike screen_image::at(), this has no blank for what is
// outside.
char32_t vterm_screen::code_at(int x, int y, bool &reverse) const {
    VTermScreenCell vc;
    vterm_screen_get_cell(screen_, VTermPos{y - 1, x - 1}, &vc);
    reverse = vc.attrs.reverse;
    // The mark is not zero, so without this test it would be returned as a code point.
    if (vc.chars[0] == wide_right) return 0;
    return vc.chars[0] == 0 ? U' ' : vc.chars[0];
}

int vterm_screen::cursor_x() const {
    VTermPos cur;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cur);
    return cur.col + 1;
}

int vterm_screen::cursor_y() const {
    VTermPos cur;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cur);
    return cur.row + 1;
}

// Looks at reverse video alone; bold and colours do not count.
bool vterm_screen::pen_normal() const {
    VTermValue v;
    vterm_state_get_penattr(vterm_obtain_state(vt_), VTERM_ATTR_REVERSE, &v);
    return !v.boolean;
}

screen_image vterm_screen::image() const {
    screen_image s;
    s.width = width_;
    s.height = height_;
    s.cursor_x = cursor_x();
    s.cursor_y = cursor_y();
    s.cursor_visible = cursor_visible_;
    s.alternate = alternate_;
    s.cells.resize(static_cast<std::size_t>(width_ * height_));
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            VTermScreenCell vc;
            vterm_screen_get_cell(screen_, VTermPos{y, x}, &vc);
            cell &c = s.cells[static_cast<std::size_t>(y * width_ + x)];
            // A new cell starts as a blank, which has to go first: the right half of a wide
            // character appends nothing and must end up empty.
            c.ch.clear();
            // A cell never written holds 0; it shows as a blank.
            if (vc.chars[0] == 0) c.ch = " ";
            // A cell may hold a base character and its combining marks, all joined into one
            // string; the first 0 ends them.
            for (int i = 0;
                 i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i] && vc.chars[i] != wide_right; ++i)
                append_utf8(c.ch, vc.chars[i]);
            c.reverse = vc.attrs.reverse;
            c.bold = vc.attrs.bold;
            c.fg = colour(vc.fg, true);
            c.bg = colour(vc.bg, false);
        }
    return s;
}

} // namespace e2e
