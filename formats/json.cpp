// JSON in and out on nlohmann-json: the chain read and written, the reports dumped.
#include "formats/json.h"

#include "base/outside.h"
#include "base/spelling.h"
#include "base/text.h"
#include "chain/fields.h"
#include "chain/sheet.h"
#include "formats/measured.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

namespace {

using json = nlohmann::json;

// What a report adds to the chain: calculated, so never read.
bool calculated_key(const std::string &k) {
    return k == "results" || k == "analysis" || k == "units" || k == "version" || k == "$schema" ||
           k == "full_scale" || k == "peaks" || k == "input_results" || k == "noise_band";
}

const char *type_of(const json &v) {
    switch (v.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return "true or false";
    case json::value_t::string:
        return "a text";
    case json::value_t::array:
        return "an array";
    case json::value_t::object:
        return "an object";
    default:
        return "a number";
    }
}

// A JSON pointer token with its ~ and / escaped, for keys as given, and
// shown as any outside text is in a message.
std::string pointer_token(const std::string &k) {
    std::string s;
    for (char ch : k)
        s += ch == '~' ? "~0" : ch == '/' ? "~1" : std::string(1, ch);
    return excerpt(s);
}

// Builds the document as json::parse does, but refuses a key given twice
// in one object, of which parse would keep the last without a word; and
// shows the token a parse error names as any outside text, since parse
// would put it in its message raw and whole.
struct builder {
    json root;
    std::vector<json *> open; // the arrays and objects not yet closed
    std::string next;         // in an object, the key of the value to come
    std::string &why;

    // Where the value last opened stands: in an array it is the last, in
    // an object the one found there.
    std::string pointer() const {
        std::string p;
        for (std::size_t i = 1; i < open.size(); ++i) {
            const json &up = *open[i - 1];
            if (up.is_array()) p += "/" + std::to_string(up.size() - 1);
            for (auto it = up.begin(); up.is_object() && it != up.end(); ++it)
                if (&*it == open[i]) p += "/" + pointer_token(it.key());
        }
        return p;
    }
    json *put(json x) {
        if (open.empty()) return &(root = std::move(x));
        json &top = *open.back();
        if (top.is_object()) return &(top[next] = std::move(x));
        top.push_back(std::move(x));
        return &top.back();
    }
    bool value(json x) { return put(std::move(x)), true; }
    bool start(json x) { return open.push_back(put(std::move(x))), true; }

    bool null() { return value(nullptr); }
    bool boolean(bool b) { return value(b); }
    bool number_integer(json::number_integer_t n) { return value(n); }
    bool number_unsigned(json::number_unsigned_t n) { return value(n); }
    bool number_float(json::number_float_t n, const json::string_t &) { return value(n); }
    bool string(json::string_t &t) { return value(std::move(t)); }
    bool binary(json::binary_t &b) { return value(json::binary(std::move(b))); }
    bool start_object(std::size_t) { return start(json::object()); }
    bool start_array(std::size_t) { return start(json::array()); }
    bool end_object() { return open.pop_back(), true; }
    bool end_array() { return open.pop_back(), true; }
    bool key(json::string_t &k) {
        if (open.back()->contains(k)) {
            why = pointer() + "/" + pointer_token(k) + ": given twice";
            return false;
        }
        next = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string &token, const json::exception &e) {
        // "[json.exception.parse_error.101] parse error at line 1, ...", or
        // out_of_range for a number too large for a double.
        std::string m = e.what();
        std::size_t p = m.find("] ");
        m = p == std::string::npos ? m : m.substr(p + 2);
        std::string shown = excerpt(token);
        if (p = m.find("'" + token + "'"); p != std::string::npos && shown != token)
            m.replace(p + 1, token.size(), shown);
        why = "not JSON: " + excerpt(m, std::string::npos);
        return false;
    }
};

// The ways a device's noise is given, of which it takes one.
constexpr value_kind noise_kinds[] = {v_snr, v_ein, v_bits};

// A device's adjustable range, [LO, HI]: two values in one key, so not a
// field of its own.
const char range_key[] = "range";
// How far values may stray either way: {"gain": 0.5, ...} on a device,
// {"signal": 1, ...} on the input.
const char tolerance_key[] = "tolerance";
// A device's kind, and a converter's full scale by its alignment's name;
// the input's microphone, and its sensitivity in mV/Pa.
const char kind_key[] = "kind", align_key[] = "align", mic_key[] = "microphone",
           mv_key[] = "mv_per_pa";

// The full scale of a named alignment: 0 dBFS at +18 dBu (EBU R68) and at
// +24 dBu (SMPTE RP155), as the command line's --align has them.
constexpr struct {
    const char *name;
    double full_scale;
} aligned[] = {{"ebu-r68", 18.0}, {"smpte-rp155", 24.0}};
// What a device's S/N is quoted re: a level in dBu, or "clip".
const char snr_re_key[] = "snr_re";
// The band and weighting a device's or the input's noise is quoted in,
// and an EIN's or the input's source resistance.
const char weighting_key[] = "weighting", bandwidth_key[] = "bandwidth",
           source_ohms_key[] = "source_ohms";

// The keys of a device in a JSON chain: every value entered for each
// device, and its range.
std::vector<std::string> device_key_list() {
    std::vector<std::string> keys;
    for (const value_info &v : value_table)
        if (v.domain == value_domain::device) keys.push_back(v.json);
    keys.push_back(range_key);
    keys.push_back(tolerance_key);
    keys.push_back(kind_key);
    keys.push_back(align_key);
    keys.push_back(snr_re_key);
    for (const char *k : {weighting_key, bandwidth_key, source_ohms_key})
        keys.push_back(k);
    return keys;
}

struct reader {
    chain &c;
    std::string &why;
    const std::vector<std::string> device_keys = device_key_list();

