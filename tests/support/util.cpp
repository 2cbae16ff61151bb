/*
 * Gives tests a scratch directory, a way to shed root's rights for a while, and small file, text
 * and screen-capture helpers. The two classes work by scope: the constructor changes process-wide
 * state, such as the working directory or the user IDs, and the destructor puts it back, so nested
 * objects must go in reverse order. The free functions keep no state between calls.
 */
#include "util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

temp_dir::temp_dir(bool enter) {
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the X's in tmpl itself, so path_ is
    // taken after the call.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/delvaron-test.XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp " + tmpl);
    path_ = tmpl;
    // old_ stays empty without enter, which tells the destructor that there is no directory to
    // return to.
    if (enter) {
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
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Groups and group IDs are changed while the process still has root's rights; the user ID goes
// last, since the other two calls would be refused after it.
unprivileged::unprivileged() {
    if (::geteuid() != 0) return;
    was_root_ = true;
    gid_ = ::getegid();
    int n = ::getgroups(0, nullptr);
    std::vector<gid_t> g(static_cast<std::size_t>(n > 0 ? n : 0));
    if (n > 0 && ::getgroups(n, g.data()) == n) groups_.assign(g.begin(), g.end());
    // The real IDs too, so that a program started meanwhile is nobody's
    // whole (a sanitizer's leak check needs that); the saved ones stay
    // root's, for the way back.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, gid_) != 0 ||
        ::setresuid(65534, 65534, 0) != 0)
        throw std::runtime_error("cannot act as nobody");
}

// The user ID comes back first, through the saved 0, because restoring the group IDs and the
// groups needs root's rights.
unprivileged::~unprivileged() {
    if (!was_root_) return;
    std::vector<gid_t> g(groups_.begin(), groups_.end());
    if (::setresuid(0, 0, 0) != 0 || ::setresgid(gid_, gid_, gid_) != 0 ||
        ::setgroups(g.size(), g.data()) != 0)
        std::abort(); // the rest of the tests would run with the wrong rights
}

std::vector<std::string> names_in(const std::string &dir) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// In one read, not a character at a time: tests read pictures and logs
// of megabytes.
std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return std::move(s).str();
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
    for (const std::string &s : strings)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    return a;
}

std::string capture_row(const std::string &capture, int row) {
    std::size_t at = capture_at(row);
    return at < capture.size() ? capture.substr(at, capture_line) : std::string();
}

// A break before exactly two blanks is joined: "a", newline, two blanks, "b" gives "a b". A deeper
// indent or a blank line keeps its break.
std::string unwrapped(const std::string &text) {
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && text.compare(i + 1, 2, "  ") == 0 && i + 3 < text.size() &&
            text[i + 3] != ' ' && text[i + 3] != '\n') {
            s += ' ';
            i += 2;
            continue;
        }
        s += text[i];
    }
    return s;
}

// Bytes of the form 10xxxxxx continue a character, so é, two bytes long, counts once.
std::size_t columns_of(const std::string &line) {
    return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}
