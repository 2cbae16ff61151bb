/*
 * Makes key streams for driving the program, from a seeded generator or from bytes chosen outside.
 * Both ways give a list of bursts for the scripted keyboard, which hands over one burst at a wait
 * or pause, so an extended key must keep its zero and scan code in the same burst.
 */
#include "keygen.h"

#include "platform/scan.h"

#include <random>

namespace {

// An entry is picked whole, so "1e400" arrives as five keys in one burst. Repeating an entry
// raises its odds: "\r" stands here three times.
const char *const pool[] = {
    // Commands and answers, both cases.
    "I",
    "i",
    "S",
    "s",
    "N",
    "n",
    "D",
    "d",
    "V",
    "v",
    "1",
    "2",
    "3",
    "4",
    "5",
    "L",
    "l",
    "G",
    "g",
    "C",
    "c",
    "Q",
    "q",
    "Y",
    "y",
    "?",
    "\r",
    "\r",
    "\r",
    "\x1b",
    // What numbers are made of.
    "0",
    "6",
    "9",
    "-",
    "+",
    ".",
    "e",
    "E",
    "7",
    "8",
    "INF",
    "NAN",
    "1e400",
    "175",
    "-125",
    "40",
    "100",
    " ",
    // Editing keys and oddities.
    "\b",
    "\t",
    "\x01",
    "\x7f",
    "\x80",
    "\xff",
    "%",
    "%s",
};

// The extended keys a terminal can send, and two scan codes that equal
// command letters.
const unsigned char scans[] = {sc_home, sc_up,   sc_pgup, sc_left, sc_right, sc_end,
                               sc_down, sc_pgdn, sc_ins,  sc_del,  sc_f1,    sc_f1 + 9,
                               sc_f11,  sc_f12,  'Q',     'S'};

} // namespace

// Only the raw mt19937 output and % are used, no library distribution, so a seed gives the same
// stream with any standard library.
std::vector<std::string> random_bursts(std::uint32_t seed, std::size_t keys) {
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    std::size_t made = 0;
    while (made < keys) {
        std::string burst;
        // Two times in three the burst has one pick; otherwise it has one to three.
        int n = 1 + static_cast<int>(rng() % 3 == 0 ? rng() % 3 : 0);
        for (int i = 0; i < n; ++i) {
            unsigned r = rng() % 100;
            if (r < 80) {
                burst += pool[rng() % (sizeof pool / sizeof *pool)];
            } else if (r < 90) {
                burst += '\0';
                burst += static_cast<char>(scans[rng() % sizeof scans]);
            } else {
                char c = static_cast<char>(rng() % 256);
                burst += c == '/' ? '?' : c;
            }
        }
        // Bytes are counted, not picks: an extended key adds two, and the last burst may overshoot
        // keys.
        made += burst.size();
        out.push_back(std::move(burst));
    }
    return out;
}

std::vector<std::string> bursts_from_bytes(const unsigned char *data, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) {
        char c = static_cast<char>(data[i]);
        // The bytes 41 00 48 0D give three bursts: 41, then 00 48, then 0D. A zero at the very end
        // has no partner and goes out alone.
        if (c == '\0' && i + 1 < n) {
            out.push_back(std::string(1, '\0') + static_cast<char>(data[++i]));
        } else {
            out.emplace_back(1, c == '/' ? '?' : c);
        }
    }
    return out;
}
