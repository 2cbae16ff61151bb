// What writing the figures costs, in memory: a sweep row of 5, 20 and 99
// devices in each format beside compute() of the same steps alone, and the
// worst case and Monte Carlo in JSON beside their text, every pair in the
// same rounds, each figure its fastest round. Standard output goes to
// /dev/null while a command runs.
//
// usage: bench_rows [ROUNDS]
#include "chain/compute.h"
#include "chain/fields.h"
#include "chain/vary.h"
#include "cli/commands.h"
#include "cli/request.h"
#include "cli/tasks.h"
#include "one_core.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using clk = std::chrono::steady_clock;

double us_since(clk::time_point t) {
    return std::chrono::duration<double, std::micro>(clk::now() - t).count();
}

// Amplifiers and pads by turns, as long as asked, every device with a
// tolerance on its gain.
chain long_chain(int n) {
    chain c = wire_chain(n);
    c.has_signal = c.has_noise = true;
    c.signal = -40;
    c.noise = -124;
    for (int i = 0; i < n; ++i) {
        device &d = c.devices[i];
        d = i % 2 ? device{"pad", -10, 40, 125} : device{"amp", 10, 24, 100};
        d.tol_gain = 0.5;
    }
    return c;
}

// Standard output to /dev/null for the life of one of these.
struct quiet_stdout {
    int saved;
    quiet_stdout() {
        std::fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~quiet_stdout() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// The fastest of the rounds so far, in µs.
struct fastest {
    double us = 1e300;
    void take(double t) { us = std::min(us, t); }
};

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    stay_on_this_core();
    const int sizes[] = {5, 20, 99};
    const out_format formats[] = {fmt_text, fmt_csv, fmt_json};
    constexpr int n_sizes = 3, n_formats = 3;
    sweep_spec sw{};
    std::string why;
    if (!parse_sweep("d1.gain=-25:24.995:0.005", sw, why)) {
        std::fprintf(stderr, "bench_rows: %s\n", why.c_str());
        return 1;
    }
    std::vector<chain> chains;
    for (int n : sizes)
        chains.push_back(long_chain(n));
    chain forty = long_chain(40);

    fastest yard[n_sizes], row[n_sizes][n_formats];
    fastest wc[2], mc[2], wc_alone, mc_alone;
    const vary_model forty_model(forty);
    double sink = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int s = 0; s < n_sizes; ++s) {
            // The yardstick: the sweep's steps without their output.
            chain step = chains[s];
            results m;
            auto t0 = clk::now();
            for (long i = 0; i < sw.rows; ++i) {
                put_number(step, sw.f, sw.from + static_cast<double>(i) * sw.step);
                compute(step, m);
                sink += m.node[sizes[s]].headroom;
            }
            yard[s].take(us_since(t0) / static_cast<double>(sw.rows));
            for (int f = 0; f < n_formats; ++f) {
                quiet_stdout q;
                t0 = clk::now();
                if (run_sweep(sw, chains[s], formats[f], u_dbm) != 0) return 1;
                row[s][f].take(us_since(t0) / static_cast<double>(sw.rows));
            }
        }
        // 40 gains on 40 devices, and 2,000 trials of them: the work alone,
        // then the whole command as text and as JSON.
        auto t0 = clk::now();
        sink += worst_case(forty_model).back().hi;
        wc_alone.take(us_since(t0));
        trial_plan plan;
        plan.trials = 2000;
        plan.threads = 1;
        t0 = clk::now();
        sink += static_cast<double>(monte_carlo(forty_model, plan).trials);
        mc_alone.take(us_since(t0));
        for (int j = 0; j < 2; ++j) {
            request r;
            r.format = j ? fmt_json : fmt_text;
            r.threads = 1;
            quiet_stdout q;
            r.what = task::worst_case;
            auto t0 = clk::now();
            if (run_vary(r, forty, "bench") != 0) return 1;
            wc[j].take(us_since(t0));
            r.what = task::monte_carlo;
            r.trials = 2000;
            t0 = clk::now();
            if (run_vary(r, forty, "bench") != 0) return 1;
            mc[j].take(us_since(t0));
        }
    }
    if (sink == 0) return 1;

    std::printf("| Sweep of %ld steps, a row | Devices | compute() alone (yardstick) | Format | "
                "Row | Beside compute() | Writing alone |\n|---|---|---|---|---|---|---|\n",
                sw.rows);
    for (int s = 0; s < n_sizes; ++s)
        for (int f = 0; f < n_formats; ++f)
            std::printf("| | %d | %.3f µs | %s | %.3f µs | %.2fx | %.3f µs |\n", sizes[s],
                        yard[s].us, format_name(formats[f]).data(), row[s][f].us,
                        row[s][f].us / yard[s].us, row[s][f].us - yard[s].us);
    std::printf("\n| A row's cost a device, at the margin (99 devices against 20) | Format | "
                "Row | compute() |\n|---|---|---|---|\n");
    for (int f = 0; f < n_formats; ++f)
        std::printf("| | %s | %.3f µs | %.3f µs |\n", format_name(formats[f]).data(),
                    (row[2][f].us - row[1][f].us) / 79.0, (yard[2].us - yard[1].us) / 79.0);
    std::printf("\n| 40 gains on 40 devices, in memory | The work alone | Whole command, text "
                "(yardstick) | JSON | JSON beside text | Writing alone, JSON beside text "
                "|\n|---|---|---|---|---|---|\n");
    std::printf("| `--worst-case` | %.1f µs | %.1f µs | %.1f µs | %.2fx | %.2fx |\n", wc_alone.us,
                wc[0].us, wc[1].us, wc[1].us / wc[0].us,
                (wc[1].us - wc_alone.us) / (wc[0].us - wc_alone.us));
    // The trials take nearly all of it: what is left is the machine's noise.
    std::printf("| `--monte-carlo 2000`, one thread | %.1f µs | %.1f µs | %.1f µs | %.2fx | (the "
                "trials' own noise) |\n",
                mc_alone.us, mc[0].us, mc[1].us, mc[1].us / mc[0].us);
    std::printf("\nFastest of %d rounds, on one core.\n", rounds);
    return 0;
}
