// The worksheet program: its screen, its chain and its commands.
#pragma once

#include <array>
#include <cstddef>

// The devices of the chain, numbered 1 to devices everywhere, as the user
// sees them.
constexpr int devices = 5;

// The device whose number key k is; 0 for any other key.
constexpr int device_key(int k) {
    return k >= '1' && k < '1' + devices ? k - '0' : 0;
}

// The cell map. Device n has its device cells at column dev_col(n) and its
// result cells at column res_col(n).
constexpr int dev_col(int n) {
    return 16 + 12 * (n - 1);
}
constexpr int res_col(int n) {
    return 22 + 12 * (n - 1);
}
constexpr int id_row = 3, id_col = 11, id_width = 55;
constexpr int sig_row = 7, noise_row = 8, snr_row = 9;
constexpr int dbm_col = 9, uv_col = 17;
constexpr int label_row = 12, gain_row = 13, clip_row = 14, dsnr_row = 15;
constexpr int head_row = 19, out_row = 20, nlev_row = 21, dyn_row = 22;
constexpr int cmd_row = 25;
// The 13-character sign-off at the end of the title line.
constexpr int sign_off_col = 68, sign_off_width = 13;

// What a cell of the worksheet holds: the sign-off (the version), the
// chain ID; the input levels typed in dBm and shown again in microvolts;
// the input S/N, calculated; a device's label, gain, clip level and S/N,
// typed; its headroom, output level, noise level and dynamic range,
// calculated.
enum cell_kind {
    c_sign_off,
    c_id,
    c_signal,
    c_noise,
    c_signal_uv,
    c_noise_uv,
    c_in_snr,
    c_label,
    c_gain,
    c_clip,
    c_snr,
    c_head,
    c_out,
    c_nlev,
    c_dyn,
};

struct sheet_cell {
    int row, col, width;
    cell_kind kind;
    int dev;      // 1 to devices for a device's cells and results, else 0
    bool entry;   // painted in reverse video at start-up
    int decimals; // of a number; -1 for text
};

// Every cell the program writes, row by row and left to right within a row,
// which is also the order the start-up paint lays the entry cells down in.
constexpr std::array<sheet_cell, 7 + 8 * devices> make_sheet_cells() {
    std::array<sheet_cell, 7 + 8 * devices> t{};
    std::size_t i = 0;
    t[i++] = {1, sign_off_col, sign_off_width, c_sign_off, 0, false, -1};
    t[i++] = {id_row, id_col, id_width, c_id, 0, false, -1};
    t[i++] = {sig_row, dbm_col, 7, c_signal, 0, true, 2};
    t[i++] = {sig_row, uv_col, 10, c_signal_uv, 0, true, 1};
    t[i++] = {noise_row, dbm_col, 7, c_noise, 0, true, 2};
    t[i++] = {noise_row, uv_col, 10, c_noise_uv, 0, true, 1};
    t[i++] = {snr_row, dbm_col, 7, c_in_snr, 0, false, 2};
    const cell_kind device_rows[] = {c_label, c_gain, c_clip, c_snr};
    for (int r = 0; r < 4; ++r)
        for (int n = 1; n <= devices; ++n)
            t[i++] = {label_row + r, dev_col(n), 7, device_rows[r], n, true, r == 0 ? -1 : 2};
    const cell_kind result_rows[] = {c_head, c_out, c_nlev, c_dyn};
    for (int r = 0; r < 4; ++r)
        for (int n = 1; n <= devices; ++n)
            t[i++] = {head_row + r, res_col(n), 7, result_rows[r], n, false, 2};
    return t;
}
inline constexpr auto sheet_cells = make_sheet_cells();

// The cell of a kind, for device dev where it is a device's.
constexpr const sheet_cell &cell_of(cell_kind kind, int dev = 0) {
    for (const sheet_cell &c : sheet_cells)
        if (c.kind == kind && c.dev == dev) return c;
    return sheet_cells[0]; // not reached: every kind is in the table
}
// The cell that (x, y) lies in; nullptr on the template's frame.
constexpr const sheet_cell *cell_at(int x, int y) {
    for (const sheet_cell &c : sheet_cells)
        if (c.row == y && x >= c.col && x < c.col + c.width) return &c;
    return nullptr;
}

// Worksheet.
extern const char *const sheet[23];
void start_paint();
// A number in its cell, filling the cell's width with its decimals: in the
// cell's own attributes, or with in_text_attr set in text_attr.
void show_number(const sheet_cell &c, double v, bool in_text_attr = false);

// Paints the worksheet and makes the five devices straight wires; given a
// chain read from a file (load.h), then writes it in and calculates it once.
struct chain_file;
void start_up(const chain_file *f = nullptr);
// Starts up, then runs the main command loop; returns when the user has
// confirmed quitting.
void main_loop(const chain_file *f = nullptr);

// The chain: index 0 is the chain input, 1 to devices the devices.
extern double in_level, in_noise;
extern double gain[devices + 1], clip_lev[devices + 1], snr[devices + 1];
extern double out_lev[devices + 1], noise_lev[devices + 1];
void chain_reset();
// The straight wire, which every device is until typed otherwise.
inline constexpr char wire_label[] = "--wire-";
constexpr double wire_gain = 0.0, wire_clip = 40.0, wire_snr = 125.0;
// Device n takes the values and shows them in its cells, as typed ones
// show; the label is its cell's 7 characters.
void set_device(int n, const char *label, double g, double clip, double s);
// Makes device n a straight wire.
void device_deflt(int n);
double volts_to_dbm(double v);
double dbm_to_uv(double dbm);
double to_number(const char *text);
// to_number, also giving where the number it read ends (text itself when
// there is none).
double scan_number(const char *text, const char **end);

// The limits of every number typed in, by row.
enum limit_row { lim_level, lim_volts, lim_gain, lim_clip, lim_snr };
bool within(limit_row row, double value);
// The value within the row's limits nearest to value: value itself when it
// is within, NaN for NaN. For the volts row, in dBm.
double nearest_within(limit_row row, double value);
// The row's limits in words, "-100 to 100 dB".
const char *limits_text(limit_row row);

// A number typed at the cursor into the line editor, 10 characters wide:
// a blank first character leaves the editor; a value outside row's limits
// rings the bell and changes nothing; an accepted one is stored in value,
// in dBm for volts, for the caller to show.
enum entry_outcome { entry_left, entry_refused, entry_taken };
entry_outcome number_entry(limit_row row, double &value);

void calc();
// Called, when set, after each calculation and each chain ID entry, while
// the worksheet is on the screen: for a view of the chain beside it.
extern void (*sheet_changed)();
void input_level();
// Shows the stored signal or noise level in its cells as an accepted entry
// does.
void show_input(bool noise);
// The device editor, starting on device n.
void device(short n);

// Help.
void page(const char *msg, int pg, int n);
