// A file written anew through a temporary beside it, or in place where it cannot be.
#include "chain/file_out.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a temporary's name adds to the file's own: plainly the program's, so
// that one left by a kill is known for what it is.
constexpr char mark[] = ".delvaron-XXXXXX";

bool under(const std::string &dir, const std::string &top) {
    return dir == top || (dir.size() > top.size() && dir.compare(0, top.size(), top) == 0 &&
                          dir[top.size()] == '/');
}

// The file name stands for: the links at its end followed, its directory
// made absolute. special when it lies under /dev or /proc, whose names
// stand for other files (/dev/stdout, /proc/self/fd/1) that must never be
// replaced by a rename; their links are not followed.
bool resolve(const char *name, std::string &path, bool &special) {
    std::string p = name;
    for (int links = 0;; ++links) {
        std::size_t slash = p.rfind('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
        std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
        if (base.empty()) {
            errno = EISDIR;
            return false;
        }
        char *real = realpath(dir.c_str(), nullptr);
        if (!real) return false;
        std::string rdir = real;
        std::free(real);
        special = under(rdir, "/dev") || under(rdir, "/proc");
        path = (rdir == "/" ? "" : rdir) + "/" + base;
        if (special) return true;
        char to[PATH_MAX];
        ssize_t n = readlink(path.c_str(), to, sizeof to - 1);
        if (n < 0) return true; // not a link, or nothing there yet
        if (links == 40) {
            errno = ELOOP;
            return false;
        }
        to[n] = '\0';
        p = to[0] == '/' ? std::string(to) : rdir + "/" + to;
    }
}

// A new file beside path, named after it and cut to fit NAME_MAX, never in
// the middle of a UTF-8 character.
bool make_temp(file_out &f) {
    std::size_t slash = f.path.rfind('/');
    std::string base = f.path.substr(slash + 1);
    std::size_t room = NAME_MAX - 1 - (sizeof mark - 1);
    std::size_t n = base.size() < room ? base.size() : room;
    while (n > 0 && n < base.size() && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80)
        --n;
    f.tmp = f.path.substr(0, slash + 1) + "." + base.substr(0, n) + mark;
    f.fd = mkostemp(f.tmp.data(), O_CLOEXEC);
    if (f.fd < 0) f.tmp.clear();
    return f.fd >= 0;
}

// Writes the file itself: fd is the file opened already, or -1 for one to
// create. Emptied now, as open's O_TRUNC would.
bool in_place(file_out &f, int fd, const char *name, int how) {
    if (fd < 0)
        fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || ftruncate(fd, 0) == 0);
    if (ok && !(how & out_nonblock)) {
        int fl = fcntl(fd, F_GETFL);
        ok = fl >= 0 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
    }
    if (!ok) {
        int err = errno;
        close(fd);
        errno = err;
        return false;
    }
    f.fd = fd;
    f.tmp.clear();
    return true;
}

} // namespace

bool out_open(file_out &f, const char *name, int how) {
    f = file_out{};
    if (!*name) {
        errno = ENOENT;
        return false;
    }
    bool special = false;
    if (!resolve(name, f.path, special)) return false;
    // Opened without O_CREAT or O_TRUNC to learn what is there and whether
    // it may be written, nothing changed yet; O_NONBLOCK so that a FIFO
    // with no reader fails at once.
    int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) return false;
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return false;
    }
    if (special || (fd >= 0 && !S_ISREG(st.st_mode))) return in_place(f, fd, name, how);

    if (!make_temp(f)) {
        int err = errno;
        if ((how & out_in_place) && (err == EACCES || err == EPERM))
            return in_place(f, fd, name, how);
        if (fd >= 0) close(fd);
        errno = err;
        return false;
    }
    mode_t mode;
    if (fd >= 0) {
        // The owner first: a change of owner may clear the set-ID bits.
        // Another's file, or a group not ours, gets the writer's own, and
        // then no set-ID bit, which would be the writer's to give.
        bool owned = fchown(f.fd, st.st_uid, st.st_gid) == 0;
        if (!owned && fchown(f.fd, static_cast<uid_t>(-1), st.st_gid) == 0)
            owned = st.st_uid == geteuid();
        mode = st.st_mode & (owned ? 07777 : 01777);
        close(fd);
    } else {
        // What a new file gets, not mkstemp's 0600.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(f.fd, mode) != 0) {
        int err = errno;
        out_abort(f);
        errno = err;
        return false;
    }
    return true;
}

bool out_commit(file_out &f) {
    int fd = f.fd;
    f.fd = -1;
    if (f.tmp.empty()) return close(fd) == 0;
    bool ok = fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && rename(f.tmp.c_str(), f.path.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        unlink(f.tmp.c_str());
        f.tmp.clear();
        errno = err;
        return false;
    }
    f.tmp.clear();
    // The rename itself on the disk; where that cannot be done the file is
    // written all the same.
    std::string dir = f.path.substr(0, f.path.rfind('/') + 1);
    int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        fsync(d);
        close(d);
    }
    return true;
}

void out_abort(file_out &f) {
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    if (!f.tmp.empty()) unlink(f.tmp.c_str());
    f.tmp.clear();
}
