// Small helpers for tests of every kind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// A fresh directory under $TMPDIR or /tmp, gone with all in it when this
// goes. With enter set it is the working directory meanwhile, so that the
// program's files land there.
class temp_dir {
  public:
    explicit temp_dir(bool enter = false);
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    const std::string &path() const { return path_; }
    // Writes bytes to the file name in it; its path.
    std::string put(const std::string &name, const std::string &bytes) const;

  private:
    std::string path_;
    std::filesystem::path old_;
};

// While it lives, a test run as root acts, and starts programs, as nobody
// (uid and gid 65534, no other group), so that the rights on a file hold
// for it; a test run by anyone else is left as it is. What it is to reach
// must be open to others.
class unprivileged {
  public:
    unprivileged();
    ~unprivileged();
    unprivileged(const unprivileged &) = delete;
    unprivileged &operator=(const unprivileged &) = delete;

  private:
    bool was_root_ = false;
    std::vector<unsigned> groups_;
    unsigned gid_ = 0;
};

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string &dir);

// The whole of a file, byte for byte; empty when it cannot be read.
std::string slurp(const std::string &path);
// s filled out with blanks to width characters.
std::string pad(const std::string &s, std::size_t width);
// One number through a printf format, as the program writes it.
std::string fmt(const char *format, double v);

// argv or envp for exec: a pointer to each string, then a null. The strings
// must outlive it.
std::vector<char *> exec_array(const std::vector<std::string> &strings);

// A screen capture's lines: 80 characters and CR LF each, 24 of them.
constexpr std::size_t capture_line = 82;
constexpr std::size_t capture_size = 24 * capture_line;
// Where column col of row `row` stands in a capture.
constexpr std::size_t capture_at(int row, int col = 1) {
    return static_cast<std::size_t>(row - 1) * capture_line + static_cast<std::size_t>(col - 1);
}
// Line `row` of a capture, its CR LF included.
std::string capture_row(const std::string &capture, int row);

// Text as it reads before the program wrapped it: a line set in by two
// blanks joined to the one before with one blank.
std::string unwrapped(const std::string &text);
// The characters of a line of UTF-8, which a terminal shows a column each.
std::size_t columns_of(const std::string &line);
