// The words and numbers every view of the level diagram shares.
#include "views/words.h"

#include "base/cp437.h"
#include "base/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Everything the scale must hold: each clip level, and the signal and the
// noise where they are known.
void scale_span(const results &m, double &lo, double &hi, const std::optional<double> &peaks) {
    // Starting inverted lets the first finite value set both ends, and leaves lo above hi if none
    // comes, which the last line tests for.
    lo = HUGE_VAL;
    hi = -HUGE_VAL;
    auto take = [&](double v) {
        // An infinite or NaN level is skipped, since one infinity would stretch the scale without
        // end.
        if (std::isfinite(v)) {
            lo = std::fmin(lo, v);
            hi = std::fmax(hi, v);
        }
    };
    for (int n = 0; n <= m.device_count(); ++n) {
        const node_result &d = m.node[n];
        // Node 0 is the input, so it gives no clip level; before a calculation the clip levels are
        // all that count.
        if (n > 0) take(d.clip);
        if (m.calculated && d.has_signal) take(d.signal);
        if (m.calculated && d.has_signal && peaks) take(d.signal + *peaks);
        if (m.calculated && d.has_noise) take(d.noise);
    }
    if (lo > hi) lo = -100, hi = 40; // nothing to show yet
}

void append_utf8(std::string &out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        // Two bytes carry 5 and 6 bits: U+00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        // Three bytes carry 4, 6 and 6 bits: U+2500 becomes E2 94 80.
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::string utf8_of(const char *cp437) {
    std::string out;
    for (const char *p = cp437; *p; ++p) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // look up the wrong character.
        append_utf8(out, cp437_to_ucs(static_cast<unsigned char>(*p)));
    }
    return out;
}

std::string chain_heading(const results &m) {
    char title[64];
    model_title(m, title, sizeof title);
    return utf8_of(title);
}

std::string node_called(const results &m, int n) {
    if (n == 0) return "input";
    const std::string name = node_label(m.node[n]);
    std::string s = std::to_string(n);
    if (!name.empty()) s += " " + utf8_of(name.c_str());
    return s;
}

std::string limit_note(const results &m, const std::optional<double> &peaks) {
    if (!m.calculated) return "";
    if (!m.node[0].has_signal) return "Limit: not known, no input signal entered";
    std::string at_limit, clipped;
    for (int n = 1; n <= m.device_count(); ++n) {
        const node_result &d = m.node[n];
        if (d.at_limit) at_limit += (at_limit.empty() ? "" : ", ") + node_called(m, n);
        // A device that clips on the signal itself is listed without "(its peaks)", even when its
        // peaks clip too.
        if (d.clipped || (peaks && peaks_clip(d, *peaks)))
            clipped += (clipped.empty() ? "" : ", ") + node_called(m, n) +
                       (d.clipped ? "" : " (its peaks)");
    }
    std::string s =
        "Limit: " + at_limit + " with " + fixed_text(m.node[m.limit].headroom) + " dB headroom";
    // Peaks use up headroom dB for dB: 12 dB of headroom with peaks 10 dB above the signal leaves
    // 2 dB.
    if (peaks)
        s += ", " + fixed_text(m.node[m.limit].headroom - *peaks) + " dB for peaks " +
             fixed_text(*peaks) + " dB above the signal";
    if (!clipped.empty()) s += "; clipped: " + clipped;
    return s + "; the chain clips at " + fixed_text(m.chain_clip) + " dBm input";
}

bool noise_dominant(const results &m, int n) {
    // Comparing the rounded texts makes a tie agree with what is printed: 33.26 and 33.34 both
    // show 33.3 and tie, while 33.24 shows 33.2 and does not.
    return fixed_text(m.node[n].share, 1) == fixed_text(m.node[m.dominant].share, 1);
}

std::string noise_note(const results &m) {
    if (!m.calculated) return "";
    if (!m.node[0].has_noise) return "Noise-dominant: not known, no input noise entered";
    std::string s;
    int tied = 0;
    // tied both decides whether a comma is due and counts the names, so that "each" is added only
    // for two or more.
    for (int n = 0; n <= m.device_count(); ++n)
        if (noise_dominant(m, n)) s += (tied++ ? ", " : "") + node_called(m, n);
    return "Noise-dominant: " + s + ", " + fixed_text(m.node[m.dominant].share, 1) + "%" +
           (tied > 1 ? " each" : "") + " of the output noise power";
}

std::time_t source_date(std::time_t otherwise) {
    // Only a plain count of seconds that gmtime can write with a four-digit
    // year; anything else is ignored, as if it were not set.
    constexpr long long last = 253402300799; // 9999-12-31 23:59:59 UTC
    const char *e = std::getenv("SOURCE_DATE_EPOCH");
    if (!e || !*e) return otherwise;
    long long v = 0;
    for (const char *p = e; *p; ++p) {
        // A sign, a space or a decimal point also ends up here, so negative times are refused.
        if (*p < '0' || *p > '9') return otherwise;
        v = v * 10 + (*p - '0');
        // Testing after each digit also keeps v small enough that the next multiplication by ten
        // cannot overflow, however long the string.
        if (v > last) return otherwise;
    }
    // The round trip catches a time_t too narrow for the value, such as a 32-bit one after January
    // 2038.
    if (static_cast<long long>(static_cast<std::time_t>(v)) != v) return otherwise;
    return static_cast<std::time_t>(v);
}

std::string utc_text(std::time_t t, const char *format) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    // The formatted text must fit in 63 characters and the terminator.
    char s[64];
    std::strftime(s, sizeof s, format, &tm);
    return s;
}
