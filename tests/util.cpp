/*
 * Backs the tests with scratch files, padded and formatted text, argument arrays and rows cut from
 * a screen capture; a temp_dir owns its folder from constructor to destructor.
 */
#include "util.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

temp_dir::temp_dir(bool enter) {
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/delvaron-test.XXXXXX";
    // mkdtemp writes the real name over the Xs in tmpl, so path_ is set after it.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp " + tmpl);
    path_ = tmpl;
    if (enter) {
        // Left empty unless entered, which tells the destructor whether to go back.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
}

temp_dir::~temp_dir() {
    std::error_code ec;
    if (!old_.empty()) std::filesystem::current_path(old_, ec);
    // A test may have taken its own rights away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string temp_dir::put(const std::string &name, const std::string &bytes) const {
    std::string path = path_ + "/" + name;
    // The unnamed stream closes at this statement's end, so the bytes are written out before the
    // path returns.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string pad(const std::string &s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string fmt(const char *format, double v) {
    char s[64];
    std::snprintf(s, sizeof s, format, v);
    return s;
}

std::vector<char *> exec_array(const std::vector<std::string> &strings) {
    std::vector<char *> a;
    // Points into the caller's strings, which must outlive the array unchanged.
    for (const std::string &s : strings)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    return a;
}

std::string capture_row(const std::string &capture, int row) {
    std::size_t at = capture_at(row);
    // A row starting past the end gives an empty string.
    return at < capture.size() ? capture.substr(at, capture_line) : std::string();
}
