// Terminals of 24 and 23 rows (tmux's status line in a 24-row window): the
// worksheet and every help page show without their blank rows that part no
// paragraphs, the command line or footer on the last row.
#include "steps.h"
#include "util.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace e2e;

namespace {

// s shows the 25-row screen full without the PC rows out, the rest moved up.
bool shows_without(const screen_image &s, const screen_image &full, const std::vector<int> &out) {
    int ty = 1;
    for (int y = 1; y <= 25; ++y) {
        if (std::find(out.begin(), out.end(), y) != out.end()) continue;
        if (ty > s.height) return false;
        for (int x = 1; x <= 80; ++x)
            if (!(s.at(x, ty) == full.at(x, y))) return false;
        ++ty;
    }
    return ty - 1 == s.height;
}

::testing::AssertionResult shown_on(tmux_term &t, int rows, const screen_image &full,
                                    const std::vector<int> &out) {
    t.resize(80, rows);
    screen_image last;
    auto r = t.wait_for([&](const screen_image &now) {
        last = now;
        return shows_without(now, full, out);
    });
    if (!r) return r << "\nwanted, less rows out, of:\n" << full.dump();
    return r;
}

TEST(Rows, TheWorksheetAndEveryHelpPageOn24And23Rows) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.settle();
    const screen_image sheet = t.screen();
    EXPECT_TRUE(shown_on(t, 24, sheet, {24}));
    EXPECT_TRUE(shown_on(t, 23, sheet, {24, 2}));

    // The rows each page leaves out: the one above the footer, the one under
    // the title, one beside another blank; the lowest only where the page
    // has no other.
    const std::vector<int> at24[9] = {{24}, {18}, {24}, {24}, {18}, {2}, {20}, {16}, {23}};
    const std::vector<int> at23[9] = {{24, 2}, {18, 13}, {24, 22}, {24, 17}, {18, 12},
                                      {2, 4},  {20, 11}, {16, 8},  {23, 22}};
    t.resize(80, 25);
    t.type("?");
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        t.resize(80, 25);
        ASSERT_TRUE(t.wait_row(25, help_footer(n)));
        t.settle();
        const screen_image page = t.screen();
        EXPECT_TRUE(shown_on(t, 24, page, at24[n - 1]));
        EXPECT_TRUE(shown_on(t, 23, page, at23[n - 1]));
        t.press("Down");
    }
    t.resize(80, 25);
    t.press("Escape");
    ASSERT_TRUE(t.wait_for([&](const screen_image &now) { return now == sheet; })) << sheet.dump();
    quits_as_ever(t);
}

// A tmux client attached from a terminal of width x height, as a user's
// is, so that tmux draws its status line there. What it writes is read and
// dropped.
class attached_client {
  public:
    attached_client(const std::string &socket, int width, int height) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(width);
        ws.ws_row = static_cast<unsigned short>(height);
        int slave = -1;
        if (openpty(&fd_, &slave, nullptr, nullptr, &ws) != 0) return;
        std::vector<std::string> argv = {
            "/usr/bin/env", "TERM=xterm-256color", "tmux",  "-S", socket,
            "-f",           "/dev/null",           "attach"};
        std::vector<char *> a = exec_array(argv);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            for (int fd = 0; fd < 3; ++fd)
                dup2(slave, fd);
            execv(a[0], a.data());
            _exit(127);
        }
        close(slave);
        reader_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 20) > 0 && read(fd_, buf, sizeof buf) <= 0) break;
            }
        });
    }
    ~attached_client() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) close(fd_);
    }
    attached_client(const attached_client &) = delete;
    attached_client &operator=(const attached_client &) = delete;

  private:
    int fd_ = -1;
    pid_t pid_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// tmux's status line, on by default, in a 24-row window leaves the program
// a pane of 23 rows, where the worksheet shows whole but for two blank rows.
TEST(Rows, TmuxWithItsStatusLineInA24RowWindow) {
    tmux_term t;
    ASSERT_TRUE(t.wait_row(25, picture::main_menu));
    t.settle();
    const screen_image sheet = t.screen();
    t.option("status", "on");
    t.option("window-size", "latest");
    attached_client user(t.dir() + "/sock", 80, 24);
    ASSERT_TRUE(t.wait_for([&](const screen_image &now) {
        return now.height == 23 && shows_without(now, sheet, {24, 2});
    })) << t.screen().dump();
    t.type("I");
    ASSERT_TRUE(t.wait_row(23, "SELECT: INPUT"));
    t.press("Enter");
    ASSERT_TRUE(t.wait_row(23, picture::main_menu));
    t.type("q");
    ASSERT_TRUE(t.wait_row(23, "DO YOU REALLY WANT TO QUIT"));
    t.type("y");
    expect_terminal_given_back(t, 0);
}

} // namespace
