#include "invariants.h"
#include "scenario.h"
#include "util.h"

#include "app/model.h"
#include "chain/number.h"
#include "platform/pc.h"

#include <cmath>
#include <cstdio>

namespace {

bool blank(const std::string &s) {
    return s.find_first_not_of(' ') == std::string::npos;
}

// Cells that the program writes into, from its own table of them; the rest
// of rows 1 to 23, the sign-off included, is the template. The start-up
// paint, made from the same table, is held against the pictures of
// sheets.cpp elsewhere.
bool cell(int x, int y) {
    const sheet_cell *c = cell_at(x, y);
    return c && c->kind != c_sign_off;
}

bool entry_cell(int x, int y) {
    const sheet_cell *c = cell_at(x, y);
    return c && c->entry;
}

std::string input_fault(double level, int row, const char *name) {
    std::string dbm = text(dbm_col, row, 7), uv = text(uv_col, row, 10);
    if (blank(dbm) && blank(uv)) return level == 0.0 ? "" : std::string(name) + " not shown";
    if (dbm != fmt("%7.2f", level) || uv != fmt("%10.1f", dbm_to_uv(level)))
        return std::string(name) + " cells differ from the model";
    return "";
}

} // namespace

bool at_main_menu() {
    return text(1, 25, 8) == "SELECT: " && cur_x == 77 && cur_y == 25 && text_attr == 7;
}

std::string sheet_fault() {
    if (text_attr != 7) return "attribute not 7";
    // The limits written out again here, not taken from the program.
    for (double v : {in_level, in_noise})
        if (!(v >= -125.0 && v <= 40.0)) return "input level out of limits";
    for (int n = 1; n <= 5; ++n) {
        if (!(gain[n] >= -100.0 && gain[n] <= 100.0)) return "gain out of limits";
        if (!(clip_lev[n] >= -125.0 && clip_lev[n] <= 60.0)) return "clip level out of limits";
        if (!(snr[n] > 0.0 && snr[n] <= 175.0)) return "S/N out of limits";
    }
    for (int y = 1; y <= 23; ++y)
        for (int x = 1; x <= 80; ++x) {
            if (cell_attr(x, y) != (entry_cell(x, y) ? 112 : 7))
                return "attribute of (" + std::to_string(x) + "," + std::to_string(y) + ")";
            if (!cell(x, y) && cell_ch(x, y) != static_cast<unsigned char>(sheet[y - 1][x - 1]))
                return "template broken at (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    if (!blank(text(1, 24, 80))) return "row 24 not blank";
    for (int x = 1; x <= 80; ++x)
        if (cell_attr(x, 24) != 7) return "row 24 attribute";

    std::string id = text(id_col, id_row, id_width);
    if (id != std::string(54, '_') + " " && id.find(' ') != std::string::npos)
        return "blank in the chain ID";
    for (int n = 1; n <= 5; ++n) {
        int x = dev_col(n);
        if (text(x, gain_row, 7) != fmt("%7.2f", gain[n])) return "gain cell differs";
        if (text(x, clip_row, 7) != fmt("%7.2f", clip_lev[n])) return "clip cell differs";
        if (text(x, dsnr_row, 7) != fmt("%7.2f", snr[n])) return "S/N cell differs";
    }
    std::string f = input_fault(in_level, sig_row, "signal");
    if (f.empty()) f = input_fault(in_noise, noise_row, "noise");
    if (!f.empty()) return f;

    // The results are blank until the first calculation, then always those
    // of the model, since the model changes only inside the editors.
    std::string snr_cell = text(dbm_col, snr_row, 7);
    if (blank(snr_cell)) {
        for (int n = 1; n <= 5; ++n)
            for (int y = head_row; y <= dyn_row; ++y)
                if (!blank(text(res_col(n), y, 7))) return "results without input S/N";
        return "";
    }
    if (snr_cell != fmt("%7.2f", in_level - in_noise)) return "input S/N cell differs";
    for (int n = 1; n <= 5; ++n) {
        int x = res_col(n);
        if (text(x, head_row, 7) != fmt("%7.2f", clip_lev[n] - out_lev[n]) ||
            text(x, out_row, 7) != fmt("%7.2f", out_lev[n]) ||
            text(x, nlev_row, 7) != fmt("%7.2f", noise_lev[n]) ||
            text(x, dyn_row, 7) != fmt("%7.2f", out_lev[n] - noise_lev[n]))
            return "result cells of device " + std::to_string(n) + " differ";
        if (!std::isfinite(noise_lev[n])) return "noise level not finite";
    }
    return "";
}
