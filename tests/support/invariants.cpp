#include "invariants.h"
#include "scenario.h"
#include "util.h"

#include "app/model.h"
#include "chain/compute.h"
#include "chain/number.h"
#include "chain/sheet.h"
#include "platform/pc.h"

#include <cmath>
#include <cstdio>
#include <string>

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

std::string input_fault(bool entered, double level, int row, const char *name) {
    std::string dbm = text(dbm_col, row, 7), uv = text(uv_col, row, 10);
    if (blank(dbm) && blank(uv))
        return !entered && level == 0.0 ? "" : std::string(name) + " not shown";
    if (!entered) return std::string(name) + " shown but not entered";
    if (dbm != fmt("%7.2f", level) || uv != fmt("%10.1f", dbm_to_uv(level)))
        return std::string(name) + " cells differ from the model";
    return "";
}

} // namespace

bool at_main_menu() {
    return text(1, 25, 8) == "SELECT: " && cur_x == 77 && cur_y == 25 && text_attr == 7;
}

// The worksheet's value written out as a capture, the way the worksheet
// shows a chain, and held against the screen: the labels, the ID, which
// input was entered and the figures cannot differ from what is shown.
std::string paint_fault() {
    const std::string want = capture_of(the_sheet.held, &the_sheet.figures);
    for (int y = 1; y <= 24; ++y)
        for (int x = 1; x <= 80; ++x)
            if (cell_ch(x, y) !=
                static_cast<unsigned char>(want[static_cast<std::size_t>((y - 1) * 82 + x - 1)]))
                return "the worksheet's value painted afresh differs at (" + std::to_string(x) +
                       "," + std::to_string(y) + ")";
    return "";
}

std::string sheet_fault() {
    const chain &w = the_sheet.held;
    const results &r = the_sheet.figures;
    if (text_attr != 7) return "attribute not 7";
    if (w.devices.count() != 5) return "not five devices";
    // The limits written out again here, not taken from the program.
    for (double v : {w.signal, w.noise})
        if (!(v >= -125.0 && v <= 40.0)) return "input level out of limits";
    for (int n = 1; n <= 5; ++n) {
        const device &d = w.devices[n - 1];
        if (!(d.gain >= -100.0 && d.gain <= 100.0)) return "gain out of limits";
        if (!(d.clip >= -125.0 && d.clip <= 60.0)) return "clip level out of limits";
        if (!(d.snr > 0.0 && d.snr <= 175.0)) return "S/N out of limits";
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
        const device &d = w.devices[n - 1];
        if (text(x, gain_row, 7) != fmt("%7.2f", d.gain)) return "gain cell differs";
        if (text(x, clip_row, 7) != fmt("%7.2f", d.clip)) return "clip cell differs";
        if (text(x, dsnr_row, 7) != fmt("%7.2f", d.snr)) return "S/N cell differs";
    }
    std::string f = input_fault(w.has_signal, w.signal, sig_row, "signal");
    if (f.empty()) f = input_fault(w.has_noise, w.noise, noise_row, "noise");
    if (!f.empty()) return f;
    if (f = paint_fault(); !f.empty()) return f;

    // The results are blank until the first calculation, then always those
    // of the model, since the model changes only inside the editors.
    std::string snr_cell = text(dbm_col, snr_row, 7);
    if (blank(snr_cell)) {
        if (r.calculated) return "calculated but the input S/N not shown";
        for (int n = 1; n <= 5; ++n)
            for (int y = head_row; y <= dyn_row; ++y)
                if (!blank(text(res_col(n), y, 7))) return "results without input S/N";
        return "";
    }
    if (!r.calculated) return "results shown but not calculated";
    if (r.node.count() != 6) return "not six nodes of results";
    const results now = compute(w);
    if (snr_cell != fmt("%7.2f", w.signal - w.noise)) return "input S/N cell differs";
    for (int n = 0; n <= 5; ++n) {
        const node_result &d = r.node[n];
        if (d.signal != now.node[n].signal || d.noise != now.node[n].noise)
            return "results of node " + std::to_string(n) + " not those of the chain";
        if (std::string(d.label) != now.node[n].label)
            return "results of node " + std::to_string(n) + " under another label";
    }
    for (int n = 1; n <= 5; ++n) {
        int x = res_col(n);
        const double out = r.node[n].signal, noise = r.node[n].noise;
        if (text(x, head_row, 7) != fmt("%7.2f", w.devices[n - 1].clip - out) ||
            text(x, out_row, 7) != fmt("%7.2f", out) ||
            text(x, nlev_row, 7) != fmt("%7.2f", noise) ||
            text(x, dyn_row, 7) != fmt("%7.2f", out - noise))
            return "result cells of device " + std::to_string(n) + " differ";
        if (!std::isfinite(noise)) return "noise level not finite";
    }
    if (std::string(r.id) != w.id) return "results under another ID";
    return "";
}
