// Small helpers for tests of every kind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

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

  private:
    std::string path_;
    std::filesystem::path old_;
};

// The whole of a file, byte for byte; empty when it cannot be read.
std::string slurp(const std::string &path);
// s filled out with blanks to width characters.
std::string pad(const std::string &s, std::size_t width);
// One number through a printf format, as the program writes it.
std::string fmt(const char *format, double v);