    bool fail(const std::string &at, const std::string &what) {
        why = (at.empty() ? "/" : at) + ": " + what;
        return false;
    }
    bool want(const json &v, const std::string &at, const char *type, bool ok) {
        return ok || fail(at, std::string(type_of(v)) + " where " + type + " belongs");
    }
    bool value(const json &v, const std::string &at, field f) {
        std::string what;
        if (is_text(f)) {
            if (!want(v, at, "a text", v.is_string())) return false;
            return set_text(c, f, v.get_ref<const std::string &>(), what) || fail(at, what);
        }
        if (v.is_null() && (f.kind == v_signal || f.kind == v_noise)) {
            set_unset(c, f);
            return true;
        }
        if (!want(v, at, "a number", v.is_number())) return false;
        return set_number(c, f, v.get<double>(), what) || fail(at, what);
    }
    // An object whose keys are all among names; each found is handed on.
    template <class each>
    bool object(const json &v, const std::string &at, const std::vector<std::string> &names,
                each take) {
        if (!want(v, at, "an object", v.is_object())) return false;
        for (const auto &[k, x] : v.items()) {
            bool known = false;
            for (const std::string &n : names)
                known = known || k == n;
            if (!known) {
                const std::vector<std::string_view> here(names.begin(), names.end());
                return fail(at + "/" + pointer_token(k),
                            "not a field here" + did_you_mean(k, here));
            }
            if (!take(k, x, at + "/" + k)) return false;
        }
        return true;
    }
    bool read_device(const json &v, const std::string &at, int dev) {
        if (v.is_null()) return true;
        if (v.is_object() && v.contains(kind_key) && !read_kind(v, at, dev)) return false;
        // A device's noise is given one way, and taken after the gain and
        // clip level that an EIN or bits rests on, whatever the keys' order.
        const char *noise = nullptr;
        for (value_kind k : noise_kinds)
            if (const char *n = value_of(k)->json; v.is_object() && v.contains(n)) {
                if (noise)
                    return fail(at + "/" + n, std::string("given with ") + noise +
                                                  "; a device's noise is one of snr, ein or bits");
                noise = n;
            }
        auto take = [&](const std::string &k, const json &x, const std::string &p) {
            if (k == range_key) return range(x, p, dev);
            if (k == tolerance_key) return tolerances(x, p, dev);
            if (k == kind_key) return true;
            if (k == align_key) return align(x, p, dev);
            if (k == snr_re_key) return snr_re(x, p, dev, noise);
            if (k == weighting_key || k == bandwidth_key || k == source_ohms_key)
                return quoting(k, x, p, c.devices[dev - 1], noise);
            field f;
            field_by_name("d" + std::to_string(dev) + "." + k, f);
            return (noise && k == noise) || value(x, p, f);
        };
        if (!object(v, at, device_keys, take)) return false;
        if (!noise) return true;
        device &d = c.devices[dev - 1];
        settle_quoting(d);
        if (d.source_ohms > 0 && v[noise].is_number() && v[noise].get<double>() <= d.source_dbu)
            return fail(at + "/" + noise, "an EIN of " + shortest(v[noise].get<double>()) +
                                              " dBu is no more than the " +
                                              fixed_text(d.source_dbu) + " dBu of its " +
                                              shortest(d.source_ohms) + " ohm source's own noise");
        field f;
        field_by_name("d" + std::to_string(dev) + "." + noise, f);
        return value(v[noise], at + "/" + noise, f);
    }
    // "kind": set first, with what the kind starts from, so that the keys
    // after it are read as that kind takes them; then what it must have.
    bool read_kind(const json &v, const std::string &at, int dev) {
        const json &k = v[kind_key];
        const std::string p = at + "/" + kind_key;
        if (!want(k, p, "a text", k.is_string())) return false;
        device_kind kind;
        const std::string &name = k.get_ref<const std::string &>();
        if (!kind_by_name(name, kind)) {
            const std::string_view kinds[] = {"plain",   "adc",       "dac",
                                              "digital", "power_amp", "loudspeaker"};
            return fail(p, in_quotes(excerpt(name)) + " is not a kind of device" +
                               did_you_mean(name, kinds));
        }
        device &d = c.devices[dev - 1];
        d.kind = kind;
        // Digital levels clip at full scale, 0 dBFS, unless given.
        if (kind == device_kind::adc || kind == device_kind::digital) d.clip = 0.0;
        const bool converter = kind == device_kind::adc || kind == device_kind::dac;
        if (converter && !v.contains(value_of(v_full_scale)->json) && !v.contains(align_key))
            return fail(at, std::string("a device of kind ") + name + " needs full_scale or align");
        if (v.contains(value_of(v_full_scale)->json) && v.contains(align_key))
            return fail(p.substr(0, at.size()) + "/" + align_key, "given with full_scale");
        for (value_kind needed : {v_power, v_sensitivity, v_max_spl})
            if (kind_takes(kind, needed) && !v.contains(value_of(needed)->json))
                return fail(at, std::string("a device of kind ") + name + " needs " +
                                    value_of(needed)->json);
        if (v.contains(align_key) && !converter)
            return fail(at + "/" + align_key,
                        std::string("a device of kind ") + name + " has no align");
        d.clip = kind_clip(d);
        return true;
    }
    // "align": a converter's full scale by its alignment's name.
    bool align(const json &v, const std::string &at, int dev) {
        if (!want(v, at, "a text", v.is_string())) return false;
        const std::string &name = v.get_ref<const std::string &>();
        for (const auto &a : aligned)
            if (name == a.name) return value(json(a.full_scale), at, {v_full_scale, dev});
        const std::string_view names[] = {aligned[0].name, aligned[1].name};
        return fail(at,
                    in_quotes(excerpt(name)) + " is not an alignment" + did_you_mean(name, names));
    }
    // "microphone": {"sensitivity" or "mv_per_pa", "spl", "self_noise",
    // "max_spl"}: the source, whose output is the input's levels.
    bool microphone(const json &v, const std::string &at) {
        c.mic.present = true;
        std::vector<std::string> names = {mv_key};
        for (value_kind k : {v_mic_sens, v_mic_spl, v_mic_noise, v_mic_max})
            names.emplace_back(value_of(k)->json);
        if (v.is_object() && v.contains(mv_key) && v.contains(value_of(v_mic_sens)->json))
            return fail(at + "/" + mv_key, "given with sensitivity");
        if (v.is_object() && !v.contains(mv_key) && !v.contains(value_of(v_mic_sens)->json))
            return fail(at, "a microphone needs sensitivity or mv_per_pa");
        // Its levels follow it whatever the keys' order: the SPL last.
        if (!object(v, at, names, [&](const std::string &k, const json &x, const std::string &p) {
                if (k == value_of(v_mic_spl)->json) return true;
                if (k != mv_key) {
                    for (value_kind kind : {v_mic_sens, v_mic_noise, v_mic_max})
                        if (k == value_of(kind)->json) return value(x, p, {kind, 0});
                }
                if (!want(x, p, "a number", x.is_number())) return false;
                const double mv = x.get<double>();
                if (!(mv > 0) || !std::isfinite(mv))
                    return fail(p, "a sensitivity is more than 0 mV/Pa, not " + shortest(mv));
                return value(json(20.0 * std::log10(mv / 1000.0)), p, {v_mic_sens, 0});
            }))
            return false;
        const char *spl = value_of(v_mic_spl)->json;
        return value(v.contains(spl) ? v[spl] : json(c.mic.spl), at + "/" + spl, {v_mic_spl, 0});
    }
    // A noise's band, weighting or source resistance, on a device (whose
    // noise it must go with: a source resistance with an EIN) or the input.
    template <class holder>
    bool quoting(const std::string &k, const json &v, const std::string &at, holder &h,
                 const char *noise) {
        if (!noise) return fail(at, "given without the noise it is of");
        if (k == source_ohms_key) {
            if (std::strcmp(noise, value_of(v_snr)->json) == 0 ||
                std::strcmp(noise, value_of(v_bits)->json) == 0)
                return fail(at, "a source resistance is an EIN's, not an S/N's");
            if (!want(v, at, "a number", v.is_number())) return false;
            const double r = v.get<double>();
            if (!(r > 0 && r <= 1e6))
                return fail(at, shortest(r) + " is outside the limits, more than 0 and up to "
                                              "1000000 ohm");
            h.source_ohms = r;
            return true;
        }
        if (k == weighting_key) {
            if (!want(v, at, "a text", v.is_string())) return false;
            if (!weighting_by_name(v.get_ref<const std::string &>(), h.quoted_band.w))
                return fail(at, excerpt(v.get_ref<const std::string &>()) +
                                    " is not a weighting: A or none");
            h.has_weighting = true;
            return true;
        }
        if (!want(v, at, "an array of two numbers",
                  v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number()))
            return false;
        const double lo = v[0].get<double>(), hi = v[1].get<double>();
        if (!(lo >= 0 && lo < hi && hi <= band_top))
            return fail(at, "a band from " + shortest(lo) + " to " + shortest(hi) +
                                " Hz; it runs upwards from 0 to at most 100000 Hz");
        h.quoted_band.lo = lo, h.quoted_band.hi = hi, h.has_bandwidth = true;
        return true;
    }
    // A number of dBu, or "clip": taken before the S/N it is the
    // reference of, which it must be given with.
    bool snr_re(const json &v, const std::string &at, int dev, const char *noise) {
        if (!noise || std::strcmp(noise, value_of(v_snr)->json) != 0)
            return fail(at, "an S/N's reference, given without an snr");
        device &d = c.devices[dev - 1];
        if (v.is_string() && v.get_ref<const std::string &>() == "clip") {
            d.has_snr_re = d.snr_re_clip = d.snr_held = true;
            return true;
        }
        if (!want(v, at, "a number of dBu or \"clip\"", v.is_number())) return false;
        const double re = v.get<double>();
        if (!within(lim_level, re))
            return fail(at, shortest(re) + " is outside the limits, " + limits_text(lim_level));
        d.has_snr_re = d.snr_held = true, d.snr_re_clip = false, d.snr_re = re;
        return true;
    }
    // [LO, HI]: the gains the device can be set to.
    bool range(const json &v, const std::string &at, int dev) {
        if (!want(v, at, "an array of two numbers",
                  v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number()))
            return false;
        std::string what;
        return set_range(c, dev, v[0].get<double>(), v[1].get<double>(), what) || fail(at, what);
    }
    // {"gain": X, ...}: each X a number of dB, 0 or more.
    bool tolerances(const json &v, const std::string &at, int dev) {
        const std::vector<value_kind> kinds = tolerance_kinds(dev > 0);
        std::vector<std::string> names;
        for (value_kind k : kinds)
            names.emplace_back(value_of(k)->json);
        return object(v, at, names, [&](const std::string &k, const json &x, const std::string &p) {
            if (!want(x, p, "a number", x.is_number())) return false;
            double t = x.get<double>();
            if (!(t >= 0) || !std::isfinite(t))
                return fail(p, "a tolerance is 0 dB or more, not " + shortest(t));
            for (value_kind kind : kinds)
                if (k == value_of(kind)->json) tolerance_at(c, {kind, dev}) = t;
            return true;
        });
    }
    // Each device takes the domain its input is in: an ADC an analog level,
    // a DAC a digital one.
    bool domains_follow(const json &devices, const std::string &at) {
        std::string what;
        const int n = domain_fault(c, what);
        if (n == 0) return true;
        const json &d = devices[static_cast<std::size_t>(n - 1)];
        return fail(at + "/" + std::to_string(n - 1) +
                        (d.is_object() && d.contains(kind_key) ? "/" + std::string(kind_key) : ""),
                    what);
    }
    bool whole(const json &v) {
        if (!want(v, "", "an object", v.is_object())) return false;
        for (const auto &[k, x] : v.items()) {
            std::string at = "/" + pointer_token(k);
            if (calculated_key(k)) continue;
            if (k == value_of(v_id)->json) {
                if (!value(x, at, {v_id, 0})) return false;
            } else if (k == "input") {
                if (x.is_object() && x.contains(mic_key))
                    for (const char *level : {value_of(v_signal)->json, value_of(v_noise)->json})
                        if (x.contains(level))
                            return fail(at + "/" + level,
                                        "given with microphone, whose output is the input");
                const char *noise = x.is_object() && x.contains(value_of(v_noise)->json) &&
                                            !x[value_of(v_noise)->json].is_null()
                                        ? value_of(v_noise)->json
                                        : nullptr;
                if (!object(x, at,
                            {value_of(v_signal)->json, value_of(v_noise)->json, tolerance_key,
                             mic_key, weighting_key, bandwidth_key, source_ohms_key},
                            [&](const std::string &n, const json &y, const std::string &p) {
                                if (n == tolerance_key) return tolerances(y, p, 0);
                                if (n == mic_key) return microphone(y, p);
                                if (n == source_ohms_key) return quoting(n, y, p, c, "ein");
                                if (n == weighting_key || n == bandwidth_key)
                                    return quoting(n, y, p, c, noise);
                                return value(
                                    y, p, {n == value_of(v_signal)->json ? v_signal : v_noise, 0});
                            }))
                    return false;
            } else if (k == "devices") {
                if (!want(x, at, "an array", x.is_array())) return false;
                if (x.size() > static_cast<std::size_t>(max_devices))
                    return fail(at + "/" + std::to_string(max_devices),
                                "more than " + std::to_string(max_devices) + " devices");
                // The chain is the devices listed, however few: the
                // worksheet pads them to its five where it shows them.
                c.devices.assign(x.size(), wire_device);
                for (std::size_t i = 0; i < x.size(); ++i)
                    if (!read_device(x[i], at + "/" + std::to_string(i), static_cast<int>(i) + 1))
                        return false;
                if (!domains_follow(x, at)) return false;
            } else {
                const std::string_view chain_keys[] = {value_of(v_id)->json, "input", "devices"};
                return fail(at, "not a field of a delvaron chain" + did_you_mean(k, chain_keys));
            }
        }
        return true;
    }
};

} // namespace

