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
// - the chain ID field and the label cells are taken as they stand, blanks
//   included (a blank label is one typed empty), but only in the bytes the
//   line editor can store, 32 to 127;
// - a number cell is blank, or holds a number the entry grammar reads
//   whole, blanks around it aside, that shows as a value within its row of
//   the limits table would show: what the program writes, it reads. A
//   blank dBm cell is a level never entered, as at start-up; a blank gain,
//   clip level or S/N cell is the straight wire's value, which is what a
//   device holds before anything is typed.
#include "formats/capture.h"

#include "base/outside.h"
#include "chain/cells.h"
#include "chain/fields.h"
#include "chain/number.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int rows = 24, cols = 80;

// A capture being read: its rows, each filled out with blanks, and the
// first fault found.
struct reading {
    char row[rows][cols + 1];
    std::string fault;
};

std::string name(const sheet_cell *k) {
    const std::optional<value_kind> shows = k ? value_in(k->kind) : std::nullopt;
    if (!shows) return "frame";
    const value_info *v = value_of(*shows);
    return at_device(*shows) ? "device " + std::to_string(k->dev) + " " + v->said : v->said;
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

device &dev(chain &f, int n) {
    return f.devices[n - 1];
}

bool fail(reading &in, int row, const sheet_cell *k, const std::string &what) {
    in.fault = "line " + std::to_string(row) + ", " + name(k) + ": " + what;
    return false;
}

// The chain ID and the labels: what the line editor can store, 32 to 127,
// and nothing else: no control character, and none of the bytes above,
// which --print would hand raw to a terminal that may take them for
// controls of its own.
bool text(reading &in, const sheet_cell &k, const char *s, char *to) {
    for (int i = 0; i < k.width; ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 32 || b > 127)
            return fail(in, k.row, &k,
                        "column " + std::to_string(k.col + i) + " holds " + shown(b) +
                            (b < 32 ? ", a control character" : ", which cannot be typed"));
        to[i] = s[i];
    }
    to[k.width] = '\0';
    return true;
}

// A number as the cell would show it.
std::string shown_as(const sheet_cell &k, double v) {
    char s[400];
    std::snprintf(s, sizeof s, "%.*f", k.decimals, v);
    return s;
}

// A number cell: blank (v left alone), or one number read whole that shows
// as some value within its limits shows, that is, as the program could have
// written it. Its value is taken as it stands where it is within; else the
// nearest value within, which shows the same: an S/N typed as 0.001 shows
// as 0.00, and opens as the least S/N there is.
bool number(reading &in, const sheet_cell &k, const char *s, limit_row lim, double &v,
            bool &blank) {
    int a = 0, b = k.width;
    while (a < b && s[a] == ' ')
        ++a;
    while (b > a && s[b - 1] == ' ')
        --b;
    blank = a == b;
    if (blank) return true;
    char t[16];
    std::memcpy(t, s + a, static_cast<std::size_t>(b - a));
    t[b - a] = '\0';
    const char *end;
    double got = scan_number(t, &end);
    const std::string_view cell(t, static_cast<std::size_t>(b - a));
    // The PC's reader took +NAN and +INF, but NaN passes no comparison and
    // neither could have been written by the program.
    if (end != t + (b - a) || !std::isfinite(got))
        return fail(in, k.row, &k, in_quotes(cell) + " is not a number");
    double near = nearest_within(lim, got);
    if (!within(lim, got) && shown_as(k, near) != shown_as(k, got))
        return fail(in, k.row, &k, in_quotes(cell) + " is outside the limits, " + limits_text(lim));
    v = near;
    return true;
}

bool entry(reading &in, const sheet_cell &k, chain &f) {
    const char *s = in.row[k.row - 1] + k.col - 1;
    bool blank = false;
    switch (k.kind) {
    case c_id:
        return text(in, k, s, f.id);
    case c_label:
        return text(in, k, s, dev(f, k.dev).label);
    case c_signal:
        if (!number(in, k, s, lim_level, f.signal, blank)) return false;
        f.has_signal = !blank;
        return true;
    case c_noise:
        if (!number(in, k, s, lim_level, f.noise, blank)) return false;
        f.has_noise = !blank;
        return true;
    case c_gain:
        return number(in, k, s, lim_gain, dev(f, k.dev).gain, blank);
    case c_clip:
        return number(in, k, s, lim_clip, dev(f, k.dev).clip, blank);
    case c_snr:
        return number(in, k, s, lim_snr, dev(f, k.dev).snr, blank);
    default:
        // Calculated or the sign-off: never read.
        return true;
    }
}

// Row r against the template, cell by cell from the left.
bool check(reading &in, int r, chain &f) {
    for (int c = 1; c <= cols;) {
        if (const sheet_cell *k = cell_at(c, r)) {
            if (!entry(in, *k, f)) return false;
            c = k->col + k->width;
            continue;
        }
        unsigned char want = r <= 23 ? static_cast<unsigned char>(sheet[r - 1][c - 1]) : ' ';
        unsigned char got = static_cast<unsigned char>(in.row[r - 1][c - 1]);
        if (got != want)
            return fail(in, r, nullptr,
                        "column " + std::to_string(c) + " is " + shown(got) + ", not " +
                            shown(want) + " as in a delvaron worksheet");
        ++c;
    }
    return true;
}

// Splits the bytes into rows. Returns how many were read before the first
// fault of form, which it leaves in form.
int split(reading &in, const char *data, std::size_t len, std::string &form) {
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
        std::memset(in.row[lines], ' ', cols);
        in.row[lines][cols] = '\0';
        std::memcpy(in.row[lines], data + i, e - i);
        ++lines;
        i = j + 1;
    }
    // Only the blank last row may be missing altogether.
    if (lines < rows - 1) {
        form = "ends after line " + std::to_string(lines) + " of 24, not a delvaron worksheet";
    } else if (lines == rows - 1) {
        std::memset(in.row[lines], ' ', cols);
        in.row[lines][cols] = '\0';
        ++lines;
    }
    return lines;
}

} // namespace

bool capture_read(std::string_view bytes, chain &f, std::string &why) {
    // The straight wire, for the device cells left blank; inputs never
    // entered until a dBm cell says otherwise.
    f = wire_chain(sheet_devices);
    // Every row is checked up to the first line that breaks the form, so
    // that the fault reported is always the first in the file.
    reading in;
    std::string form;
    int lines = split(in, bytes.data(), bytes.size(), form);
    for (int r = 1; r <= lines; ++r)
        if (!check(in, r, f)) break;
    if (in.fault.empty()) in.fault = form;
    why = in.fault;
    return in.fault.empty();
}
