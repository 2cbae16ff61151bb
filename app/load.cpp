// Reading a screen capture back: the capture is the save file.
//
// Liberal in the form: lines may end in CR LF or LF alone, the last one may
// have no line end, a UTF-8 byte order mark before the first is skipped,
// and blanks an editor trimmed off the ends of lines, or a blank last row
// trimmed off altogether, count as the blanks they were; but a line of more
// than 80 characters, or a 25th line, is no capture. Strict in the
// content: every fixed character of the worksheet template must stand
// where the template has it, so that no other text is taken for a
// worksheet. Outside that frame:
// - the sign-off in row 1, columns 68 to 80, may hold anything, so that a
//   capture from another version opens too;
// - the input S/N cell, the microvolt cells and the 20 result cells may
//   hold anything: they are calculated, never read, and show the
//   recalculated values once the file is open;
// - the chain ID field and the label cells are taken as they stand, any
//   printable characters, blanks included (a blank label is one typed
//   empty); only control characters are refused, as they cannot be typed;
// - a number cell is blank, or holds a number the entry grammar reads
//   whole, blanks around it aside, that lies within its row of the limits
//   table exactly as if typed. A blank dBm cell is a level never entered,
//   as at start-up; a blank gain, clip level or S/N cell is the straight
//   wire's value, which is what a device holds before anything is typed.
#include "app/load.h"

#include "app/delvaron.h"
#include "kit/kit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int rows = 24, cols = 80;
// Longer than any capture: 24 lines of 80 characters and CR LF, after a
// byte order mark. Whatever lies beyond is never needed to find the fault.
constexpr std::size_t max_bytes = 4 + rows * (cols + 2);

enum field { f_frame, f_free, f_id, f_signal, f_noise, f_label, f_gain, f_clip, f_snr };

struct cell {
    int row, col, width;
    field what;
    int dev; // 1 to 5 for the device cells
};

// The rows as read, each filled out with blanks, and the first fault.
char row[rows][cols + 1];
std::string fault;

// The cell that (c, r) lies in; a frame character is a cell of its own.
cell cell_at(int c, int r) {
    auto in = [c](int col, int width) { return c >= col && c < col + width; };
    if (r == 1 && in(68, 13)) return {r, 68, 13, f_free, 0};
    if (r == id_row && in(id_col, id_width)) return {r, id_col, id_width, f_id, 0};
    if (r == sig_row || r == noise_row) {
        if (in(dbm_col, 7)) return {r, dbm_col, 7, r == sig_row ? f_signal : f_noise, 0};
        if (in(uv_col, 10)) return {r, uv_col, 10, f_free, 0};
    }
    if (r == snr_row && in(dbm_col, 7)) return {r, dbm_col, 7, f_free, 0};
    for (int n = 1; n <= 5; ++n) {
        if (r >= label_row && r <= dsnr_row && in(dev_col(n), 7)) {
            const field f[] = {f_label, f_gain, f_clip, f_snr};
            return {r, dev_col(n), 7, f[r - label_row], n};
        }
        if (r >= head_row && r <= dyn_row && in(res_col(n), 7))
            return {r, res_col(n), 7, f_free, 0};
    }
    return {r, c, 1, f_frame, 0};
}

std::string name(const cell &k) {
    std::string dev = "device " + std::to_string(k.dev) + " ";
    switch (k.what) {
    case f_id:
        return "chain ID";
    case f_signal:
        return "input signal dBm";
    case f_noise:
        return "input noise dBm";
    case f_label:
        return dev + "label";
    case f_gain:
        return dev + "gain";
    case f_clip:
        return dev + "clip level";
    case f_snr:
        return dev + "S/N";
    case f_frame:
    case f_free:
        break;
    }
    return "frame";
}

// A byte as a message shows it.
std::string shown(unsigned char b) {
    char s[16];
    if (b >= 32 && b < 127)
        std::snprintf(s, sizeof s, "'%c'", b);
    else
        std::snprintf(s, sizeof s, "byte 0x%02X", b);
    return s;
}

// A cell's text in quotes, anything unprintable as \xNN.
std::string quoted(const char *s, int n) {
    std::string q = "\"";
    for (int i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char x[8];
        std::snprintf(x, sizeof x, c >= 32 && c < 127 ? "%c" : "\\x%02X", c);
        q += x;
    }
    return q + "\"";
}

bool fail(const cell &k, const std::string &what) {
    fault = "line " + std::to_string(k.row) + ", " + name(k) + ": " + what;
    return false;
}

// The chain ID and the labels: anything that can be typed, and more, but no
// control character, which would not show as itself.
bool text(const cell &k, const char *s, char *to) {
    for (int i = 0; i < k.width; ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 32)
            return fail(k, "column " + std::to_string(k.col + i) + " holds " + shown(b) +
                               ", a control character");
        to[i] = s[i];
    }
    to[k.width] = '\0';
    return true;
}

// A number cell: blank (v left alone), or one number read whole and within
// its limits.
bool number(const cell &k, const char *s, limit_row lim, double &v, bool &blank) {
    int a = 0, b = k.width;
    while (a < b && s[a] == ' ')
        ++a;
    while (b > a && s[b - 1] == ' ')
        --b;
    blank = a == b;
    if (blank) return true;
    char t[16];
    std::memcpy(t, s + a, b - a);
    t[b - a] = '\0';
    const char *end;
    double got = scan_number(t, &end);
    if (end != t + (b - a)) return fail(k, quoted(t, b - a) + " is not a number");
    if (!within(lim, got))
        return fail(k, quoted(t, b - a) + " is outside the limits, " + limits_text(lim));
    v = got;
    return true;
}