bool json_to_chain(std::string_view text, chain &c, std::string &why) {
    builder b{json(), {}, "", why};
    if (!json::sax_parse(text.begin(), text.end(), &b)) return false;
    chain got = wire_chain(0);
    reader r{got, why};
    if (!r.whole(b.root)) return false;
    // Noise quoted in another band is carried to the default one.
    evaluate_in(got, default_band);
    c = got;
    return true;
}

namespace {

// A device's kind and what that kind rests on, after its label.
void put_kind(const chain &c, int n, json_value &d) {
    d[kind_key] = kind_name(c.devices[n - 1].kind);
    for (value_kind k : {v_full_scale, v_power, v_load, v_sensitivity, v_distance, v_max_spl})
        if (kind_takes(c.devices[n - 1].kind, k)) d[value_of(k)->json] = field_number(c, {k, n});
}

// The microphone in place of the input's levels, which follow it.
void put_microphone(const chain &c, json_value &in) {
    json_value m;
    for (value_kind k : {v_mic_sens, v_mic_spl, v_mic_noise, v_mic_max})
        if (field_has(c, {k, 0})) m[value_of(k)->json] = field_number(c, {k, 0});
    json_value rest;
    rest[mic_key] = std::move(m);
    for (auto &[key, x] : in.keys)
        if (key != value_of(v_signal)->json && key != value_of(v_noise)->json)
            rest[key] = std::move(x);
    in = std::move(rest);
}

// A noise's band, weighting and source resistance, where given.
template <class holder> void put_quoting(json_value &o, const holder &h) {
    if (h.has_weighting) o[weighting_key] = weighting_name(h.quoted_band.w);
    if (h.has_bandwidth) {
        o[bandwidth_key] = json_value::array();
        o[bandwidth_key].push_back(h.quoted_band.lo);
        o[bandwidth_key].push_back(h.quoted_band.hi);
    }
    if (h.source_ohms > 0) o[source_ohms_key] = h.source_ohms;
}

} // namespace

