// The screen capture: the screen but for its command line, saved to a file.
#include "kit/capture.h"

#include "files/file_out.h"
#include "kit/console.h"
#include "kit/line_editor.h"
#include "platform/pc.h"

#include <cerrno>
#include <cstdio>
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

// The file the capture is going to; the stream's cookie is its fd.
static file_out out;

// Never waits on the opening: a FIFO with no reader then fails at once
// instead of hanging the program for good. A file that is there is
// replaced only once the capture is whole, so a full disk leaves it as it
// was. Sets device for a character device, such as the terminal itself.
static std::FILE *open_capture(const char *name, bool &device) {
    if (!out_open(out, name, out_nonblock | out_in_place)) return nullptr;
    struct stat st;
    device = fstat(out.fd, &st) == 0 && S_ISCHR(st.st_mode);
    // No close of its own: the end is out_commit's or out_abort's.
    std::FILE *f = fopencookie(&out.fd, "wb", {nullptr, write_capture, nullptr, nullptr});
    if (!f) out_abort(out);
    return f;
}

bool ask_save_file(save_file &f) {
    f.row = cursor_row();
    set_cursor(1, f.row);
    clr_eol();
    tty_write(prompt);
    get_kybrd(f.entry, 24);
    if (f.entry[0] == ' ') return false;
    set_cursor(1, f.row);
    clr_eol();

    int len = 24;
    while (len > 0 && f.entry[len - 1] == ' ')
        --len;
    for (int i = 0; i < len; ++i)
        f.name[i] = f.entry[i];
    f.name[len] = '\0';
    return true;
}

namespace {

// What put writes goes to the file whole, or the file is left as it was
// and the message says which step failed.
template <class writer> void save_with(const save_file &s, writer put) {
    bool device = false;
    std::FILE *f = open_capture(s.name, device);
    if (!f) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "!! CANNOT SAVE TO: %s !!", s.entry);
        failed(s.row, msg);
        return;
    }
    // The bytes sit in the stream's buffer until the flush, so a full disk
    // often shows only then; a save that did not reach the file must not
    // look done.
    bool ok = put(f) && std::fflush(f) == 0;
    std::fclose(f);
    if (ok)
        ok = out_commit(out);
    else
        out_abort(out);
    // What went to a device may have gone over the screen.
    if (device) scr_redraw();
    if (!ok) failed(s.row, write_error);
}

} // namespace

void save_capture(const save_file &s) {
    save_with(s, scrn_to_file);
}

void save_bytes(const save_file &s, const std::string &bytes) {
    save_with(s, [&](std::FILE *f) {
        return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    });
}

// Rows 1 to capture_rows, characters only, each read at the cursor as the PC's video
// service gave it: 80 bytes and CR LF per row. Stops at the first byte that
// cannot be written.
bool scrn_to_file(std::FILE *f) {
    for (int r = 1; r <= capture_rows; ++r) {
        for (int c = 1; c <= scr_cols; ++c) {
            set_cursor(c, r);
            if (std::fputc(char_at_cursor(), f) == EOF) return false;
        }
        if (std::fputc('\r', f) == EOF || std::fputc('\n', f) == EOF) return false;
    }
    return true;
}
