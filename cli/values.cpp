// The option values read and checked: --set, --check, --sweep and --keep.
#include "cli/values.h"

#include "base/spelling.h"
#include "base/text.h"
#include "chain/sheet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// A device prefix "dN." taken off the front of s; 0 when there is none.
int device_prefix(std::string_view &s) {
    int n;
    std::size_t at = device_name(s, n);
    if (!at || at >= s.size() || s[at] != '.') return 0;
    s.remove_prefix(at + 1);
    return n;
}

// "with N from 1 to 99", the devices a name may give; whether the chain
// has that many is asked once it is read.
std::string device_range() {
    return "with N from 1 to " + std::to_string(max_devices);
}

// The decimals a number was typed with: the digits after its point or
// comma, less its exponent; "0.25" 2, "5" 0, "25e-3" 3, "2.5e1" 0.
int typed_decimals(std::string_view t) {
    std::size_t p = t.find_first_of(".,"), e = t.find_first_of("eE");
    int frac = 0;
    if (p != std::string_view::npos)
        for (std::size_t i = p + 1; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            ++frac;
    long exp = 0;
    if (e != std::string_view::npos) {
        std::string_view x = t.substr(e + 1);
        if (x.starts_with('+')) x.remove_prefix(1);
        std::from_chars(x.data(), x.data() + x.size(), exp);
    }
    return static_cast<int>(std::clamp(frac - exp, 0L, 1000L));
}

// s without the blanks at its ends.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// names joined by commas, the last by " or " when or_last: "a, b or c".
std::string listed(std::span<const std::string_view> names, bool or_last = true) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i)
        s += (i == 0                             ? ""
              : or_last && i + 1 == names.size() ? " or "
                                                 : ", ") +
             std::string(names[i]);
    return s;
}
// The names of names with a prefix (dN., all.) and those without it.
std::vector<std::string_view> with_prefix(std::span<const std::string_view> names,
                                          std::string_view prefix, bool with) {
    std::vector<std::string_view> v;
    for (std::string_view n : names)
        if (n.starts_with(prefix) == with) v.push_back(n);
    return v;
}

// More decimals than a double carries are not shown as decimals.
constexpr int most_decimals = 15;

} // namespace

bool named_in(std::span<const std::string_view> names, std::string_view name) {
    std::string_view rest = name;
    const bool dev = device_prefix(rest) != 0;
    for (std::string_view n : names)
        if (n.starts_with("dN.") ? dev && n.substr(3) == rest : n == name) return true;
    return false;
}

std::string name_hint(std::span<const std::string_view> names, std::string_view name) {
    std::string_view rest = name;
    const bool dev = device_prefix(rest) != 0;
    std::vector<std::string_view> near;
    for (std::string_view n : names)
        if (n.starts_with("dN.") == dev) near.push_back(dev ? n.substr(3) : n);
    const std::string m = nearest_name(rest, near);
    if (m.empty()) return "";
    return "; did you mean " + std::string(name.substr(0, name.size() - rest.size())) + m + "?";
}

bool read_whole(std::string_view s, std::uint64_t lo, std::uint64_t hi, std::uint64_t &n) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
    std::uint64_t v;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    n = v;
    return true;
}

bool parse_set(std::string_view arg, set_item &s, std::string &why) {
    std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos) {
        why = in_quotes(arg) + " is not NAME=VALUE";
        return false;
    }
    if (!named_in(set_names, arg.substr(0, eq)) || !field_by_name(arg.substr(0, eq), s.f)) {
        why = in_quotes(arg.substr(0, eq)) +
              " is not a name: " + listed(with_prefix(set_names, "dN.", false), false) + " or " +
              listed(with_prefix(set_names, "dN.", true), false) + " " + device_range() +
              name_hint(set_names, arg.substr(0, eq));
        return false;
    }
    s.value = std::string(arg.substr(eq + 1));
    if (s.f.kind == v_id && !id_typeable(s.value, why)) {
        why = in_quotes(arg) + ": " + why;
        return false;
    }
    return true;
}

std::string condition_text(const condition &c) {
    std::string s = c.dev ? "d" + std::to_string(c.dev) + "." : "";
    if (c.delta) s += "delta.";
    return s + value_of(c.what)->name + (c.at_most ? "<=" : ">=") + shortest(c.x) +
           (c.unit == "dB SPL" ? " dB SPL" : c.unit);
}