json_value chain_to_json(const chain &c) {
    json_value j;
    j[value_of(v_id)->json] = field_text(c, {v_id, 0});
    auto level = [&](field f) {
        return field_has(c, f) ? json_value(field_number(c, f)) : json_value();
    };
    j["input"] = {{value_of(v_signal)->json, level({v_signal, 0})},
                  {value_of(v_noise)->json,
                   c.noise_held && c.has_noise ? json_value(c.quoted_noise) : level({v_noise, 0})}};
    put_quoting(j["input"], c);
    // Each value's tolerance where it has one, the key left out where none.
    auto put_tolerances = [&](json_value &o, int n) {
        for (value_kind k : tolerance_kinds(n > 0))
            if (double t = tolerance_at(c, {k, n}); t > 0) o[tolerance_key][value_of(k)->json] = t;
    };
    put_tolerances(j["input"], 0);
    if (c.mic.present) put_microphone(c, j["input"]);
    j["devices"] = json_value::array();
    for (int n = 1; n <= static_cast<int>(c.devices.size()); ++n) {
        json_value d;
        d[value_of(v_label)->json] = field_text(c, {v_label, n});
        const device_kind kind = c.devices[n - 1].kind;
        if (kind != device_kind::plain) put_kind(c, n, d);
        for (value_kind k : {v_gain, v_clip})
            if (kind_takes(kind, k)) d[value_of(k)->json] = field_number(c, {k, n});
        // The noise as it was given, so that it reads back as given.
        if (field_has(c, {v_ein, n}))
            d[value_of(v_ein)->json] = field_number(c, {v_ein, n});
        else if (field_has(c, {v_bits, n}))
            d[value_of(v_bits)->json] = static_cast<int>(field_number(c, {v_bits, n}));
        else if (const device &v = c.devices[n - 1]; v.snr_held)
            d[value_of(v_snr)->json] = v.quoted_snr;
        else if (kind_takes(kind, v_snr))
            d[value_of(v_snr)->json] = field_number(c, {v_snr, n});
        if (const device &v = c.devices[n - 1]; v.has_snr_re && v.given == noise_given::snr)
            d[snr_re_key] = v.snr_re_clip ? json_value("clip") : json_value(v.snr_re);
        put_quoting(d, c.devices[n - 1]);
        if (const device &v = c.devices[n - 1]; v.has_range) {
            d[range_key] = json_value::array();
            d[range_key].push_back(v.range_lo);
            d[range_key].push_back(v.range_hi);
        }
        put_tolerances(d, n);
        j["devices"].push_back(std::move(d));
    }
    return j;
}

