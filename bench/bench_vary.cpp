// What varies, measured: Monte Carlo trials a second on one core and on
// every core beside compute() on the same chain, and the peak memory of the
// real binary at 10,000,000 trials of a 20-device chain beside a --print
// of it; and the long outputs, written as they are made, of a 99-device
// chain: the peak memory beside --version's, the time beside the same
// bytes written by a plain loop (head -c from /dev/zero) into the same
// reader.
//
// usage: bench_vary DELVARON
#include "chain/compute.h"
#include "chain/json.h"
#include "chain/vary.h"
#include "run_quiet.h"
#include "tests/support/sheets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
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

// Runs argv, its standard output read and counted here; its peak resident
// memory in MB, wall time in s and bytes written; -1 unless it exits 0.
double piped_peak_mb(const std::vector<std::string> &argv, double &secs, long long &bytes) {
    std::vector<char *> a;
    for (const std::string &s : argv)
        a.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    auto t0 = clk::now();
    pid_t pid;
    const int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    bytes = 0;
    static char buf[1 << 16];
    for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) != 0;)
        if (n > 0) bytes += n;
    close(fds[0]);
    int st = 0;
    rusage ru{};
    const bool ok =
        rc == 0 && wait4(pid, &st, 0, &ru) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    secs = seconds_since(t0);
    return ok ? static_cast<double>(ru.ru_maxrss) / 1024.0 : -1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_vary DELVARON\n");
        return 2;
    }
    const std::string bin = argv[1];
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("bench_vary." + std::to_string(getpid()));
    fs::create_directories(dir);
    // The long outputs of a 99-device chain, amplifiers and pads by turns,
    // first, while this process is small: a child shares its memory until
    // it execs, and its peak counts that.
    const std::string chain99 = (dir / "ninety-nine.json").string();
    {
        std::ofstream f(chain99);
        f << R"({"input": {"signal": -40, "noise": -124}, "devices": [)";
        for (int i = 0; i < 99; ++i)
            f << (i ? ", " : "")
              << (i % 2 ? R"({"gain": -10, "clip": 40, "snr": 125})"
                        : R"({"gain": 10, "clip": 24, "snr": 100})");
        f << "]}";
    }
    struct long_output {
        const char *what;
        std::vector<std::string> args;
        double mb = 0, s = 0, yard_s = 0;
        long long bytes = 0;
    };
    std::vector<long_output> outs = {
        {"`--sweep d1.gain=-50:49.999:0.001 --format json`, 100,000 rows",
         {"--sweep", "d1.gain=-50:49.999:0.001", "--format", "json"}},
        {"the same `--format csv`", {"--sweep", "d1.gain=-50:49.999:0.001", "--format", "csv"}},
        {"`--worst-case --format json` over every gain",
         {"--worst-case", "--tolerance", "all.gain=0.5", "--format", "json"}},
        {"`--monte-carlo 100000 --format json` over every gain",
         {"--monte-carlo", "100000", "--tolerance", "all.gain=0.5", "--format", "json"}},
    };
    for (long_output &o : outs) {
        std::vector<std::string> a = {bin, chain99};
        a.insert(a.end(), o.args.begin(), o.args.end());
        o.mb = piped_peak_mb(a, o.s, o.bytes);
        long long same = 0;
        piped_peak_mb({"head", "-c", std::to_string(o.bytes), "/dev/zero"}, o.yard_s, same);
        if (o.mb < 0 || same != o.bytes) return 1;
    }
    double version_s = 0;
    long long version_bytes = 0;
    const double version_mb = piped_peak_mb({bin, "--version"}, version_s, version_bytes);
    if (version_mb <= 0) return 1;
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
    std::printf("\n| Long output of a 99-device chain | Bytes | Peak | Beside --version's "
                "%.1f MB | Time | Beside a plain loop's |\n|---|---|---|---|---|---|\n",
                version_mb);
    for (const long_output &o : outs)
        std::printf("| %s | %.1f MB | %.1f MB | %.2fx | %.2f s | %.1fx |\n", o.what,
                    static_cast<double>(o.bytes) / 1e6, o.mb, o.mb / version_mb, o.s,
                    o.s / std::max(o.yard_s, 1e-3));
    return 0;
}
