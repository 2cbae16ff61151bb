// Drives the real program in an 80x25 pseudo-terminal and measures what it
// costs to run: CPU while idle, bytes written per step against the cells that
// changed, key response times, and start-up time against a minimal ncurses
// program.
//
// What the screen must show after each key comes from running the same keys
// through the scripted front end in memory; a model of the terminal follows
// the program's output, and a step is over when the model shows that screen.
//
// usage: bench_term [delvaron [bench_minimal]]
#include "app/main_loop.h"
#include "app/model.h"
#include "base/cp437.h"
#include "kit/console.h"
#include "one_core.h"
#include "platform/pc.h"
#include "tests/harness/answers.h"
#include "tests/harness/screen.h"
#include "tests/support/script.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using clk = std::chrono::steady_clock;

double ms_between(clk::time_point a, clk::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

[[noreturn]] void fail(const std::string &why) {
    std::fprintf(stderr, "bench_term: %s\n", why.c_str());
    std::exit(1);
}

constexpr int cols = 80, rows = 25;
constexpr int cycles = 200;       // of the four response keys
constexpr int startup_runs = 100; // of each program, enough for a steady median
constexpr int idle_s = 5;
constexpr int settle_ms = 30; // quiet time that ends a step's output
constexpr int step_timeout_ms = 5000;

// A cell as the bench compares it: its character and whether it is reverse.
struct vt_cell {
    char32_t ch = U' ';
    bool rev = false;
    bool operator==(const vt_cell &) const = default;
};

// What the terminal must show after a key.
struct frame {
    std::vector<vt_cell> cells;
    int cx = 0, cy = 0;
    bool cursor_on = true;
    long bells = 0; // rung since the previous frame
};

int changed_cells(const frame &a, const frame &b) {
    int n = 0;
    for (std::size_t i = 0; i < a.cells.size(); ++i)
        n += a.cells[i] != b.cells[i];
    return n;
}

frame blank_frame() {
    frame f;
    f.cells.assign(cols * rows, vt_cell{});
    return f;
}

struct wait_state {
    int cx, cy;
    bool hidden;
    long bells;
};
std::vector<wait_state> waits;
void record_wait() {
    waits.push_back({cur_x, cur_y, cursor_hidden(), bells});
}

// The screens of the scripted run: [0] at start-up, [i + 1] after keys[i].
std::vector<frame> expected_frames(const std::vector<std::string> &keys) {
    script_start(keys);
    script_on_wait(record_wait);
    std::memset(scrn_buff, 0, sizeof scrn_buff);
    chain_reset();
    waits.clear();
    try {
        main_loop();
    } catch (const script_end &) {
    }
    const auto &screens = script_screens();
    if (screens.size() != waits.size())
        fail("a key paused the program, so the frames do not line up with the keys");
    std::vector<frame> out;
    long rung = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        frame f = blank_frame();
        for (int k = 0; k < cols * rows; ++k) {
            auto ch = static_cast<unsigned char>(screens[i][2 * k]);
            auto at = static_cast<unsigned char>(screens[i][2 * k + 1]);
            // The terminal front end shows attribute 112 in reverse video.
            f.cells[k] = {static_cast<char32_t>(cp437_to_ucs(ch)), at == 112};
        }
        f.cx = waits[i].cx - 1;
        f.cy = waits[i].cy - 1;
        f.cursor_on = !waits[i].hidden;
        // The front end caps a burst of bells at eight.
        f.bells = std::min(waits[i].bells - rung, 8L);
        rung = waits[i].bells;
        out.push_back(std::move(f));
    }
    return out;
}

frame minimal_frame() {
    frame f = blank_frame();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            f.cells[y * cols + x].ch = static_cast<char32_t>('A' + (x + y) % 26);
    return f;
}

struct child {
    pid_t pid = -1;
    int fd = -1;
    std::unique_ptr<e2e::vterm_screen> screen = std::make_unique<e2e::vterm_screen>(cols, rows);
    long bytes = 0;
    bool got_byte = false;
    clk::time_point first_byte, last_read;
    // What the terminal answers; under the keyboard protocol, the program's
    // push is in its log.
    e2e::terminal_answers answers;
};