// A key given twice is set twice: its first place, its last value.
json_value::json_value(std::initializer_list<std::pair<std::string, json_value>> fields)
    : k(kind::object) {
    keys.reserve(fields.size());
    for (const auto &[name, v] : fields)
        (*this)[name] = v;
}

json_value json_value::array() {
    json_value v;
    v.k = kind::array;
    return v;
}

json_value &json_value::operator[](const std::string &key) {
    if (k == kind::null) k = kind::object;
    for (auto &[name, v] : keys)
        if (name == key) return v;
    keys.emplace_back(key, json_value());
    return keys.back().second;
}

void json_value::push_back(json_value v) {
    if (k == kind::null) k = kind::array;
    items.push_back(std::move(v));
}

namespace {

// The layout of the library's dump(2), written here without building the
// library's own value: a report's documents are written often and long.
void put_indent(std::string &o, int depth) {
    o.append(2 * static_cast<std::size_t>(depth), ' ');
}

void put_value(std::string &o, const json_value &v, int depth) {
    using kind = json_value::kind;
    switch (v.k) {
    case kind::null:
        o += "null";
        return;
    case kind::boolean:
        o += v.b ? "true" : "false";
        return;
    case kind::integer: {
        char b[24];
        o.append(b, std::to_chars(b, b + sizeof b, v.i).ptr);
        return;
    }
    case kind::number:
        put_json_number(o, v.n);
        return;
    case kind::text:
        put_json_text(o, v.s);
        return;
    case kind::array:
        if (v.items.empty()) {
            o += "[]";
            return;
        }
        o += '[';
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            o += i ? ",\n" : "\n";
            put_indent(o, depth + 1);
            put_value(o, v.items[i], depth + 1);
        }
        o += '\n';
        put_indent(o, depth);
        o += ']';
        return;
    case kind::object:
        if (v.keys.empty()) {
            o += "{}";
            return;
        }
        o += '{';
        for (std::size_t i = 0; i < v.keys.size(); ++i) {
            o += i ? ",\n" : "\n";
            put_indent(o, depth + 1);
            put_json_text(o, v.keys[i].first);
            o += ": ";
            put_value(o, v.keys[i].second, depth + 1);
        }
        o += '\n';
        put_indent(o, depth);
        o += '}';
        return;
    }
}

} // namespace

