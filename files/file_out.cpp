// A file written anew, whole or not at all, through a temporary beside it or in place.
#include "files/file_out.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// What a temporary's name adds to the file's own, then six letters or
// digits: plainly the program's, so that one left by a kill is known for
// what it is.
constexpr char mark[] = ".delvaron-";
constexpr std::size_t mark_len = sizeof mark - 1 + 6;
constexpr int max_links = 40;

// The temporaries that stand while they are written, for a signal that
// ends the program to remove: fixed slots, so that the handler reads them
// without a lock or an allocation.
struct live_temp {
    volatile std::sig_atomic_t used;
    int dir;
    char name[NAME_MAX + 1];
};
live_temp live[8];

// The signals whose default ends the process; whoever handled them before
// is called after the temporaries are gone, so that the terminal is still
// given back and the process still ends as that one ends it.
const int ending[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                      SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPIPE, SIGPWR};
const int crashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction before[std::size(ending)];
bool ours[std::size(ending)];
int holders = 0;

void drop_live() {
    for (live_temp &t : live) {
        if (!t.used) continue;
        unlinkat(t.dir, t.name, 0);
        t.used = 0;
    }
}

void on_ending(int sig, siginfo_t *info, void *ctx) {
    int saved = errno;
    drop_live();
    for (std::size_t i = 0; i < std::size(ending); ++i) {
        if (ending[i] != sig) continue;
        const struct sigaction &prev = before[i];
        if (prev.sa_flags & SA_SIGINFO) {
            if (prev.sa_sigaction) prev.sa_sigaction(sig, info, ctx);
        } else if (prev.sa_handler == SIG_DFL) {
            sigaction(sig, &prev, nullptr);
            raise(sig);
            sigset_t s;
            sigemptyset(&s);
            sigaddset(&s, sig);
            sigprocmask(SIG_UNBLOCK, &s, nullptr);
        } else if (prev.sa_handler != SIG_IGN) {
            prev.sa_handler(sig);
        }
    }
    errno = saved;
}

void install() {
    struct sigaction sa {};
    sa.sa_sigaction = on_ending;
    sigfillset(&sa.sa_mask);
    for (int sig : crashes)
        sigdelset(&sa.sa_mask, sig);
    for (std::size_t i = 0; i < std::size(ending); ++i) {
        ours[i] = false;
        if (sigaction(ending[i], nullptr, &before[i]) != 0) continue;
        // Ignored stays ignored: nothing then ends the program.
        if (!(before[i].sa_flags & SA_SIGINFO) && before[i].sa_handler == SIG_IGN) continue;
        sa.sa_flags = SA_SIGINFO | (before[i].sa_flags & (SA_ONSTACK | SA_RESTART));
        ours[i] = sigaction(ending[i], &sa, nullptr) == 0;
    }
}

void uninstall() {
    for (std::size_t i = 0; i < std::size(ending); ++i)
        if (ours[i]) sigaction(ending[i], &before[i], nullptr);
}

