// Preloaded into the program by an end-to-end test: a crash handler that is
// in place before the program starts, as a sanitizer's would be. Called, it
// says whether the terminal's modes are back as they were at load, then ends
// the process with a status of its own.
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

namespace {

termios at_load;
bool loaded = false;

bool same_modes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void on_crash(int) {
    termios now;
    bool back = loaded && tcgetattr(STDIN_FILENO, &now) == 0 && same_modes(now, at_load);
    const char *msg = back ? "\r\nprevious handler: modes given back\r\n"
                           : "\r\nprevious handler: modes still the program's\r\n";
    [[maybe_unused]] auto n = write(STDERR_FILENO, msg, std::strlen(msg));
    _exit(42);
}

__attribute__((constructor)) void install() {
    loaded = tcgetattr(STDIN_FILENO, &at_load) == 0;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        signal(sig, on_crash);
}

} // namespace
