// Whether a process is idle, from each of its threads' state and system call.
#include "idle.h"

#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/syscall.h>

namespace e2e {

namespace {

// What /proc/PID/task/TID/stat gives as the state, the field after the
// command's closing parenthesis; 0 where it cannot be read.
char thread_state(const std::string &task) {
    std::FILE *f = std::fopen((task + "/stat").c_str(), "r");
    if (!f) return 0;
    char buf[512];
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    std::string s(buf);
    std::size_t close = s.rfind(')');
    return close == std::string::npos || close + 2 >= s.size() ? 0 : s[close + 2];
}

enum class wait_kind { idle, busy, unknown };

// The thread's system call and its arguments, as /proc/.../syscall gives
// them: "running", "-1 ..." (not in one), or the number and six arguments.
// A poll's time limit counts as none when longer than longer_than_ms (-1:
// every limit counts).
wait_kind thread_wait(const std::string &task, bool writes_wait, int longer_than_ms) {
    std::FILE *f = std::fopen((task + "/syscall").c_str(), "r");
    if (!f) return wait_kind::unknown;
    long nr = 0;
    unsigned long a[6] = {};
    int got = std::fscanf(f, "%ld %lx %lx %lx %lx %lx %lx", &nr, &a[0], &a[1], &a[2], &a[3], &a[4],
                          &a[5]);
    std::fclose(f);
    if (got < 1) return wait_kind::busy; // "running"
    if (got < 7) return wait_kind::busy;
    // An int timeout of -1, whatever the register's upper half holds, or
    // one longer than longer_than_ms where that is given.
    auto forever = [&](unsigned long v) {
        const int ms = static_cast<int>(static_cast<unsigned>(v));
        return ms == -1 || (longer_than_ms >= 0 && ms > longer_than_ms);
    };
    // Some machines have only the newer of each call (no poll, pause,
    // select or epoll_wait on arm64): each case is there where its call is.
    switch (nr) {
    case SYS_read:
    case SYS_wait4:
    case SYS_rt_sigsuspend:
#ifdef SYS_pause
    case SYS_pause:
#endif
        return wait_kind::idle;
    case SYS_write:
        return writes_wait ? wait_kind::idle : wait_kind::busy;
#ifdef SYS_poll
    case SYS_poll:
        return forever(a[2]) ? wait_kind::idle : wait_kind::busy;
#endif
#ifdef SYS_restart_syscall
    // A poll stopped and continued goes on as this call, the registers
    // still holding the poll's own arguments; where the kernel says it
    // sleeps in a poll (or does not say), they are read as a poll's.
    case SYS_restart_syscall: {
        std::string where;
        if (std::FILE *w = std::fopen((task + "/wchan").c_str(), "r")) {
            char buf[128];
            if (std::fgets(buf, sizeof buf, w)) where = buf;
            std::fclose(w);
        }
        const bool in_poll =
            where.empty() || where == "0" || where.find("poll") != std::string::npos;
        return in_poll && forever(a[2]) ? wait_kind::idle : wait_kind::busy;
    }
#endif
#ifdef SYS_epoll_wait
    case SYS_epoll_wait:
#endif
    case SYS_epoll_pwait:
        return forever(a[3]) ? wait_kind::idle : wait_kind::busy;
    case SYS_ppoll:
        return a[2] == 0 ? wait_kind::idle : wait_kind::busy;
#ifdef SYS_select
    case SYS_select:
#endif
    case SYS_pselect6:
        return a[4] == 0 ? wait_kind::idle : wait_kind::busy;
    case SYS_rt_sigtimedwait:
        return a[2] == 0 ? wait_kind::idle : wait_kind::busy;
    case SYS_futex:
        return a[3] == 0 ? wait_kind::idle : wait_kind::busy;
    default:
        return wait_kind::busy;
    }
}

// Every thread asleep in a wait of no limit, or of one longer than
// longer_than_ms when that is not -1.
bool threads_waiting(pid_t pid, bool writes_wait, int longer_than_ms) {
    if (pid <= 0) return true;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *d = opendir(tasks.c_str());
    if (!d) return true; // gone
    bool idle = true;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string task = tasks + "/" + e->d_name;
        char state = thread_state(task);
        // Stopped, traced, a zombie or dead: nothing more will come of it.
        if (state == 'T' || state == 't' || state == 'Z' || state == 'X' || state == 0) continue;
        if (state != 'S') {
            idle = false;
            break;
        }
        if (thread_wait(task, writes_wait, longer_than_ms) == wait_kind::busy) {
            idle = false;
            break;
        }
    }
    closedir(d);
    return idle;
}

} // namespace

bool process_idle(pid_t pid, bool writes_wait) {
    return threads_waiting(pid, writes_wait, -1);
}

bool process_waiting(pid_t pid, int longer_than_ms, bool writes_wait) {
    return threads_waiting(pid, writes_wait, longer_than_ms);
}

long long bytes_read(pid_t pid) {
    if (pid <= 0) return -1;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::FILE *f = std::fopen((proc + "/io").c_str(), "r");
    if (!f) return -1;
    long long n = -1;
    if (std::fscanf(f, "rchar: %lld", &n) != 1) n = -1;
    std::fclose(f);
    if (n < 0) return -1;
    // And what its children read: a program run under a wrapper (strace)
    // is the wrapper's child.
    DIR *d = opendir((proc + "/task").c_str());
    if (!d) return n;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::FILE *c = std::fopen((proc + "/task/" + e->d_name + "/children").c_str(), "r");
        if (!c) continue;
        for (long child; std::fscanf(c, "%ld", &child) == 1;) {
            const long long more = bytes_read(static_cast<pid_t>(child));
            if (more > 0) n += more;
        }
        std::fclose(c);
    }
    closedir(d);
    return n;
}

bool has_read(pid_t pid, long long n) {
    const long long got = bytes_read(pid);
    return got < 0 || got >= n;
}

std::string threads_report(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task", out;
    DIR *d = opendir(tasks.c_str());
    if (!d) return "no such process\n";
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + e->d_name;
        std::string call;
        if (std::FILE *f = std::fopen((task + "/syscall").c_str(), "r")) {
            char buf[256];
            if (std::fgets(buf, sizeof buf, f)) call = buf;
            std::fclose(f);
        }
        if (!call.empty() && call.back() == '\n') call.pop_back();
        const char state = thread_state(task);
        out += std::string(e->d_name) + " " + (state ? std::string(1, state) : "?") + " " + call +
               "\n";
    }
    closedir(d);
    return out;
}

long sleeps(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *d = opendir(tasks.c_str());
    if (!d) return 0;
    long n = 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::FILE *f = std::fopen((tasks + "/" + e->d_name + "/status").c_str(), "r");
        if (!f) continue;
        char line[256];
        long v = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &v) == 1) n += v;
        std::fclose(f);
    }
    closedir(d);
    return n;
}

} // namespace e2e