child spawn(const std::string &path, bool kitty = false, int width = cols, int height = rows) {
    child c;
    c.answers = e2e::terminal_answers(kitty);
    c.screen = std::make_unique<e2e::vterm_screen>(width, height);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(height);
    ws.ws_col = static_cast<unsigned short>(width);
    c.pid = forkpty(&c.fd, nullptr, nullptr, &ws);
    if (c.pid < 0) fail(std::string("forkpty: ") + std::strerror(errno));
    if (c.pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        // ncurses would take these over the terminal's own size.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return c;
}

// Reads what has come within timeout_ms. Returns false at the end of output.
bool read_some(child &c, int timeout_ms) {
    pollfd p{c.fd, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) return true;
    if (r <= 0) return r == 0;
    char buf[65536];
    ssize_t n = read(c.fd, buf, sizeof buf);
    if (n <= 0) return n < 0 && errno == EINTR;
    c.last_read = clk::now();
    if (!c.got_byte) {
        c.got_byte = true;
        c.first_byte = c.last_read;
    }
    c.screen->feed(std::string_view(buf, static_cast<std::size_t>(n)));
    c.bytes += n;
    // The answers are the bench's, whatever the model knows.
    c.screen->take_answers();
    std::string answers = c.answers.feed(std::string_view(buf, static_cast<std::size_t>(n)));
    if (!answers.empty() && write(c.fd, answers.data(), answers.size()) < 0)
        fail("cannot answer the terminal");
    return true;
}

vt_cell shown_cell(const child &c, int x, int y) { // 0-based
    vt_cell v;
    v.ch = c.screen->code_at(x + 1, y + 1, v.rev);
    return v;
}

bool shows(const child &c, const frame &f, long bell_base) {
    const e2e::vterm_screen &s = *c.screen;
    if (s.cursor_x() - 1 != f.cx || s.cursor_y() - 1 != f.cy || s.cursor_visible() != f.cursor_on)
        return false;
    if (s.bells() - bell_base < f.bells) return false;
    // ncurses ends each update by going back to normal video.
    if (!s.pen_normal()) return false;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            if (shown_cell(c, x, y) != f.cells[y * cols + x]) return false;
    return true;
}

std::string frame_row(const frame &f, int y) {
    std::string s;
    for (int x = 0; x < cols; ++x)
        e2e::append_utf8(s, f.cells[y * cols + x].ch);
    return s;
}

[[noreturn]] void not_shown(const child &c, const frame &f, const char *what) {
    std::fprintf(stderr, "bench_term: the screen after %s never appeared; it differs in:\n", what);
    const e2e::screen_image shown = c.screen->image();
    for (int y = 0; y < rows; ++y) {
        bool same = true;
        for (int x = 0; x < cols; ++x)
            same = same && shown_cell(c, x, y) == f.cells[y * cols + x];
        if (same) continue;
        std::fprintf(stderr, "row %2d want |%s|\n       got  |%s|\n", y + 1,
                     frame_row(f, y).c_str(), shown.row_text(y + 1).c_str());
    }
    std::fprintf(stderr, "cursor want %d,%d %s, got %d,%d %s; bells want %ld more\n", f.cx + 1,
                 f.cy + 1, f.cursor_on ? "on" : "off", shown.cursor_x, shown.cursor_y,
                 shown.cursor_visible ? "on" : "off", f.bells);
    std::exit(1);
}

// Returns when the bytes that completed the screen were read, so that the
// model's own work is not counted.
clk::time_point wait_for(child &c, const frame &f, long bell_base, const char *what) {
    auto start = clk::now(), shown = start;
    while (!shows(c, f, bell_base)) {
        if (ms_between(start, clk::now()) > step_timeout_ms) not_shown(c, f, what);
        if (!read_some(c, 20)) not_shown(c, f, what);
        shown = c.last_read;
    }
    return shown;
}

// Reads until the output has been quiet for ms.
void settle(child &c, int ms) {
    for (;;) {
        long before = c.bytes;
        if (!read_some(c, ms) || c.bytes == before) return;
    }
}

void finish(child &c) {
    while (read_some(c, 1000)) {
    }
    close(c.fd);
    int status = 0;
    waitpid(c.pid, &status, 0);
}

struct step {
    double first_ms, done_ms;
    long bytes;
};

// Types key and waits until the screen is f. With quiet set, also takes in
// whatever follows until the output stops, so that bytes is the whole step.
step press(child &c, const std::string &key, const frame &f, const char *what, bool quiet = false) {
    long bytes0 = c.bytes, bells0 = c.screen->bells();
    c.got_byte = false;
    auto t0 = clk::now();
    if (write(c.fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()))
        fail("cannot write to the terminal");
    auto t1 = wait_for(c, f, bells0, what);
    if (quiet) settle(c, settle_ms);
    return {ms_between(t0, c.first_byte), ms_between(t0, t1), c.bytes - bytes0};
}

struct cpu_sample {
    double seconds;
    long slices; // times the process was scheduled in; -1 when unknown
};

cpu_sample cpu_of(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long run_ns = 0, wait_ns = 0, slices = 0;
    if (sched >> run_ns >> wait_ns >> slices)
        return {static_cast<double>(run_ns) / 1e9, static_cast<long>(slices)};
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks; the fields start after its ')'.
    std::size_t p = s.rfind(')');
    if (p == std::string::npos) fail("cannot read the program's CPU time");
    std::vector<std::string> f;
    for (std::size_t i = p + 2; i < s.size();) {
        std::size_t j = s.find(' ', i);
        if (j == std::string::npos) j = s.size();
        f.push_back(s.substr(i, j - i));
        i = j + 1;
    }
    if (f.size() < 13) fail("cannot read the program's CPU time");
    double ticks = std::stod(f[11]) + std::stod(f[12]); // utime, stime
    return {ticks / static_cast<double>(sysconf(_SC_CLK_TCK)), -1};
}

struct idle_result {
    double cpu_s, wall_s;
    long wakeups, bytes;
};

idle_result idle(child &c, int seconds) {
    long bytes0 = c.bytes;
    cpu_sample a = cpu_of(c.pid);
    auto t0 = clk::now();
    while (ms_between(t0, clk::now()) < seconds * 1000.0)
        if (!read_some(c, 100)) fail("the program ended while idle");
    cpu_sample b = cpu_of(c.pid);
    double wall = ms_between(t0, clk::now()) / 1000.0;
    return {b.seconds - a.seconds, wall, a.slices < 0 ? -1 : b.slices - a.slices, c.bytes - bytes0};
}

struct stats {
    double median, p95;
};

stats stats_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    std::size_t k = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n))) - 1;
    return {median, v[k]};
}

