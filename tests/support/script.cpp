/*
 * Stands in for the keyboard and display by giving the program callbacks through set_front_end.
 * They share one file-wide script, so only one can run at a time, and script_start must come
 * first.
 */
#include "script.h"

#include "platform/pc.h"

namespace {

std::vector<std::string> bursts;
std::size_t next = 0;
long paused = 0;
long redraws = 0;
std::vector<std::string> screens;
void (*on_wait)() = nullptr;

// Kept for the first waits only, so that a long run stays small.
void snap() {
    if (screens.size() < 2000)
        screens.emplace_back(reinterpret_cast<const char *>(vram), scr_bytes);
}

bool deliver() {
    if (next == bursts.size()) return false;
    const std::string &b = bursts[next++];
    key_push(b.data(), b.size());
    return true;
}

// The screen is recorded and the hook called before new keys arrive, so both see the result of the
// previous burst.
void wait_keys() {
    snap();
    if (on_wait) on_wait();
    if (!deliver()) throw script_end{};
}

void poll_keys() {}

// Running out of bursts here is no error; only a wait for a key ends the script.
void idle(int ms) {
    snap();
    paused += ms;
    deliver();
}

void redraw() {
    ++redraws;
}

} // namespace

void script_start(std::vector<std::string> b, std::size_t from) {
    scr_reset();
    bursts = std::move(b);
    // Held to the size, so that the end test in deliver() and the subtraction in script_left()
    // stay right.
    next = from < bursts.size() ? from : bursts.size();
    paused = 0;
    redraws = 0;
    screens.clear();
    on_wait = nullptr;
    set_front_end({wait_keys, poll_keys, idle, redraw, nullptr});
}

std::vector<std::string> script_release() {
    next = 0;
    return std::move(bursts);
}

std::size_t script_left() {
    return bursts.size() - next;
}

long script_paused_ms() {
    return paused;
}

const std::vector<std::string> &script_screens() {
    return screens;
}

void script_on_wait(void (*fn)()) {
    on_wait = fn;
}

long script_redraws() {
    return redraws;
}