namespace {

// The units a condition's number may end in, as they are written back.
constexpr std::string_view condition_units[] = {"dB SPL", "dBSPL", "dBFS", "dBu",
                                                "dBm",    "dBV",   "dB",   "V"};

// A unit at the end of x taken off it into unit, spelled as reports spell
// it, any case; x as it is where none ends it.
void split_unit(std::string_view &x, std::string &unit) {
    for (std::string_view u : condition_units) {
        if (x.size() <= u.size()) continue;
        std::string_view end = x.substr(x.size() - u.size());
        bool same = true;
        for (std::size_t i = 0; i < u.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(end[i])) ==
                               std::tolower(static_cast<unsigned char>(u[i]));
        if (!same) continue;
        unit = u == "dBSPL" ? "dB SPL" : std::string(u);
        x = trimmed(x.substr(0, x.size() - u.size()));
        return;
    }
}

} // namespace

signal_domain unit_domain(const std::string &unit) {
    return unit == "dBFS"     ? signal_domain::digital
           : unit == "dB SPL" ? signal_domain::acoustic
                              : signal_domain::analog;
}

bool parse_check(std::string_view arg, condition &c, std::string &why) {
    // Blanks around the operator and the number, as a condition is written
    // in a script: 'headroom >= 18'.
    std::string_view s = trimmed(arg);
    c.dev = device_prefix(s);
    // delta. for the change from chain A to chain B of --compare.
    c.delta = s.starts_with("delta.");
    if (c.delta) s.remove_prefix(6);
    std::size_t op = s.find_first_of("<>");
    bool found = false;
    if (op != std::string_view::npos && op + 1 < s.size() && s[op + 1] == '=') {
        for (value_kind k : figures)
            if (trimmed(s.substr(0, op)) == value_of(k)->name) c.what = k, found = true;
    }
    if (!found) {
        std::vector<std::string_view> names;
        for (value_kind k : figures)
            names.emplace_back(value_of(k)->name);
        why = in_quotes(arg) + " is not a condition: " + listed(names) +
              ", then >= or <= and a number, with dN. in front for one device" +
              did_you_mean(trimmed(s.substr(0, op)), names);
        return false;
    }
    c.at_most = s[op] == '<';
    std::string_view x = trimmed(s.substr(op + 2));
    c.unit.clear();
    split_unit(x, c.unit);
    if (!c.unit.empty() && !value_of(c.what)->level && c.unit != "dB") {
        why = in_quotes(arg) + ": " + value_of(c.what)->name + " is in dB, not " + c.unit;
        return false;
    }
    if (c.unit == "dB") c.unit.clear();
    if (!read_number(x, c.x) || !std::isfinite(c.x)) {
        why = in_quotes(arg) + ": " + in_quotes(x) + " is not a number";
        return false;
    }
    // As typed: a number too large for a double reads as the largest one.
    if (!within(lim_threshold, c.x)) {
        why = in_quotes(arg) + ": " + excerpt(x) + " is outside the limits, " +
              limits_text(lim_threshold);
        return false;
    }
    return true;
}

bool parse_sweep(std::string_view arg, sweep_spec &s, std::string &why) {
    std::size_t eq = arg.find('=');
    std::string_view name = arg.substr(0, eq);
    if (eq == std::string_view::npos || !named_in(sweep_names, name) || !field_by_name(name, s.f)) {
        why = in_quotes(arg) +
              " is not NAME=FROM:TO:STEP with a number's NAME: " + listed(sweep_names) +
              name_hint(sweep_names, name);
        return false;
    }
    std::string_view rest = arg.substr(eq + 1);
    double v[3];
    s.decimals = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t colon = i < 2 ? rest.find(':') : rest.size();
        if (colon == std::string_view::npos || !read_number(rest.substr(0, colon), v[i]) ||
            !std::isfinite(v[i])) {
            why = in_quotes(arg) + " is not NAME=FROM:TO:STEP with three numbers";
            return false;
        }
        s.decimals = std::max(s.decimals, typed_decimals(rest.substr(0, colon)));
        rest = i < 2 ? rest.substr(colon + 1) : rest;
    }
    s.from = v[0], s.to = v[1], s.step = v[2];
    limit_row lim = field_limit(s.f);
    for (double x : {s.from, s.to})
        if (!within(lim, x)) {
            why = field_name(s.f) + ": " + shortest(x) + " is outside the limits, " +
                  limits_text(lim);
            return false;
        }
    if (s.step == 0.0) {
        why = in_quotes(arg) + ": a step of 0 never ends";
        return false;
    }
    double span = (s.to - s.from) / s.step;
    if (span < 0) {
        why =
            in_quotes(arg) + ": a step of " + shortest(s.step) + " never reaches " + shortest(s.to);
        return false;
    }
    // A step that lands on TO but for rounding still reaches it.
    double rows = std::floor(span + 1e-9) + 1;
    if (rows > max_sweep_rows) {
        // A count too long to read says no more than that.
        why = in_quotes(arg) + ": " +
              (rows < 1e12 ? fixed_text(rows, 0) + " rows, more than 100000"
                           : std::string("far more than 100000 rows"));
        return false;
    }
    s.rows = static_cast<long>(rows);
    return true;
}

