#include "views/words.h"

#include "platform/cp437.h"

#include <cstdio>
#include <cstdlib>

std::string fixed2(double v) {
    return fixed(v, 2);
}

std::string fixed(double v, int decimals) {
    char s[40];
    std::snprintf(s, sizeof s, "%.*f", decimals, v);
    std::string t = s;
    // Only LC_NUMERIC could make it a comma, and the program leaves it "C";
    // this keeps a library caller honest too.
    for (char &c : t)
        if (c == ',') c = '.';
    return t;
}

std::string utf8_of(const char *cp437) {
    std::string out;
    for (const char *p = cp437; *p; ++p) {
        unsigned u = cp437_to_ucs(static_cast<unsigned char>(*p));
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string node_called(const results &m, int n) {
    if (n == 0) return "input";
    char name[8];
    node_name(m.node[n], name, sizeof name);
    std::string s = std::to_string(n);
    if (name[0]) s += " " + utf8_of(name);
    return s;
}

std::string limit_note(const results &m) {
    if (!m.calculated) return "";
    auto list = [&](bool node_result::*which) {
        std::string s;
        for (int n = 1; n <= m.devices(); ++n)
            if (m.node[n].*which) s += (s.empty() ? "" : ", ") + node_called(m, n);
        return s;
    };
    if (!m.node[0].has_signal) return "Limit: not known, no input signal entered";
    std::string s = "Limit: " + list(&node_result::at_limit) + " with " +
                    fixed2(m.node[m.limit].headroom) + " dB headroom";
    std::string clipped = list(&node_result::clipped);
    if (!clipped.empty()) s += "; clipped: " + clipped;
    return s + "; the chain clips at " + fixed2(m.chain_clip) + " dBm input";
}

std::string noise_note(const results &m) {
    if (!m.calculated) return "";
    if (!m.node[0].has_noise) return "Noise-dominant: not known, no input noise entered";
    return "Noise-dominant: " + node_called(m, m.dominant) + ", " +
           fixed(m.node[m.dominant].share, 1) + "% of the output noise power";
}

std::time_t source_date(std::time_t otherwise) {
    if (const char *e = std::getenv("SOURCE_DATE_EPOCH")) {
        char *end;
        long long v = std::strtoll(e, &end, 10);
        if (*e && !*end && v >= 0) return static_cast<std::time_t>(v);
    }
    return otherwise;
}

std::string utc_text(std::time_t t, const char *format) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char s[64];
    std::strftime(s, sizeof s, format, &tm);
    return s;
}
