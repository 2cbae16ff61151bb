// --watch: a task's result drawn on the terminal, and drawn again each time
// one of its files is saved, from the files' change notifications; a save
// that does not read shows its one line below the last good result.
#include "cli/commands.h"

#include "base/outside.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "cli/request.h"
#include "cli/tasks.h"
#include "files/watch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Home, then the screen cleared: each result drawn over the last.
constexpr char clear_screen[] = "\033[H\033[2J";

// The signals the watch takes in its one wait, with the files and the keys:
// Ctrl-C ends it, Ctrl-Z stops it, the others end the program as they
// would have, once the terminal is given back.
sigset_t taken_signals() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : {SIGINT, SIGTSTP, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&s, sig);
    return s;
}

// Standard input's modes: keys one at a time and not echoed while the
// watch runs, so that q acts at once and no typing lands in the result;
// the modes found put back whenever it ends or stops.
struct key_modes {
    termios found{};
    bool changed = false;
    bool found_ok = isatty(0) && tcgetattr(0, &found) == 0;
    void take() {
        if (!found_ok) return;
        termios t = found;
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        changed = tcsetattr(0, TCSANOW, &t) == 0;
    }
    void give_back() {
        if (changed) tcsetattr(0, TCSANOW, &found);
        changed = false;
    }
};

// The result drawn: the chain read afresh, or, when it does not read, the
// last chain that did and its one line under it: last, where the terminal
// keeps it in view however long the result.
struct drawing {
    const request &r;
    chain last;
    bool has_last = false;

    int draw() {
        chain c;
        const std::string why = ready_chain(r, c);
        put_part(clear_screen);
        if (why.empty()) {
            last = c;
            has_last = true;
        }
        if (has_last) {
            const int status = entry_of(r.what).run(r, last, chain_source(r));
            if (why.empty() || status != 0) return status;
        }
        put_part("delvaron: " + why + "\n");
        return finish_stdout();
    }
};

// Whether the keys read hold q, which ends the watch.
bool ends_it(std::string_view keys) {
    return keys.find_first_of("qQ") != std::string_view::npos;
}

} // namespace

int run_watch(const request &r) {
    if (!isatty(1)) return refuse("--watch draws on a terminal, and standard output is not one");
    std::vector<std::string> files{r.file};
    files.insert(files.end(), r.joins.begin(), r.joins.end());
    // Chain B too, which is what an engineer comparing edits.
    if (!r.compare.empty()) files.push_back(r.compare);
    file_watch w;
    std::string why;
    if (!w.start(files, why)) return refuse("--watch " + why);

    const sigset_t sigs = taken_signals();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &sigs, &old);
    const int sfd = signalfd(-1, &sigs, SFD_CLOEXEC | SFD_NONBLOCK);
    if (sfd < 0) {
        const int e = errno;
        sigprocmask(SIG_SETMASK, &old, nullptr);
        return refuse(std::string("--watch: signalfd: ") + std::strerror(e));
    }
    // A result leaves in one write or few, not a line at a time.
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

    key_modes modes;
    modes.take();
    bool keys = modes.found_ok;
    drawing d{r, {}};
    int status = d.draw();
    int ending = 0;    // the signal that ends the program, once given back
    bool lost = false; // a folder watched went, and with it what could come
    std::string gone;  // that folder
    bool done = false;
    while (status == 0 && !done) {
        pollfd p[3] = {{w.fd(), POLLIN, 0}, {sfd, POLLIN, 0}, {keys ? 0 : -1, POLLIN, 0}};
        // No timeout: asleep until a file, a signal or a key comes.
        if (poll(p, 3, -1) < 0) {
            if (errno == EINTR) continue;
            status = refuse(std::string("--watch: poll: ") + std::strerror(errno));
            break;
        }
        if (p[1].revents & POLLIN) {
            signalfd_siginfo si{};
            if (read(sfd, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
                const int sig = static_cast<int>(si.ssi_signo);
                if (sig == SIGINT) {
                    done = true;
                } else if (sig == SIGTSTP) {
                    // Stopped with the terminal as the shell gave it, and
                    // drawn afresh on going on, as the files may have
                    // changed meanwhile.
                    modes.give_back();
                    kill(getpid(), SIGSTOP);
                    modes.take();
                    status = d.draw();
                } else {
                    ending = sig;
                    done = true;
                }
            }
        }
        if (!done && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            char k[256];
            const ssize_t n = read(0, k, sizeof k);
            if (n > 0)
                done = ends_it(std::string_view(k, static_cast<std::size_t>(n)));
            else if (n == 0 || errno != EINTR)
                keys = false; // no more keys: signals alone end it
        }
        if (!done && status == 0 && (p[0].revents & POLLIN)) {
            const watch_news news = w.drain();
            if (news.what == watch_news::saved) status = d.draw();
            if (news.what == watch_news::gone) {
                lost = true;
                gone = news.folder;
                status = 2;
            }
        }
    }
    std::fflush(stdout);
    modes.give_back();
    close(sfd);
    if (lost)
        refuse("--watch " + excerpt(gone, name_shown) +
               ": the folder watched was removed or moved");
    if (ending) {
        // Dies of it, as it would have without the watch.
        std::signal(ending, SIG_DFL);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        raise(ending);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return status;
}
