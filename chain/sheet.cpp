// The worksheet as a form: its template, and a chain's capture written
// into it cell by cell, as the worksheet would show it.
#include "chain/sheet.h"

#include "base/text.h"
#include "chain/cells.h"
#include "chain/compute.h"
#include "chain/number.h"
#include "version.h"

#include <cstdio>
#include <cstring>

// clang-format off
const char *const sheet[23] = {
    TITLE_LINE,
    "                                                                                ",
    "DELVARON: ______________________________________________________                ",
    "                                                                                ",
    "+---- INPUT LEVEL --------+   +++++++++++++++++++++++++++++++++++++++++         ",
    "|         dBm     uv      |   ++ DEFAULT DEVICE is a straight -WIRE- ++         ",
    "|Signal:                  |   ++ dBm is dB reference to 1 mv at 600  ++         ",
    "|Noise :                  |   ++ S/N is SIGNAL to NOISE in dB        ++         ",
    "|S/N dB:                  |   +++++++++++++++++++++++++++++++++++++++++         ",
    "+-----------+-------------+     -----> Signal Flow ----->                       ",
    "+---------+ | +--<1>--+   +--<2>--+   +--<3>--+   +--<4>--+   +--<5>--+         ",
    "|DEVICE   | | |       |   |       |   |       |   |       |   |       |         ",
    "|GAIN dB  | | |       |   |       |   |       |   |       |   |       |         ",
    "|CLIP dBm | +-+       +-*-+       +-*-+       +-*-+       +-*-+       +-+       ",
    "|S/N dB   |   |       | ! |       | ! |       | ! |       | ! |       | !       ",
    "+---------+   +-------+ ! +-------+ ! +-------+ ! +-------+ ! +-------+ !       ",
    "                        !           !           !           !           !       ",
    "+----------------+  +---*---+   +---*---+   +---*---+   +---*---+   +---*---+   ",
    "|HEAD ROOM dB    |  |       |   |       |   |       |   |       |   |       |   ",
    "|OUTPUT LEVEL dBm|  |       |   |       |   |       |   |       |   |       |   ",
    "|NOISE LEVEL dBm |  |       |   |       |   |       |   |       |   |       |   ",
    "|DYN RNGE S/N  dB|  |       |   |       |   |       |   |       |   |       |   ",
    "+----------------+  +--<1>--+   +--<2>--+   +--<3>--+   +--<4>--+   +--<5>--+   ",
};
// clang-format on

constexpr int length(const char *s) {
    // Counts by hand in a constexpr function, so that the assertions below can measure the text
    // while compiling. It needs a terminated string, and the count leaves the terminator out.
    int n = 0;
    while (s[n])
        ++n;
    return n;
}
// capture_of copies exactly 80 bytes out of every template row, so a shorter title would be read
// past its end and a longer one cut.
static_assert(length(TITLE_LINE) == 80);
// The sign-off ends the title line.
static_assert(length(SIGN_OFF) == sign_off_width && sign_off_col + sign_off_width - 1 == 80);

namespace {

// One row more than the template's 23: the last is blank.
constexpr int rows = 24, cols = 80;

// The rows carry no terminators and start out uninitialised, so every row must be filled from the
// template before a cell is written over it.
struct form {
    char row[rows][cols];

    // Copies exactly the cell's width, so s must have at least that many bytes. Cells count rows
    // and columns from 1, the array from 0.
    void put(const sheet_cell &c, const char *s) {
        std::memcpy(&row[c.row - 1][c.col - 1], s, static_cast<std::size_t>(c.width));
    }
    void number(const sheet_cell &c, double v) {
        // Room for any finite double: the largest has 309 digits before the point.
        char s[400];
        // The width only pads on the left; it never shortens a longer number.
        std::snprintf(s, sizeof s, "%*.*f", c.width, c.decimals, v);
        // A number wider than its cell runs on to the right, as the screen
        // showed it, up to the row's end.
        std::size_t n = std::strlen(s), room = static_cast<std::size_t>(cols - c.col + 1);
        // At column 78 the room is 80 - 78 + 1 = 3, so of "-123.45" only "-12" is written, and the
        // next row stays intact.
        std::memcpy(&row[c.row - 1][c.col - 1], s, n < room ? n : room);
    }
};

} // namespace

