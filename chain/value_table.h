// The named values: every value a chain holds and every figure computed at
// a device, in one table that the options, JSON, the reports, the
// completions and the manual all take their names, units and limits from.
#pragma once

#include "chain/number.h"

#include <array>
#include <cstddef>
#include <string_view>

// The values entered (the ID, the input levels, a device's label, gain,
// clip level and S/N, or its noise as an EIN or a converter's bits), then
// the figures computed at each device.
enum value_kind {
    v_id,
    v_signal,
    v_noise,
    v_label,
    v_gain,
    v_clip,
    v_snr,
    v_ein,
    v_bits,
    v_head,
    v_peak,
    v_dyn,
    v_nlev,
    v_out,
    v_lost,
    v_peak_level,
    // What a converter, an amplifier, a loudspeaker and a microphone rest on.
    v_full_scale,
    v_power,
    v_load,
    v_sensitivity,
    v_distance,
    v_max_spl,
    v_mic_sens,
    v_mic_spl,
    v_mic_noise,
    v_mic_max,
};

// Where a value lives, which says how it is named: the chain's own ("id"),
// the input's ("in.signal"), a device's ("d3.gain"); a figure is computed
// at every device ("headroom", or "d3.headroom" for one).
enum class value_domain { chain, input, device, figure };

// The options that take a value by its name.
enum value_use : unsigned {
    use_none = 0,
    use_set = 1,       // --set, and the JSON chain
    use_sweep = 2,     // --sweep: a number that a step may land anywhere in
    use_tolerance = 4, // --tolerance, and all.NAME for every device
};

// What a figure rests on: an input level never entered leaves it not known.
enum value_rests : unsigned { rests_on_none = 0, rests_on_signal = 1, rests_on_noise = 2 };
constexpr unsigned rests_on_both = rests_on_signal | rests_on_noise;

struct value_info {
    value_kind kind;
    const char *name;   // after "in." or "dN."; a figure's in --check
    const char *json;   // its key in a JSON chain or a report
    const char *said;   // in a message: "input signal dBm", "clip level"
    const char *column; // a report's column: "S/N", "dynamic range"
    const char *unit;   // "dB", "dBm", "dBu"; "" for a text or a count
    value_domain domain;
    limit_row limit;                // for a number entered
    unsigned uses;                  // value_use
    bool level;                     // a level, shown in the unit of --units
    bool text;                      // a text, not a number
    unsigned rests = rests_on_none; // value_rests, for a figure
};

// clang-format off
inline constexpr value_info value_table[] = {
    {v_id,     "id",       "id",       "chain ID",         "ID",       "",    value_domain::chain,  lim_level, use_set, false, true},
    {v_signal, "signal",   "signal",   "input signal dBm", "signal",   "dBm", value_domain::input,  lim_level, use_set | use_sweep | use_tolerance, true, false},
    {v_noise,  "noise",    "noise",    "input noise dBm",  "noise",    "dBm", value_domain::input,  lim_noise, use_set | use_sweep | use_tolerance, true, false},
    {v_label,  "label",    "label",    "label",            "label",    "",    value_domain::device, lim_level, use_set, false, true},
    {v_gain,   "gain",     "gain",     "gain",             "gain",     "dB",  value_domain::device, lim_gain,  use_set | use_sweep | use_tolerance, false, false},
    {v_clip,   "clip",     "clip",     "clip level",       "clip",     "dBm", value_domain::device, lim_clip,  use_set | use_sweep | use_tolerance, true, false},
    {v_snr,    "snr",      "snr",      "S/N",              "S/N",      "dB",  value_domain::device, lim_snr,   use_set | use_sweep | use_tolerance, false, false},
    {v_ein,    "ein",      "ein",      "EIN",              "EIN",      "dBu", value_domain::device, lim_ein,   use_set | use_sweep, false, false},
    // A converter's bits are whole, which no step is bound to keep.
    {v_bits,   "bits",     "bits",     "bits",             "bits",     "",    value_domain::device, lim_bits,  use_set, false, false},
    {v_head,   "headroom", "headroom", "headroom",         "headroom", "dB",  value_domain::figure, lim_level, use_none, false, false, rests_on_signal},
    // The headroom less the peaks --peaks gives.
    {v_peak,   "peak",     "peak_headroom", "peak headroom", "peak headroom", "dB", value_domain::figure, lim_level, use_none, false, false, rests_on_signal},
    {v_dyn,    "dr",       "dr",       "dynamic range",    "dynamic range", "dB", value_domain::figure, lim_level, use_none, false, false, rests_on_both},
    {v_nlev,   "noise",    "noise",    "noise",            "noise",    "dBm", value_domain::figure, lim_level, use_none, true, false, rests_on_noise},
    {v_out,    "output",   "output",   "output",           "output",   "dBm", value_domain::figure, lim_level, use_none, true, false, rests_on_signal},
    // The S/N lost since the chain input.
    {v_lost,   "lost",     "lost",     "S/N lost",         "S/N lost", "dB",  value_domain::figure, lim_level, use_none, false, false, rests_on_both},
    // The output level plus the peaks --peaks gives.
    {v_peak_level, "peak_level", "peak_level", "peak level", "peak level", "dBm", value_domain::figure, lim_level, use_none, true, false, rests_on_signal},
    {v_full_scale, "full_scale", "full_scale", "full scale", "full scale", "dBu", value_domain::device, lim_full_scale, use_set | use_sweep, false, false},
    {v_power,  "power",    "power",    "rated power",      "power",    "W",   value_domain::device, lim_power, use_set | use_sweep, false, false},
    {v_load,   "load",     "load",     "load",             "load",     "ohm", value_domain::device, lim_load,  use_set | use_sweep, false, false},
    {v_sensitivity, "sensitivity", "sensitivity", "sensitivity", "sensitivity", "dB SPL", value_domain::device, lim_speaker_sens, use_set | use_sweep, false, false},
    {v_distance, "distance", "distance", "distance",       "distance", "m",   value_domain::device, lim_distance, use_set | use_sweep, false, false},
    {v_max_spl, "max_spl", "max_spl",  "maximum SPL",      "max SPL",  "dB SPL", value_domain::device, lim_spl, use_set | use_sweep, false, false},
    {v_mic_sens, "sensitivity", "sensitivity", "microphone sensitivity", "sensitivity", "dBV/Pa", value_domain::input, lim_mic_sens, use_set | use_sweep, false, false},
    {v_mic_spl, "spl",     "spl",      "SPL at the microphone", "SPL", "dB SPL", value_domain::input, lim_spl, use_set | use_sweep, false, false},
    {v_mic_noise, "self_noise", "self_noise", "microphone self-noise", "self-noise", "dB SPL", value_domain::input, lim_spl, use_set | use_sweep, false, false},
    {v_mic_max, "max_spl", "max_spl",  "microphone maximum SPL", "max SPL", "dB SPL", value_domain::input, lim_spl, use_set | use_sweep, false, false},
};
// clang-format on

