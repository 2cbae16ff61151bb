// The values of the command line's options, read without side effects so
// that each can be checked (and fuzzed) on its own. Each reader gives false
// with one line in why on a fault.
#pragma once

#include "chain/fields.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The names each NAME=... option takes, dN. standing for any device: the
// one list its reader checks a name against and its completion offers,
// spelled from the values' table.
inline constexpr auto set_names = names_of<set_spelled>();
inline constexpr auto sweep_names = names_of<sweep_spelled>();
inline constexpr auto tolerance_names = names_of<tolerance_spelled>();
// Whether name is one of names, dN. read as d1. to d99.
bool named_in(std::span<const std::string_view> names, std::string_view name);
// "; did you mean d1.gain?" for a name a slip away from one of names, its
// device kept; empty when none is near.
std::string name_hint(std::span<const std::string_view> names, std::string_view name);

// A whole number as every option that takes one reads it: digits alone,
// no sign, blank, point or exponent, lo to hi.
bool read_whole(std::string_view s, std::uint64_t lo, std::uint64_t hi, std::uint64_t &n);

// --set NAME=VALUE: the name known, an ID not starting with a blank; the
// value is checked when it is set.
struct set_item {
    field f;
    std::string value;
};
bool parse_set(std::string_view arg, set_item &s, std::string &why);

// --check: headroom, dr, noise, output or lost, >= or <=, a number; dN. in
// front for one device. A level's number is in the unit of --units.
struct condition {
    value_kind what; // one of figures
    bool at_most;    // <=, else >=
    double x;
    int dev; // 0 for every device
    // On the change B - A in dB from chain A to chain B of --compare, not
    // on a figure of one chain.
    bool delta = false;
    // A level's unit where the condition names one ("-18dBFS", "4 dBu",
    // "100 dB SPL"), empty for the node's own; the nodes of other domains
    // are then left alone.
    std::string unit;
};
// The domain a condition's unit names (dBFS the digital, dB SPL the
// acoustic, any other the analog).
signal_domain unit_domain(const std::string &unit);
bool parse_check(std::string_view arg, condition &c, std::string &why);
// "headroom>=20", as given back in messages.
std::string condition_text(const condition &c);

// --sweep NAME=FROM:TO:STEP over a number field, FROM to TO inclusive.
constexpr long max_sweep_rows = 100000;
struct sweep_spec {
    field f;
    double from, to, step;
    long rows;
    int decimals; // the most that FROM, TO and STEP were typed with
};
bool parse_sweep(std::string_view arg, sweep_spec &s, std::string &why);
// The value of row i, FROM + i STEP without summing the steps, to the
// decimals typed: the value a --set of its text would give.
double sweep_value(const sweep_spec &s, long i);
// Row i's value as the rows show it, with the decimals typed.
std::string sweep_text(const sweep_spec &s, long i);

// --range dN=LO:HI: the gains device N can be set to, LO to HI dB.
struct range_item {
    int dev;
    double lo, hi;
};
bool parse_range(std::string_view arg, range_item &r, std::string &why);

// --keep d1,d3: which devices keep their gain.
bool parse_keep(std::string_view arg, numbered<bool> &keep, std::string &why);

// --tolerance NAME=X: in.signal, in.noise, dN.gain, dN.clip or dN.snr, or
// all.gain, all.clip or all.snr for every device, ±X dB, X 0 or more.
struct tolerance_item {
    field f; // dev -1 for all.
    double x;
};
bool parse_tolerance(std::string_view arg, tolerance_item &t, std::string &why);
