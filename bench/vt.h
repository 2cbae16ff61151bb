// A model of the terminal a program draws on: enough of xterm's control
// sequences to follow what ncurses sends for TERM=xterm-256color, so that a
// benchmark can tell when the screen shows what it should.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

void append_utf8(std::string &s, char32_t c);

struct vt_cell {
    char32_t ch = U' ';
    bool rev = false;
    bool operator==(const vt_cell &) const = default;
};

class vt {
  public:
    vt(int cols, int rows);
    void feed(const char *p, std::size_t n);

    const vt_cell &at(int x, int y) const { return cells_[y * cols_ + x]; } // 0-based
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    int cursor_x() const { return cx_; }
    int cursor_y() const { return cy_; }
    bool cursor_visible() const { return cursor_visible_; }
    // Whether text written now would show in normal video.
    bool attrs_normal() const { return !rev_ && !graphics_; }
    long bells() const { return bells_; }
    // Sequences the model does not follow; nonzero means it may be wrong.
    long unknown() const { return unknown_; }
    std::string row_text(int y) const; // as UTF-8

  private:
    enum class st { ground, esc, esc_skip, charset, csi, str, str_esc };
    void print(char32_t c);
    void control(unsigned char c);
    void esc_final(unsigned char c);
    void csi_final(unsigned char c);
    void index();
    void reverse_index();
    void scroll_up(int top, int n);
    void scroll_down(int top, int n);
    void erase(int from, int to); // cell indices, to exclusive
    int param(std::size_t i, int dflt) const;
    void home_clear();

    int cols_, rows_;
    std::vector<vt_cell> cells_, saved_main_;
    int cx_ = 0, cy_ = 0, top_ = 0, bot_;
    bool wrap_pending_ = false, autowrap_ = true, insert_ = false, rev_ = false;
    bool graphics_ = false; // DEC line drawing in G0
    bool cursor_visible_ = true;
    int save_x_ = 0, save_y_ = 0;
    bool save_rev_ = false;
    char32_t last_ = U' ';
    long bells_ = 0, unknown_ = 0;

    st state_ = st::ground;
    char private_ = 0, inter_ = 0;
    std::vector<int> params_;
    bool have_digit_ = false;
    char32_t utf_ = 0;
    int utf_left_ = 0;
};