void hold(int dir, const std::string &name) {
    for (live_temp &t : live) {
        if (t.used) continue;
        if (holders++ == 0) install();
        t.dir = dir;
        std::memcpy(t.name, name.c_str(), name.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        t.used = 1;
        return;
    }
}

void release(int dir, const std::string &name) {
    for (live_temp &t : live) {
        if (!t.used || t.dir != dir || name != t.name) continue;
        t.used = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (--holders == 0) uninstall();
        return;
    }
}

bool under(const std::string &dir, const std::string &top) {
    return dir == top || (dir.size() > top.size() && dir.compare(0, top.size(), top) == 0 &&
                          dir[top.size()] == '/');
}

template <typename T> T failed(int err, T what) {
    errno = err;
    return what;
}

void close_keep_errno(int fd) {
    int err = errno;
    if (fd >= 0) close(fd);
    errno = err;
}

// p as its directory and its last name; a name that ends in a slash is a
// directory's.
bool split(const std::string &p, std::string &dir, std::string &base) {
    std::size_t slash = p.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (base.empty()) return failed(EISDIR, false);
    return true;
}

// Where the open directory is, from the descriptor itself; its name, made
// real, where /proc cannot say.
std::string where(int dfd, const std::string &name) {
    char buf[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(dfd);
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0 && buf[0] == '/') return std::string(buf, static_cast<std::size_t>(n));
    char *real = realpath(name.c_str(), nullptr);
    if (!real) return "";
    std::string s = real;
    std::free(real);
    return s;
}

std::string join(const std::string &dir, const std::string &base) {
    return (dir == "/" ? "" : dir) + "/" + base;
}

// As the kernel's protected links have it: in a directory that all may
// write and that keeps each one's files their own (sticky, as /tmp), a
// link is followed only if it is the follower's or the directory's owner's.
// Another's would let them point the write at any file of the writer's.
bool may_follow(int dfd, const struct stat &link) {
    struct stat d;
    if (fstat(dfd, &d) != 0) return false;
    if (!(d.st_mode & S_ISVTX) || !(d.st_mode & S_IWOTH)) return true;
    return link.st_uid == geteuid() || link.st_uid == d.st_uid;
}

// What the link base in dfd names, read from the link itself, opened once,
// so that its owner and its text are the same link's. 1 read, 0 no link
// there now, -1 refused with errno (and why).
int read_link(int dfd, const std::string &base, std::string &to, std::string &why) {
    int lfd = openat(dfd, base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (lfd < 0) return errno == ENOENT ? 0 : -1;
    struct stat st;
    int r = -1;
    char buf[PATH_MAX];
    if (fstat(lfd, &st) != 0) {
        r = -1;
    } else if (!S_ISLNK(st.st_mode)) {
        r = 0;
    } else if (!may_follow(dfd, st)) {
        why = "a link in a shared directory that another owns: not followed";
        errno = EACCES;
    } else {
        ssize_t n = readlinkat(lfd, "", buf, sizeof buf - 1);
        if (n > 0) {
            to.assign(buf, static_cast<std::size_t>(n));
            r = 1;
        } else if (n == 0) {
            errno = ENOENT;
        }
    }
    close_keep_errno(lfd);
    return r;
}

// The descriptor of the program's own that /proc/<it>/fd/N (and so
// /dev/stdout, /dev/fd/N) names, or -1.
int own_fd(const std::string &dir, const std::string &base) {
    const std::string pid = "/proc/" + std::to_string(getpid());
    if (dir != pid + "/fd" && dir != pid + "/task/" + std::to_string(gettid()) + "/fd") return -1;
    if (base.empty() || base.size() > 9 || base.find_first_not_of("0123456789") != base.npos)
        return -1;
    return std::atoi(base.c_str());
}

// Writes the file itself: fd is the file opened already, or -1 for path, to
// be created. A regular file is emptied now, as the shell's > empties it.
bool in_place(file_out &f, int fd, const std::string &path, int how) {
    if (fd < 0)
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || ftruncate(fd, 0) == 0);
    if (ok && !(how & out_nonblock)) {
        int fl = fcntl(fd, F_GETFL);
        ok = fl >= 0 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
    }
    if (!ok) {
        close_keep_errno(fd);
        return false;
    }
    f.fd = fd;
    f.tmp.clear();
    return true;
}

// A name under /dev or /proc, which stand for other files (/dev/stdout,
// /proc/self/fd/1) that must never be replaced by a rename. The links of
// /dev are followed as far as one of the program's own descriptors: one
// open for appending (the shell's >>) is appended to through a copy of it,
// sharing its place. Anything else is opened as the system follows it.
bool open_special(file_out &f, std::string dir, std::string base, int how) {
    for (int links = 0;; ++links) {
        int n = own_fd(dir, base);
        if (n >= 0) {
            int fl = fcntl(n, F_GETFL);
            if (fl >= 0 && (fl & O_APPEND) && (fl & O_ACCMODE) != O_RDONLY) {
                f.fd = fcntl(n, F_DUPFD_CLOEXEC, 0);
                f.path = join(dir, base);
                return f.fd >= 0;
            }
            break;
        }
        if (!under(dir, "/dev") || links == max_links) break;
        char to[PATH_MAX];
        ssize_t len = readlink(join(dir, base).c_str(), to, sizeof to - 1);
        if (len <= 0) break;
        std::string p(to, static_cast<std::size_t>(len));
        if (p[0] != '/') p = join(dir, p);
        std::string d;
        if (!split(p, d, base)) return false;
        char *real = realpath(d.c_str(), nullptr);
        if (!real) break;
        dir = real;
        std::free(real);
    }
    f.path = join(dir, base);
    return in_place(f, -1, f.path, how);
}

// The temporary beside the file: its name the file's, cut to fit NAME_MAX,
// never in the middle of a UTF-8 character; made new, never one that is
// there already, in the directory held open.
bool make_temp(file_out &f, const std::string &base, std::string &tbase) {
    std::size_t room = NAME_MAX - 1 - mark_len;
    std::size_t n = base.size() < room ? base.size() : room;
    while (n > 0 && n < base.size() && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80)
        --n;
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        unsigned char r[6];
        if (getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
            timespec ts;
            clock_gettime(CLOCK_REALTIME, &ts);
            unsigned long v = static_cast<unsigned long>(ts.tv_nsec) ^
                              (static_cast<unsigned long>(getpid()) << 16) ^
                              static_cast<unsigned long>(tries) * 2654435761UL;
            for (unsigned char &c : r) {
                c = static_cast<unsigned char>(v);
                v = v * 6364136223846793005UL + 1442695040888963407UL;
                c = static_cast<unsigned char>(c ^ (v >> 56));
            }
        }
        tbase = "." + base.substr(0, n) + mark;
        for (unsigned char c : r)
            tbase += letters[c % (sizeof letters - 1)];
        f.fd = openat(f.dir, tbase.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
        if (f.fd >= 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// The extended attributes of from, its access control list among them,
// given to to. The security label is the system's to give the new file.
bool copy_xattrs(int from, int to, std::string &why) {
    std::string names;
    for (int tries = 0;; ++tries) {
        ssize_t n = flistxattr(from, nullptr, 0);
        if (n < 0 && (errno == ENOTSUP || errno == ENOSYS)) return true;
        if (n <= 0) return n == 0;
        names.assign(static_cast<std::size_t>(n), '\0');
        n = flistxattr(from, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<std::size_t>(n));
            break;
        }
        if (errno != ERANGE || tries == 3) return false;
    }
    std::string value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char *name = names.c_str() + at;
        if (!*name || std::strcmp(name, "security.selinux") == 0) continue;
        ssize_t n = fgetxattr(from, name, nullptr, 0);
        if (n >= 0) {
            value.assign(static_cast<std::size_t>(n), '\0');
            n = fgetxattr(from, name, value.data(), value.size());
        }
        if (n < 0 && errno == ENODATA) continue;
        if (n < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(n), 0) != 0) {
            why = std::string("its extended attribute ") + name +
                  " cannot be kept: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::string base_of(const std::string &path) {
    return path.substr(path.rfind('/') + 1);
}

// The file opened held for a write in place at the commit; what is written
// meanwhile waits in memory.
bool in_memory(file_out &f, int fd) {
    f.fd = memfd_create("delvaron-out", MFD_CLOEXEC);
    if (f.fd < 0) {
        close_keep_errno(fd);
        return false;
    }
    f.target = fd;
    f.tmp.clear();
    return true;
}

// The bytes waiting in mem written over the file, only once the room for
// all of them is set aside: a full disk or the size limit refuses the
// write before anything of the old file is changed.
bool commit_in_place(file_out &f, int mem) {
    int fd = f.target;
    f.target = -1;
    std::string bytes;
    struct stat st;
    bool ok = fstat(mem, &st) == 0;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            ssize_t n =
                pread(mem, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = failed(n == 0 ? EIO : errno, false);
            else
                done += static_cast<std::size_t>(n);
        }
    }
    close_keep_errno(mem);
    const off_t size = static_cast<off_t>(bytes.size());
    struct rlimit lim;
    if (ok && getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > lim.rlim_cur)
        ok = failed(EFBIG, false);
    if (ok) ok = fstat(fd, &st) == 0;
    if (ok && size > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
        // Where room cannot be set aside, the room the file has is enough.
        if ((errno != EOPNOTSUPP && errno != ENOSYS) || st.st_size < size) {
            if (errno == EOPNOTSUPP || errno == ENOSYS)
                f.why = "no room can be set aside for it here";
            ok = false;
        }
    }
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = failed(n == 0 ? EIO : errno, false);
        else
            done += static_cast<std::size_t>(n);
    }
    if (ok) ok = ftruncate(fd, size) == 0 && fsync(fd) == 0;
    if (close(fd) != 0 && ok) ok = false;
    return ok;
}

} // namespace