double sweep_value(const sweep_spec &s, long i) {
    double v = s.from + static_cast<double>(i) * s.step;
    if (s.decimals <= most_decimals) {
        // 3 times 0.3 is 0.8999999999999999 in binary; typed, it is 0.9.
        const std::string t = fixed_text(v, s.decimals);
        std::from_chars(t.data(), t.data() + t.size(), v);
    }
    // Never a hair past FROM or TO from the rounding of the steps.
    return s.step > 0 ? std::clamp(v, s.from, s.to) : std::clamp(v, s.to, s.from);
}

std::string sweep_text(const sweep_spec &s, long i) {
    double v = sweep_value(s, i);
    return s.decimals <= most_decimals ? fixed_text(v, s.decimals) : shortest(v);
}

bool parse_keep(std::string_view arg, numbered<bool> &keep, std::string &why) {
    std::string_view s = arg;
    for (;;) {
        std::size_t comma = s.find(',');
        std::string_view d = s.substr(0, comma);
        int n;
        if (d.empty() || device_name(d, n) != d.size()) {
            why = in_quotes(arg) + " is not a list of devices d1 to d" +
                  std::to_string(sheet_devices) + ", such as d1,d3";
            return false;
        }
        if (keep.count() <= n) keep.resize(static_cast<std::size_t>(n) + 1);
        keep[n] = true;
        if (comma == std::string_view::npos) return true;
        s.remove_prefix(comma + 1);
    }
}

bool parse_range(std::string_view arg, range_item &r, std::string &why) {
    std::string_view s = arg;
    std::size_t eq = s.find('='), colon = s.find(':', eq == std::string_view::npos ? 0 : eq);
    int n = 0;
    if (eq == std::string_view::npos || colon == std::string_view::npos || eq == 0 ||
        device_name(s.substr(0, eq), n) != eq ||
        !read_number(s.substr(eq + 1, colon - eq - 1), r.lo) ||
        !read_number(s.substr(colon + 1), r.hi)) {
        why = in_quotes(arg) + " is not dN=LO:HI, " + device_range() + " and two numbers";
        return false;
    }
    r.dev = n;
    if (range_ok(r.lo, r.hi, why)) return true;
    why = in_quotes(arg) + ": " + why;
    return false;
}

bool parse_tolerance(std::string_view arg, tolerance_item &t, std::string &why) {
    std::size_t eq = arg.find('=');
    std::string_view name = arg.substr(0, eq);
    // all.NAME is device 1's NAME on every device.
    const bool all = name.starts_with("all.");
    if (eq == std::string_view::npos || !named_in(tolerance_names, name) ||
        !field_by_name(all ? "d1." + std::string(name.substr(4)) : std::string(name), t.f)) {
        why = in_quotes(arg) + " is not NAME=X with NAME " +
              listed(with_prefix(tolerance_names, "all.", false), false) + " (" + device_range() +
              "), " + listed(with_prefix(tolerance_names, "all.", true)) +
              name_hint(tolerance_names, name);
        return false;
    }
    if (all) t.f.dev = -1;
    std::string_view v = arg.substr(eq + 1);
    if (!read_number(v, t.x) || !std::isfinite(t.x)) {
        why = in_quotes(arg) + ": " + in_quotes(v) + " is not a number";
        return false;
    }
    if (t.x < 0) {
        why = in_quotes(arg) + ": a tolerance is a spread either way, 0 dB or more";
        return false;
    }
    return true;
}