namespace {

// A figure as the texts show it is the double nearest a decimal of up to
// three places. Where that decimal stands well inside the double's
// interval (within 0.45 of an ulp of it, the interval's half being 0.5 and
// the library's Grisu2 narrowing it by far less), no other decimal as short
// lies in the interval, so the library's shortest digits are the
// decimal's own, in its layout for such a number ("12.5", "0.05", "3.0").
// Up to 2^30, where an ulp is far below a thousandth; not at a power of
// two, whose interval is lopsided. x = m 2^-k, and m 1000 - q 2^k is how
// far it stands from q / 1000 in thousandths of an ulp; a decimal of fewer
// places is one of three with zeros at its end.
bool put_short_decimal(std::string &o, double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>(bits >> 52 & 0x7ff);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0 || biased >= 1023 + 30 || m == 0) return false;
    m |= std::uint64_t{1} << 52;
    const int k = 1075 - biased;
    if (k >= 64) return false;
    const std::uint64_t y = m * 1000;
    std::uint64_t q = y >> k;
    if (y - (q << k) >= std::uint64_t{1} << (k - 1)) ++q;
    const std::uint64_t back = q << k, off = y > back ? y - back : back - y;
    if (off > 450) return false;
    char b[32], *e = b;
    if (bits >> 63) *e++ = '-';
    e = std::to_chars(e, b + sizeof b, q / 1000).ptr;
    *e++ = '.';
    std::uint64_t f = q % 1000;
    int places = 3;
    while (places > 1 && f % 10 == 0)
        f /= 10, --places;
    for (int i = places - 1; i >= 0; --i, f /= 10)
        e[i] = static_cast<char>('0' + f % 10);
    o.append(b, e + places);
    return true;
}

} // namespace

