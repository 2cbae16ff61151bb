// The worksheet program: its screen, its chain and its commands.
#pragma once

// The cell map. Device n (1 to 5) has its device cells at column dev_col(n)
// and its result cells at column res_col(n).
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

// Worksheet.
extern const char *const sheet[23];
void start_paint();
// A number as every cell of the worksheet shows it, "%7.2f", at (x,y): in
// the cells' own attributes, or with in_text_attr set in text_attr.
void show_number(int x, int y, double v, bool in_text_attr = false);

// Paints the worksheet and makes the five devices straight wires; given a
// chain read from a file (load.h), then writes it in and calculates it once.
struct chain_file;
void start_up(const chain_file *f = nullptr);
// Starts up, then runs the main command loop; returns when the user has
// confirmed quitting.
void main_loop(const chain_file *f = nullptr);

// The chain: index 0 is the chain input, 1 to 5 the devices.
extern double in_level, in_noise;
extern double gain[8], clip_lev[8], snr[8], out_lev[8], noise_lev[8];
void chain_reset();
void device_deflt(int n);
double volts_to_dbm(double v);
double dbm_to_uv(double dbm);
double to_number(const char *text);
// to_number, also giving where the number it read ends (text itself when
// there is none).
double scan_number(const char *text, const char **end);

// The limits of every number typed in, by row.
enum limit_row { lim_level, lim_volts, lim_gain, lim_clip, lim_snr, lim_label };
bool within(limit_row row, double value);
// The row's limits in words, "-100 to 100 dB".
const char *limits_text(limit_row row);

void calc();
void input_level();
// Shows the stored signal or noise level in its cells as an accepted entry
// does.
void show_input(bool noise);
void device(short pos);

// Help.
void page(const char *msg, int pg, int n);
