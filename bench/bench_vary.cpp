// What varies, measured: Monte Carlo trials a second on one core and on
// every core beside compute() on the same chain, and the peak memory of the
// real binary at 10,000,000 trials of a 20-device chain beside a --print
// of it.
//
// usage: bench_vary DELVARON
#include "chain/compute.h"
#include "chain/json.h"
#include "chain/vary.h"
#include "run_quiet.h"
#include "tests/sheets.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using clk = std::chrono::steady_clock;

double seconds_since(clk::time_point t) {
    return std::chrono::duration<double>(clk::now() - t).count();
}

// Runs argv, standard output to /dev/null, and gives its peak resident
// memory in MB and its wall time in s; -1 unless it exits 0.
double child_peak_mb(const std::vector<std::string> &argv, double &secs) {
    auto t0 = clk::now();
    quiet_run q = run_quiet(argv);
    if (!q.ok) return -1;
    secs = seconds_since(t0);
    return q.peak_mb;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_vary DELVARON\n");
        return 2;
    }
    const std::string bin = argv[1];
    chain c;
    std::string why;
    if (!json_to_chain(picture::demo_json, c, why)) return 1;
    for (device &d : c.devices)
        d.tol_gain = 0.5, d.tol_snr = 2;
    const vary_model m(c);
    const long trials = 1000000;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    // The yardstick: compute() of the same chain as many times, one core.
    results r;
    auto t0 = clk::now();
    double sink = 0;
    for (long i = 0; i < trials; ++i) {
        c.signal = -56 + static_cast<double>(i % 7) * 1e-3;
        compute(c, r);
        sink += r.node[c.devices.count()].headroom;
    }
    const double yard = seconds_since(t0);

    trial_plan p;
    p.trials = trials;
    p.conds.push_back({0, vf_headroom, false, 19.5});
    p.threads = 1;
    t0 = clk::now();
    trial_result one = monte_carlo(m, p);
    const double one_s = seconds_since(t0);
    p.threads = cores;
    t0 = clk::now();
    trial_result all = monte_carlo(m, p);
    const double all_s = seconds_since(t0);
    if (one.passed != all.passed || sink == 0) return 1;

    // The real binary on a 20-device chain: 10,000,000 trials, and --print.
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("bench_vary." + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string long_chain = (dir / "twenty.json").string();
    {
        std::ofstream f(long_chain);
        f << R"({"input": {"signal": -20, "noise": -120}, "devices": [)";
        for (int i = 0; i < 20; ++i)
            f << (i ? ", " : "") << R"({"gain": )" << (i % 2 ? -10 : 10)
              << R"(, "clip": 24, "snr": 90})";
        f << "]}";
    }
    double mc_s = 0, print_s = 0;
    const double mc_mb =
        child_peak_mb({bin, long_chain, "--monte-carlo", "10000000", "--tolerance", "all.gain=0.5",
                       "--tolerance", "all.snr=2", "--check", "headroom>=20"},
                      mc_s);
    const double print_mb =
        child_peak_mb({bin, long_chain, "--print", "--format", "json"}, print_s);
    fs::remove_all(dir);
    if (mc_mb < 0 || print_mb < 0) return 1;

    std::printf("| Measure | Figure |\n|---|---|\n");
    std::printf("| `compute()` of the demonstration chain, 1,000,000 times, one core (yardstick) "
                "| %.3f s (%.2f M a second) |\n",
                yard, trials / yard / 1e6);
    std::printf("| Monte Carlo, 1,000,000 trials of it (10 tolerances, one check), one core | "
                "%.3f s (%.2f M trials a second) |\n",
                one_s, trials / one_s / 1e6);
    std::printf("| The same on all %d cores | %.3f s (%.2f M trials a second) |\n", cores, all_s,
                trials / all_s / 1e6);
    std::printf("| `--monte-carlo 10000000` of a 20-device chain, whole process | %.2f s, "
                "%.1f MB peak |\n",
                mc_s, mc_mb);
    std::printf("| `--print --format json` of the same chain (yardstick) | %.3f s, %.1f MB "
                "peak |\n",
                print_s, print_mb);
    return 0;
}