constexpr bool table_in_order() {
    for (std::size_t i = 0; i < std::size(value_table); ++i)
        if (value_table[i].kind != static_cast<value_kind>(i)) return false;
    return true;
}
static_assert(table_in_order(), "value_table is indexed by value_kind");

// The row of kind k, never null.
constexpr const value_info *value_of(value_kind k) {
    return &value_table[static_cast<std::size_t>(k)];
}
// Whether k is a value entered rather than a figure computed.
constexpr bool entered(value_kind k) {
    return value_of(k)->domain != value_domain::figure;
}
// Whether k is one a device has, entered or computed there.
constexpr bool at_device(value_kind k) {
    const value_domain d = value_of(k)->domain;
    return d == value_domain::device || d == value_domain::figure;
}

// The figures a condition may be on, in the table's order, which is the
// order --check lists them in.
constexpr std::size_t figure_count() {
    std::size_t n = 0;
    for (const value_info &v : value_table)
        n += v.domain == value_domain::figure;
    return n;
}
constexpr std::array<value_kind, figure_count()> make_figures() {
    std::array<value_kind, figure_count()> a{};
    std::size_t i = 0;
    for (const value_info &v : value_table)
        if (v.domain == value_domain::figure) a[i++] = v.kind;
    return a;
}
inline constexpr auto figures = make_figures();

// The names an option takes, as its reader checks them and its completion
// and its message list them: "id", "in.signal", "dN.gain" with dN. for any
// device; for --tolerance, then "all.gain" for each device value.
struct spelled_names {
    char text[1024]{};
    std::size_t at[64]{}, len[64]{};
    std::size_t n = 0;
    std::size_t used = 0;

    constexpr void add(std::string_view prefix, const char *name) {
        at[n] = used;
        for (char ch : prefix)
            text[used++] = ch;
        for (const char *p = name; *p; ++p)
            text[used++] = *p;
        len[n] = used - at[n];
        ++n;
    }
};
constexpr std::string_view prefix_of(value_domain d) {
    return d == value_domain::input ? "in." : d == value_domain::device ? "dN." : "";
}
constexpr spelled_names spell_names(value_use use) {
    spelled_names s;
    // The chain's, the input's, then a device's, whatever their rows' order.
    for (value_domain d : {value_domain::chain, value_domain::input, value_domain::device})
        for (const value_info &v : value_table)
            if ((v.uses & use) && v.domain == d) s.add(prefix_of(v.domain), v.name);
    if (use == use_tolerance)
        for (const value_info &v : value_table)
            if ((v.uses & use) && v.domain == value_domain::device) s.add("all.", v.name);
    return s;
}
template <const spelled_names &s> constexpr std::array<std::string_view, s.n> names_of() {
    std::array<std::string_view, s.n> a{};
    for (std::size_t i = 0; i < s.n; ++i)
        a[i] = std::string_view(s.text + s.at[i], s.len[i]);
    return a;
}
inline constexpr spelled_names set_spelled = spell_names(use_set);
inline constexpr spelled_names sweep_spelled = spell_names(use_sweep);
inline constexpr spelled_names tolerance_spelled = spell_names(use_tolerance);