// Reads devices 1 to 5 without checking the count, so a shorter chain has to be padded by
// sheet_chain first. Devices past the fifth are not drawn.
std::string capture_of(const chain &c, const results *r) {
    form f;
    // The temporary string of blanks lives until the whole statement ends, so its pointer is still
    // good while memcpy reads it.
    for (int y = 0; y < rows; ++y)
        std::memcpy(f.row[y], y < 23 ? sheet[y] : std::string(cols, ' ').c_str(), cols);
    f.put(cell_of(c_id), c.id);
    // With no signal entered both its cells keep the template's blanks, rather than showing a zero
    // that would read as a level.
    if (c.has_signal) {
        f.number(cell_of(c_signal), c.signal);
        f.number(cell_of(c_signal_uv), dbm_to_uv(c.signal));
    }
    if (c.has_noise) {
        f.number(cell_of(c_noise), c.noise);
        f.number(cell_of(c_noise_uv), dbm_to_uv(c.noise));
    }
    for (int n = 1; n <= sheet_devices; ++n) {
        const device &d = c.devices[n - 1];
        f.put(cell_of(c_label, n), d.label);
        f.number(cell_of(c_gain, n), d.gain);
        f.number(cell_of(c_clip, n), d.clip);
        f.number(cell_of(c_snr, n), d.snr);
    }
    // The null test has to come before the flag is read. Node 0 is the input, and nodes 1 to 5
    // line up with the device numbers.
    if (r && r->calculated) {
        const node_result &in = r->node[0];
        // Both levels are in dBm, so their difference is the ratio in dB: -10 over -90 gives 80.
        f.number(cell_of(c_in_snr), in.signal - in.noise);
        for (int n = 1; n <= sheet_devices; ++n) {
            const node_result &d = r->node[n];
            f.number(cell_of(c_head, n), d.headroom);
            f.number(cell_of(c_out, n), d.signal);
            f.number(cell_of(c_nlev, n), d.noise);
            f.number(cell_of(c_dyn, n), d.dyn_range);
        }
    }
    std::string s;
    // 24 rows of 82 bytes, 1968 in all, so appending never reallocates.
    s.reserve(rows * (cols + 2));
    for (const auto &line : f.row) {
        // The length is given because a row has no terminator to stop at.
        s.append(line, cols);
        s += "\r\n";
    }
    return s;
}

bool is_wire(const device &d) {
    // The label is compared with its blanks and the numbers exactly, so a gain of 0.001 dB where
    // the wire has 0 already makes it a device of its own.
    return std::strcmp(d.label, wire_label) == 0 && d.gain == wire_gain && d.clip == wire_clip &&
           d.snr == wire_snr && d.given == noise_given::snr && !d.has_range && d.tol_gain == 0 &&
           d.tol_clip == 0 && d.tol_snr == 0;
}

chain sheet_chain(const chain &c) {
    chain s = c;
    // The test keeps resize from cutting a longer chain: 3 devices become 5, while 7 stay 7.
    if (s.devices.count() < sheet_devices)
        s.devices.resize(static_cast<std::size_t>(sheet_devices), wire_device);
    return s;
}

std::string padding_note(const chain &c, const std::string &src) {
    const int listed = c.devices.count();
    if (listed >= sheet_devices) return "";
    const results a = compute(c), b = compute(sheet_chain(c));
    // The output before padding is the last listed device, or the input itself for an empty chain;
    // after padding it is device 5.
    const node_result &was = a.node[listed], &now = b.node[sheet_devices];
    // Compared as printed, so a change that rounds away is not reported: 70.001 and 70.004 both
    // read 70.00.
    const bool noise = fixed_text(was.noise) != fixed_text(now.noise) ||
                       fixed_text(was.dyn_range) != fixed_text(now.dyn_range);
    // A wire clips first where its headroom shows below every listed
    // device's; for a chain of none, where it clips.
    const bool clip = b.limit > listed && (listed == 0 ? shown_below_zero(b.node[b.limit].headroom)
                                                       : fixed_text(b.node[b.limit].headroom) !=
                                                             fixed_text(a.node[a.limit].headroom));
    if (!noise && !clip) return "";
    std::string s = src + ": " + std::to_string(listed) + (listed == 1 ? " device" : " devices") +
                    ", padded with straight wires to the worksheet's " +
                    std::to_string(sheet_devices) + ", which change its figures:";
    if (noise)
        s += " the output's dynamic range " + fixed_text(was.dyn_range) + " dB becomes " +
             fixed_text(now.dyn_range) + " dB";
    // The semicolon is needed only when the noise part was written before this one.
    if (clip)
        s += std::string(noise ? ";" : "") + " device " + std::to_string(b.limit) +
             ", a wire, has the least headroom, " + fixed_text(b.node[b.limit].headroom) + " dB";
    return s;
}
