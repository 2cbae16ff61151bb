/*
 * Plays scripted keys into the program's main loop within the test's own process, then reads back
 * the cells it drew. Both entry points go through run, which starts from an empty chain and
 * screen; text, row and attrs_are look at what the last run left. Scripts are vectors of bursts,
 * built with ext and typed and joined with +.
 */
#include "scenario.h"

#include "app/delvaron.h"
#include "app/load.h"
#include "kit/kit.h"
#include "platform/script.h"

#include <cstring>

// True when main_loop returns by itself, false when a script_end thrown out of it cuts it short.
// The callback is set on each run, null included, so that one from an earlier run does not stay in
// place.
static bool run(std::vector<std::string> bursts, void (*on_wait)(), const chain_file *f) {
    script_start(std::move(bursts));
    script_on_wait(on_wait);
    chain_reset();
    std::memset(scrn_buff, 0, sizeof scrn_buff);
    try {
        main_loop(f);
    } catch (const script_end &) {
        return false;
    }
    return true;
}

bool run_program(std::vector<std::string> bursts, void (*on_wait)()) {
    return run(std::move(bursts), on_wait, nullptr);
}

bool run_opened(const chain_file &f, std::vector<std::string> bursts) {
    return run(std::move(bursts), nullptr, &f);
}

std::string ext(int scan) {
    // The count of 1 is needed: a string made from the literal "\0" would be empty. The result is
    // two bytes long, the zero first.
    return std::string(1, '\0') + static_cast<char>(scan);
}

std::string text(int x, int y, int w) {
    std::string s;
    for (int i = 0; i < w; ++i)
        s += static_cast<char>(cell_ch(x + i, y));
    return s;
}

std::string row(int y) {
    return text(1, y, 80);
}

bool attrs_are(int x, int y, int w, unsigned char a) {
    for (int i = 0; i < w; ++i)
        if (cell_attr(x + i, y) != a) return false;
    return true;
}

// One burst for each character: "G60\r" becomes four.
std::vector<std::string> typed(const std::string &s) {
    std::vector<std::string> v;
    for (char c : s)
        v.emplace_back(1, c);
    return v;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> demo_keys() {
    struct dev {
        const char *label, *gain, *clip, *snr;
    };
    const dev devs[5] = {{"pre amp", "60", "24", "86"},
                         {"-attn1-", "-30", "40", "125"},
                         {"mix amp", "30", "24", "88"},
                         {"-attn2-", "-32", "40", "125"},
                         {"out amp", "32", "24", "88"}};
    std::vector<std::string> k = typed("C") +
                                 typed("Demo of a typical input-to-output of a brdcst console\r") +
                                 typed("ISD-56\rND-124\r\r");
    // Device 1 becomes "1", "Lpre amp\r", "G60\r", "C24\r", "S86\r", and a bare return back to the
    // main menu.
    for (int n = 0; n < 5; ++n) {
        k = k + typed(std::string(1, static_cast<char>('1' + n)));
        k = k + typed(std::string("L") + devs[n].label + "\r");
        k = k + typed(std::string("G") + devs[n].gain + "\r");
        k = k + typed(std::string("C") + devs[n].clip + "\r");
        k = k + typed(std::string("S") + devs[n].snr + "\r");
        k = k + typed("\r");
    }
    return k;
}