std::vector<std::string> keys_of(std::initializer_list<const char *> l) {
    std::vector<std::string> v;
    for (const char *k : l)
        v.emplace_back(k);
    return v;
}

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
    char s[256];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(s, sizeof s, f, ap);
    va_end(ap);
    return s;
}

std::string dir_of_self() {
    char p[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", p, sizeof p - 1);
    if (n <= 0) return ".";
    std::string s(p, static_cast<std::size_t>(n));
    return s.substr(0, s.rfind('/'));
}

// The same keys at 80x25 and at 160x50, where the level diagram shows below
// the screen: bytes sent for each, and the response of the key that
// recalculates, side by side.
void side_by_side(const std::string &prog) {
    const auto keys = keys_of({"I", "S", "D", "-", "5", "6", "\r", "\r", "1", "G", "1", "2", "\r",
                               "\r", "?", "\x1b", "C", "a", "\r"});
    const auto cycle = keys_of({"I", "\r"});
    std::vector<std::string> all = keys;
    for (int r = 0; r < cycles; ++r)
        all.insert(all.end(), cycle.begin(), cycle.end());
    const std::vector<frame> frames = expected_frames(all);
    if (frames.size() != all.size() + 1) fail("the side-by-side run stopped early");
    struct run {
        std::vector<long> bytes;
        std::vector<double> recalc_ms;
        idle_result idle;
    } runs[2];
    const int sizes[2][2] = {{cols, rows}, {160, 50}};
    for (int k = 0; k < 2; ++k) {
        child c = spawn(prog, false, sizes[k][0], sizes[k][1]);
        wait_for(c, frames[0], 0, "start-up");
        settle(c, settle_ms);
        for (std::size_t i = 0; i < keys.size(); ++i)
            runs[k].bytes.push_back(press(c, keys[i], frames[i + 1], "a key", true).bytes);
        runs[k].idle = idle(c, 2);
        for (int r = 0; r < cycles; ++r) {
            std::size_t at = keys.size() + 2 * static_cast<std::size_t>(r);
            press(c, cycle[0], frames[at + 1], "I");
            runs[k].recalc_ms.push_back(press(c, cycle[1], frames[at + 2], "Enter").done_ms);
            // The diagram's cells come in the same write as the screen's.
            settle(c, 5);
        }
        kill(c.pid, SIGTERM);
        finish(c);
    }
    std::printf("\nthe same keys at 80x25 and at 160x50 (the level diagram below the screen):\n");
    std::printf("| Key | 80x25 bytes | 160x50 bytes |\n|---|---|---|\n");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string name = keys[i] == "\r" ? "Enter" : keys[i] == "\x1b" ? "Esc" : keys[i];
        std::printf("| %s | %ld | %ld |\n", name.c_str(), runs[0].bytes[i], runs[1].bytes[i]);
    }
    stats a = stats_of(runs[0].recalc_ms), b = stats_of(runs[1].recalc_ms);
    std::printf("| Response: Enter that recalculates, median / p95 | %.3f / %.3f ms | %.3f / %.3f "
                "ms |\n",
                a.median, a.p95, b.median, b.p95);
    std::printf("| CPU while idle 2 s at the main menu | %.6f s, %ld wakeups | %.6f s, %ld "
                "wakeups |\n",
                runs[0].idle.cpu_s, runs[0].idle.wakeups, runs[1].idle.cpu_s, runs[1].idle.wakeups);
}

} // namespace