bool out_open(file_out &f, const char *name, int how) {
    f = file_out{};
    if (!*name) return failed(ENOENT, false);
    std::string dname, base;
    if (!split(name, dname, base)) return false;
    int dfd = open(dname.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    // Each step opens the last name itself, never a link: a link is read
    // and the step taken again in the directory it leads to, so that what
    // is written is what was looked at.
    int fd = -1;
    for (int links = 0;; ++links) {
        std::string rdir = where(dfd, dname);
        if (rdir.empty()) {
            close_keep_errno(dfd);
            return false;
        }
        if (under(rdir, "/dev") || under(rdir, "/proc")) {
            close(dfd);
            return open_special(f, rdir, base, how);
        }
        // O_NONBLOCK so that a FIFO with no reader fails at once; nothing
        // created or emptied.
        fd = openat(dfd, base.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno == ENOENT) {
            f.path = join(rdir, base);
            break;
        }
        std::string to;
        int r = errno != ELOOP       ? -1
                : links == max_links ? failed(ELOOP, -1)
                                     : read_link(dfd, base, to, f.why);
        if (r < 0) {
            close_keep_errno(dfd);
            return false;
        }
        if (r == 0) continue; // no link any more: look again
        std::string ndir, nbase;
        int nd = split(to, ndir, nbase)
                     ? openat(dfd, ndir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                     : -1;
        close_keep_errno(dfd);
        if (nd < 0) return false;
        dfd = nd;
        dname = to[0] == '/' ? ndir : join(dname, ndir);
        base = nbase;
    }
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) != 0) {
        close_keep_errno(fd);
        close_keep_errno(dfd);
        return false;
    }
    if (fd >= 0 && !S_ISREG(st.st_mode)) {
        close(dfd);
        return in_place(f, fd, f.path, how);
    }
    f.dir = dfd;
    f.there = fd >= 0;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    std::string tbase;
    if (!make_temp(f, base, tbase)) {
        int err = errno;
        f.dir = -1;
        close(dfd);
        if (fd >= 0 && (how & out_in_place) && (err == EACCES || err == EPERM))
            return in_memory(f, fd);
        close_keep_errno(fd);
        return failed(err, false);
    }
    f.tmp = f.path.substr(0, f.path.rfind('/') + 1) + tbase;
    hold(f.dir, tbase);
    mode_t mode;
    bool ok = true;
    if (fd >= 0) {
        // Owner and mode from the very file to be replaced. The owner
        // first: a change of owner may clear the set-ID bits. Another's
        // file, or a group not ours, gets the writer's own, and then no
        // set-ID bit, which would be the writer's to give.
        bool owned = fchown(f.fd, st.st_uid, st.st_gid) == 0;
        if (!owned && fchown(f.fd, static_cast<uid_t>(-1), st.st_gid) == 0)
            owned = st.st_uid == geteuid();
        mode = st.st_mode & (owned ? 07777 : 01777);
    } else {
        // What a new file gets, not the temporary's 0600.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    ok = fchmod(f.fd, mode) == 0;
    // Its access control list among them, which the mode's group bits
    // stand for the mask of: without it the group would gain the mask.
    if (ok && fd >= 0) ok = copy_xattrs(fd, f.fd, f.why);
    int err = errno;
    f.held = fd;
    if (!ok) {
        std::string why = f.why;
        out_abort(f);
        f.why = why;
        return failed(err, false);
    }
    return true;
}

bool out_commit(file_out &f) {
    int fd = f.fd;
    f.fd = -1;
    if (f.target >= 0) return commit_in_place(f, fd);
    if (f.tmp.empty()) return close(fd) == 0;
    const std::string tbase = base_of(f.tmp), base = base_of(f.path);
    bool ok = fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) ok = false, err = errno;
    // The name must still stand for what was opened: a file put in its
    // place meanwhile, a link above all, is not to be replaced.
    struct stat now;
    if (ok) {
        int r = fstatat(f.dir, base.c_str(), &now, AT_SYMLINK_NOFOLLOW);
        bool same = f.there ? r == 0 && now.st_dev == f.dev && now.st_ino == f.ino
                            : r != 0 && errno == ENOENT;
        if (!same) ok = false, err = EBUSY;
    }
    if (ok) {
        int r = f.there ? renameat(f.dir, tbase.c_str(), f.dir, base.c_str())
                        : renameat2(f.dir, tbase.c_str(), f.dir, base.c_str(), RENAME_NOREPLACE);
        if (r != 0 && !f.there && (errno == EINVAL || errno == ENOSYS))
            r = renameat(f.dir, tbase.c_str(), f.dir, base.c_str());
        if (r != 0) ok = false, err = errno == EEXIST ? EBUSY : errno;
    }
    if (!ok && err == EBUSY) f.why = "changed while it was written; left as it is";
    if (!ok) unlinkat(f.dir, tbase.c_str(), 0);
    release(f.dir, tbase);
    f.tmp.clear();
    if (f.held >= 0) close(f.held);
    f.held = -1;
    // The rename itself on the disk; where that cannot be done the file is
    // written all the same.
    if (ok) {
        int d = openat(f.dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            fsync(d);
            close(d);
        }
    }
    close(f.dir);
    f.dir = -1;
    errno = err;
    return ok;
}