bool entry(const cell &k, chain_file &f) {
    const char *s = row[k.row - 1] + k.col - 1;
    bool blank = false;
    switch (k.what) {
    case f_frame:
    case f_free:
        return true;
    case f_id:
        return text(k, s, f.id);
    case f_label:
        return text(k, s, f.label[k.dev - 1]);
    case f_signal:
        if (!number(k, s, lim_level, f.level, blank)) return false;
        f.has_level = !blank;
        return true;
    case f_noise:
        if (!number(k, s, lim_level, f.noise, blank)) return false;
        f.has_noise = !blank;
        return true;
    case f_gain:
        return number(k, s, lim_gain, f.gain[k.dev - 1], blank);
    case f_clip:
        return number(k, s, lim_clip, f.clip[k.dev - 1], blank);
    case f_snr:
        return number(k, s, lim_snr, f.snr[k.dev - 1], blank);
    }
    return true;
}

// Row r against the template, cell by cell from the left.
bool check(int r, chain_file &f) {
    for (int c = 1; c <= cols;) {
        cell k = cell_at(c, r);
        if (k.what != f_frame) {
            if (!entry(k, f)) return false;
            c = k.col + k.width;
            continue;
        }
        unsigned char want = r <= 23 ? sheet[r - 1][c - 1] : ' ';
        unsigned char got = row[r - 1][c - 1];
        if (got != want)
            return fail(k, "column " + std::to_string(c) + " is " + shown(got) + ", not " +
                               shown(want) + " as in a delvaron worksheet");
        ++c;
    }
    return true;
}

// Splits the bytes into rows. Returns how many were read before the first
// fault of form, which it leaves in form.
int split(const char *data, std::size_t len, std::string &form) {
    std::size_t i = 0;
    if (len >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) i = 3;
    if (i == len) {
        form = "empty file, not a delvaron worksheet";
        return 0;
    }
    int lines = 0;
    while (i < len) {
        if (lines == rows) {
            form = "line 25: more than 24 lines, not a delvaron worksheet";
            return lines;
        }
        std::size_t j = i;
        while (j < len && data[j] != '\n')
            ++j;
        std::size_t e = j;
        if (e > i && data[e - 1] == '\r') --e;
        if (e - i > static_cast<std::size_t>(cols)) {
            form = "line " + std::to_string(lines + 1) +
                   ": longer than 80 characters, not a delvaron worksheet";
            return lines;
        }
        std::memset(row[lines], ' ', cols);
        row[lines][cols] = '\0';
        std::memcpy(row[lines], data + i, e - i);
        ++lines;
        i = j + 1;
    }
    // Only the blank last row may be missing altogether.
    if (lines < rows - 1) {
        form = "ends after line " + std::to_string(lines) + " of 24, not a delvaron worksheet";
    } else if (lines == rows - 1) {
        std::memset(row[lines], ' ', cols);
        row[lines][cols] = '\0';
        ++lines;
    }
    return lines;
}

void put(std::string_view s, char *msg, std::size_t size) {
    if (size == 0) return;
    std::size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(msg, s.data(), n);
    msg[n] = '\0';
}

} // namespace

bool load_text(const char *data, std::size_t len, chain_file &f, char *msg, std::size_t size) {
    // The straight wire, for the device cells left blank.
    for (int n = 0; n < 5; ++n) {
        f.gain[n] = 0.0;
        f.clip[n] = 40.0;
        f.snr[n] = 125.0;
    }
    f.has_level = f.has_noise = false;
    f.level = f.noise = 0.0;
    // Every row is checked up to the first line that breaks the form, so
    // that the fault reported is always the first in the file.
    std::string form;
    int lines = split(data, len, form);
    fault.clear();
    for (int r = 1; r <= lines; ++r)
        if (!check(r, f)) break;
    if (fault.empty()) fault = form;
    if (fault.empty()) return true;
    put(fault, msg, size);
    return false;
}

bool load_file(const char *path, chain_file &f, char *msg, std::size_t size) {
    std::FILE *in = std::fopen(path, "rb");
    if (!in) {
        put(std::strerror(errno), msg, size);
        return false;
    }
    static char buf[max_bytes];
    std::size_t len = std::fread(buf, 1, sizeof buf, in);
    // A directory opens, but does not read.
    int err = std::ferror(in) ? errno : 0;
    std::fclose(in);
    if (err) {
        put(std::strerror(err), msg, size);
        return false;
    }
    return load_text(buf, len, f, msg, size);
}

void load_apply(const chain_file &f) {
    set_cursor(id_col, id_row);
    tty_write(f.id);
    if (f.has_level) {
        in_level = f.level;
        show_input(false);
    }
    if (f.has_noise) {
        in_noise = f.noise;
        show_input(true);
    }
    for (int n = 1; n <= 5; ++n) {
        int x = dev_col(n);
        set_cursor(x, label_row);
        tty_write(f.label[n - 1]);
        gain[n] = f.gain[n - 1];
        show_number(x, gain_row, gain[n]);
        clip_lev[n] = f.clip[n - 1];
        show_number(x, clip_row, clip_lev[n]);
        snr[n] = f.snr[n - 1];
        show_number(x, dsnr_row, snr[n]);
    }
}