int main(int argc, char **argv) {
    std::string prog = argc > 1 ? argv[1] : "build/delvaron";
    std::string minimal = argc > 2 ? argv[2] : dir_of_self() + "/bench_minimal";
    for (const std::string &p : {prog, minimal})
        if (access(p.c_str(), X_OK) != 0) fail("cannot run " + p);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // The session, key by key; each key waits for the screen of the one before,
    // as keys typed ahead of a prompt are dropped.
    const auto edit = keys_of({"1", "G", "1", "2", "\r", "\r"});
    const auto help = keys_of({"?", "\r", "\x1b"});
    const auto entry = keys_of({"C", "a", "b", "c"});
    const auto entry_end = keys_of({"\x1b"});
    const auto cycle = keys_of({"I", "\r", "\x1b", "N"});
    const auto quit = keys_of({"Q"});
    std::vector<std::string> keys;
    for (const auto *part : {&edit, &help, &entry, &entry_end, &cycle, &quit})
        keys.insert(keys.end(), part->begin(), part->end());
    const std::vector<frame> frames = expected_frames(keys);
    if (frames.size() != keys.size() + 1) fail("the scripted run stopped early");
    std::size_t at_edit = 1, at_help = at_edit + edit.size(), at_entry = at_help + help.size();
    std::size_t at_cycle = at_entry + entry.size() + entry_end.size();
    const frame &before_cycle = frames[at_cycle - 1], &after_cycle = frames[at_cycle + 3];
    if (changed_cells(before_cycle, after_cycle) != 0 || before_cycle.cx != after_cycle.cx ||
        before_cycle.cy != after_cycle.cy)
        fail("the response keys do not come back to the screen they start from");

    std::printf("delvaron: %s\nminimal:  %s\nterminal: 80x25 pty, TERM=xterm-256color, "
                "LC_ALL=C.UTF-8\n\n",
                prog.c_str(), minimal.c_str());

    // Start-up and its paint.
    auto t0 = clk::now();
    child c = spawn(prog);
    wait_for(c, frames[0], 0, "start-up");
    double first_start_ms = ms_between(t0, clk::now());
    settle(c, settle_ms);
    long startup_bytes = c.bytes;
    int startup_cells = changed_cells(blank_frame(), frames[0]);
    std::printf("start-up paint: %ld bytes, %d cells changed (first start %.1f ms)\n",
                startup_bytes, startup_cells, first_start_ms);

    std::printf("idle at the main menu for %d s...\n", idle_s);
    idle_result idle_menu = idle(c, idle_s);

    // One device edit with its recalculation.
    long edit_bytes = 0;
    int edit_cells = 0;
    for (std::size_t i = 0; i < edit.size(); ++i) {
        const frame &f = frames[at_edit + i];
        step s = press(c, edit[i], f, "the device edit", true);
        int n = changed_cells(frames[at_edit + i - 1], f);
        std::printf("  device edit key %-5s %5ld bytes %4d cells\n",
                    edit[i] == "\r" ? "Enter" : edit[i].c_str(), s.bytes, n);
        edit_bytes += s.bytes;
        edit_cells += n;
    }

    // Into help, one page on, and back.
    step help_in = press(c, help[0], frames[at_help], "? (help)", true);
    step help_flip = press(c, help[1], frames[at_help + 1], "Enter in help", true);
    step help_out = press(c, help[2], frames[at_help + 2], "Esc in help", true);
    int help_in_cells = changed_cells(frames[at_help - 1], frames[at_help]);
    int help_flip_cells = changed_cells(frames[at_help], frames[at_help + 1]);
    int help_out_cells = changed_cells(frames[at_help + 1], frames[at_help + 2]);

    // Idle inside a line entry, with some text typed.
    for (std::size_t i = 0; i < entry.size(); ++i)
        press(c, entry[i], frames[at_entry + i], "the chain ID entry");
    std::printf("idle in a line entry for %d s...\n", idle_s);
    idle_result idle_entry = idle(c, idle_s);
    press(c, entry_end[0], frames[at_entry + entry.size()], "Esc in the chain ID entry");

    // Response times.
    std::printf("response: %d rounds of I, Enter, Esc, N...\n", cycles);
    std::vector<double> first[4], done[4];
    for (int r = 0; r < cycles; ++r)
        for (std::size_t k = 0; k < cycle.size(); ++k) {
            step s = press(c, cycle[k], frames[at_cycle + k], "a response key");
            first[k].push_back(s.first_ms);
            done[k].push_back(s.done_ms);
        }

    cpu_sample session_cpu = cpu_of(c.pid);

    // Esc at the main menu again, on a terminal that speaks the keyboard
    // protocol, where it is CSI 27 u and needs no wait.
    std::printf("response under the keyboard protocol: %d rounds of Esc, N...\n", cycles);
    const std::vector<frame> kf = expected_frames(keys_of({"\x1b", "N"}));
    if (kf.size() != 3 || changed_cells(kf[0], kf[2]) != 0) fail("Esc, N does not come back");
    child k = spawn(prog, true);
    wait_for(k, kf[0], 0, "start-up under the keyboard protocol");
    auto pushed = [&] { return k.answers.kitty_flags() == 1; };
    for (auto t = clk::now(); !pushed() && ms_between(t, clk::now()) < step_timeout_ms;)
        if (!read_some(k, 20)) break;
    if (!pushed()) fail("the program did not push the keyboard protocol's level");
    settle(k, settle_ms);
    std::vector<double> kitty_first, kitty_done;
    for (int r = 0; r < cycles; ++r) {
        step s = press(k, "\033[27u", kf[1], "Esc under the keyboard protocol");
        kitty_first.push_back(s.first_ms);
        kitty_done.push_back(s.done_ms);
        press(k, "N", kf[2], "N at the quit question");
    }
    kill(k.pid, SIGTERM);
    finish(k);
    double session_s = ms_between(t0, clk::now()) / 1000.0;

    // Quit as a user does; the program must end cleanly.
    press(c, quit[0], frames[at_cycle + cycle.size()], "Q");
    if (write(c.fd, "Y", 1) != 1) fail("cannot write to the terminal");
    while (read_some(c, 1000)) {
    }
    close(c.fd);
    int status = 0;
    waitpid(c.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("the program did not end with status 0 after Q, Y");
    if (c.screen->unrecognised() != 0)
        std::printf("warning: %ld control sequences not understood by the terminal model\n",
                    c.screen->unrecognised());

    // Start-up time, the two programs taking turns on one core.
    stay_on_this_core();
    std::printf("start-up: %d runs of each program...\n", startup_runs);
    const frame minimal_screen = minimal_frame();
    std::vector<double> start_prog, start_min;
    for (int r = 0; r < startup_runs; ++r) {
        auto tp = clk::now();
        child p = spawn(prog);
        start_prog.push_back(ms_between(tp, wait_for(p, frames[0], 0, "start-up")));
        kill(p.pid, SIGTERM);
        finish(p);

        auto tm = clk::now();
        child m = spawn(minimal);
        start_min.push_back(ms_between(tm, wait_for(m, minimal_screen, 0, "the minimal paint")));
        if (write(m.fd, "q", 1) != 1) fail("cannot write to the terminal");
        finish(m);
    }
    stats sp = stats_of(start_prog), sm = stats_of(start_min);
    // The ratio taken run by run, each pair started back to back, so that
    // the machine's drift over the runs does not move it.
    std::vector<double> start_ratio;
    for (int r = 0; r < startup_runs; ++r)
        start_ratio.push_back(start_prog[r] / start_min[r]);
    const double paired = stats_of(start_ratio).median;

    side_by_side(prog);

    const char *names[4] = {
        "I at the main menu (input menu shows)", "Enter leaving the input editor (recalculates)",
        "Esc at the main menu (quit question shows)", "N at the quit question (main menu shows)"};
    std::printf("\nresponse, ms from the key written to the screen shown (%d keys each):\n",
                cycles);
    std::printf("  %-48s %21s %21s\n", "", "first byte med / p95", "complete med / p95");
    for (int k = 0; k < 4; ++k) {
        stats f = stats_of(first[k]), d = stats_of(done[k]);
        std::printf("  %-48s %10.3f / %8.3f %10.3f / %8.3f\n", names[k], f.median, f.p95, d.median,
                    d.p95);
    }

    auto idle_row = [](const char *what, const idle_result &r) {
        return fmt("| CPU while idle %s | %.6f s in %.2f s (%.4f %%), %ld wakeups, %ld bytes "
                   "out |",
                   what, r.cpu_s, r.wall_s, 100.0 * r.cpu_s / r.wall_s, r.wakeups, r.bytes);
    };
    auto out_row = [](const char *what, long bytes, int cells) {
        return fmt("| Output: %s | %ld bytes for %d changed cells (%.2f bytes/cell) |", what, bytes,
                   cells, cells ? static_cast<double>(bytes) / cells : 0.0);
    };
    auto resp_row = [&](int k) {
        stats f = stats_of(first[k]), d = stats_of(done[k]);
        return fmt("| Response: %s, median / p95 | %.3f / %.3f ms (first byte %.3f / %.3f ms) |",
                   names[k], d.median, d.p95, f.median, f.p95);
    };

    std::printf("\n| Measure | Figure |\n|---|---|\n");
    std::puts(idle_row("at the main menu", idle_menu).c_str());
    std::puts(idle_row("in a line entry", idle_entry).c_str());
    std::puts(out_row("start-up paint", startup_bytes, startup_cells).c_str());
    std::puts(out_row("device edit (1 G 12 Enter Enter)", edit_bytes, edit_cells).c_str());
    std::puts(out_row("into help (?)", help_in.bytes, help_in_cells).c_str());
    std::puts(out_row("help page flip (Enter)", help_flip.bytes, help_flip_cells).c_str());
    std::puts(out_row("back from help (Esc)", help_out.bytes, help_out_cells).c_str());
    for (int k = 0; k < 4; ++k)
        std::puts(resp_row(k).c_str());
    {
        stats f = stats_of(kitty_first), d = stats_of(kitty_done);
        std::printf("| Response: Esc at the main menu under the keyboard protocol (CSI 27 u), "
                    "median / p95 | %.3f / %.3f ms (first byte %.3f / %.3f ms) |\n",
                    d.median, d.p95, f.median, f.p95);
    }
    std::printf("| Response: Esc in help (back to the worksheet) | %.3f ms |\n", help_out.done_ms);
    std::printf("| CPU over the whole session (%.1f s, %zu keys) | %.4f s |\n", session_s,
                edit.size() + help.size() + entry.size() + entry_end.size() + cycles * cycle.size(),
                session_cpu.seconds);
    std::printf("| Start-up to the worksheet, median of %d | %.2f ms (p95 %.2f ms), %.2fx a "
                "minimal ncurses program (%.2f ms), started in turn; the median of the pairs' "
                "ratios %.2fx |\n",
                startup_runs, sp.median, sp.p95, sp.median / sm.median, sm.median, paired);
    return 0;
}
