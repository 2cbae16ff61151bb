// The worksheet's cell map: where each cell lies on the 80x25 screen, what
// it holds, and the named value it shows. The worksheet alone reads it; the
// rest of the program names values by value_kind.
#pragma once

#include "chain/sheet.h"
#include "chain/value_table.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <optional>

// The cell map. Device n has its device cells at column dev_col(n) and its
// result cells at column res_col(n).
constexpr int dev_col(int n) {
    return 16 + 12 * (n - 1);
}
constexpr int res_col(int n) {
    return 22 + 12 * (n - 1);
}
constexpr int id_row = 3, id_col = 11;
constexpr int sig_row = 7, noise_row = 8, snr_row = 9;
constexpr int dbm_col = 9, uv_col = 17;
constexpr int label_row = 12, gain_row = 13, clip_row = 14, dsnr_row = 15;
// The screen the cells lie on, command line included.
constexpr int sheet_cols = 80, sheet_rows = 25;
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
    int dev;      // 1 to sheet_devices for a device's cells and results, else 0
    bool entry;   // painted in reverse video at start-up
    int decimals; // of a number; -1 for text
};

// Every cell the program writes, row by row and left to right within a row,
// which is also the order the start-up paint lays the entry cells down in.
constexpr std::array<sheet_cell, 7 + 8 * sheet_devices> make_sheet_cells() {
    std::array<sheet_cell, 7 + 8 * sheet_devices> t{};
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
        for (int n = 1; n <= sheet_devices; ++n)
            t[i++] = {label_row + r, dev_col(n), 7, device_rows[r], n, true, r == 0 ? -1 : 2};
    const cell_kind result_rows[] = {c_head, c_out, c_nlev, c_dyn};
    for (int r = 0; r < 4; ++r)
        for (int n = 1; n <= sheet_devices; ++n)
            t[i++] = {head_row + r, res_col(n), 7, result_rows[r], n, false, 2};
    return t;
}
inline constexpr auto sheet_cells = make_sheet_cells();

// Where a kind's cells start in sheet_cells: the chain-wide cells one each,
// a device's five side by side.
constexpr std::size_t first_cell(cell_kind kind) {
    std::size_t i = 0;
    while (sheet_cells[i].kind != kind)
        ++i;
    return i;
}
constexpr bool of_each_device(cell_kind kind) {
    return sheet_cells[first_cell(kind)].dev != 0;
}
// Every kind has its cells, once each, where first_cell finds them.
constexpr bool cells_complete() {
    for (int k = c_sign_off; k <= c_dyn; ++k) {
        const auto kind = static_cast<cell_kind>(k);
        std::size_t i = 0, count = 0;
        for (; i < sheet_cells.size(); ++i)
            count += sheet_cells[i].kind == kind;
        const std::size_t at = first_cell(kind);
        const bool each = of_each_device(kind);
        if (count != (each ? static_cast<std::size_t>(sheet_devices) : 1U)) return false;
        for (int n = 1; each && n <= sheet_devices; ++n)
            if (sheet_cells[at + static_cast<std::size_t>(n - 1)].dev != n ||
                sheet_cells[at + static_cast<std::size_t>(n - 1)].kind != kind)
                return false;
    }
    return true;
}
static_assert(cells_complete());

// The cell of a kind, for device dev (1 to sheet_devices) where it is a device's,
// dev 0 where it is not; any other pair is a fault of the caller's.
constexpr const sheet_cell &cell_of(cell_kind kind, int dev = 0) {
    const bool each = of_each_device(kind);
    if (each ? dev < 1 || dev > sheet_devices : dev != 0) std::abort();
    return sheet_cells[first_cell(kind) + (each ? static_cast<std::size_t>(dev - 1) : 0U)];
}

// The named value a cell shows; none for the sign-off, an input level in
// microvolts (the dBm cell's value shown again) and the input S/N, which is
// the worksheet's alone.
constexpr std::optional<value_kind> value_in(cell_kind kind) {
    switch (kind) {
    case c_id:
        return v_id;
    case c_signal:
        return v_signal;
    case c_noise:
        return v_noise;
    case c_label:
        return v_label;
    case c_gain:
        return v_gain;
    case c_clip:
        return v_clip;
    case c_snr:
        return v_snr;
    case c_head:
        return v_head;
    case c_out:
        return v_out;
    case c_nlev:
        return v_nlev;
    case c_dyn:
        return v_dyn;
    case c_sign_off:
    case c_signal_uv:
    case c_noise_uv:
    case c_in_snr:
        break;
    }
    return std::nullopt;
}
// Which cell each position of the screen lies in, 1 past its index (0 for
// none): asked of every cell on every check of a screen, so looked up, not
// searched.
using cell_index_table = std::array<std::array<unsigned char, sheet_cols + 1>, sheet_rows + 1>;
constexpr cell_index_table make_cell_index() {
    cell_index_table t{};
    for (std::size_t i = 0; i < sheet_cells.size(); ++i) {
        const sheet_cell &c = sheet_cells[i];
        for (int x = c.col; x < c.col + c.width; ++x)
            t[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(x)] =
                static_cast<unsigned char>(i + 1);
    }
    return t;
}
inline constexpr auto cell_index = make_cell_index();
// The cell that (x, y) lies in; nullptr on the template's frame.
constexpr const sheet_cell *cell_at(int x, int y) {
    if (x < 1 || x > sheet_cols || y < 1 || y > sheet_rows) return nullptr;
    unsigned char i = cell_index[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    return i == 0 ? nullptr : &sheet_cells[i - 1U];
}
