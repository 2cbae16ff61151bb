#include "kit.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static const char prompt[] = "SAVE TO <DR:FILENAME.EXT>: ";
static const char write_error[] = "!! FILE/DEVICE ERROR !! ";

// The caller's menu clears the command line at once, and the terminal shows
// the screen only when the program waits, so the message is held long
// enough to be read; keys typed meanwhile are dropped by the next flush.
static constexpr int message_ms = 1500;

static void failed(int row, const char *msg) {
    set_cursor(1, row);
    tty_write(msg);
    ring_bell();
    pause_ms(message_ms);
}

// Every write goes whole or fails; one that cannot go on, as into a FIFO
// whose reader reads nothing, waits with the keyboard watched, so that
// Ctrl-C still ends the program.
static ssize_t write_capture(void *cookie, const char *buf, std::size_t len) {
    int fd = *static_cast<int *>(cookie);
    std::size_t done = 0;
    while (done < len) {
        ssize_t n = write(fd, buf + done, len - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_output(fd);
        } else if (n < 0 && errno != EINTR) {
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
    }
    return static_cast<ssize_t>(done);
}

static int close_fd(void *cookie) {
    return close(*static_cast<int *>(cookie));
}

// Creates or empties the file, as fopen "wb" would, but never waits on the
// opening: a FIFO with no reader then fails at once instead of hanging the
// program for good. Sets device for a character device, such as the
// terminal itself.
static std::FILE *open_capture(const char *name, bool &device) {
    static int fd;
    fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    device = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
    std::FILE *f = fopencookie(&fd, "wb", {nullptr, write_capture, nullptr, close_fd});
    if (!f) close(fd);
    return f;
}

static void close_capture(std::FILE *f, bool device) {
    std::fclose(f);
    // What went to a device may have gone over the screen.
    if (device) scr_redraw();
}

// Writes rows 1 to 24 of the screen (scrn_to_file) to a file named on the
// prompt row.
void save_scrn_to_disk() {
    int row = cursor_row();
    set_cursor(1, row);
    clr_eol();
    tty_write(prompt);
    char entry[25];
    get_kybrd(entry, 24);
    if (entry[0] == ' ') return;
    set_cursor(1, row);
    clr_eol();

    char name[25];
    int len = 24;
    while (len > 0 && entry[len - 1] == ' ')
        --len;
    for (int i = 0; i < len; ++i)
        name[i] = entry[i];
    name[len] = '\0';

    bool device = false;
    std::FILE *f = open_capture(name, device);
    if (!f) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "!! CANNOT SAVE TO: %s !!", entry);
        failed(row, msg);
        return;
    }
    if (!scrn_to_file(f)) {
        close_capture(f, device);
        failed(row, write_error);
        return;
    }
    // The bytes sit in the stream's buffer until here, so a full disk often
    // shows only now; a save that did not reach the file must not look done.
    int flushed = std::fflush(f);
    int closed = std::fclose(f);
    if (device) scr_redraw();
    if (flushed != 0 || closed != 0) failed(row, write_error);
}
