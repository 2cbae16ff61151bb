#include "delvaron.h"

#include "kit/kit.h"

#include <cmath>
#include <cstdio>

static void cell(int x, int y, double v, bool attr) {
    char s[32];
    std::snprintf(s, sizeof s, "%7.2f", v);
    set_cursor(x, y);
    if (attr)
        attr_write(s);
    else
        tty_write(s);
}

// Each device passes on the noise at its input, changed by its gain, and
// adds its own noise at minus its S/N in dBm; the two add as powers.
void calc() {
    cell(dbm_col, snr_row, in_level - in_noise, false);
    out_lev[0] = in_level;
    noise_lev[0] = in_noise;
    for (int i = 1; i <= 5; ++i) {
        out_lev[i] = out_lev[i - 1] + gain[i];
        double n1 = std::exp(std::log(10.0) * ((noise_lev[i - 1] + gain[i]) / 20.0));
        double n2 = std::exp(std::log(10.0) * ((-snr[i]) / 20.0));
        noise_lev[i] = 20.0 * std::log(std::sqrt(n1 * n1 + n2 * n2)) / std::log(10.0);
    }
    for (int i = 1; i <= 5; ++i) {
        int x = res_col(i);
        cell(x, head_row, clip_lev[i] - out_lev[i], true);
        cell(x, out_row, out_lev[i], true);
        cell(x, nlev_row, noise_lev[i], true);
        cell(x, dyn_row, out_lev[i] - noise_lev[i], true);
    }
}