void put_json_number(std::string &o, double x) {
    x += 0.0; // -0 is written as 0: a zero has no sign to show
    if (!std::isfinite(x)) {
        o += "null";
        return;
    }
    if (put_short_decimal(o, x)) return;
    // The library's own shortest digits, so that every number is written
    // as its dump writes it.
    char b[64];
    o.append(b, nlohmann::detail::to_chars(b, b + sizeof b, x));
}

// Printable ASCII is written as it is, the escapes the library writes by
// hand; a text with any other byte goes through the library, which
// refuses what is not UTF-8 as it always did.
void put_json_text(std::string &o, std::string_view s) {
    bool plain = true, ascii = true;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        plain = plain && c >= 0x20 && c != '"' && c != '\\' && c < 0x80;
        ascii = ascii && c < 0x80;
    }
    if (!ascii) {
        o += nlohmann::ordered_json(std::string(s)).dump();
        return;
    }
    o += '"';
    if (plain) {
        o += s;
    } else {
        for (char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '\b':
                o += "\\b";
                break;
            case '\t':
                o += "\\t";
                break;
            case '\n':
                o += "\\n";
                break;
            case '\f':
                o += "\\f";
                break;
            case '\r':
                o += "\\r";
                break;
            case '"':
                o += "\\\"";
                break;
            case '\\':
                o += "\\\\";
                break;
            default:
                if (c < 0x20) {
                    const char hex[] = "0123456789abcdef";
                    o += "\\u00";
                    o += hex[c >> 4];
                    o += hex[c & 15];
                } else {
                    o += ch;
                }
            }
        }
    }
    o += '"';
}

std::string json_value::dump() const {
    return dump(0);
}

