// Random sessions on a bare pseudo-terminal: typed bytes, pastes holding
// anything (their own end marks, Ctrl-C, Ctrl-Z, Esc), pastes whose end never
// comes, resizes too small and back, the program stopped and continued, and
// its output stopped and let go on. After each session the keys still act:
// V shows the version notice, and Q then Y quit with status 0.
//
// Seeded, and bounded in time: DELVARON_PTY_FUZZ_SEED picks the first
// session's seed (else a fixed one, so that a run can be repeated), and
// DELVARON_PTY_FUZZ_SECONDS how long to go on starting sessions (4 unless
// given).
#include "pty_term.h"
#include "steps.h"
#include "util.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>

using namespace e2e;

namespace {

unsigned long env_number(const char *name, unsigned long fallback) {
    const char *v = std::getenv(name);
    return v && *v ? std::strtoul(v, nullptr, 10) : fallback;
}

// Bytes as typed: anything but the keys that would end the session on
// their own (Ctrl-C, Ctrl-Z, and Y, which answers the quit question) or
// save a file (S).
std::string typed_bytes(std::mt19937 &rng, std::size_t n) {
    static const std::string pool = "\x1b[OABCDHF~0123456789;?/IiCcVv#Nn \r\t\x7f\x08"
                                    "abcdefghijklmnopqrtuwxz.,-+";
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += pool[rng() % pool.size()];
    return s;
}

// A paste's text: any byte at all, now and then its own end mark.
std::string pasted_bytes(std::mt19937 &rng, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (rng() % 200 == 0)
            s += "\x1b[201~";
        else
            s += static_cast<char>(rng() % 256);
    }
    return s;
}

const int sizes[][2] = {{80, 25}, {60, 20}, {100, 30}, {80, 23}, {79, 25}};

// One session's worth of random actions.
void shake(pty_term &t, std::mt19937 &rng) {
    const int actions = 10 + static_cast<int>(rng() % 20);
    for (int a = 0; a < actions; ++a) {
        switch (rng() % 8) {
        case 0:
        case 1:
            t.send(typed_bytes(rng, 1 + rng() % 12));
            break;
        case 2:
        case 3: {
            std::size_t n = rng() % 4 == 0 ? 3000 + rng() % 6000 : rng() % 100;
            std::string paste = "\x1b[200~" + pasted_bytes(rng, n);
            if (rng() % 5 != 0) paste += "\x1b[201~";
            // Cut where a read might be.
            std::size_t cut = rng() % (paste.size() + 1);
            t.send(paste.substr(0, cut));
            t.pump(static_cast<int>(rng() % 30));
            t.send(paste.substr(cut));
            break;
        }
        case 4: {
            const auto &s = sizes[rng() % std::size(sizes)];
            t.resize(s[0], s[1]);
            break;
        }
        case 5:
            t.signal(SIGSTOP);
            t.send(rng() % 2 ? typed_bytes(rng, rng() % 8) : "\x1b[200~" + pasted_bytes(rng, 50));
            t.pump(static_cast<int>(rng() % 100));
            t.signal(SIGCONT);
            break;
        case 6:
            t.set_flow(false);
            t.send(rng() % 2 ? typed_bytes(rng, rng() % 8)
                             : "\x1b[200~" + pasted_bytes(rng, 4000 + rng() % 200) + "\x1b[201~");
            t.pump(static_cast<int>(rng() % 200));
            t.set_flow(true);
            break;
        case 7:
            t.pump(static_cast<int>(rng() % 80));
            break;
        }
        t.pump(static_cast<int>(rng() % 20));
    }
}

// Back at the main menu: every open paste ended by its second without a
// byte (the program idle, with all read and no timer left, has ended them),
// then Esc and Enter by turns, each once the program has done with the one
// before, until the menu shows. Esc leaves help and entries, Enter the
// editors' menus, and either answers the quit question no.
::testing::AssertionResult to_main_menu(pty_term &t) {
    auto r = wait_idle(t);
    if (!r) return r;
    for (int i = 0; i < 16; ++i) {
        if (!(r = wait_idle(t))) return r;
        t.settle();
        if (t.screen().row_text(25).starts_with(picture::main_menu))
            return ::testing::AssertionSuccess();
        t.send(i % 2 ? "\r" : "\x1b");
    }
    return ::testing::AssertionFailure() << "no main menu after Esc and Enter:\n"
                                         << t.screen().dump();
}

TEST(PtyFuzz, KeysStillActAfterEverySession) {
    const unsigned long first = env_number("DELVARON_PTY_FUZZ_SEED", 20270104);
    const auto budget = std::chrono::seconds(env_number("DELVARON_PTY_FUZZ_SECONDS", 4));
    const auto end = std::chrono::steady_clock::now() + budget;
    int sessions = 0;
    for (unsigned long seed = first; sessions == 0 || std::chrono::steady_clock::now() < end;
         ++seed, ++sessions) {
        SCOPED_TRACE("DELVARON_PTY_FUZZ_SEED=" + std::to_string(seed));
        std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
        pty_options o;
        o.own_dir = true;
        pty_term t(o);
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        shake(t, rng);
        t.set_flow(true);
        t.signal(SIGCONT);
        t.resize(80, 25);
        ASSERT_TRUE(to_main_menu(t));
        t.send("v");
        ASSERT_TRUE(t.wait_row(25, "DELVARON version"));
        ASSERT_TRUE(t.wait_row(25, picture::main_menu));
        t.send("q");
        ASSERT_TRUE(t.wait_row(25, "DO YOU REALLY WANT TO QUIT"));
        t.send("y");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.status(), 0);
    }
    RecordProperty("sessions", sessions);
}

} // namespace
