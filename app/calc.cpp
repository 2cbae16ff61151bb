#include "delvaron.h"

#include "kit/kit.h"

#include <cmath>

void (*sheet_changed)() = nullptr;

// Each device passes on the noise at its input, changed by its gain, and
// adds its own noise at minus its S/N in dBm; the two add as powers.
void calc() {
    show_number(cell_of(c_in_snr), in_level - in_noise);
    out_lev[0] = in_level;
    noise_lev[0] = in_noise;
    for (int i = 1; i <= devices; ++i) {
        out_lev[i] = out_lev[i - 1] + gain[i];
        double n1 = std::exp(std::log(10.0) * ((noise_lev[i - 1] + gain[i]) / 20.0));
        double n2 = std::exp(std::log(10.0) * ((-snr[i]) / 20.0));
        noise_lev[i] = 20.0 * std::log(std::sqrt(n1 * n1 + n2 * n2)) / std::log(10.0);
    }
    for (int i = 1; i <= devices; ++i) {
        show_number(cell_of(c_head, i), clip_lev[i] - out_lev[i], true);
        show_number(cell_of(c_out, i), out_lev[i], true);
        show_number(cell_of(c_nlev, i), noise_lev[i], true);
        show_number(cell_of(c_dyn, i), out_lev[i] - noise_lev[i], true);
    }
    if (sheet_changed) sheet_changed();
}
