// The chain's numbers: the limits of every value typed in, levels in volts
// and in dBm, and the grammar a typed number is read with.
#pragma once

double volts_to_dbm(double v);
double dbm_to_uv(double dbm);
double to_number(const char *text);
// to_number, also giving where the number it read ends (text itself when
// there is none).
double scan_number(const char *text, const char **end);

// The limits of every number typed in, by row. lim_noise is the command
// line's input noise, lower than the worksheet's level row takes; lim_ein
// and lim_bits a device's noise given as an EIN (dBu) or a converter's bits;
// lim_threshold --check's number, wider than any figure of a chain of 99
// devices can be in any unit it is checked in.
enum limit_row {
    lim_level,
    lim_volts,
    lim_gain,
    lim_clip,
    lim_snr,
    lim_noise,
    lim_ein,
    lim_bits,
    lim_threshold,
    // What the kinds of device and a microphone rest on.
    lim_full_scale,
    lim_power,
    lim_load,
    lim_speaker_sens,
    lim_distance,
    lim_spl,
    lim_mic_sens
};
bool within(limit_row row, double value);
// The value within the row's limits nearest to value: value itself when it
// is within, NaN for NaN. For the volts row, in dBm.
double nearest_within(limit_row row, double value);
// The row's limits in words, "-100 to 100 dB".
const char *limits_text(limit_row row);