void out_abort(file_out &f) {
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    if (f.target >= 0) close(f.target);
    f.target = -1;
    if (f.held >= 0) close(f.held);
    f.held = -1;
    if (!f.tmp.empty() && f.dir >= 0) {
        const std::string tbase = base_of(f.tmp);
        unlinkat(f.dir, tbase.c_str(), 0);
        release(f.dir, tbase);
    }
    f.tmp.clear();
    if (f.dir >= 0) close(f.dir);
    f.dir = -1;
}

namespace {

bool put_all(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool fail(std::string &why, int err) {
    why = std::strerror(err);
    return false;
}

} // namespace

bool write_whole_file(const char *path, const std::string &bytes, std::string &why) {
    // Past the file size limit a write fails, and says so, instead of the
    // process being killed half way.
    std::signal(SIGXFSZ, SIG_IGN);
    file_out f;
    if (!out_open(f, path)) {
        int err = errno;
        struct stat st;
        // Said as standard input's FIFO with no writer is said.
        if (err == ENXIO && stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) {
            why = "a FIFO with no reader";
            return false;
        }
        if (!f.why.empty()) {
            why = f.why;
            return false;
        }
        return fail(why, err);
    }
    if (!put_all(f.fd, bytes)) {
        int err = errno;
        out_abort(f);
        return fail(why, err);
    }
    if (out_commit(f)) return true;
    if (!f.why.empty()) {
        why = f.why;
        return false;
    }
    return fail(why, errno);
}
