// What a terminal shows, and the one model of a terminal the tests and the
// bench use to get it from bytes: Debian's libvterm.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// One character cell as the terminal shows it. Colours are -1 for the
// terminal's default, -2 for a direct colour, else 0 to 255.
struct cell {
    std::string ch = " "; // UTF-8; empty for the right half of a wide character
    bool reverse = false;
    bool bold = false;
    int fg = -1, bg = -1;
    bool operator==(const cell &) const = default;
};

struct screen_image {
    int width = 0, height = 0;
    int cursor_x = 0, cursor_y = 0; // from 1
    bool cursor_visible = false;
    bool alternate = false; // the alternate screen is in use
    std::vector<cell> cells;

    // Outside the screen, as after a failed capture: a blank.
    const cell &at(int x, int y) const;
    bool reverse(int x, int y) const { return at(x, y).reverse; }
    // The row's characters, UTF-8, every cell included.
    std::string row_text(int y) const;
    // The whole screen as text, reverse cells marked below, for failures.
    std::string dump() const;
    bool operator==(const screen_image &) const = default;
};

// For gtest's failure messages.
void PrintTo(const cell &c, std::ostream *os);
void PrintTo(const screen_image &s, std::ostream *os);

// The cells of rows y0 to y1 whose video is not as wanted: reverse where
// want_reverse says so, else normal; never bold; the terminal's own
// colours. Empty when all match.
std::string video_mismatches(const screen_image &s, int y0, int y1,
                             const std::function<bool(int x, int y)> &want_reverse);

void append_utf8(std::string &s, char32_t c);

// A terminal of a fixed size, UTF-8, with an alternate screen: bytes from a
// program in, the screen out.
class vterm_screen {
  public:
    vterm_screen(int width, int height);
    ~vterm_screen();
    vterm_screen(const vterm_screen &) = delete;
    vterm_screen &operator=(const vterm_screen &) = delete;

    void feed(std::string_view bytes);
    void resize(int width, int height);
    screen_image image() const;
    // One cell, from (1,1), without building the whole image: its first
    // code point (' ' where nothing was written, 0 for the right half of a
    // wide character) and whether it is in reverse video.
    char32_t code_at(int x, int y, bool &reverse) const;
    // The cursor, from (1,1).
    int cursor_x() const;
    int cursor_y() const;
    bool cursor_visible() const { return cursor_visible_; }
    // Whether text written now would be in normal video.
    bool pen_normal() const;
    int bells() const { return bells_; }
    // Control sequences the model did not follow; nonzero means the screen
    // it shows may be wrong.
    long unrecognised() const { return unrecognised_; }
    // What the terminal answered to queries in what it was fed (device
    // attributes, cursor reports), not yet taken.
    std::string take_answers();
    // The bytes the terminal sends for a key named as tmux names it (Enter,
    // Escape, Up, PgDn, F1, a character, each with any of C-, M- and S-),
    // in the modes it was fed; empty for a name it does not know. With
    // reports, those the keyboard protocol disambiguates (Esc, keys with
    // Ctrl or Alt) go as its reports, CSI code;mods u.
    std::string key(std::string_view name, bool reports = false);
    // What it sends around a paste: the marks if bracketed paste is on,
    // else nothing.
    std::string paste_start();
    std::string paste_end();

  private:
    std::string output_of(const std::function<void()> &send);

    VTerm *vt_;
    VTermScreen *screen_;
    int width_, height_;
    bool cursor_visible_ = true, alternate_ = false;
    int bells_ = 0;
    long unrecognised_ = 0;
    std::string answers_;
    friend struct vterm_hooks;
};

} // namespace e2e
