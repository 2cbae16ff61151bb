/*
 * Runs the program's main loop in memory against a scripted keyboard and reads the outcome back
 * from the screen cells and the worksheet's model. The run functions all go through run(), which
 * resets the shared state first, so the screen and chain stay readable after a run until the next
 * one starts. The key builders make bursts that can be joined with + into longer scripts.
 */
#include "scenario.h"
#include "sheets.h"

#include "app/main_loop.h"
#include "app/model.h"
#include "formats/capture.h"
#include "kit/console.h"
#include "script.h"

#include <cstring>

static bool run(std::vector<std::string> bursts, void (*on_wait)(), const chain *f,
                std::size_t from = 0) {
    // The hook is set after script_start, which clears it.
    script_start(std::move(bursts), from);
    script_on_wait(on_wait);
    chain_reset();
    std::memset(scrn_buff, 0, sizeof scrn_buff);
    try {
        main_loop(f);
    } catch (const script_end &) {
        // The script ran dry at a wait: the exception unwinds main_loop, but the worksheet keeps
        // its chain for held_chain().
        return false;
    }
    return true;
}

const chain &held_chain() {
    return the_sheet.held;
}

const device &held_device(int n) {
    return the_sheet.held.devices[n - 1];
}

bool run_program(std::vector<std::string> bursts, void (*on_wait)()) {
    return run(std::move(bursts), on_wait, nullptr);
}

bool run_program_on(std::vector<std::string> &bursts, std::size_t &at, void (*on_wait)()) {
    bool r = run(std::move(bursts), on_wait, nullptr, at);
    // Read before script_release(), which moves the bursts out and sets the position to 0. With 10
    // bursts and 3 left, at becomes 7.
    std::size_t left = script_left();
    bursts = script_release();
    at = bursts.size() - left;
    return r;
}

bool run_opened(const chain &f, std::vector<std::string> bursts) {
    return run(std::move(bursts), nullptr, &f);
}

// The zero is built by count, since a "\0" literal would convert to an empty string.
std::string ext(int scan) {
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

std::string sheet_mismatches(const char *const picture[23]) {
    std::string bad;
    for (int y = 1; y <= 23; ++y) {
        if (row(y) != picture[y - 1])
            bad += "row " + std::to_string(y) + " is |" + row(y) + "|, wanted |" + picture[y - 1] +
                   "|\n";
        for (int x = 1; x <= 80; ++x)
            if (cell_attr(x, y) != (picture::entry_cell(x, y) ? 112 : 7))
                bad += "attribute " + std::to_string(cell_attr(x, y)) + " at (" +
                       std::to_string(x) + "," + std::to_string(y) + ")\n";
    }
    return bad;
}

// A screen holds two bytes per cell, character then attribute. With 80 columns, row 2 starts at
// byte 160 and its first attribute is byte 161.
std::string row_of(const std::string &screen, int y, bool attrs) {
    std::string s;
    for (int x = 1; x <= scr_cols; ++x)
        s += screen.at(static_cast<std::size_t>(((y - 1) * scr_cols + x - 1) * 2 + attrs));
    return s;
}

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

// The order matters because letters depend on the menu: C takes the chain ID at first, but the
// clip level once a digit has chosen a device. The lone "\r" after each device leaves its editor.
std::vector<std::string> demo_keys() {
    using namespace picture;
    const device_data *devs = demo_devices;
    std::vector<std::string> k =
        typed(std::string("C") + demo_id + "\r") +
        typed(std::string("ISD") + demo_signal + "\rND" + demo_noise + "\r\r");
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