std::string json_value::dump(int depth) const {
    std::string laid;
    put_value(laid, *this, depth);
    return laid;
}

void json_stream::start(std::string_view key) {
    if (open_.empty()) return;
    open &o = open_.back();
    buf_ += o.empty ? "\n" : ",\n";
    o.empty = false;
    buf_.append(2 * open_.size(), ' ');
    if (o.object) {
        put_json_text(buf_, key);
        buf_ += ": ";
    }
}

// What is written goes on once a piece of the document's own array or
// object is whole, or once it is long: a long document is never held, and
// a short piece costs one write.
void json_stream::flush(bool whole) {
    if (whole ? open_.size() > 1 && buf_.size() < 4096 : buf_.size() < 65536) return;
    put_(to_, buf_);
    buf_.clear();
}

void json_stream::open_array(std::string_view key) {
    start(key);
    buf_ += '[';
    open_.push_back({false, true});
    flush(false);
}

void json_stream::open_object(std::string_view key) {
    start(key);
    buf_ += '{';
    open_.push_back({true, true});
    flush(false);
}

void json_stream::value(std::string_view key, const json_value &v) {
    start(key);
    put_value(buf_, v, static_cast<int>(open_.size()));
    flush(true);
}

void json_stream::close() {
    if (open_.empty()) return;
    const open o = open_.back();
    open_.pop_back();
    // An empty one is written [] or {}, as the library writes it.
    if (!o.empty) {
        buf_ += '\n';
        buf_.append(2 * open_.size(), ' ');
    }
    buf_ += o.object ? '}' : ']';
    if (open_.empty()) buf_ += '\n';
    flush(true);
}

bool measured_from_json(std::string_view text, std::vector<measured_entry> &out, std::string &why) {
    builder b{json(), {}, "", why};
    if (!json::sax_parse(text.begin(), text.end(), &b)) return false;
    auto fail = [&](const std::string &at, const std::string &what) {
        why = (at.empty() ? "/" : at) + ": " + what;
        return false;
    };
    const json &root = b.root;
    std::string unit, at = "";
    const json *levels = &root;
    if (root.is_object()) {
        for (const auto &[k, x] : root.items())
            if (k == "unit") {
                if (!x.is_string())
                    return fail("/unit", std::string(type_of(x)) + " where a text belongs");
                unit = x.get<std::string>();
            } else if (k != "levels") {
                const std::string_view keys[] = {"levels", "unit"};
                return fail("/" + pointer_token(k),
                            "not a field of measured levels" + did_you_mean(k, keys));
            }
        if (!root.contains("levels")) return fail("", "no \"levels\"");
        levels = &root["levels"];
        at = "/levels";
    }
    if (!levels->is_array())
        return fail(at, std::string(type_of(*levels)) + " where an array of levels belongs");
    out.clear();
    for (std::size_t i = 0; i < levels->size(); ++i) {
        const json &v = (*levels)[i];
        const std::string here = at + "/" + std::to_string(i);
        if (!v.is_object()) return fail(here, std::string(type_of(v)) + " where an object belongs");
        measured_entry m;
        m.where = here;
        m.unit = unit;
        bool has_node = false, has_level = false;
        for (const auto &[k, x] : v.items()) {
            const std::string p = here + "/" + pointer_token(k);
            if (k == "node") {
                if (x.is_number_integer())
                    m.node = std::to_string(x.get<long long>());
                else if (x.is_string())
                    m.node = x.get<std::string>();
                else
                    return fail(p,
                                std::string(type_of(x)) + " where a node's number or name belongs");
                has_node = true;
            } else if (k == "level") {
                if (!x.is_number())
                    return fail(p, std::string(type_of(x)) + " where a number belongs");
                m.level = x.get<double>();
                has_level = true;
            } else if (k == "unit") {
                if (!x.is_string())
                    return fail(p, std::string(type_of(x)) + " where a text belongs");
                m.unit = x.get<std::string>();
            } else {
                const std::string_view keys[] = {"node", "level", "unit"};
                return fail(p, "not a field of a measured level" + did_you_mean(k, keys));
            }
        }
        if (!has_node || m.node.empty()) return fail(here, "no \"node\"");
        if (!has_level) return fail(here, "no \"level\"");
        out.push_back(std::move(m));
    }
    if (out.empty()) return fail(at, "no levels");
    return true;
}
